#pragma once
// Stopping long work early: a program that wants its disk-image work interruptible
// (hdiutil on SIGINT, SIGTERM, SIGHUP) records the signal here, and the engine's reads
// and writes, and the loops over a volume's items, fail with ErrorCode::interrupted
// from then on. The failure unwinds like any other, so each operation cleans up as it
// does on an error: staged output files are removed, the target is left untouched.
#include "diskimage/DiskImageError.h"

namespace vorlap::diskimage {

// Asks every operation in progress to stop. Async-signal-safe: a signal handler may
// call it; `signalNumber` is the reason reported.
void requestStop(int signalNumber) noexcept;

// The signal that asked for a stop, or 0.
int stopRequest() noexcept;

// Fails with "interrupted by SIG…" once a stop was asked for. Cheap: one atomic load.
Result<void> stopIfRequested();

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string signalName(int signalNumber);

} // namespace vorlap::diskimage
