// Reading images: macOS's own UDZO images (GUID partition map, chunks out of sector
// order) against 7-Zip and dmg2img, conversion between formats, and ADC. Random access
// through the chunk cache is what every attach of a compressed image does (the hdiutil
// tests); finding the volume on raw disks: VolumeReaderTest.
#include "UdifTestSupport.h"

#include "diskimage/udif/AdcDecoder.h"
#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/Convert.h"
#include "diskimage/udif/DiskImage.h"
#include "diskimage/udif/VolumeLocator.h"
#include "support/SevenZip.h"
#include "support/Shell.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::udif;
using namespace vorlap::test;
using namespace vorlap::test::udif;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<DiskImage> openImage(const std::string& path)
{
    auto image = DiskImage::open(path);
    EXPECT_TRUE(image) << image.error().message;
    return image ? std::move(*image) : nullptr;
}

// 7-Zip's view of a UDIF image: the bytes of each block table, in image order.
std::vector<Bytes> sevenZipItems(const std::string& dmg, const ScratchDir& dir)
{
    const std::string out = dir.path("7z-items");
    fs::remove_all(out);
    const ShellResult r = runProgram({"7zz", "x", "-tdmg", "-o" + out, dmg});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<int, Bytes> numbered; // 7-Zip names each "<index>.<kind>"
    for (const std::string& name : folderEntries(out))
        numbered[std::stoi(name)] = readFile(out + "/" + name);
    std::vector<Bytes> items;
    for (auto& [index, bytes] : numbered)
        items.push_back(std::move(bytes));
    return items;
}

// dmg2img's list of partition names.
std::vector<std::string> dmg2imgNames(const std::string& dmg)
{
    const ShellResult r = runProgram({"dmg2img", "-l", dmg});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> names;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (line.rfind("partition ", 0) == 0 && colon != std::string::npos)
            names.push_back(line.substr(colon + 2));
    }
    return names;
}

} // namespace

TEST(UdifReader, ReadsAndConvertsMacOsImagesLikeIndependentReaders)
{
    ASSERT_TRUE(haveProgram("7zz") && haveProgram("dmg2img"));
    for (const char* name : {"dfvfs-hfsplus_zlib.dmg", "libdmg-hdiutil.hfs.dmg"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = fixturePath(name);
        auto image = openImage(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->formatName(), "UDZO");
        auto verified = image->verify(); // our decoded bytes carry the checksums macOS recorded
        EXPECT_TRUE(verified) << verified.error().message;

        // Same tables as dmg2img lists, same bytes as 7-Zip extracts.
        std::vector<std::string> names;
        for (const Partition& p : image->partitions())
            names.push_back(p.name);
        EXPECT_EQ(names, dmg2imgNames(path));
        const std::vector<Bytes> items = sevenZipItems(path, dir);
        ASSERT_EQ(items.size(), image->partitions().size());
        for (size_t i = 0; i < items.size(); ++i) {
            const Partition& p = image->partitions()[i];
            Bytes ours(p.length());
            ASSERT_TRUE(image->readAt(p.offset(), ours.data(), ours.size()));
            EXPECT_TRUE(ours == items[i]) << p.name;
        }
        // The HFS+ volume is the fifth table's, found through the GUID partition map.
        auto volume = openHfsVolume(*image);
        ASSERT_TRUE(volume) << volume.error().message;
        Bytes hfs((*volume)->size());
        ASSERT_TRUE((*volume)->readAt(0, hfs.data(), hfs.size()));
        EXPECT_TRUE(hfs == items[4]);

        // Converted (compressed, and read/write with the sectors in place): the same tables,
        // names and IDs; 7-Zip finds the same bytes.
        const ImageParts parts = splitImage(readFile(path));
        for (const ImageFormat format : {ImageFormat::UDZO, ImageFormat::UDRW}) {
            const std::string copy = dir.path(format == ImageFormat::UDZO ? "udzo.dmg" : "udrw.dmg");
            ASSERT_TRUE(convertImage(path, copy, format));
            EXPECT_EQ(dmg2imgNames(copy), names);
            const ImageParts again = splitImage(readFile(copy));
            ASSERT_EQ(again.tables.size(), parts.tables.size());
            for (size_t i = 0; i < parts.tables.size(); ++i)
                EXPECT_EQ(again.tables[i].id, parts.tables[i].id);
            expectSevenZipHappy(copy, "dmg");
            EXPECT_TRUE(sevenZipItems(copy, dir) == items);
        }
    }
}

namespace {

// "Hello, ADC! " repeated over one sector, with all three ADC codes.
Bytes adcSample(Bytes& decoded)
{
    const std::string phrase = "Hello, ADC! ";
    decoded.clear();
    while (decoded.size() < 512)
        decoded.push_back(static_cast<uint8_t>(phrase[decoded.size() % phrase.size()]));
    Bytes s(phrase.begin(), phrase.end());
    s.insert(s.begin(), static_cast<uint8_t>(0x80 | (phrase.size() - 1))); // literal run
    for (int i = 0; i < 7; ++i) { // 67-byte copies from 12 back (three-byte code)
        s.push_back(0x40 | (67 - 4));
        s.push_back(0);
        s.push_back(11);
    }
    s.push_back(static_cast<uint8_t>((18 - 3) << 2)); // two-byte code: 18 bytes from 12 back
    s.push_back(11);
    s.push_back(static_cast<uint8_t>((13 - 3) << 2)); // and the last 13
    s.push_back(11);
    return s;
}

} // namespace

TEST(UdifReader, DecodesAdcChunks)
{
    Bytes expected;
    const Bytes stream = adcSample(expected);
    Bytes out(512);
    ASSERT_TRUE(decodeAdc(stream.data(), stream.size(), out.data(), out.size()));
    EXPECT_EQ(out, expected);

    Bytes extra = stream;
    extra.push_back(0x80);
    struct Bad {
        Bytes in;
        size_t outLength;
        const char* mentions;
    };
    for (const Bad& bad :
         {Bad{{0x80, 'a', 0x00, 0x05}, 4, "before the start"}, // copy from 6 back after one byte
          Bad{extra, 512, "left over"}, Bad{Bytes(stream.begin(), stream.end() - 1), 512, "ends early"}}) {
        auto r = decodeAdc(bad.in.data(), bad.in.size(), out.data(), bad.outLength);
        ASSERT_FALSE(r) << bad.mentions;
        EXPECT_EQ(r.error().code, ErrorCode::corrupt);
        EXPECT_NE(r.error().message.find(bad.mentions), std::string::npos) << r.error().message;
    }

    // In an image (a UDCO), read by us and by 7-Zip.
    ImageParts parts;
    BlockTable table;
    table.sectorCount = 1;
    table.buffersNeeded = 9;
    table.checksum = UdifChecksum::crc32(crc32Update(0, expected.data(), expected.size()));
    table.chunks = {{ChunkType::Adc, 0, 0, 1, 0, stream.size()}, {ChunkType::Terminator, 0, 1, 0, stream.size(), 0}};
    parts.tables = {BlkxEntry{}};
    parts.tables[0].name = "whole disk (Apple_HFS : 0)";
    parts.tables[0].data = table.serialize();
    parts.dataFork = stream;
    parts.koly.sectorCount = 1;
    ScratchDir dir;
    writeFile(dir.path("adc.dmg"), assembleImage(parts));
    EXPECT_EQ(decodedDisk(dir.path("adc.dmg"), "UDCO"), expected);
    auto image = openImage(dir.path("adc.dmg"));
    ASSERT_TRUE(image);
    uint8_t byte;
    EXPECT_FALSE(image->readAt(512, &byte, 1)); // past the end
    EXPECT_TRUE(image->readAt(512, &byte, 0));
    EXPECT_EQ(sevenZipItems(dir.path("adc.dmg"), dir), std::vector<Bytes>{expected});
}
