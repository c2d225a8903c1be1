/*
 * Dispatches one command-line invocation to a verb found by name in a fixed table, and turns what
 * the verb returns into an exit status and at most one line on each stream. run checks, in order:
 * an empty command, help given as the verb, an unknown verb, and help anywhere after the verb.
 * Only then does it call the verb, through runVerb, which turns exceptions into failures. After
 * the call it asks the cancellation engine whether a signal arrived before treating a failure as
 * an ordinary one. stopOnSignals installs a handler that only records the signal, so a verb ends
 * by noticing the request and failing.
 */
#include "hdiutil/Hdiutil.h"

#include "diskimage/Cancellation.h"
#include "hdiutil/Commands.h"

#include <csignal>
#include <exception>
#include <functional>
#include <map>
#include <new>

namespace vorlap::hdiutil {

namespace {

// Goes to `out` when help is asked for (status 0), and to `err` after a missing or unknown verb
// (status 1).
const char* const usage =
    "Usage: hdiutil <verb> <options>\n"
    "Disk images in user space: HFS+ volumes in read/write (UDRW), read-only (UDRO) and\n"
    "compressed (UDZO zlib, UDBZ bzip2, ULMO LZMA) images, attached by unpacking them\n"
    "into a folder.\n"
    "\n"
    "  create -size N{b|k|m|g|t} -fs HFS+ -volname NAME [-ov] PATH\n"
    "      a new read/write image holding an empty HFS+ volume (\".dmg\" is added to PATH)\n"
    "  attach PATH -mountpoint DIR [-nobrowse] [-readonly] [-noverify]\n"
    "      unpack the volume into DIR (created if missing; must be empty otherwise)\n"
    "  detach DIR [-force]\n"
    "      write DIR back into its read/write image, then remove DIR\n"
    "  convert PATH -format UDZO|UDBZ|ULMO|UDRO|UDRW -o OUT [-ov] [-imagekey zlib-level=N]\n"
    "      write the image in another format. UDZO's zlib-level N is libdeflate's level,\n"
    "      1 (fastest) to 12 (smallest, slow); the default 5 is as small as zlib's 9 and\n"
    "      faster than zlib's 1. Built without libdeflate: zlib's 1 to 9 (10 to 12 are 9),\n"
    "      default 1. Other formats ignore it.\n"
    "  verify PATH\n"
    "      compute every checksum again (data fork, each partition, master) and check the\n"
    "      structure of each HFS+ volume\n"
    "  imageinfo PATH [-plist]\n"
    "      format, sizes, partitions and checksum types; -plist as an XML property list\n"
    "\n"
    "Every verb takes -quiet (print nothing) and -help.\n";

using VerbFunction = std::function<diskimage::Result<CommandResult>(const std::vector<std::string>&)>;

struct Verb {
    VerbFunction function;
    // Appended after "interrupted by SIG…; " in the interruption message.
    const char* afterInterruption; // what a verb stopped by a signal has left
};

const std::map<std::string, Verb>& verbs()
{
    // A function-local static, built once on first use; C++11 makes that first construction
    // thread-safe.
    static const std::map<std::string, Verb> table = {
        {"create", {createImage, "no image was written"}},
        {"attach", {attachImage, "what it unpacked was removed and nothing is attached"}},
        {"detach", {detachImage, "the image and the attached folder are as they were"}},
        {"convert", {convertImage, "no output was written"}},
        {"verify", {verifyImage, "the image was not changed"}},
        {"imageinfo", {imageInfo, "the image was not changed"}},
    };
    return table;
}

// Only records the signal number; all cleanup happens in the verb that polls for it.
void askToStop(int signalNumber) { diskimage::requestStop(signalNumber); }

bool isHelp(const std::string& argument)
{
    // Four spellings count as help, including the bare word "help".
    return argument == "-help" || argument == "--help" || argument == "-h" || argument == "help";
}

// Whatever a verb throws becomes its failure: an exception that escapes main aborts
// without a word and can leave half-written state behind.
diskimage::Result<CommandResult> runVerb(const VerbFunction& verb, const std::vector<std::string>& arguments)
{
    try {
        return verb(arguments);
    } catch (const std::bad_alloc&) {
        return diskimage::fail(diskimage::ErrorCode::outOfMemory, "out of memory");
    } catch (const std::exception& exception) {
        return diskimage::fail(diskimage::ErrorCode::system, std::string("unexpected error: ") + exception.what());
    }
}

} // namespace

// Scans the raw arguments, not parsed ones, so "-quiet" still silences a verb whose argument
// parsing itself failed.
bool wantsQuiet(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (argument == "-quiet" || argument == "--quiet")
            return true;
    return false;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.empty()) {
        err << usage;
        return 1;
    }
    const std::string& verbName = arguments[0];
    if (isHelp(verbName)) {
        out << usage;
        return 0;
    }
    const auto verb = verbs().find(verbName);
    if (verb == verbs().end()) {
        err << "hdiutil: unknown verb \"" << verbName << "\"\n" << usage;
        return 1;
    }
    // The verb name is dropped; each verb sees only its own arguments.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // A help argument anywhere wins before the verb runs: "create -size 1m -help" prints the usage
    // and exits 0.
    for (const std::string& argument : rest) {
        if (isHelp(argument)) {
            out << usage;
            return 0;
        }
    }
    const auto result = runVerb(verb->second.function, rest);
    // A signal that came after the work was done leaves a finished result, which stands.
    if (const int signalNumber = diskimage::stopRequest(); signalNumber != 0 && !result) {
        if (!wantsQuiet(rest))
            err << "hdiutil: " << verbName << " interrupted by " << diskimage::signalName(signalNumber) << "; "
                << verb->second.afterInterruption << "\n";
        return 128 + signalNumber;
    }
    if (!result) {
        if (!wantsQuiet(rest))
            err << "hdiutil: " << verbName << " failed - " << result.error().message << "\n";
        return 1;
    }
    // -quiet suppresses the warning on `err` as well as the output.
    if (!result->quiet) {
        out << result->output;
        if (!result->warning.empty())
            err << "hdiutil: " << verbName << ": " << result->warning << "\n";
    }
    return 0;
}

void stopOnSignals()
{
    // Zero-initialised, so flags and fields not set below stay clear.
    struct sigaction action {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the engine polls; system calls need not fail with EINTR
    // The same handler serves all three signals.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace vorlap::hdiutil
