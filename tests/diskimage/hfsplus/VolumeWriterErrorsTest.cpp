// What the writer refuses, and that a refusal leaves the image as it was.
#include "HfsTestSupport.h"

#include "diskimage/ByteSource.h"
#include "diskimage/hfsplus/VolumeReader.h"
#include "diskimage/hfsplus/VolumeWriter.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::hfsplus;
using namespace vorlap::test::hfs;

namespace {

// Writes over an existing image and expects a failure mentioning `fragment`, with the
// old image unchanged and nothing else left in its folder.
void expectRefused(const std::string& source, const VolumeOptions& options, const std::string& fragment)
{
    ScratchDir out;
    const std::string image = out.path("image.dmg");
    // Known bytes in the old image let the later check detect any partial or replacing write, not
    // just a missing file.
    writeFile(image, "previous image");
    auto written = writeVolume(source, image, options);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find(fragment), std::string::npos) << written.error().message;
    EXPECT_EQ(readFile(image), "previous image");
    // Only the old image may remain, so a refused write must also remove any temporary file it
    // made in this folder.
    EXPECT_EQ(folderEntries(out.path()), std::vector<std::string>{"image.dmg"});
}

} // namespace

TEST(HfsVolumeWriter, RefusesContentThatDoesNotFitAndSaysHowMuchIsNeeded)
{
    ScratchDir dir;
    writeFile(dir.path("big"), patternBytes(3 * 1024 * 1024, 7));
    // A 3 MiB file cannot fit in a 2 MiB volume; the message must state both the needed size and
    // the capacity, where 2 * 1024 * 1024 = 2097152 bytes.
    expectRefused(dir.path(), {"Small", 2 * 1024 * 1024, false}, "needs 3");
    expectRefused(dir.path(), {"Small", 2 * 1024 * 1024, false}, "volume holds 2097152 bytes (2.0 MiB)");

    // Exactly full is fine: data plus metadata fill every block.
    ScratchDir out;
    // A roomy 4 MiB volume reports usedBytes, data plus metadata, which then serves as the exact
    // size of the next volume.
    auto probe = writeVolume(dir.path(), out.path("probe.hfs"), {"Fit", 4 * 1024 * 1024, false});
    ASSERT_TRUE(probe.has_value()) << probe.error().message;
    auto exact = writeVolume(dir.path(), out.path("exact.hfs"), {"Fit", probe->usedBytes, false});
    ASSERT_TRUE(exact.has_value()) << exact.error().message;
    EXPECT_EQ(exact->usedBytes, probe->usedBytes);
    EXPECT_EQ(checkVolumeStructure(out.path("exact.hfs")), std::vector<std::string>{});
    // A volume 4096 bytes smaller than the exact fit must be refused.
    EXPECT_FALSE(writeVolume(dir.path(), out.path("short.hfs"), {"Fit", probe->usedBytes - 4096, false}).has_value());
}

TEST(HfsVolumeWriter, RefusesNamesAndItemsHfsPlusCannotHold)
{
    {
        ScratchDir dir;
        // 86 letters u-diaeresis-macron: 172 bytes of UTF-8, a legal Linux name, but 258
        // UTF-16 units once decomposed.
        std::string name;
        for (int i = 0; i < 86; ++i)
            name += "\u01d6";
        writeFile(dir.path(name), "x");
        expectRefused(dir.path(), {"V", 1024 * 1024, false}, "at most 255 fit");
    }
    {
        ScratchDir dir;
        writeFile(dir.path("Readme"), "a");
        writeFile(dir.path("README"), "b");
        // Both names must be refused together, because a case-insensitive catalog cannot hold
        // both.
        expectRefused(dir.path(), {"V", 1024 * 1024, false}, "differ only in case");
    }
    {
        ScratchDir dir;
        makeFolder(dir.path("sub"));
        // The FIFO sits one folder down, so the refusal shows that nested items are checked too.
        ASSERT_EQ(::mkfifo((dir.path("sub/pipe")).c_str(), 0644), 0);
        expectRefused(dir.path(), {"V", 1024 * 1024, false}, "pipe is a FIFO");
    }
    {
        ScratchDir dir;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.path("sock");
        // snprintf cuts the path to fit sun_path and always ends it with a zero byte; bind then
        // creates the socket file in the folder.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        expectRefused(dir.path(), {"V", 1024 * 1024, false}, "sock is a socket");
        ::close(fd);
    }
    {
        ScratchDir dir;
        // Byte 0xFF never occurs in valid UTF-8, so this name cannot be converted.
        writeFile(dir.path("bad\xff"), "x");
        expectRefused(dir.path(), {"V", 1024 * 1024, false}, "not valid UTF-8");
    }
    ScratchDir empty;
    // The empty name and the 256-character name are both refused, so an accepted name has 1 to 255
    // characters.
    expectRefused(empty.path(), {"", 1024 * 1024, false}, "invalid volume name");
    expectRefused(empty.path(), {std::string(256, 'v'), 1024 * 1024, false}, "invalid volume name");
    // 1 MiB plus 100 bytes is not a whole number of 512-byte sectors.
    expectRefused(empty.path(), {"V", 1024 * 1024 + 100, false}, "multiple of 512");
    expectRefused(empty.path(), {"V", 4096, false}, "too small");
    // For a missing source folder, the operating system's error text reaches the message.
    expectRefused(empty.path() + "/missing", {"V", 1024 * 1024, false}, "No such file");
}

TEST(HfsVolumeWriter, FallsBackToFreshIdsWhenInodeNumbersCannotServe)
{
    // Two names of one symbolic link (HFS+ has hard links of files only) give two items
    // one inode number: every item then gets a fresh ID.
    ScratchDir dir;
    const std::string src = dir.path("src");
    makeFolder(src);
    makeSymlink("target", src + "/one");
    ASSERT_EQ(::link((src + "/one").c_str(), (src + "/two").c_str()), 0);
    makeFolder(src + "/folder");
    const std::string image = dir.path("links.hfs");
    // The third option is true only here; usedItemNumbers then reports whether the inode numbers
    // were kept as IDs.
    auto written = writeVolume(src, image, {"Links", 1024 * 1024, true});
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_FALSE(written->usedItemNumbers);
    EXPECT_EQ(checkVolumeStructure(image), std::vector<std::string>{});

    auto file = FileByteSource::open(image);
    ASSERT_TRUE(file.has_value());
    auto reader = VolumeReader::open(**file);
    ASSERT_TRUE(reader.has_value()) << reader.error().message;
    auto listed = (*reader)->list();
    ASSERT_TRUE(listed.has_value());
    std::vector<uint32_t> ids;
    for (const auto& entry : *listed)
        ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    // The three items one, two and folder get 16, 17 and 18, since 16 is the first catalog ID that
    // HFS+ leaves for user items.
    EXPECT_EQ(ids, (std::vector<uint32_t>{16, 17, 18}));
    // The volume header starts at byte 1024, and nextCatalogID is the big-endian 32-bit field 64
    // bytes into it; 0x13 is one past the last ID handed out.
    EXPECT_EQ(readFile(image).substr(1024 + 64, 4), std::string("\0\0\0\x13", 4)); // nextCatalogID 19
}
