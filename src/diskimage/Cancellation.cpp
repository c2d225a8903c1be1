/*
 * Holds a single process-wide stop request as an atomic int. requestStop stores a signal number,
 * and stopRequest and stopIfRequested read it and turn a nonzero value into an interrupted
 * failure. Relaxed ordering is enough because only this one value passes between the threads and
 * the handler.
 */
#include "diskimage/Cancellation.h"

#include <atomic>
#include <csignal>

namespace vorlap::diskimage {

namespace {

// Lock-free, so a signal handler may store into it and any thread see it.
std::atomic<int> requestedBy{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

// Each call overwrites the previous one, so the latest signal is the one reported. Storing 0
// clears the request.
void requestStop(int signalNumber) noexcept { requestedBy.store(signalNumber, std::memory_order_relaxed); }

int stopRequest() noexcept { return requestedBy.load(std::memory_order_relaxed); }

Result<void> stopIfRequested()
{
    const int signalNumber = stopRequest();
    if (signalNumber == 0)
        return {};
    return fail(ErrorCode::interrupted, "interrupted by " + signalName(signalNumber));
}

std::string signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    // An unlisted signal is named by its number, for example "signal 15" would never appear
    // because SIGTERM is listed.
    default: return "signal " + std::to_string(signalNumber);
    }
}

} // namespace vorlap::diskimage
