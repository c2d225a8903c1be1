/*
 * Implements the inspect subcommand. The arguments are parsed into one image path and two flags,
 * the image is read with inspect::inspectImage, and the report is printed as text or JSON. The
 * exit status comes from the report's checks: 0 when all of them hold, 1 when one fails or the
 * image cannot be read, and 2 for a usage problem.
 */
#include "cli/InspectCommand.h"

#include "inspect/Inspect.h"

namespace vorlap::cli {

const char* const inspectUsage =
    "Usage: vorlap inspect IMAGE [--files] [--json]\n"
    "\n"
    "Reads a disk image (ours, or one made by macOS) without mounting it and reports what\n"
    "the Finder will show: the image's format, chunks, sizes, partitions and checksums\n"
    "(each computed again); the volume's name, file system, sizes, dates and counts; the\n"
    "window of the root's .DS_Store (bounds, icon size, text size, background, every icon's\n"
    "position, the background picture's alias and the picture's size). Then it checks:\n"
    "the checksums, the volume's structure and unmounted bit, names unique ignoring case,\n"
    "that every positioned item exists, that the alias leads to a picture in the image that\n"
    "fits the window (and its 2x page, if any), and that Applications links to /Applications.\n"
    "\n"
    "  --files   also list the tree: mode, size, catalog node ID, path, link target\n"
    "  --json    print one JSON document instead of lines\n"
    "\n"
    "Exit status: 0 when every check holds, 1 when one fails or the image cannot be read,\n"
    "2 for a usage error.\n";

namespace {

// Filled in by parse. An empty imagePath afterwards means no image was named.
struct InspectOptions {
    QString imagePath;
    bool files = false;
    bool json = false;
};

// Flags may appear anywhere and in any order. A lone "-" is not treated as an option, so it is
// taken as the image path. On failure the function returns false with a description of the problem
// left in problem.
bool parse(const QStringList& arguments, InspectOptions& options, QString& problem)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--files")) {
            options.files = true;
        } else if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            problem = QStringLiteral("unknown option %1").arg(argument);
            return false;
        } else if (!options.imagePath.isEmpty()) {
            problem = QStringLiteral("unexpected argument %1 (one image at a time)").arg(argument);
            return false;
        } else {
            options.imagePath = argument;
        }
    }
    // Reaching this point with no image, for example with only "--json", is still a usage error.
    if (options.imagePath.isEmpty())
        problem = QStringLiteral("no image given");
    return problem.isEmpty();
}

} // namespace

int runInspectCommand(const QStringList& arguments, FILE* out, FILE* err)
{
    InspectOptions options;
    QString problem;
    if (!parse(arguments, options, problem)) {
        std::fprintf(err, "vorlap inspect: %s\n\n%s", problem.toUtf8().constData(), inspectUsage);
        return 2;
    }
    const auto report = inspect::inspectImage(options.imagePath);
    if (!report) {
        std::fprintf(err, "vorlap inspect: %s\n", report.error().message.toUtf8().constData());
        return 1;
    }
    // reportJson already yields bytes, while the text report is converted to UTF-8 so that both
    // branches print the same kind of data.
    const QByteArray text = options.json ? inspect::reportJson(*report, options.files)
                                         : inspect::reportText(*report, options.files).toUtf8();
    std::fputs(text.constData(), out);
    std::fflush(out);
    // The report is printed in full even when a check fails; only the exit status reports the
    // failure.
    return report->allChecksHold() ? 0 : 1;
}

} // namespace vorlap::cli
