#pragma once
// Whether a build is still alive, and what dead builds left behind.
//
// A build claims its work folder by holding an exclusive lock (flock) on it for as long
// as it runs; the system lets go of the lock when the process ends, however it ends
// (SIGKILL, a crash). A work folder whose lock anyone can take belongs to a dead build,
// whatever process ID may since have been reused. Everything else a build makes is named
// after its run ID (BuildPlaces), so the work folder speaks for all of it.
#include "common/Expected.h"
#include "common/posix/UniqueFd.h"
#include "pipeline/BuildPlaces.h"
#include "pipeline/PipelineError.h"

#include <QString>

namespace vorlap {

class RunClaim {
public:
    // Fresh places for a build that will publish `output`: the work folder is created and
    // locked, and records where the image may lie half-copied (BuildPlaces::partialOutput).
    static Expected<RunClaim, PipelineError> claim(const QString& output);

    const BuildPlaces& places() const { return m_places; }

private:
    RunClaim(BuildPlaces places, posix::UniqueFd lock) : m_places(std::move(places)), m_lock(std::move(lock)) {}

    BuildPlaces m_places;
    posix::UniqueFd m_lock; // the lock lives as long as this descriptor
};

// Removes what dead builds of this user left: each work folder in the temporary
// directory that nobody holds, with the half-copied image its record names and its mount
// point (detached through `hdiutil detach -force`, which also drops the tool's record);
// and, where mount points live in the temporary directory (not macOS's shared /Volumes),
// mount points whose work folder is gone. A live build's files are never touched.
void removeLeftoversOfDeadRuns();

} // namespace vorlap
