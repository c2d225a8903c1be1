// The `vorlap` program: its own options, and `vorlap build`'s arguments, the request it
// makes, and the program run end to end against the stand-in disk-image tool.
#include "cli/BuildCommand.h"
#include "pipeline/RunClaim.h"
#include "support/QtPrinters.h"
#include "support/Shell.h"
#include "support/TestEnvironment.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorlap;
using namespace vorlap::cli;
using namespace vorlap::test;

namespace {

// Each test gets a fresh corner whose paths, temporary folder and disk-tool state are its own.
class BuildCommandTest : public ::testing::Test {
protected:
    // A bundle folder with the usual inner folders, so a build finds an application at
    // My.Cool.app.
    void SetUp() override { QDir().mkpath(path("My.Cool.app/Contents/MacOS")); }

    QString path(const QString& relative) const { return corner.path(relative); }
    std::string app() const { return path("My.Cool.app").toStdString(); }

    // The program run with the stand-in tool first on its search path, failing `failVerb`.
    ShellResult vorlap(const std::vector<std::string>& arguments, const char* failVerb = "")
    {
        // `env` sets the failure variable for this run of the program only, and the tool placed
        // first on the search path reads it.
        std::vector<std::string> argv = {"env", std::string("FAKE_HDIUTIL_FAIL=") + failVerb, binaryPath("vorlap"),
                                         "build"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv);
    }

    // What a build left in the temporary folder besides the stand-in's mount root.
    QStringList leftInTmp() const
    {
        QStringList left = QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // The tool's mount root lives in the temporary folder and stays between builds, so it is
        // not counted as something a build left behind.
        left.removeAll("Volumes");
        return left;
    }

    BuildCorner corner{DiskTool::standIn};
};

} // namespace

TEST_F(BuildCommandTest, ArgumentsAreChecked)
{
    // Refused in turn: no arguments, no output, an unknown option, an option without its value, an
    // extension in the wrong case, a hidden name, an icon size the parser refuses, and a size that
    // is not a number.
    const QList<QStringList> bad = {
        {},
        {"--app", "x.app"},
        {"--app", "x.app", "--output", "x.dmg", "--frob"},
        {"--app", "x.app", "--output"},
        {"--app", "x.App", "--output", "x.dmg"},
        {"--app", "/apps/.app", "--output", "x.dmg"}, // a hidden name, not a bundle: the volume would have no name
        {"--app", "x.app", "--output", "x.dmg", "--icon-size", "100"},
        {"--app", "x.app", "--output", "x.dmg", "--icon-size", "big"},
    };
    for (const QStringList& arguments : bad)
        EXPECT_FALSE(parseBuildArguments(arguments)) << arguments.join(' ').toStdString();

    // The shell's completion leaves a slash after a bundle; the window takes it, so do we.
    const auto options = parseBuildArguments({"--app", "rel/A.app/", "--output", "o.dmg", "--icon-size", "256"});
    ASSERT_TRUE(options);
    // The relative bundle path is made absolute, and the trailing slash does not stop the volume
    // being named after the bundle without its extension.
    EXPECT_TRUE(QDir::isAbsolutePath(options->appPath));
    EXPECT_EQ(options->iconSize, 256);
    EXPECT_EQ(buildConfigFor(*options)->volumeName, "A");
}

TEST_F(BuildCommandTest, RequestIsWhatTheWindowWouldBuild)
{
    // The application names the volume; a larger icon clamps the design like the slider does.
    writeFile(path("design.vorlap"), R"({"appName": "Old", "windowSize": [540, 380], "backgroundImagePath": "/a.png",
                              "iconPositions": {"app": [470, 70], "applications": [180, 190]}, "iconSize": 128})");
    // Icon size 256 overrides the project's 128. With 256-pixel icons a centre must stay 128 from
    // each edge of the 540×380 window, so (470, 70) becomes (540−128, 128) = (412, 128), while
    // (180, 190) already fits and stays.
    BuildOptions options{path("My.Cool.app"), path("out.dmg"), path("design.vorlap"), {}, 256};
    auto config = buildConfigFor(options);
    ASSERT_TRUE(config) << config.error().toStdString();
    EXPECT_EQ(config->volumeName, "My.Cool");
    EXPECT_EQ(config->iconPositions, (IconPositions{{412, 128}, {180, 190}}));
    EXPECT_EQ(config->backgroundImagePath, QString("/a.png"));
    // A background given on the command line replaces the project's picture.
    options.backgroundPath = path("bg.png");
    EXPECT_EQ(buildConfigFor(options)->backgroundImagePath, path("bg.png"));

    // A project that lacks most of its fields cannot be loaded, and the error names the cause.
    writeFile(path("broken.vorlap"), R"({"appName": "X"})");
    options.projectPath = path("broken.vorlap");
    config = buildConfigFor(options);
    EXPECT_TRUE(!config && config.error().startsWith("Failed to open: "));

    // The window's build: an empty application name falls back to the bundle's.
    EXPECT_EQ(BuildConfig::forProject(VorlapProject{}, path("My.Cool.app/"), path("x.dmg")).volumeName, "My.Cool");
}

TEST_F(BuildCommandTest, ProgramPrintsProgressAndReportsFailures)
{
    const std::string out = path("out.dmg").toStdString();
    // A successful build prints each stage on its own line, in order, and ends with "Done!".
    const ShellResult built = vorlap({"--app", app(), "--output", out});
    EXPECT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(built.output,
              "Creating temporary DMG...\nMounting...\nCopying files...\nWriting .DS_Store...\n"
              "Detaching...\nCompressing...\nDone!\n");
    EXPECT_TRUE(QFile::exists(path("out.dmg")));

    // Making the tool's attach step fail ends the build with status 1. The message shows the
    // failing tool command, and no image is left at the output path.
    const ShellResult failed = vorlap({"--app", app(), "--output", path("second.dmg").toStdString()}, "attach");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("Mounting...\nhdiutil failed: hdiutil attach "), std::string::npos) << failed.output;
    EXPECT_FALSE(QFile::exists(path("second.dmg")));

    // A missing --output is a usage error, status 2. After all three runs the temporary folder
    // holds nothing of theirs.
    const ShellResult usage = vorlap({"--app", app()});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.output.find("Usage: vorlap build"), std::string::npos);
    EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(' ').toStdString();
}

TEST_F(BuildCommandTest, OutputsInsideTheBundleMissingAppsAndDamagedBackgroundsAreRefusedInOneLine)
{
    // A link into the bundle's Contents: an output written through it still lands inside the
    // bundle and must be refused too.
    QFile::link(path("My.Cool.app/Contents"), path("contents-link"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer png;
    ASSERT_TRUE(png.open(QIODevice::WriteOnly) && picture.save(&png, "png"));
    // A valid PNG with its last 30 bytes cut off, so the picture cannot be read.
    writeFile(path("damaged.png"), png.data().chopped(30));
    const QString inside = " is inside the application being packaged; choose a place outside " + path("My.Cool.app");
    const QString failed = QStringLiteral("Build failed: ");
    // The epoch cases are a negative number, a fraction, and 2^63, which is one more than the
    // largest signed 64-bit value.
    const QString epoch = failed + "SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not ";
    const struct {
        QString app, output, background, expected;
        QByteArray epoch;
    } cases[] = {
        {path("My.Cool.app/"),
         path("My.Cool.app/Contents/My.dmg"),
         {},
         failed + path("My.Cool.app/Contents/My.dmg") + inside + "/"},
        {path("My.Cool.app"), path("contents-link/My.dmg"), {}, failed + path("contents-link/My.dmg") + inside},
        {path("None.app"), path("My.dmg"), {}, "App not found: " + path("None.app")},
        {path("My.Cool.app"), path("My.dmg"), path("damaged.png"),
         "Background image is invalid: " + path("damaged.png")},
        {path("My.Cool.app"), path("My.dmg"), {}, epoch + "\"-1\"", "-1"},
        {path("My.Cool.app"), path("My.dmg"), {}, epoch + "\"1.5\"", "1.5"},
        {path("My.Cool.app"), path("My.dmg"), {}, epoch + "\"9223372036854775808\"", "9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The corner's environment lasts across the loop, so each case sets or clears the variable
        // for itself.
        if (c.epoch.isEmpty())
            corner.unset("SOURCE_DATE_EPOCH");
        else
            corner.set("SOURCE_DATE_EPOCH", c.epoch);
        std::vector<std::string> arguments = {"--app", c.app.toStdString(), "--output", c.output.toStdString()};
        if (!c.background.isEmpty())
            arguments.insert(arguments.end(), {"--background", c.background.toStdString()});
        const ShellResult run = vorlap(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Each refusal is a single line of output and status 1.
        EXPECT_EQ(run.output, c.expected.toStdString() + "\n");
        // A refused build leaves nothing at the output path.
        EXPECT_FALSE(QFileInfo::exists(c.output));
    }
}

TEST_F(BuildCommandTest, InterruptedBuildsCleanUpAndExitAsTheSignalAsks)
{
    // Slowing the attach step keeps the build in "Mounting..." long enough for the signal to
    // arrive there.
    corner.set("FAKE_HDIUTIL_SLOW", "attach");
    // The expected status is 128 plus the signal's number: SIGINT is 2, so 130, and SIGTERM is 15,
    // so 143.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        build.start(QString::fromStdString(binaryPath("vorlap")),
                    {"build", "--app", path("My.Cool.app"), "--output", path("out.dmg")});
        ASSERT_TRUE(build.waitForStarted());
        QByteArray output;
        // Reads until the mounting stage is reported, waiting up to 10 s for each chunk of output.
        while (!output.contains("Mounting...") && build.waitForReadyRead(10000))
            output += build.readAll();
        ASSERT_TRUE(output.contains("Mounting...")) << output.toStdString();
        ::kill(build.processId(), signal);
        ASSERT_TRUE(build.waitForFinished(20000));
        output += build.readAll();
        EXPECT_EQ(build.exitCode(), status) << output.toStdString();
        EXPECT_TRUE(output.contains("interrupted by signal")) << output.toStdString();
        // The build stops during mounting and never reaches the copy stage.
        EXPECT_FALSE(output.contains("Copying files...")) << output.toStdString();

        // Nothing is left: no image, no work or mount folder, no attachment.
        EXPECT_FALSE(QFileInfo::exists(path("out.dmg")));
        EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(' ').toStdString();
        // The tool's mount root and its record of attached images must both be empty, so the
        // volume was detached before the program exited.
        EXPECT_TRUE(QDir(path("tmp/Volumes")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_TRUE(QDir(path("state/mounts")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

TEST_F(BuildCommandTest, ABuildRemovesWhatKilledBuildsLeftAndNothingOfALiveOne)
{
    // A build killed (no clean-up at all) while its tool attaches, which goes on alone.
    corner.set("FAKE_HDIUTIL_SLOW", "attach");
    QProcess killed;
    killed.setProcessChannelMode(QProcess::MergedChannels);
    killed.start(QString::fromStdString(binaryPath("vorlap")),
                 {"build", "--app", path("My.Cool.app"), "--output", path("out/killed.dmg")});
    ASSERT_TRUE(killed.waitForStarted());
    // Waits up to 600 × 50 ms = 30 s for the tool's call log to show the attach has started.
    for (int waited = 0; !readFile(path("state/calls.log")).contains("attach ") && waited < 600; ++waited)
        QThread::msleep(50);
    // kill() ends the build with no chance to clean up, while its attach goes on in the tool.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    // Waits until the tool has recorded the mount, so the dead build's volume really is attached
    // before the next build runs.
    for (int waited = 0; QDir(path("state/mounts")).isEmpty(QDir::Files) && waited < 600; ++waited)
        QThread::msleep(50);
    ASSERT_EQ(leftInTmp().size(), 1) << killed.readAll().toStdString();
    // The work folder's name starts with a seven-character prefix before the run's id; dropping it
    // gives the id from which BuildPlaces finds the dead run's mount point and partial output.
    const BuildPlaces dead = BuildPlaces::forRun(leftInTmp()[0].mid(7));
    ASSERT_TRUE(QFileInfo::exists(dead.mountPoint));
    // A partial output of the dead run beside its target, which the next build must remove.
    writeFile(dead.partialOutput(path("out/killed.dmg")), "killed while copying to another file system");
    // One killed during its own clean-up: the work folder gone, the volume still attached.
    corner.unset("FAKE_HDIUTIL_SLOW");
    const QString orphan = path("tmp/Volumes/vorlap-0BADF00D");
    // Created and attached through the tool directly, at a mount point with no work folder, like a
    // build killed after removing its work folder but before detaching.
    runProgram({"hdiutil", "create", "-size", "1m", "-fs", "HFS+", "-volname", "O", path("orphan.dmg").toStdString()});
    runProgram(
        {"hdiutil", "attach", path("orphan.dmg").toStdString(), "-mountpoint", orphan.toStdString(), "-nobrowse"});
    ASSERT_TRUE(QFileInfo::exists(orphan));

    // A build that is running: this process holds its claim.
    const auto live = RunClaim::claim(path("out/live.dmg"));
    ASSERT_TRUE(live);
    const QString livePartial = live->places().partialOutput(path("out/live.dmg"));
    writeFile(live->places().mountPoint + "/Live.app/x", "x");
    writeFile(livePartial, "still copying");

    // The next build succeeds while clearing out what the dead runs left.
    const ShellResult next = vorlap({"--app", app(), "--output", path("out/next.dmg").toStdString()});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    // Only the live run's work folder and mount point remain; the dead run's folder, its volume
    // and the orphan are gone.
    EXPECT_EQ(leftInTmp(), QStringList{QFileInfo(live->places().workFolder).fileName()});
    EXPECT_EQ(QDir(path("tmp/Volumes")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(live->places().mountPoint).fileName()});
    EXPECT_TRUE(QFileInfo::exists(live->places().mountPoint + "/Live.app/x"));
    EXPECT_TRUE(QDir(path("state/mounts")).isEmpty(QDir::Files)); // the tool's records of both
    // The dead run's partial output is gone; the live one's partial output and the new image stay.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QFileInfo(livePartial).fileName(), "next.dmg"}));
}

// HOME and the XDG folders point into a temporary folder, so the program's settings stay out of
// the user's. The offscreen platform lets the window open with no display.
TEST(MainProgram, OptionsAnswerBadOnesAreUsageErrorsAndNoneOpensTheWindow)
{
    // Its preferences go to a private place, not the user's.
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    const struct {
        std::vector<std::string> arguments;
        const char* timeout;
        int exitCode;
        std::vector<std::string> expected; // each somewhere in the output
    } cases[] = {
        {{"--version"}, "60", 0, {std::string("vorlap ") + VORLAP_VERSION + "\n"}},
        {{"--frobnicate"}, "60", 2, {"unknown argument '--frobnicate'", "Usage: vorlap"}},
        // A usage error or a crash would end it at once; the window runs until `timeout` stops it.
        {{}, "1.5", 124, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        std::vector<std::string> argv = {"env",
                                         "QT_QPA_PLATFORM=offscreen",
                                         "HOME=" + h,
                                         "XDG_CONFIG_HOME=" + h + "/config",
                                         "XDG_DATA_HOME=" + h + "/data",
                                         "timeout",
                                         c.timeout,
                                         binaryPath("vorlap")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ShellResult result = runProgram(argv);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        for (const std::string& text : c.expected)
            EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
    }
}
