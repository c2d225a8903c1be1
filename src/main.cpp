// The `vorlap` program: the desktop application, plus `vorlap build` and `vorlap inspect`
// for scripts and CI.
#include "cli/BuildCommand.h"
#include "cli/InspectCommand.h"
#include "pipeline/DiskImageToolPath.h"
#include "ui/VorlapApp.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// Printed to stdout for --help, and to stderr after an unknown argument.
const char* const usageText =
    "Usage: vorlap [FILE.vorlap]    (opens the window, with the project)\n"
    "       vorlap [--help | --version]\n"
    "       vorlap build --app PATH.app --output PATH.dmg [--project FILE.vorlap]\n"
    "                    [--background PICTURE] [--icon-size N]\n"
    "       vorlap inspect IMAGE [--files] [--json]\n"
    "\n"
    "Vorlap packages a macOS application bundle (.app) as a drag-to-install disk image.\n"
    "\n"
    "Commands:\n"
    "  build        Build the disk image without a window (see `vorlap build --help`).\n"
    "  inspect      Report what an image holds and check it (see `vorlap inspect --help`).\n"
    "\n"
    "Options:\n"
    "  --help       Show this help and exit.\n"
    "  --version    Show the version and exit.\n";

// "-h" counts as well, both on its own and after build or inspect.
bool isHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

// A lone argument that is neither an option nor a command is a project to open, as a
// file manager passes it (packaging/vorlap.desktop).
bool isProjectToOpen(int argc, char** argv)
{
    // Exactly one argument, not starting with "-" and not a command name: "vorlap my.vorlap" opens
    // the project, "vorlap build" alone goes on to the build command, and "vorlap a b" is an
    // unknown argument.
    return argc == 2 && argv[1][0] != '-' && std::strcmp(argv[1], "build") != 0 && std::strcmp(argv[1], "inspect") != 0;
}

} // namespace

int main(int argc, char** argv)
{
    // With no arguments the window opens without a project.
    if (argc < 2)
        return vorlap::VorlapApp::run(argc, argv);
    // Tested before the options, which all begin with "-" and so never count as a project.
    if (isProjectToOpen(argc, argv)) {
        const QString projectPath = QString::fromLocal8Bit(argv[1]);
        return vorlap::VorlapApp::run(argc, argv, projectPath);
    }
    if (argc >= 2 && isHelp(argv[1])) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vorlap %s\n", VORLAP_VERSION);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
        // Help is answered before any QCoreApplication exists.
        if (argc >= 3 && isHelp(argv[2])) {
            std::fputs(vorlap::cli::buildUsage, stdout);
            return 0;
        }
        QCoreApplication app(argc, argv);
        // Only the build command gets this step, given the folder the program runs from.
        vorlap::makeBundledDiskImageToolFindable(QCoreApplication::applicationDirPath());
        // mid(2) drops the program and the command word, so the command sees only its own options.
        return vorlap::cli::runBuildCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    }
    if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) {
        if (argc >= 3 && isHelp(argv[2])) {
            std::fputs(vorlap::cli::inspectUsage, stdout);
            return 0;
        }
        QCoreApplication app(argc, argv);
        return vorlap::cli::runInspectCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    }
    // Anything else prints the argument and the usage to stderr and exits with 2.
    std::fprintf(stderr, "vorlap: unknown argument '%s'\n\n%s", argc >= 2 ? argv[1] : "", usageText);
    return 2;
}
