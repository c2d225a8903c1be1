/*
 * Implements the windowless build subcommand. parseBuildArguments turns the argument list into
 * BuildOptions. buildConfigFor opens the optional project, lays those options over it and produces
 * a BuildConfig. runBuildCommand then drives a DMGBuilder with that config, printing each progress
 * message as its own line. A usage error returns 2 and prints the usage text, a configuration or
 * build failure returns 1, and a build that fails after a signal was recorded returns 128 plus the
 * signal number. From the build onward, a process-wide Qt message handler drops libpng warnings
 * and passes everything else to the handler it replaced, which is kept in a file-scope variable.
 */
#include "cli/BuildCommand.h"

#include "pipeline/DMGBuilder.h"
#include "pipeline/Interruption.h"
#include "project/BundlePaths.h"
#include "project/IconRules.h"
#include "project/ProjectFile.h"
#include "project/VorlapProject.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace vorlap::cli {

// Printed after the message of each usage error in runBuildCommand. Its option list has to match
// the options parseBuildArguments accepts, and its icon-size wording is tied to the constants by
// the static_assert below.
const char* const buildUsage =
    "Usage: vorlap build [--app PATH.app] --output PATH.dmg [--project FILE.vorlap]\n"
    "                    [--background PICTURE] [--icon-size N] [--format FORMAT]\n"
    "\n"
    "Builds the disk image without opening a window, as pressing \"Build DMG\" would after\n"
    "opening the project, choosing the application and picking the background.\n"
    "\n"
    "  --app PATH.app         the application bundle to package (the volume takes its name);\n"
    "                         without it, the one the project records\n"
    "  --output PATH.dmg      where to write the image (an existing file is replaced)\n"
    "  --project FILE.vorlap  a saved design: icon positions, icon size, background\n"
    "  --background PICTURE   the background picture (instead of the project's)\n"
    "  --icon-size N          icon size in points, 48 to 256 in steps of 8\n"
    "  --format FORMAT        UDZO (the default: zlib, opens on any macOS), ULMO (LZMA, the\n"
    "                         smallest, macOS 10.15 or later) or UDBZ (bzip2)\n"
    "\n"
    "Progress is printed one message per line; a failure prints its reason and exits 1.\n"
    "\n"
    "With SOURCE_DATE_EPOCH set (seconds since 1970, as reproducible-builds.org describes),\n"
    "the same app, background and project give a byte-identical image: every date is that\n"
    "moment or older, and IDs, owners and UUIDs follow from the content. Check it with\n"
    "sha256sum of two builds. macOS's own hdiutil, used on a Mac, cannot do this.\n";

// The usage above and the message below name the offered icon sizes in words.
static_assert(smallestIconSize == 48 && largestIconSize == 256 && iconSizeStep == 8);

namespace {

// Resolves a relative path against the current working directory at the moment of parsing, so
// "out.dmg" given while in /tmp becomes /tmp/out.dmg.
QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

void printLine(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    // Flushing after every line makes each progress message appear at once, even when the stream
    // is a pipe or a file and would otherwise be buffered.
    std::fflush(stream);
}

Expected<double, UsageError> parseIconSize(const QString& text)
{
    bool ok = false;
    const double size = text.toDouble(&ok);
    // A non-number such as "big" and a number that isOfferedIconSize rejects fail with the same
    // message, which quotes the text exactly as typed.
    if (!ok || !isOfferedIconSize(size))
        return unexpected(UsageError{
            QStringLiteral("--icon-size takes a whole number from 48 to 256 in steps of 8, not \"%1\"").arg(text)});
    return size;
}

Expected<ImageFormat, UsageError> parseFormat(const QString& text)
{
    const std::optional<ImageFormat> format = imageFormatFromName(text);
    // The accepted names come from imageFormatFromName, and the message lists them through
    // imageFormatNameList, so the two stay in step.
    if (!format)
        return unexpected(UsageError{QStringLiteral("--format takes %1, not \"%2\"").arg(imageFormatNameList(), text)});
    return *format;
}

// Set in runBuildCommand from the return value of qInstallMessageHandler. When it is null,
// dropDecoderMessages formats and prints messages itself.
QtMessageHandler previousMessageHandler = nullptr;

// The picture decoder's own complaints ("libpng error: ...") would come before, and say
// less than, the one line the build prints about the picture.
void dropDecoderMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings whose text starts with "libpng " are dropped; every other type and text is
    // passed on.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("libpng ")))
        return;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

} // namespace

Expected<BuildOptions, UsageError> parseBuildArguments(const QStringList& arguments)
{
    BuildOptions options;
    bool haveApp = false, haveOutput = false;
    // Arguments are consumed in option/value pairs. A repeated option simply overwrites the
    // earlier value, so the last one wins.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool known = option == QLatin1String("--app") || option == QLatin1String("--output") ||
                           option == QLatin1String("--project") || option == QLatin1String("--background") ||
                           option == QLatin1String("--icon-size") || option == QLatin1String("--format");
        // Any argument that is not one of the six options is rejected, including a bare path.
        if (!known)
            return unexpected(UsageError{QStringLiteral("unknown argument \"%1\"").arg(option)});
        // A missing value and an empty next argument are both reported as "needs a value". For
        // example, ["--output", "a.dmg", "--icon-size"] fails on --icon-size.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return unexpected(UsageError{option + QStringLiteral(" needs a value")});
        // The pre-increment skips past the value, so the next iteration reads the next option.
        const QString value = arguments[++i];
        if (option == QLatin1String("--app")) {
            options.appPath = absolute(value);
            haveApp = true;
        } else if (option == QLatin1String("--output")) {
            options.outputPath = absolute(value);
            haveOutput = true;
        } else if (option == QLatin1String("--project")) {
            options.projectPath = absolute(value);
        } else if (option == QLatin1String("--background")) {
            options.backgroundPath = absolute(value);
        } else if (option == QLatin1String("--format")) {
            VORLAP_TRY_LET(format, parseFormat(value));
            options.format = format;
        } else {
            VORLAP_TRY_LET(size, parseIconSize(value));
            options.iconSize = size;
        }
    }
    // This checks only that a project was given. Whether that project actually names an
    // application is checked later, in buildConfigFor.
    if (!haveOutput || (!haveApp && !options.projectPath))
        return unexpected(
            UsageError{QStringLiteral("--output is required, and --app unless the project names the app")});
    // Only an explicit --app is checked here; an application path recorded in a project is
    // validated in buildConfigFor.
    if (haveApp && !BundlePaths::isApplicationBundlePath(options.appPath))
        return unexpected(UsageError{QStringLiteral("--app must name an application bundle ending in .app")});
    return options;
}

Expected<BuildConfig, QString> buildConfigFor(const BuildOptions& options)
{
    // Without --project, the build starts from a default-constructed project, as a new window
    // would.
    VorlapProject project;
    if (options.projectPath) {
        auto decoded = readProjectFile(*options.projectPath);
        if (!decoded)
            return unexpected(QStringLiteral("Failed to open: ") + decoded.error().description());
        project = decoded->normalized();
    }
    // Without --app, the application the window recorded in the project.
    QString appPath = options.appPath;
    // An empty appPath means --app was absent. parseBuildArguments then guarantees a project path,
    // which the dereference in the message relies on.
    if (appPath.isEmpty()) {
        if (!project.appPath || !BundlePaths::isApplicationBundlePath(*project.appPath))
            return unexpected(*options.projectPath +
                              QStringLiteral(": the project does not name an application; give one with --app"));
        appPath = *project.appPath;
    }
    // The name is always derived from the chosen bundle, replacing whatever name the project
    // recorded.
    project.appName = BundlePaths::applicationName(appPath);
    if (options.backgroundPath)
        project.backgroundImagePath = *options.backgroundPath;
    // clampIconsToCanvas runs only when the size actually changes. A project at 128 given
    // --icon-size 128 keeps its icons as they were; --icon-size 256 clamps them.
    if (options.iconSize && *options.iconSize != project.iconSize) {
        project.iconSize = *options.iconSize;
        clampIconsToCanvas(project);
    }
    if (options.format)
        project.format = *options.format;
    // The project is normalised again because the overrides above may have changed it after the
    // first normalisation.
    return BuildConfig::forProject(project.normalized(), appPath, options.outputPath);
}

int runBuildCommand(const QStringList& arguments, FILE* out, FILE* err)
{
    const auto options = parseBuildArguments(arguments);
    if (!options) {
        // The usage text follows the message after a blank line, and nothing else runs for a usage
        // error.
        std::fprintf(err, "vorlap build: %s\n\n%s", options.error().message.toUtf8().constData(), buildUsage);
        return 2;
    }
    const auto config = buildConfigFor(*options);
    if (!config) {
        printLine(err, config.error());
        return 1;
    }
#ifdef Q_OS_MACOS
    // This warning is compiled only for macOS and does not stop the build.
    if (qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        std::fprintf(err,
                     "vorlap build: warning: SOURCE_DATE_EPOCH is set, but macOS's hdiutil cannot make a "
                     "reproducible image; this one will differ from build to build\n");
#endif
    // The handler is installed before the builder runs so that decoder warnings raised while the
    // picture is read during the build are filtered.
    previousMessageHandler = qInstallMessageHandler(dropDecoderMessages);
    DMGBuilder builder;
    builder.onProgress = [out](const QString& message) { printLine(out, message); };
    // The guard lives until the function returns, so it covers the whole builder.build call.
    const InterruptionGuard interruption;
    const auto built = builder.build(*config);
    // The interruption path needs both a recorded signal and a failed build. A signal alone, with
    // a successful build, falls through to exit 0.
    if (const int signal = InterruptionGuard::receivedSignal(); signal != 0 && !built) {
        // The clean-up has run; the shell learns of the signal the usual way (128 + n). A
        // signal after the last step leaves a finished image, which is kept.
        std::fprintf(err, "vorlap build: interrupted by signal %d (%s); nothing was written\n", signal,
                     ::strsignal(signal));
        // SIGINT, signal 2, gives exit status 130.
        return 128 + signal;
    }
    if (!built) {
        printLine(err, built.error().description());
        return 1;
    }
    return 0;
}

} // namespace vorlap::cli
