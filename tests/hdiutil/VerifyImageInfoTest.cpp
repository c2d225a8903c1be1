// hdiutil verify and imageinfo on our images in every format, on the images macOS made,
// and on damaged copies; imageinfo's property list read by Python's plistlib.
#include "HdiutilFixture.h"

#include "common/BigEndian.h"

#include <QFile>

using namespace vorlap::test;

namespace {

// A fixture whose `ours` builds one writable image with a 70000-byte file and a link, then
// converts it to each format a test asks for. The other helpers read imageinfo's plist, patch or
// read image bytes, and check a failure's exact message.
class HdiutilVerify : public HdiutilFixture {
protected:
    // A small image of ours with a file and a link, in `format`.
    std::string ours(const std::string& format)
    {
        const std::string rw = path("ours-rw.dmg"), mount = path("m");
        // The writable image is built only when its file is absent, so later calls convert that
        // same image.
        if (!QFile::exists(q(rw))) {
            ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "Ours", rw});
            ok({"attach", rw, "-mountpoint", mount});
            QFile file(q(mount + "/a.txt"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(70000, 'a')) == 70000);
            file.close();
            QFile::link("/Applications", q(mount + "/Applications"));
            ok({"detach", mount});
        }
        if (format == "UDRW")
            return rw;
        const std::string out = path("ours." + format + ".dmg");
        ok({"convert", rw, "-format", format, "-o", out});
        return out;
    }

    // "FORMAT PARTITIONS CHECKSUMMED", as plistlib reads `imageinfo -plist`.
    std::string plistSummary(const std::string& image) const
    {
        // The plist goes to Python on standard input. Python prints booleans as True or False, so
        // a UDZO image prints "UDZO 1 True".
        const ShellResult info = hdiutil({"imageinfo", image, "-plist"});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        const ShellResult read =
            runProgram({"python3", "-c",
                        "import plistlib, sys\n"
                        "d = plistlib.loads(sys.stdin.buffer.read())\n"
                        "print(d['Format'], len(d['Partitions']), d['Properties']['Checksummed'])"},
                       info.output);
        EXPECT_EQ(read.exitCode, 0) << read.output;
        return read.output;
    }

    // A negative `at` counts back from the end: -512 + 360 is offset 360 in the last 512 bytes.
    static void patch(const std::string& image, qint64 at, const QByteArray& bytes)
    {
        QFile file(q(image));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(at < 0 ? file.size() + at : at));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray bytesAt(const std::string& image, qint64 at, qint64 length)
    {
        QFile file(q(image));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.seek(at < 0 ? file.size() + at : at));
        return file.read(length);
    }

    // The output must be exactly this one line, nothing more.
    void failsWith(const std::string& verb, const std::string& image, const std::string& reason) const
    {
        const ShellResult result = hdiutil({verb, image});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(result.output, "hdiutil: " + verb + " failed - " + reason + "\n");
    }
};

} // namespace

TEST_F(HdiutilVerify, SoundImagesAreValidAndDescribed)
{
    struct Case {
        std::string image;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {ours("UDZO"), "UDZO 1 True\n"},
        {ours("UDBZ"), "UDBZ 1 True\n"},
        {ours("ULMO"), "ULMO 1 True\n"},
        {ours("UDRO"), "UDRO 1 True\n"},
        {ours("UDRW"), "UDRW 1 False\n"},
        {fixturePath("dfvfs-hfsplus_zlib.dmg"), "UDZO 7 True\n"},
        {fixturePath("libdmg-hdiutil.hfs.dmg"), "UDZO 8 True\n"},
        {fixturePath("dfvfs-hfsplus.raw"), "RAW* 1 False\n"},
        {fixturePath("libdmg-empty.hfs"), "RAW* 1 False\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string verified = ok({"verify", c.image});
        EXPECT_NE(verified.find("hdiutil: verify: checksum of \"" + c.image + "\" is VALID\n"), std::string::npos);
        EXPECT_NE(verified.find(": HFS+ volume structure is consistent\n"), std::string::npos);
        EXPECT_EQ(plistSummary(c.image), c.summary);
        // rfind with position 0 tests the prefix only. The first four characters of the summary
        // are the format name, such as "RAW*".
        EXPECT_EQ(ok({"imageinfo", c.image}).rfind("Format: " + c.summary.substr(0, 4), 0), 0u);
    }
}

TEST_F(HdiutilVerify, DamageIsNamed)
{
    // The master checksum as stored in the trailer, and a byte of the data itself.
    const std::string udzo = ours("UDZO");
    // The stored master checksum is read big-endian before it is overwritten. The message must
    // show it as 8 uppercase hex digits, so 0x1A2B appears as "00001A2B".
    const uint32_t master =
        vorlap::loadBE32(reinterpret_cast<const uint8_t*>(bytesAt(udzo, -512 + 360, 4).constData()));
    patch(udzo, -512 + 360, QByteArray::fromHex("DEADBEEF"));
    failsWith("verify", udzo,
              "checksum of \"master\" is INVALID (stored $DEADBEEF, computed $" +
                  QString::number(master, 16).toUpper().rightJustified(8, '0').toStdString() + ")");
    const std::string udro = ours("UDRO");
    // One changed byte inside the data must fail both the data fork checksum and the whole-disk
    // checksum.
    patch(udro, 100, "x");
    const ShellResult data = hdiutil({"verify", udro});
    EXPECT_EQ(data.exitCode, 1);
    EXPECT_NE(data.output.find("checksum of \"data fork\" is INVALID"), std::string::npos) << data.output;
    EXPECT_NE(data.output.find("checksum of \"whole disk (Apple_HFS : 0)\" is INVALID"), std::string::npos)
        << data.output;

    // The volume header counts one file too many.
    const std::string udrw = ours("UDRW");
    const uint32_t files = vorlap::loadBE32(reinterpret_cast<const uint8_t*>(bytesAt(udrw, 1024 + 32, 4).constData()));
    // The count plus one becomes 8 hex digits and then 4 big-endian bytes: a count of 5 is written
    // as 00 00 00 06.
    patch(udrw, 1024 + 32, QByteArray::fromHex(QByteArray::number(files + 1, 16).rightJustified(8, '0')));
    failsWith("verify", udrw,
              "the HFS+ volume in \"whole disk (Apple_HFS : 0)\" is damaged: volume file or folder count wrong");

    // The size is a whole number of sectors but holds no trailer and no volume, so verify has
    // nothing to check.
    QFile zeros(qpath("zeros.img"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.write(QByteArray(4096, '\0')) == 4096);
    zeros.close();
    failsWith("verify", path("zeros.img"), "nothing to verify: the image carries no checksums and no HFS+ volume");

    QFile text(qpath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("hello") == 5);
    text.close();
    // Five bytes make neither a UDIF image nor whole sectors, and verify and imageinfo must refuse
    // them with the same message.
    const std::string notImage = path("notes.txt");
    for (const char* verb : {"verify", "imageinfo"})
        failsWith(
            verb, notImage,
            notImage +
                ": not a disk image: no UDIF trailer, and not a whole number of 512-byte sectors (truncated image?)");
}
