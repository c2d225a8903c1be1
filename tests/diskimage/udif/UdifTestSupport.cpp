/*
 * Helpers shared by the UDIF tests: whole-file I/O that throws on failure, a seeded synthetic
 * disk, an in-memory source that can fail on purpose, and our reader's full decode of an image.
 * `splitImage` takes an image apart by its trailer's offsets and throws on anything it cannot
 * parse. `assembleImage` always rebuilds it with the data fork at 0, the plist after it and the
 * trailer last, so a test can damage one part in between. `decodedDisk` records failures as test
 * failures instead of throwing.
 */
#include "UdifTestSupport.h"

#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/DiskImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vorlap::test::udif {

using namespace vorlap::diskimage::udif;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file as raw bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The chunk is 1 MiB (2048 sectors); kinds cycle text, random, zero, mixed. For example, 8269
// sectors give 4,233,728 bytes: four full chunks and a 77-sector text tail.
Bytes syntheticDisk(size_t sectors, uint32_t seed)
{
    static const char* const words[] = {"disk ",      "image ",  "volume ",     "the ",
                                        "of ",        "<key>",   "</string>\n", "Contents/",
                                        "Resources/", "0x0050 ", "{\"name\": ", "return 0;\n"};
    // mt19937's sequence is fixed by the standard, so a seed gives the same disk on every
    // platform.
    std::mt19937 rng(seed);
    Bytes disk(sectors * 512, 0);
    const size_t chunk = 1 << 20;
    for (size_t start = 0, kind = 0; start < disk.size(); start += chunk, ++kind) {
        const size_t end = std::min(disk.size(), start + chunk);
        switch (kind % 4) {
        case 0: // text
            // Words are copied back to back; the last one is cut at the chunk's end.
            for (size_t i = start; i < end;) {
                const char* w = words[rng() % std::size(words)];
                for (; *w && i < end; ++w)
                    disk[i++] = static_cast<uint8_t>(*w);
            }
            break;
        case 1: // random: compressed images, archives
            for (size_t i = start; i < end; ++i)
                disk[i] = static_cast<uint8_t>(rng());
            break;
        case 2: // all zero: free space
            break;
        default: // mixed: random stretches between zeros
            // In each 8192-byte stretch, with even odds, the first 4096 bytes get values 0–6; the
            // rest stays zero.
            for (size_t i = start; i < end; i += 8192)
                if (rng() % 2)
                    for (size_t j = i; j < std::min(end, i + 4096); ++j)
                        disk[j] = static_cast<uint8_t>(rng() % 7);
            break;
        }
    }
    return disk;
}

diskimage::Result<void> MemoryDisk::readAt(uint64_t offset, void* buffer, size_t length)
{
    // The bounds check comes first, so a read past the end is `corrupt` even when `failAt` is also
    // reached.
    if (!diskimage::rangeInside(offset, length, m_bytes.size()))
        return diskimage::fail(diskimage::ErrorCode::corrupt, "read past the end");
    // Fails any read whose end passes `failAt`; the default of UINT64_MAX never triggers.
    if (offset + length > m_failAt)
        return diskimage::fail(diskimage::ErrorCode::system, "simulated read error");
    std::copy_n(m_bytes.begin() + static_cast<long>(offset), length, static_cast<uint8_t*>(buffer));
    return {};
}

Bytes decodedDisk(const std::string& dmg, const std::string& format)
{
    auto image = DiskImage::open(dmg);
    EXPECT_TRUE(image) << image.error().message;
    // Without an image there is nothing to read; the empty result makes the caller's comparison
    // fail too.
    if (!image)
        return {};
    EXPECT_TRUE(format.empty() || (*image)->formatName() == format) << (*image)->formatName();
    // Verification runs before the read, so a checksum error is reported even when the data
    // decodes.
    auto verified = (*image)->verify();
    EXPECT_TRUE(verified) << verified.error().message;
    Bytes disk((*image)->size());
    auto read = (*image)->readAt(0, disk.data(), disk.size());
    EXPECT_TRUE(read) << read.error().message;
    return disk;
}

ImageParts splitImage(const Bytes& image)
{
    ImageParts parts;
    if (image.size() < kKolySize)
        throw std::runtime_error("not an image");
    auto koly = KolyTrailer::parse(image.data() + image.size() - kKolySize);
    if (!koly)
        throw std::runtime_error(koly.error().message);
    parts.koly = *koly;
    const std::string xml(image.begin() + static_cast<long>(koly->xmlOffset),
                          image.begin() + static_cast<long>(koly->xmlOffset + koly->xmlLength));
    auto tables = readResourceForkPlist(xml);
    if (!tables)
        throw std::runtime_error(tables.error().message);
    parts.tables = *tables;
    parts.dataFork.assign(image.begin() + static_cast<long>(koly->dataForkOffset),
                          image.begin() + static_cast<long>(koly->dataForkOffset + koly->dataForkLength));
    return parts;
}

Bytes assembleImage(const ImageParts& parts, bool fixChecksums)
{
    // New offsets and lengths come from the parts themselves, so a resized data fork or plist
    // still yields a consistent trailer.
    KolyTrailer koly = parts.koly;
    Bytes out = parts.dataFork;
    const std::string xml = writeResourceForkPlist(parts.tables);
    koly.dataForkOffset = 0;
    koly.dataForkLength = out.size();
    koly.xmlOffset = out.size();
    koly.xmlLength = xml.size();
    if (fixChecksums) {
        koly.dataForkChecksum = UdifChecksum::crc32(crc32Update(0, out.data(), out.size()));
        std::vector<UdifChecksum> sums;
        for (const BlkxEntry& e : parts.tables) {
            // Tables that no longer parse add no checksum. If `masterChecksum` gives no value, the
            // trailer keeps the old master.
            auto table = BlockTable::parse(e.data.data(), e.data.size());
            if (table)
                sums.push_back(table->checksum);
        }
        if (auto master = masterChecksum(sums))
            koly.masterChecksum = UdifChecksum::crc32(*master);
    }
    out.insert(out.end(), xml.begin(), xml.end());
    const auto trailer = koly.serialize();
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

} // namespace vorlap::test::udif
