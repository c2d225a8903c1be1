#pragma once
// Ctrl-C, SIGTERM and SIGHUP during a build: the step that runs finishes, the build stops
// at the next step with its usual clean-up, and the program then exits as the signal asks.
#include "common/Expected.h"
#include "pipeline/PipelineError.h"

#include <atomic>

namespace vorlap {

// While one exists, SIGINT, SIGTERM and SIGHUP are recorded instead of ending the process.
// The previous handlers come back when it goes.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // The signal that arrived while the guard was in place, or 0.
    static int receivedSignal();

    // A descriptor that turns readable once a signal has been recorded, for an event loop
    // to watch; -1 if no pipe could be made (then only receivedSignal() tells).
    static int signalledDescriptor();
};

// A stop asked for by the program itself (the window closed during its build): while a
// scope exists, the builds on its thread stop at their next step once `requested` is set,
// as they do after a signal. The flag must outlive the scope.
class StopRequestScope {
public:
    explicit StopRequestScope(const std::atomic<bool>& requested);
    ~StopRequestScope();
    StopRequestScope(const StopRequestScope&) = delete;
    StopRequestScope& operator=(const StopRequestScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// Fails with "Build interrupted (SIG…)" once a recorded signal arrived, or with "stopped
// on request" once a stop was asked for on this thread; steps call it before each long
// piece of work.
Expected<void, PipelineError> stopIfInterrupted();

} // namespace vorlap
