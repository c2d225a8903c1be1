// Writing UDZO images: which chunk each stretch of the disk becomes, checked by readers
// that are not ours (7-Zip, dmg2img) and by our own reader; and failures that leave no
// output. Every format through every reader: FormatsTest.
#include "UdifTestSupport.h"

#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/UdifWriter.h"
#include "support/SevenZip.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::udif;
using namespace vorlap::test;
using namespace vorlap::test::udif;
namespace fs = std::filesystem;

namespace {

// A disk whose last sectors are zero from `zeroFrom` on.
Bytes zeroTail(Bytes disk, size_t zeroFrom)
{
    std::fill(disk.begin() + static_cast<long>(zeroFrom), disk.end(), uint8_t{0});
    return disk;
}

} // namespace

TEST(UdzoWriter, ChunkKindsFollowTheDataAtEverySize)
{
    using C = ChunkType;
    struct Shape {
        const char* name;
        Bytes raw;
        std::vector<ChunkType> chunks; // empty: not checked
    };
    const Shape shapes[] = {
        // Text, random (stored as is), zero, mixed, text, random, then zeros merged into
        // one entry with a short tail: 2048-sector chunks and a last one of 5 sectors.
        {"every kind",
         zeroTail(syntheticDisk(2048 * 8 + 5, 7), 2048 * 512 * 7),
         {C::Zlib, C::Raw, C::ZeroFill, C::Zlib, C::Zlib, C::Raw, C::ZeroFill, C::Terminator}},
        // Nothing but zeros: the first chunk is still stored, so that the data fork is not
        // empty and the property list does not start at offset 0 (dmg2img would take
        // that for "no property list").
        {"zeros", Bytes(3 * 1024 * 1024, 0), {C::Zlib, C::ZeroFill, C::Terminator}},
        {"1 sector", syntheticDisk(1, 1), {}},
        {"2048 sectors", syntheticDisk(2048, 2048), {}},
        {"2049 sectors", syntheticDisk(2049, 2049), {}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ScratchDir dir;
        const std::string dmg = dir.path("out.dmg");
        MemoryDisk disk(shape.raw);
        ASSERT_TRUE(writeUdzo(disk, dmg));

        const ImageParts parts = splitImage(readFile(dmg));
        ASSERT_EQ(parts.tables.size(), 1u);
        const BlockTable t = *BlockTable::parse(parts.tables[0].data.data(), parts.tables[0].data.size());
        EXPECT_EQ(t.checksum.crc32Value(), crc32Update(0, shape.raw.data(), shape.raw.size())); // zero fill counts
        std::vector<ChunkType> types;
        for (const BlockChunk& c : t.chunks)
            types.push_back(c.type);
        EXPECT_TRUE(shape.chunks.empty() || types == shape.chunks);
        EXPECT_EQ(types.front(), C::Zlib);
        EXPECT_EQ(t.buffersNeeded, 2056u);                                      // what macOS asks for
        EXPECT_EQ(t.chunks.back().compressedOffset, parts.koly.dataForkLength); // non-zero, for dmg2img

        expectSevenZipHappy(dmg, "dmg");
        const ShellResult d = runProgram({"dmg2img", dmg, dir.path("d.img")});
        ASSERT_EQ(d.exitCode, 0) << d.output;
        EXPECT_TRUE(readFile(dir.path("d.img")) == shape.raw) << "dmg2img output differs from the raw disk";
        EXPECT_TRUE(decodedDisk(dmg) == shape.raw);
    }
}

TEST(UdzoWriter, OutputAppearsWholeOrNotAtAll)
{
    ScratchDir dir;
    const std::string target = dir.path("out.dmg");
    writeFile(target, Bytes{'o', 'l', 'd'});
    fs::create_directory(dir.path("taken.dmg"));
    const std::vector<std::string> before = {"out.dmg", "taken.dmg"};

    // Each refused with its words, the old file kept and no temporary file left.
    const struct {
        const char* name;
        Bytes disk;
        uint64_t failAt;
        std::string output, mentions;
        ErrorCode code;
    } cases[] = {
        {"source fails halfway", syntheticDisk(2048 * 6, 1), 3u << 20, target, "simulated read error",
         ErrorCode::system},
        {"no such folder", syntheticDisk(64, 2), UINT64_MAX, dir.path("no/such/folder/x.dmg"), "no/such/folder/x.dmg",
         ErrorCode::notFound},
        {"a folder by its name", syntheticDisk(64, 2), UINT64_MAX, dir.path("taken.dmg"), "taken.dmg: is a folder",
         ErrorCode::invalidArgument},
        {"not whole sectors", Bytes(1000, 1), UINT64_MAX, target, "512-byte sectors", ErrorCode::invalidArgument},
        {"empty", Bytes{}, UINT64_MAX, target, "the disk is empty", ErrorCode::invalidArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDisk disk(c.disk, c.failAt);
        for (const auto& r : {writeUdzo(disk, c.output), writeUdrw(disk, c.output)}) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().message.find(c.mentions), std::string::npos) << r.error().message;
            EXPECT_EQ(r.error().code, c.code) << r.error().message;
        }
        EXPECT_EQ(readFile(target), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(dir.entries(), before);
    }

    // Success replaces the old file.
    MemoryDisk good(syntheticDisk(64, 2));
    ASSERT_TRUE(writeUdzo(good, target));
    EXPECT_EQ(dir.entries(), before);
    EXPECT_TRUE(decodedDisk(target) == syntheticDisk(64, 2));
}
