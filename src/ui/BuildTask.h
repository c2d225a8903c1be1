#pragma once
// Runs one build of a disk image on a worker thread. The build never touches the
// interface: its progress messages, its failure and its end reach `receiver`'s thread as
// queued calls, in that order. Calls arriving after `receiver` is gone are dropped.
#include "pipeline/BuildConfig.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vorlap {

struct BuildTaskCallbacks {
    std::function<void(const QString& message)> progress;   // each message, in order
    std::function<void(const QString& description)> failed; // only when the build fails
    std::function<void()> ended;                            // always, last
};

// Returns the build's stop switch: once it is set, the build stops at its next step, cleans
// up, and reports its failure and its end as any build does.
std::shared_ptr<std::atomic<bool>> startBuildTask(BuildConfig config, QObject* receiver, BuildTaskCallbacks callbacks);

} // namespace vorlap
