#pragma once
// The `hdiutil` program: verbs, help, and the tool's conventions for output and status.
#include <ostream>
#include <string>
#include <vector>

namespace vorlap::hdiutil {

// Runs one invocation (`arguments` without the program name). Success: exit status 0 and
// the verb's output on `out`. Failure: status 1 and one line "hdiutil: VERB failed - REASON"
// on `err`. A verb stopped by a signal (see stopOnSignals) has undone its work and exits
// 128 + the signal's number with one line "hdiutil: VERB interrupted by SIG…; WHAT IS LEFT".
// "-quiet" silences all of them.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// From now on SIGINT, SIGTERM and SIGHUP ask the running verb to stop at its next read
// or write instead of ending the program at once, so that it can clean up.
void stopOnSignals();

} // namespace vorlap::hdiutil
