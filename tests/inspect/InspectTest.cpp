// `vorlap inspect` on an image we build, on each image macOS made, and on damaged copies
// of ours: the exact check lines and the exit status.
#include "support/QtPrinters.h"
#include "support/Shell.h"
#include "support/TestEnvironment.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorlap::test;

namespace {

const QStringList soundVolume = {"  ok      checksums verified", "  ok      volume structure consistent",
                                 "  ok      volume marked unmounted cleanly", "  ok      names unique ignoring case"};
const QStringList soundLayout = {
    "  ok      every positioned item exists", "  ok      background alias resolves to a picture",
    "  ok      background picture fits the window", "  ok      Applications is a link to /Applications"};

class InspectTest : public ::testing::Test {
protected:
    // Runs the built vorlap binary with "inspect" first and the caller's arguments after. It
    // returns the exit code and output unchecked, so tests can assert on failures as well as
    // successes.
    ShellResult inspect(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {binaryPath("vorlap"), "inspect"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv);
    }
    // Any nonzero exit is a non-fatal expectation. A failed convert, attach or detach prints the
    // tool's output, but the test goes on and fails at a later check.
    void hdiutil(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {binaryPath("hdiutil")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ShellResult result = runProgram(argv);
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    // Maps a name relative to the corner's folder to the std::string that runProgram and hdiutil
    // take.
    std::string path(const char* relative) const { return corner.path(relative).toStdString(); }

    // The sample app built with the example design, reproducibly (small catalog node IDs).
    std::string build(const std::string& background = sourcePath("examples/background.png"))
    {
        // The epoch 1700000000 is the creation time the first test expects to read back as
        // 2023-11-14T22:13:20Z. Each call writes to the same out/S.dmg.
        corner.set("SOURCE_DATE_EPOCH", "1700000000");
        const ShellResult built = runProgram({binaryPath("vorlap"), "build", "--app", corner.appPath().toStdString(),
                                              "--project", sourcePath("examples/Sample.vorlap"), "--background",
                                              background, "--output", path("out/S.dmg")});
        EXPECT_EQ(built.exitCode, 0) << built.output;
        // Unset after the build, so later runs from this fixture don't inherit the variable unless
        // a test sets it again.
        corner.unset("SOURCE_DATE_EPOCH");
        return path("out/S.dmg");
    }

    // A read/write copy of `image` whose volume `change` edits while attached.
    std::string edited(const std::string& image, const std::function<void(const QString&)>& change)
    {
        // Incrementing edits gives edited1.dmg, edited2.dmg and so on, so every case keeps its own
        // copy. All copies share one mount point, which works because each copy is detached before
        // the next is attached.
        const std::string copy = path("edited") + std::to_string(++edits) + ".dmg", mount = path("mnt");
        // The built image is UDZO, as the inspect output shows. Converting to UDRW gives a copy
        // that can be attached writable. The -ov flag overwrites a leftover file of the same name.
        hdiutil({"convert", image, "-format", "UDRW", "-o", copy, "-ov"});
        hdiutil({"attach", copy, "-mountpoint", mount});
        change(QString::fromStdString(mount));
        // Detaching before returning means `inspect` reads an image that isn't attached. The
        // expected lists still say the volume was marked unmounted cleanly.
        hdiutil({"detach", mount});
        return copy;
    }

    // Returns the lines after "Checks:". If that header is missing, indexOf gives -1, so mid(0)
    // returns every line and the comparison fails while showing the whole output.
    static QStringList checkLines(const std::string& output)
    {
        const QStringList lines = QString::fromStdString(output).split('\n', Qt::SkipEmptyParts);
        return lines.mid(lines.indexOf("Checks:") + 1);
    }

    // The build, the edited copies and every path() name live inside this corner.
    BuildCorner corner{DiskTool::real};
    int edits = 0;
};

} // namespace

// 1080 x 760 is twice the 540 x 380 content area, so the build has enough pixels for a second
// page.
TEST_F(InspectTest, OurImageShowsTheWindowAsDesigned)
{
    // Pixels enough for a 2x screen: a two-page TIFF.
    QImage picture(1080, 760, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(corner.path("big.png")));
    const std::string image = build(path("big.png"));
    const ShellResult result = inspect({image, "--files"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The image passes all eight checks, in order, with no extra lines.
    EXPECT_EQ(checkLines(result.output), soundVolume + soundLayout);
    const QString text = QString::fromStdString(result.output);
    for (const char* line :
         {"\n  format: UDZO\n", "\nVolume: Sample\n", "\n  bounds: x 100, y 100, 540 x 408 (content 540 x 380)\n",
          "\n  icon size: 112\n", "\n  background: picture\n", "\n    Applications: 400, 190\n",
          "\n    Sample.app: 150, 190\n", "\n    volume: Sample (created 2023-11-14T22:13:20Z)\n",
          "\n    folder: .background (ID 16)\n", "\n  lrwxrwxrwx         13     19 Applications -> /Applications\n"})
        EXPECT_TRUE(text.contains(line)) << line << " not in:\n" << result.output;

    const ShellResult json = inspect({image, "--json", "--files"});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(json.output)).object();
    EXPECT_TRUE(report["ok"].toBool());
    const QJsonObject alias = report["window"]["backgroundAlias"].toObject();
    // Only the file whose path equals the alias's picture path is checked. Its catalog ID in the
    // file listing must match the alias's fileId.
    for (const QJsonValue& file : report["files"].toArray())
        if (file["path"] == alias["picture"]["path"]) {
            EXPECT_EQ(file["id"], alias["fileId"]);
        }
    // The first page matches the 540 x 380 content and the second is the full 1080 x 760 picture.
    EXPECT_EQ(alias["picture"]["pages"], QJsonArray({QJsonObject{{"width", 540}, {"height", 380}},
                                                     QJsonObject{{"width", 1080}, {"height", 760}}}));
}

TEST_F(InspectTest, ImagesMacOSMadeHoldNoLayoutAndPass)
{
    for (const char* name :
         {"dfvfs-hfsplus_zlib.dmg", "libdmg-hdiutil.hfs.dmg", "dfvfs-hfsplus.raw", "libdmg-empty.hfs"}) {
        // Each name is an image macOS made, checked as it is. There is no build, so the
        // environment doesn't matter.
        const ShellResult result = inspect({fixturePath(name)});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // These images have no layout, so only the four volume lines follow "Checks:". The name is
        // added to the failure message to show which image failed.
        EXPECT_EQ(checkLines(result.output), soundVolume) << name;
        EXPECT_NE(result.output.find("\nWindow: no .DS_Store at the root (the Finder's defaults)\n"),
                  std::string::npos);
    }
}

TEST_F(InspectTest, DamageFailsTheCheckItBreaks)
{
    const std::string image = build();
    // The report of the undamaged image supplies the picture's path, the alias's file ID and the
    // master checksum's stored value. The expected failure lines are built from these.
    const QJsonObject good =
        QJsonDocument::fromJson(QByteArray::fromStdString(inspect({image, "--json"}).output)).object();
    const QJsonObject alias = good["window"]["backgroundAlias"].toObject();
    const QString picture = alias["picture"]["path"].toString();
    // Only stored bytes are overwritten below, so the checksum computed from the flipped copy
    // still equals this original stored value.
    const QString master = good["image"]["checksums"].toArray().last()["stored"].toString();

    QFile::copy(QString::fromStdString(image), corner.path("flipped.dmg"));
    QFile flipped(corner.path("flipped.dmg"));
    // Four bytes are written into the last 512 bytes of the copy. The expected line below shows
    // them read back as the master's stored checksum.
    ASSERT_TRUE(flipped.open(QIODevice::ReadWrite) && flipped.seek(flipped.size() - 512 + 360));
    flipped.write(QByteArray::fromHex("DEADBEEF"));
    flipped.close();

    QStringList withoutPicture = soundVolume + soundLayout;
    // Index 5 is the alias check: four volume lines come first, then the layout check "every
    // positioned item exists" at index 4.
    withoutPicture.replace(
        5, QStringLiteral("  FAILED  background alias resolves to a picture: no item has the file ID %1")
               .arg(alias["fileId"].toInt()));
    withoutPicture.removeAt(6); // the size of a picture that is not there
    struct Case {
        std::string image;
        QStringList checks;
    };
    // In the flipped copy only the first line fails. The other seven lines, from the second volume
    // check on, stay "ok".
    const std::vector<Case> cases = {
        {path("flipped.dmg"), QStringList{"  FAILED  checksums verified: master stored $DEADBEEF, computed " + master} +
                                  (soundVolume + soundLayout).mid(1)},
        {edited(image, [&](const QString& mount) { QFile::remove(mount + '/' + picture); }), withoutPicture},
    };
    for (const Case& c : cases) {
        const ShellResult result = inspect({c.image});
        // Any failed check makes the exit status 1.
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(checkLines(result.output), c.checks) << result.output;
    }
    // Renamed or replaced, an item keeps its place in the catalog (and its ID, with the IDs
    // following the tree).
    corner.set("SOURCE_DATE_EPOCH", "1700000000");
    // Renaming Sample.app leaves index 4 as the only failure. Overwriting the picture with a 100 x
    // 50 PNG at the same path keeps the alias resolving, so only the fit check at index 6 fails.
    QStringList missingApp = soundVolume + soundLayout, smallPicture = missingApp;
    missingApp[4] = "  FAILED  every positioned item exists: missing: Sample.app";
    smallPicture[6] =
        "  FAILED  background picture fits the window: the window shows 540 x 380, the picture is 100 x 50";
    const std::vector<Case> inPlace = {
        {edited(image, [](const QString& mount) { QDir(mount).rename("Sample.app", "Sample 2.app"); }), missingApp},
        {edited(
             image,
             [&](const QString& mount) { QImage(100, 50, QImage::Format_RGB32).save(mount + '/' + picture, "PNG"); }),
         smallPicture},
    };
    // The same exit-status and line checks as above, run on the copies edited in place.
    for (const Case& c : inPlace) {
        const ShellResult result = inspect({c.image});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(checkLines(result.output), c.checks) << result.output;
    }
}

TEST_F(InspectTest, UsageAndUnreadableInput)
{
    // No arguments, an unknown option and two images each count as usage errors.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--bogus", "x.dmg"}, {"a.dmg", "b.dmg"}}) {
        const ShellResult result = inspect(arguments);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        // rfind with position 0 returns 0 only when the output starts with "vorlap inspect: ".
        EXPECT_EQ(result.output.rfind("vorlap inspect: ", 0), 0u) << result.output;
    }
    EXPECT_EQ(inspect({"--help"}).exitCode, 0);
    const ShellResult missing = inspect({path("none.dmg")});
    // A file that can't be opened gives status 1, not the usage status 2, and one line naming the
    // path.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "vorlap inspect: " + path("none.dmg") + ": No such file or directory\n");
}
