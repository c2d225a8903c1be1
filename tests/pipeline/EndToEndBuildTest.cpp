// The whole journey a user takes, through the `vorlap build` program and our own `hdiutil`:
// an application with executable bits, links, a large file, non-ASCII names and an icon, a
// saved layout and a background picture large enough for a Retina screen. The finished
// image is read only by readers that are not ours: 7-Zip, dmg2img, libfshfs, Python
// (layout records) and the Linux kernel's hfsplus driver. Then the same with
// SOURCE_DATE_EPOCH, twice: the same bytes.
#include "dsstore/DSStoreReader.h"
#include "platform/ExtendedAttributes.h"
#include "support/QtPrinters.h"
#include "support/SevenZip.h"
#include "support/Shell.h"
#include "support/TestEnvironment.h"
#include "support/TestPaths.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

using namespace vorlap::test;

namespace {

// Path -> content hash and executable bit (files), link target (links) or "dir"; 7-Zip's
// streams of attributes and resource forks ("file:name") are left out.
std::map<QString, QString> describeTree(const QString& top)
{
    std::map<QString, QString> items;
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info(file);
        const QString relative = file.mid(top.size() + 1).normalized(QString::NormalizationForm_C);
        if (relative.contains(':'))
            continue;
        if (info.isSymLink())
            items[relative] = "-> " + info.symLinkTarget().mid(QFileInfo(file).absolutePath().size() + 1);
        else if (info.isDir())
            items[relative] = "dir";
        else
            items[relative] = QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha256).toHex() +
                              (info.permissions() & QFile::ExeOwner ? " x" : "");
    }
    return items;
}

// What libfshfs says of an item.
std::string fshfsEntry(const std::string& raw, const std::string& item)
{
    return runProgram({"fshfsinfo", "-F", item, raw}).output;
}

uint32_t fshfsCatalogId(const std::string& raw, const std::string& item)
{
    const std::string entry = fshfsEntry(raw, item);
    const auto match = QRegularExpression("\\tIdentifier\\t+: (\\d+)").match(QString::fromStdString(entry));
    EXPECT_TRUE(match.hasMatch()) << item << "\n" << entry;
    return match.captured(1).toUInt();
}

// The value at `path` ("value/plist/WindowBounds") inside a record.
QJsonValue field(QJsonValue value, const QString& path)
{
    for (const QString& key : path.split('/'))
        value = value.toObject().value(key);
    return value;
}

// An image as the readers that are not ours see it.
struct ReadBack {
    QString volume, picture;            // 7-Zip's copy of the volume; its background picture's name
    QMap<QString, QJsonObject> records; // its layout records by name and code, as Python reads them
    QByteArray alias;                   // the background's alias
    std::string raw, kernel;            // dmg2img's raw volume; what the kernel check printed
};

// 7-Zip tests and unpacks the image into `scratch`, the alias names the catalog IDs that
// libfshfs reads from the raw volume dmg2img unpacks, and the kernel's driver mounts it
// clean and reads every file.
ReadBack readIndependently(const std::string& image, const QString& scratch)
{
    ReadBack r;
    expectSevenZipHappy(image, "dmg");
    const ShellResult extracted = runProgram({"7zz", "x", "-snld", "-o" + scratch.toStdString() + "/x", image});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    r.volume = scratch + "/x/Sample";
    const QStringList pictures = QDir(r.volume + "/.background").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(pictures.size(), 1);
    r.picture = pictures.value(0);
    for (const QJsonValue record : readDSStoreFile((r.volume + "/.DS_Store").toStdString())["records"].toArray())
        r.records[field(record, "name").toString() + "/" + field(record, "code").toString()] = record.toObject();
    r.alias = QByteArray::fromBase64(
        field(r.records["./icvp"], "value/plist/backgroundImageAlias/data").toString().toLatin1());

    r.raw = (scratch + "/raw.img").toStdString();
    const ShellResult unpacked = runProgram({"dmg2img", "-i", image, "-o", r.raw});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.output;
    EXPECT_GT(r.alias.size(), 150);
    if (r.alias.size() > 150) {
        EXPECT_EQ(qFromBigEndian<uint32_t>(r.alias.constData() + 46), fshfsCatalogId(r.raw, "/.background"));
        EXPECT_EQ(qFromBigEndian<uint32_t>(r.alias.constData() + 114),
                  fshfsCatalogId(r.raw, "/.background/" + r.picture.toStdString()));
    }
    const ShellResult kernel = runProgram({toolPath("kernel-hfsplus-check"), image});
    EXPECT_EQ(kernel.exitCode, 0) << kernel.output;
    EXPECT_NE(kernel.output.find("read_errors=0 hfs_kmsgs=0"), std::string::npos) << kernel.output;
    r.kernel = kernel.output;
    return r;
}

} // namespace

TEST(EndToEndBuild, ProgramBuildsAnImageEveryIndependentReaderAcceptsAndRepeatsItWithSourceDateEpoch)
{
    BuildCorner corner(DiskTool::real);
    // The application grows what matters to a copy: a link inside the bundle, a hidden file,
    // data spanning several compressed chunks, a name in both accents and CJK, names whose
    // catalog order is not their creation order, and a date older than any epoch.
    const QString resources = corner.appPath() + "/Contents/Resources/";
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    writeFile(resources + "data.bin", big);
    writeFile(resources + ".hidden", "h");
    writeFile(resources + QString::fromUtf8("R\u00e9sum\u00e9 \u65e5\u672c.txt"), "accents\n");
    for (const char* name : {"b/z.txt", "b/a.txt", "a/deep/x.bin", "A1.txt", "old.txt"})
        writeFile(resources + name, QByteArray(name) + QByteArray(5000, 'r'));
    ASSERT_EQ(runProgram({"touch", "-h", "-d", "2001-02-03 04:05:06Z", (resources + "old.txt").toStdString()}).exitCode,
              0);
    QFile::link("MacOS/Sample", corner.appPath() + "/Contents/run");
    // Its icon becomes the volume's.
    writeFile(corner.appPath() + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIconFile</key>"
              "<string>Sample</string></dict></plist>");
    writeFile(resources + "Sample.icns", "icns\0\0\0\x10 not decoded here");
    // What a signature may cover beside the files' bytes: a resource fork and an attribute.
    const std::string fork = "resource fork bytes", tag = "signed value";
    const auto setAttribute = [](const QString& file, const char* name, const std::string& value) {
        return vorlap::platform::writeAttribute(QFile::encodeName(file).toStdString(), name,
                                                reinterpret_cast<const uint8_t*>(value.data()), value.size());
    };
    ASSERT_EQ(setAttribute(resources + "data.bin", "com.apple.ResourceFork", fork), 0);
    ASSERT_EQ(setAttribute(corner.appPath() + "/Contents/Info.plist", "com.example.signature", tag), 0);
    const auto expectedApp = describeTree(corner.appPath());
    QImage picture(1600, 900, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 30));
    ASSERT_TRUE(picture.save(corner.path("in/picture.jpg")));
    // (600, -5) lies outside the window: it is pulled half an icon inside, to (476, 64).
    writeFile(corner.path("in/layout.vorlap"), R"({"appName": "Sample", "windowSize": [540, 380],
        "iconPositions": {"app": [180, 190], "applications": [600, -5]}, "iconSize": 128})");
    const auto build = [&](const QString& app, const QString& output, std::vector<std::string> command) {
        command.insert(command.end(), {binaryPath("vorlap"), "build", "--app", app.toStdString(), "--output",
                                       output.toStdString(), "--project", corner.path("in/layout.vorlap").toStdString(),
                                       "--background", corner.path("in/picture.jpg").toStdString()});
        QDir().mkpath(QFileInfo(output).path());
        return runProgram(command);
    };

    const std::string image = corner.path("out/Sample.dmg").toStdString();
    const ShellResult built = build(corner.appPath(), corner.path("out/Sample.dmg"), {});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(built.output,
              "Creating temporary DMG...\nMounting...\nCopying files...\nPreparing background...\n"
              "Writing .DS_Store...\nDetaching...\nCompressing...\nDone!\n");
    // Nothing of the build is left in the temporary folder, nor attached.
    QStringList left = QDir(corner.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeAll("Volumes");
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    EXPECT_TRUE(QDir(corner.path("xdg-state/vorlap/hdiutil")).entryList(QDir::Files).isEmpty());

    const ReadBack read = readIndependently(image, corner.path("plain"));
    EXPECT_EQ(describeTree(read.volume + "/Sample.app"), expectedApp); // bits and bundle links included
    EXPECT_EQ(readFile(read.volume + "/Sample.app/Contents/Resources/data.bin:rsrc").toStdString(), fork);
    EXPECT_EQ(readFile(read.volume + "/Sample.app/Contents/Info.plist:com.example.signature").toStdString(), tag);
    // The root folder's Finder flags (bytes 8 and 9) say it has a custom icon.
    EXPECT_NE(read.kernel.find(".\tosx.com.apple.FinderInfo\t32\t00000000000000000400"), std::string::npos)
        << read.kernel;
    EXPECT_NE(read.kernel.find(expectedApp.at("Contents/Resources/data.bin").left(64).toStdString()),
              std::string::npos);
    EXPECT_NE(fshfsEntry(read.raw, "/Applications").find("Symbolic link target\t: /Applications\n"), std::string::npos);
    // 1600 × 900 holds a 2× window (its crop is 1280 × 900): a TIFF (its pages: the renderer's test).
    EXPECT_TRUE(QRegularExpression("^background-[0-9a-f]{16}\\.tiff$").match(read.picture).hasMatch())
        << read.picture.toStdString();
    // The volume's icon is the app's, and hidden from the layout.
    EXPECT_EQ(readFile(read.volume + "/.VolumeIcon.icns"), readFile(resources + "Sample.icns"));

    // Python reads the layout records: window, view and both icons exactly.
    EXPECT_EQ(read.records.keys(),
              (QStringList{"./bwsp", "./icvl", "./icvp", "./vSrn", "Applications/Iloc", "Sample.app/Iloc"}));
    EXPECT_EQ(field(read.records["./bwsp"], "value/plist/WindowBounds").toString(), "{{100, 100}, {540, 408}}");
    EXPECT_EQ(field(read.records["Sample.app/Iloc"], "value/hex").toString().left(16), "000000b4000000be");
    EXPECT_EQ(field(read.records["Applications/Iloc"], "value/hex").toString().left(16), "000001dc00000040");
    const QJsonObject view = field(read.records["./icvp"], "value/plist").toObject();
    EXPECT_EQ(view.size(), 17); // the sixteen view properties and the alias
    EXPECT_EQ(field(view, "backgroundType/integer").toInt(), 2);
    ASSERT_GT(read.alias.size(), 150);
    EXPECT_EQ(read.alias.mid(11, 6), "Sample");
    EXPECT_EQ(read.alias.mid(51, static_cast<uint8_t>(read.alias.at(50))), read.picture.toUtf8());

    // With SOURCE_DATE_EPOCH the image is a function of its inputs: a build from a copy of
    // the app (new item numbers and creation times, files made in reverse order), in other
    // work and output folders, later and on one core, gives the same bytes. The alias then
    // names the IDs planned for the tree, and the old date survives.
    corner.set("SOURCE_DATE_EPOCH", "1700000000");
    const ShellResult first = build(corner.appPath(), corner.path("out1/Sample.dmg"), {});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const QString copy = corner.path("elsewhere/Sample.app");
    QStringList files;
    for (QDirIterator it(corner.appPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files.prepend(it.next().mid(corner.appPath().size()));
    for (const QString& file : files) {
        QDir().mkpath(QFileInfo(copy + file).path());
        ASSERT_EQ(runProgram({"cp", "-pP", "--preserve=xattr", (corner.appPath() + file).toStdString(),
                              (copy + file).toStdString()})
                      .exitCode,
                  0);
    }
    corner.setPath("TMPDIR", corner.path("tmp-second"));
    const bool oneCore = runProgram({"taskset", "-c", "0", "true"}).exitCode == 0;
    const ShellResult second =
        build(copy, corner.path("out2/Sample.dmg"),
              oneCore ? std::vector<std::string>{"taskset", "-c", "0"} : std::vector<std::string>{});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(readFile(corner.path("out1/Sample.dmg")) == readFile(corner.path("out2/Sample.dmg")))
        << "the two builds differ";

    const ReadBack repeated = readIndependently(corner.path("out1/Sample.dmg").toStdString(), corner.path("epoch"));
    const std::string old = fshfsEntry(repeated.raw, "/Sample.app/Contents/Resources/old.txt");
    EXPECT_NE(old.find("Modification time\t: Feb 03, 2001 04:05:06"), std::string::npos) << old;
    EXPECT_NE(old.find("Owner identifier\t: 99"), std::string::npos) << old;
}
