/*
 * Decodes and encodes the big-endian "mish" block table that maps one run of disk sectors to
 * chunks, and holds small helpers on disk size and chunk types. parse and serialize share one
 * layout: header fields at offsets 8 to 39, the checksum field at 64, the chunk count at 200, then
 * 40-byte chunk entries from 204. parse refuses any table whose chunks do not run contiguously
 * from relative sector 0 to sectorCount and end with a terminator, so later code can index sectors
 * without rechecking; serialize writes what it holds unchecked.
 */
#include "diskimage/udif/BlockTable.h"

#include "common/BigEndian.h"

#include <cstdio>

namespace vorlap::diskimage::udif {

namespace {

// Keeps sector arithmetic far from overflow even after multiplying by 512.
constexpr uint64_t kSectorLimit = uint64_t{1} << 54;

} // namespace

Result<void> checkDiskSectors(uint64_t sectors)
{
    if (sectors <= kMaxDiskSectors)
        return {};
    // Exactly 2^32 sectors still passes. The shift by 21 turns sectors into GiB, since 2^21
    // sectors of 512 bytes make 2^30 bytes: 2^33 sectors report 4096 GiB, rounded down.
    return fail(ErrorCode::unsupported, "a disk of " + std::to_string(sectors) + " sectors (" +
                                            std::to_string(sectors >> 21) +
                                            " GiB), larger than the 2 TiB a disk image may have here");
}

bool chunkHasData(ChunkType type)
{
    switch (type) {
    case ChunkType::Raw:
    case ChunkType::Adc:
    case ChunkType::Zlib:
    case ChunkType::Bzip2:
    case ChunkType::Lzfse:
    case ChunkType::Lzma: return true;
    // Zero fill, ignore, comment, terminator and any value outside the enumeration have no stored
    // bytes.
    default: return false;
    }
}

std::string chunkTypeName(ChunkType type)
{
    switch (type) {
    case ChunkType::ZeroFill: return "zero fill";
    case ChunkType::Raw: return "raw";
    case ChunkType::Ignore: return "ignore";
    case ChunkType::Adc: return "ADC";
    case ChunkType::Zlib: return "zlib";
    case ChunkType::Bzip2: return "bzip2";
    case ChunkType::Lzfse: return "LZFSE";
    case ChunkType::Lzma: return "LZMA";
    case ChunkType::Comment: return "comment";
    case ChunkType::Terminator: return "terminator";
    }
    // A type read from a file may be any 32-bit value; those outside the enumeration fall through
    // the switch and are named by their hex, which with its terminating null fits the 16-byte
    // buffer.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(type));
    return hex;
}

Result<BlockTable> BlockTable::parse(const uint8_t* data, size_t length)
{
    if (length < kBlockTableHeaderSize)
        return fail(ErrorCode::corrupt, "block table too short");
    if (loadBE32(data) != kBlockTableSignature)
        return fail(ErrorCode::corrupt, "block table without \"mish\" signature");
    if (loadBE32(data + 4) != kBlockTableVersion)
        return fail(ErrorCode::unsupported, "unsupported block table version " + std::to_string(loadBE32(data + 4)));

    BlockTable t;
    t.firstSector = loadBE64(data + 8);
    t.sectorCount = loadBE64(data + 16);
    t.dataOffset = loadBE64(data + 24);
    t.buffersNeeded = loadBE32(data + 32);
    t.blockDescriptors = loadBE32(data + 36);
    t.checksum = UdifChecksum::parse(data + 64);
    const uint32_t count = loadBE32(data + 200);
    // Computed in 64 bits so a huge count cannot wrap, and the length must match exactly: 3 chunks
    // need 204 + 3 * 40 = 324 bytes, no more and no less.
    if (uint64_t{count} * kBlockChunkSize + kBlockTableHeaderSize != length)
        return fail(ErrorCode::corrupt, "block table length does not match its chunk count");
    if (count == 0)
        return fail(ErrorCode::corrupt, "block table without chunks");
    // Bounding both values below 2^54 keeps any sector count times 512 below 2^63; every chunk's
    // count is then checked below to fit within sectorCount.
    if (t.firstSector >= kSectorLimit || t.sectorCount >= kSectorLimit)
        return fail(ErrorCode::corrupt, "block table sector range out of bounds");

    t.chunks.reserve(count);
    // The relative sector the next chunk must start at; it never exceeds sectorCount.
    uint64_t position = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kBlockTableHeaderSize + size_t{i} * kBlockChunkSize;
        BlockChunk c;
        c.type = static_cast<ChunkType>(loadBE32(p));
        c.comment = loadBE32(p + 4);
        c.sectorNumber = loadBE64(p + 8);
        c.sectorCount = loadBE64(p + 16);
        c.compressedOffset = loadBE64(p + 24);
        c.compressedLength = loadBE64(p + 32);
        // The terminator's own fields are not checked; it is kept as the last entry of chunks,
        // where serialize expects it.
        if (c.type == ChunkType::Terminator) {
            if (i != count - 1)
                return fail(ErrorCode::corrupt, "block table terminator is not the last entry");
            if (position != t.sectorCount)
                return fail(ErrorCode::corrupt, "block table chunks do not add up to its sector count");
            t.chunks.push_back(c);
            return t;
        }
        if (c.sectorNumber != position)
            return fail(ErrorCode::corrupt, "block table chunks are not contiguous");
        // Written as a subtraction so position plus a huge chunk count cannot overflow; comment
        // and zero-length chunks pass through the same checks.
        if (c.sectorCount > t.sectorCount - position)
            return fail(ErrorCode::corrupt, "block table chunk runs past the end of its table");
        position += c.sectorCount;
        t.chunks.push_back(c);
    }
    // Reached only when every entry was read and none was a terminator.
    return fail(ErrorCode::corrupt, "block table without terminator");
}

std::vector<uint8_t> BlockTable::serialize() const
{
    // The buffer starts zeroed, so header bytes with no field stay zero; the count written
    // includes the terminator, which the caller must have placed last in chunks.
    std::vector<uint8_t> out(kBlockTableHeaderSize + chunks.size() * kBlockChunkSize, 0);
    uint8_t* p = out.data();
    storeBE32(p, kBlockTableSignature);
    storeBE32(p + 4, kBlockTableVersion);
    storeBE64(p + 8, firstSector);
    storeBE64(p + 16, sectorCount);
    storeBE64(p + 24, dataOffset);
    storeBE32(p + 32, buffersNeeded);
    storeBE32(p + 36, blockDescriptors);
    checksum.serialize(p + 64);
    storeBE32(p + 200, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
        uint8_t* c = p + kBlockTableHeaderSize + i * kBlockChunkSize;
        storeBE32(c, static_cast<uint32_t>(chunks[i].type));
        storeBE32(c + 4, chunks[i].comment);
        storeBE64(c + 8, chunks[i].sectorNumber);
        storeBE64(c + 16, chunks[i].sectorCount);
        storeBE64(c + 24, chunks[i].compressedOffset);
        storeBE64(c + 32, chunks[i].compressedLength);
    }
    return out;
}

} // namespace vorlap::diskimage::udif
