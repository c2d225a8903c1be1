// Every image format we write (UDZO, UDBZ, ULMO, UDRO) and the codecs behind them,
// checked by readers that are not ours (7-Zip for all, dmg2img for zlib, bzip2 and raw
// chunks: it has no LZMA) and by our own reader.
#include "UdifTestSupport.h"

#include "common/BigEndian.h"
#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/ChunkCodec.h"
#include "diskimage/udif/UdifWriter.h"
#include "hdiutil/Hdiutil.h"
#include "support/SevenZip.h"
#include "support/Shell.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace vorlap::bigendian;
using namespace vorlap::diskimage;
using namespace vorlap::diskimage::udif;
using namespace vorlap::test;
using namespace vorlap::test::udif;

namespace {

// One format under test: the value passed to `-format`, the chunk type its table must contain, the
// codec name that decode errors must start with, and whether dmg2img is run on it.
struct Codec {
    const char* format;
    ChunkType type;
    const char* name; // in messages
    bool dmg2imgReads;
};

// Raw is left out because the damage test below runs every entry through `compressed`, which
// expects a smaller stream, and expects stream errors; the first test appends UDRO on its own.
const Codec kCodecs[] = {
    {"UDZO", ChunkType::Zlib, "zlib", true},
    {"UDBZ", ChunkType::Bzip2, "bzip2", true},
    {"ULMO", ChunkType::Lzma, "LZMA", false},
};

// Encodes the whole input as one chunk, passing the default zlib level whatever the codec. The
// check needs the call to succeed and report a smaller output; a failure is only recorded, so the
// bytes are still returned.
Bytes compressed(ChunkType type, const Bytes& input)
{
    Bytes out;
    auto smaller = makeChunkEncoder(type, defaultZlibLevel())->compress(input.data(), input.size(), out);
    EXPECT_TRUE(smaller && *smaller);
    return out;
}

// `hdiutil` run in-process: its status, with what it printed after it.
std::pair<int, std::string> hdiutil(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    // Output and error text are joined so that a check can find a message whichever stream it went
    // to.
    const int status = vorlap::hdiutil::run(arguments, out, err);
    return {status, out.str() + err.str()};
}

} // namespace

TEST(UdifFormats, EveryFormatWePassesIndependentReaders)
{
    // A missing tool fails the test rather than skipping it.
    ASSERT_TRUE(haveProgram("7zz") && haveProgram("dmg2img")) << "7zz and dmg2img are needed (scripts/bootstrap)";
    const std::string rawPath = fixturePath("dfvfs-hfsplus.raw");
    const Bytes raw = readFile(rawPath), apple = readFile(fixturePath("libdmg-hdiutil.hfs.dmg"));
    std::vector<Codec> formats(std::begin(kCodecs), std::end(kCodecs));
    formats.push_back({"UDRO", ChunkType::Raw, "raw", true});
    for (const Codec& f : formats) {
        SCOPED_TRACE(f.format);
        // A fresh directory for each format, so that `entries()` sees only what this conversion
        // left behind.
        ScratchDir dir;
        const std::string dmg = dir.path("out.dmg");
        const auto [status, output] = hdiutil({"convert", rawPath, "-format", f.format, "-o", dmg});
        ASSERT_EQ(status, 0) << output;
        // Exactly one entry: the conversion must leave no temporary file next to its output.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.dmg"});

        // Data fork, property list right after it, trailer last; the trailer's fixed fields
        // (version, header size, flags, master checksum type, image variant) as in an image
        // macOS made.
        const Bytes image = readFile(dmg);
        const ImageParts parts = splitImage(image);
        // Checks the layout: data fork at 0, plist straight after it, then the 512-byte trailer at
        // the very end. For example, a 1000-byte fork and a 300-byte plist make a 1812-byte image.
        EXPECT_EQ(parts.koly.dataForkOffset, 0u);
        EXPECT_EQ(parts.koly.dataForkLength, parts.koly.xmlOffset);
        EXPECT_EQ(parts.koly.xmlOffset + parts.koly.xmlLength + 512, image.size());
        // Each field is compared as a big-endian 32-bit word at its offset inside the trailer; the
        // Apple fixture is used only for these words, and a mismatch reports the offset.
        for (const size_t offset : {4, 8, 12, 352, 488})
            EXPECT_EQ(loadBE32(&image[image.size() - 512 + offset]), loadBE32(&apple[apple.size() - 512 + offset]))
                << offset;
        BlockTable table = *BlockTable::parse(parts.tables[0].data.data(), parts.tables[0].data.size());
        // At least one chunk must be of the format's own type, so a writer that fell back to
        // another chunk type throughout would fail here.
        EXPECT_TRUE(std::any_of(table.chunks.begin(), table.chunks.end(),
                                [&](const BlockChunk& c) { return c.type == f.type; }));

        // Our reader must name the format, pass verification and give back the raw disk byte for
        // byte.
        EXPECT_TRUE(decodedDisk(dmg, f.format) == raw);
        expectSevenZipHappy(dmg, "dmg");
        // 7-Zip extracts the partition as `x/0.hfs`, which must equal the source disk.
        const ShellResult x = runProgram({"7zz", "x", "-tdmg", "-o" + dir.path("x"), dmg});
        ASSERT_EQ(x.exitCode, 0) << x.output;
        EXPECT_TRUE(readFile(dir.path("x/0.hfs")) == raw) << "7zz x differs from the raw disk";
        // Skipped for LZMA, which dmg2img cannot read.
        if (f.dmg2imgReads) {
            const ShellResult d = runProgram({"dmg2img", "-s", dmg, dir.path("d.img")});
            ASSERT_EQ(d.exitCode, 0) << d.output;
            EXPECT_TRUE(readFile(dir.path("d.img")) == raw) << "dmg2img output differs from the raw disk";
        }
    }
}

TEST(UdifFormats, OutputIsTheSameWhateverTheThreadCount)
{
    // Text, random, zero and mixed chunks, the last one short; small chunks put many in
    // flight at once, and they must still come out in disk order.
    const Bytes disk = syntheticDisk(4 * 2048 + 77, 7);
    for (const ChunkType codec : {ChunkType::Zlib, ChunkType::Bzip2, ChunkType::Lzma, ChunkType::Raw}) {
        SCOPED_TRACE(chunkTypeName(codec));
        ScratchDir dir;
        std::vector<Bytes> images;
        // Each thread count gets a fresh source and its own output name, so the two images can be
        // compared.
        for (const unsigned threads : {1u, 4u}) {
            MemoryDisk source(disk);
            UdzoOptions options;
            options.codec = codec;
            options.threads = threads;
            options.chunkSectors = 64;
            options.contentDerivedId = true; // else the segment UUID is random
            const std::string out = dir.path(std::to_string(threads) + ".dmg");
            ASSERT_TRUE(writeUdzo(source, out, options));
            images.push_back(readFile(out));
        }
        // Byte-for-byte equality: the chunk order, offsets and checksums must not depend on the
        // order in which the threads finish.
        EXPECT_TRUE(images[0] == images[1]);
        EXPECT_TRUE(decodedDisk(dir.path("4.dmg")) == disk);
    }
}

TEST(UdifFormats, DamagedChunksOfEachCodecFailClearly)
{
    // Builds 2048 bytes (4 sectors) of "chunk N" lines, with N = i·7919 mod 1000, cut to size, so
    // the text compresses well.
    Bytes text;
    for (int i = 0; text.size() < 2048; ++i)
        for (const char c : "chunk " + std::to_string(i * 7919 % 1000) + "\n")
            text.push_back(static_cast<uint8_t>(c));
    text.resize(2048);
    const Bytes zeros(8 << 20, 0); // a bomb: 8 MiB in a chunk that declares 1 sector

    // A damage is a change to the stored stream, the output size the table would declare, a
    // fragment of the expected error, and whether it uses the zero stream.
    struct Damage {
        const char* name;
        std::function<Bytes(Bytes)> change;
        size_t declared; // bytes the table claims
        const char* message;
        bool ofZeros = false;
    };
    const std::vector<Damage> damages = {
        {"bomb", [](Bytes s) { return s; }, 512, "decodes to more bytes than its sectors", true},
        {"longer than declared", [](Bytes s) { return s; }, 1024, "decodes to more bytes than its sectors"},
        {"shorter than declared", [](Bytes s) { return s; }, 4096, "decodes to fewer bytes than its sectors"},
        {"cut short",
         [](Bytes s) {
             // Keeps two thirds of the stream, so it ends before its end marker.
             s.resize(s.size() * 2 / 3);
             return s;
         },
         2048, "ends early"},
        {"bytes after the stream",
         [](Bytes s) {
             // One extra zero byte after a complete stream.
             s.push_back(0);
             return s;
         },
         2048, "data after the end"},
        {"not a stream at all",
         [](Bytes s) {
             // Overwrites the first 8 bytes, so the data no longer starts as a stream of this
             // codec.
             std::fill(s.begin(), s.begin() + 8, 0x5A);
             return s;
         },
         2048, "corrupt"},
    };
    for (const Codec& codec : kCodecs) {
        const Bytes ofText = compressed(codec.type, text);
        const Bytes ofZeros = compressed(codec.type, zeros);
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(codec.name) + ": " + d.name);
            // `change` takes its argument by value, so each damage starts from an untouched copy
            // of the stream.
            const Bytes stored = d.change(d.ofZeros ? ofZeros : ofText);
            Bytes out(d.declared);
            auto r = decodeChunk(codec.type, stored.data(), stored.size(), out.data(), out.size());
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, ErrorCode::corrupt);
            // The message must start with the codec name, e.g. "bzip2 chunk ", so that a reader
            // can tell which decoder refused.
            EXPECT_EQ(r.error().message.find(std::string(codec.name) + " chunk "), 0u) << r.error().message;
            EXPECT_NE(r.error().message.find(d.message), std::string::npos) << r.error().message;
        }
        // The intact stream decodes exactly, which shows that the errors above come from the
        // damage and not from the codec.
        Bytes out(text.size());
        ASSERT_TRUE(decodeChunk(codec.type, ofText.data(), ofText.size(), out.data(), out.size()));
        EXPECT_TRUE(out == text);
    }
}

TEST(UdifFormats, ConvertTakesZlibLevelsAndRefusesOtherFormats)
{
    ScratchDir dir;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        // arguments, what the output or error holds
        {{"-format", "UDZO", "-imagekey", "zlib-level=1"}, "created: "},
        {{"-format", "UDZO", "-imagekey", "zlib-level=12"}, "created: "},
        {{"-format", "UDZO", "-imagekey", "zlib-level=13"},
         "unsupported image key \"zlib-level=13\" (zlib-level=1 ... 12)"},
        {{"-format", "UDZO", "-imagekey", "zlib-level=0"}, "unsupported image key"},
        {{"-format", "UDZO", "-imagekey", "zlib-level=1x"}, "unsupported image key"},
        {{"-format", "ULFO"}, "unsupported format \"ULFO\" (UDZO, UDBZ, ULMO, UDRO or UDRW)"},
    };
    // Every case writes the same output path. The case's own arguments come last, so the trace
    // shows e.g. "zlib-level=13" or "ULFO".
    for (const auto& [extra, expected] : cases) {
        std::vector<std::string> arguments = {"convert", fixturePath("dfvfs-hfsplus.raw"), "-o", dir.path("out.dmg"),
                                              "-ov"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        SCOPED_TRACE(arguments.back());
        const auto [status, output] = hdiutil(arguments);
        EXPECT_NE(output.find(expected), std::string::npos) << output;
        // Success is expected exactly when the expected text is the creation message: levels 1 and
        // 12 pass, while 0, 13 and "1x" are refused.
        EXPECT_EQ(status == 0, std::string(expected) == "created: ");
    }
}
