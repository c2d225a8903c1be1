// The on-disk structures one by one: checksums, base64, trailer, block table and the
// property list, checked against real vectors and an independent plist parser.
#include "UdifTestSupport.h"

#include "common/BigEndian.h"
#include "diskimage/udif/Base64.h"
#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/KolyTrailer.h"
#include "diskimage/udif/PropertyList.h"
#include "diskimage/udif/ResourceFork.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vorlap::bigendian;
using namespace vorlap::diskimage;
using namespace vorlap::diskimage::udif;
using namespace vorlap::test;
using namespace vorlap::test::udif;

TEST(UdifChecksum, Crc32AndMasterChecksumMatchRealImages)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", starting from 0.
    EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
    // Image checksums printed by macOS for single-table images, from their table CRCs.
    EXPECT_EQ(masterChecksum({UdifChecksum::crc32(0xD528D8A8)}), 0x977CE522u);
    EXPECT_EQ(masterChecksum({UdifChecksum::crc32(0x9B980201)}), 0xFD3402E5u);

    // A table checksum of a size that is not whole bytes leaves the master checksum unknown.
    UdifChecksum odd;
    odd.type = 2;
    odd.bits = 33;
    // 33 bits is not a multiple of 8, so no master checksum can be formed and none is returned.
    EXPECT_FALSE(masterChecksum({odd}).has_value());
}

TEST(UdifBase64, RoundTripsAndRejectsMalformedText)
{
    // RFC 4648's vectors, both ways.
    for (const auto& [plain, text] : {std::pair<std::string, std::string>{"", ""},
                                      {"f", "Zg=="},
                                      {"fo", "Zm8="},
                                      {"foo", "Zm9v"},
                                      {"foob", "Zm9vYg=="},
                                      {"\xFB\xFF", "+/8="}}) {
        // Each vector is checked both ways; the empty pair checks that empty input gives empty
        // output in each direction.
        EXPECT_EQ(base64Encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), text);
        EXPECT_EQ(base64Decode(text), Bytes(plain.begin(), plain.end()));
    }
    // Whitespace inside the text, such as newlines and tabs from plist indentation, is skipped.
    EXPECT_EQ(base64Decode("bWlz\n\t\t\t\taA=="), (Bytes{'m', 'i', 's', 'h'}));
    EXPECT_EQ(base64Decode("bWlzaA"), (Bytes{'m', 'i', 's', 'h'})); // padding may be left out
    // Refused: a character outside the alphabet, lengths that leave 1 character over (1, 5),
    // padding in the middle, data after the padding, padding at the start, and too much padding.
    for (const char* bad : {"bWlz*A==", "b", "bWlza", "bW=l", "bWlzaA==bW", "=AAA", "AA==="})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

namespace {

// A 3000-sector table starting at sector 40. Zlib covers sectors 0–2047 in 900 stored bytes, the
// comment is 0 sectors, zero fill covers 2048–2947 and ignore covers 2948–2999. The terminator
// sits at 3000 with offset 900, so the chunks are contiguous and add up: 2048 + 0 + 900 + 52 =
// 3000.
BlockTable sampleTable()
{
    BlockTable t;
    t.firstSector = 40;
    t.sectorCount = 3000;
    t.buffersNeeded = 2056;
    t.checksum = UdifChecksum::crc32(0x298B2B37);
    t.chunks = {{ChunkType::Zlib, 0, 0, 2048, 0, 900},
                {ChunkType::Comment, 0x2B626567, 2048, 0, 0, 0},
                {ChunkType::ZeroFill, 0, 2048, 900, 0, 0},
                {ChunkType::Ignore, 0, 2948, 52, 0, 0},
                {ChunkType::Terminator, 0, 3000, 0, 900, 0}};
    return t;
}

} // namespace

TEST(UdifBlockTable, RoundTripsAndEnforcesItsStructure)
{
    const Bytes bytes = sampleTable().serialize();
    // A 204-byte header plus 40 bytes per chunk: 204 + 5·40 = 404.
    ASSERT_EQ(bytes.size(), 204u + 5 * 40);
    auto back = BlockTable::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << back.error().message;
    // Parsing and serializing again must give identical bytes, so no field is lost or normalized.
    EXPECT_EQ(back->serialize(), bytes);

    // Each damaged table with what its error names.
    using Damage = std::function<void(BlockTable&, Bytes&)>;
    const std::pair<const char*, Damage> cases[] = {
        {"length", [](BlockTable&, Bytes& b) { b.pop_back(); }},
        {"length", [](BlockTable&, Bytes& b) { storeBE32(&b[200], 0xFFFFFFFF); }},
        {"contiguous", [](BlockTable& t, Bytes&) { t.chunks[2].sectorNumber = 2049; }},
        {"add up", [](BlockTable& t, Bytes&) { t.sectorCount = 3001, t.chunks.back().sectorNumber = 3001; }},
        {"terminator", [](BlockTable& t, Bytes&) { std::swap(t.chunks[3], t.chunks[4]); }},
        {"", [](BlockTable& t, Bytes&) { t.chunks[0].sectorCount = UINT64_MAX - 5; }},
        {"mish", [](BlockTable&, Bytes& b) { b[0] = 'M'; }},
    };
    for (const auto& [mentions, damage] : cases) {
        // Table changes are made before serializing, byte changes after.
        BlockTable table = sampleTable();
        // Each damage runs twice. Its table edits take effect on `table` before `data` is
        // serialized, and its byte edits take effect on `data`. The other edit of each pair lands
        // on the throwaway `scratch` or `unused`.
        Bytes scratch = table.serialize();
        damage(table, scratch);
        Bytes data = table.serialize();
        BlockTable unused = table;
        damage(unused, data);
        auto r = BlockTable::parse(data.data(), data.size());
        ASSERT_FALSE(r) << mentions;
        EXPECT_EQ(r.error().code, ErrorCode::corrupt);
        EXPECT_NE(r.error().message.find(mentions), std::string::npos) << r.error().message;
    }
}

TEST(UdifPropertyList, WrittenListSatisfiesEveryReader)
{
    BlkxEntry entry;
    entry.name = "whole disk (Apple_HFS : 0)";
    entry.data = sampleTable().serialize();
    BlkxEntry odd;
    // The name has `&`, `<` and `>`, which the writer must escape and Python must read back
    // unchanged.
    odd.name = "a & b <c> (Apple_Free : 1)";
    odd.id = "1";
    odd.data = Bytes{1, 2, 3};
    const std::string xml = writeResourceForkPlist({entry, odd});

    // dmg2img's text search: the end within the last 20 bytes, Name after Data.
    ASSERT_GE(xml.size(), 20u);
    EXPECT_NE(xml.substr(xml.size() - 20).find("</plist>"), std::string::npos);
    EXPECT_NE(xml.find("<key>blkx</key>"), std::string::npos);
    EXPECT_LT(xml.find("<key>Data</key>"), xml.find("<key>Name</key>"));

    // Python's plistlib, an independent parser.
    if (!haveProgram("python3"))
        GTEST_SKIP() << "python3 not installed";
    // The plist goes in on standard input; the script prints the fields whose values the next line
    // expects.
    const ShellResult py =
        runProgram({"python3", "-c",
                    "import plistlib,sys\n"
                    "p=plistlib.loads(sys.stdin.buffer.read())\n"
                    "b=p['resource-fork']['blkx']\n"
                    "print(len(b), b[0]['Name'], b[0]['CFName']==b[0]['Name'], b[0]['ID'], b[0]['Attributes'],"
                    " b[0]['Data'][:4].decode(), len(b[0]['Data']), b[1]['Name'], len(p['resource-fork']['plst']))"},
                   xml);
    EXPECT_EQ(py.exitCode, 0) << py.output;
    // Expected: two entries; CFName equals Name; the first ID and Attributes as shown; Data
    // starting with the "mish" magic and 404 bytes long; the second name unescaped; and one plst
    // element.
    EXPECT_EQ(py.output, "2 whole disk (Apple_HFS : 0) True 0 0x0050 mish 404 a & b <c> (Apple_Free : 1) 1\n");
}

TEST(UdifPropertyList, ReaderAcceptsApplesSubsetAndRefusesTheRest)
{
    // Apple's subset as another writer might emit it: an XML comment, a DOCTYPE, a character
    // reference and `&amp;`. It also has keys the reader must skip whatever their value: an empty
    // array, `<true/>` and a negative integer.
    const std::string good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made elsewhere -->\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>resource-fork</key><dict><key>blkx</key><array>"
        "<dict><key>CFName</key><string>&#x41;pple &amp; co</string><key>Data</key><data>AAEC</data>"
        "<key>Extra</key><array/><key>Flag</key><true/><key>N</key><integer>-3</integer></dict>"
        "</array></dict></dict></plist>\n";
    auto entries = readResourceForkPlist(good);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "Apple & co"); // CFName stands in for a missing Name
    EXPECT_EQ((*entries)[0].data, (Bytes{0, 1, 2}));

    const std::string head = "<plist version=\"1.0\"><dict><key>resource-fork</key><dict><key>blkx</key><array><dict>";
    const std::string tail = "</dict></array></dict></dict></plist>";
    // Ten thousand unclosed arrays: the reader must stop at its nesting limit and say so, rather
    // than reach the end of the text.
    std::string deep = "<plist>";
    for (int i = 0; i < 10000; ++i)
        deep += "<array>";
    // Refused, each with a fragment its message must contain: bad base64, a missing `</plist>`, an
    // unknown entity, CDATA, an entry without Data, no blkx, a root that is not plist, a DOCTYPE
    // internal subset, too deep nesting, and text after the end.
    const std::pair<std::string, const char*> refused[] = {
        {head + "<key>Data</key><data>AA*A</data>" + tail, "base64"},
        {head + "<key>Data</key><data>AAAA</data>" + "</dict></array></dict></dict>", "malformed"},
        {head + "<key>Name</key><string>x &bogus; y</string>" + tail, "entity"},
        {head + "<key>Data</key><![CDATA[x]]>" + tail, "malformed"},
        {head + "<key>Name</key><string>x</string>" + tail, "no Data"},
        {"<plist><dict><key>resource-fork</key><dict/></dict></plist>", "blkx"},
        {"<html></html>", "plist"},
        {"<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict/></plist>", "internal subset"},
        {deep, "nested too deeply"},
        {good + "<plist/>", "after </plist>"},
    };
    for (const auto& [xml, mentions] : refused) {
        auto r = readResourceForkPlist(xml);
        ASSERT_FALSE(r) << mentions;
        EXPECT_EQ(r.error().code, ErrorCode::corrupt);
        EXPECT_NE(r.error().message.find(mentions), std::string::npos) << r.error().message;
    }
}
