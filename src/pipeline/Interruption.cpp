/*
 * Installs handlers for SIGINT, SIGTERM and SIGHUP that only store the signal number and write one
 * byte to a non-blocking pipe, so builds notice the signal through stopIfInterrupted between steps
 * and an event loop can watch the pipe's read end. The guard's constructor resets the stored
 * number and saves the previous actions; its destructor restores them, stops the handler writing,
 * then closes the pipe. A thread-local pointer set by StopRequestScope lets a flag owned by the
 * program stop builds on that thread, and nested scopes restore the pointer they replaced.
 */
#include "pipeline/Interruption.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vorlap {

namespace {

volatile std::sig_atomic_t receivedSignalNumber = 0;

// The pipe an event loop watches: the handler writes a byte (write is async-signal-safe,
// and the end does not block, so a full pipe loses nothing that matters).
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalPipeWriteEnd = -1;

void recordSignal(int number)
{
    receivedSignalNumber = number;
    if (const int fd = signalPipeWriteEnd; fd >= 0) {
        // errno is saved and restored because the handler can run between a failing call and that
        // call's errno check in the interrupted code.
        const int savedErrno = errno;
        [[maybe_unused]] const ssize_t written = ::write(fd, "!", 1);
        errno = savedErrno;
    }
}

thread_local const std::atomic<bool>* stopRequested = nullptr;

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(handledSignals)];

} // namespace

InterruptionGuard::InterruptionGuard()
{
    receivedSignalNumber = 0;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        signalPipeWriteEnd = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a tool's output is still read whole
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

InterruptionGuard::~InterruptionGuard()
{
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    // The handler's write end is switched off before the descriptors are closed, so a later signal
    // stops writing to the pipe.
    signalPipeWriteEnd = -1;
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int InterruptionGuard::receivedSignal() { return receivedSignalNumber; }

int InterruptionGuard::signalledDescriptor() { return signalPipe[0]; }

StopRequestScope::StopRequestScope(const std::atomic<bool>& requested) : m_previous(stopRequested)
{
    stopRequested = &requested;
}

StopRequestScope::~StopRequestScope() { stopRequested = m_previous; }

Expected<void, PipelineError> stopIfInterrupted()
{
    // The thread's own request is checked first, so when both are set the message is "stopped on
    // request".
    if (stopRequested && stopRequested->load())
        return unexpected(PipelineError::buildFailed(QStringLiteral("stopped on request")));
    const int number = receivedSignalNumber;
    if (number == 0)
        return {};
    return unexpected(PipelineError::buildFailed(
        QStringLiteral("interrupted by signal %1 (%2)").arg(number).arg(QString::fromLocal8Bit(::strsignal(number)))));
}

} // namespace vorlap
