/*
 * Reads and writes the checksum fields of UDIF headers and tables and computes the CRC-32 values
 * they hold. crc32Update sums bytes with libdeflate when built with it, zlib otherwise;
 * crc32Combine and crc32OfZeros let a running CRC pass over zero-filled sectors without reading
 * them; masterChecksum chains the tables' own checksum bytes into one CRC.
 */
#include "diskimage/udif/Checksum.h"

#include "common/BigEndian.h"

#include <algorithm>
#include <zlib.h>

#if VORLAP_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace vorlap::diskimage::udif {

UdifChecksum UdifChecksum::crc32(uint32_t value)
{
    UdifChecksum c;
    c.type = kChecksumCrc32;
    c.bits = 32;
    // The value goes big-endian into the first four data bytes, where crc32Value reads it back.
    storeBE32(c.data.data(), value);
    return c;
}

UdifChecksum UdifChecksum::parse(const uint8_t* field)
{
    UdifChecksum c;
    c.type = loadBE32(field);
    c.bits = loadBE32(field + 4);
    std::copy(field + 8, field + kChecksumFieldSize, c.data.begin());
    return c;
}

void UdifChecksum::serialize(uint8_t* field) const
{
    storeBE32(field, type);
    storeBE32(field + 4, bits);
    std::fill(field + 8, field + kChecksumFieldSize, uint8_t{0});
    // Only bits / 8 bytes are written, capped at the array's size, so an oversized bits value read
    // from a file cannot run past the field.
    const size_t used = std::min<size_t>(bits / 8, data.size());
    std::copy(data.begin(), data.begin() + static_cast<long>(used), field + 8);
}

uint32_t UdifChecksum::crc32Value() const { return loadBE32(data.data()); }

std::optional<std::vector<uint8_t>> UdifChecksum::significantBytes() const
{
    // Refuses sizes that are not whole bytes or exceed the stored data, which cannot be fed to a
    // CRC.
    if (bits % 8 != 0 || bits / 8 > data.size())
        return std::nullopt;
    return std::vector<uint8_t>(data.begin(), data.begin() + bits / 8);
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t length)
{
#if VORLAP_HAVE_LIBDEFLATE
    // Carry-less multiplication makes libdeflate's CRC about five times as fast as zlib's,
    // and every byte of an image is summed twice (as read, as stored).
    return libdeflate_crc32(crc, data, length);
#else
    const auto* p = static_cast<const Bytef*>(data);
    // zlib takes the length as uInt; feed huge buffers in pieces.
    while (length > 0) {
        // Pieces of 2^30 bytes fit a 32-bit uInt.
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, p, piece));
        p += piece;
        length -= piece;
    }
    return crc;
#endif
}

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    return static_cast<uint32_t>(::crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

uint32_t crc32OfZeros(uint64_t length)
{
    static const uint8_t zeros[4096] = {};
    constexpr uint64_t kPiece = sizeof zeros;
    static const uint32_t pieceCrc = crc32Update(0, zeros, kPiece);

    // Appends 4096-byte blocks by the binary digits of the block count, doubling the block each
    // step, so the cost grows with the log of the length: for 20,580 bytes the CRC of the 100
    // leftover zeros is extended by 4096 (bit 0) and 16,384 (bit 2) zeros; all bytes are zero, so
    // the order of pieces does not matter.
    uint32_t result = crc32Update(0, zeros, static_cast<size_t>(length % kPiece));
    uint64_t count = length / kPiece;
    uint32_t power = pieceCrc; // CRC of kPiece * 2^k zeros
    uint64_t powerLength = kPiece;
    while (count > 0) {
        if (count & 1)
            result = crc32Combine(result, power, powerLength);
        count >>= 1;
        if (count > 0) {
            power = crc32Combine(power, power, powerLength);
            powerLength *= 2;
        }
    }
    return result;
}

std::optional<uint32_t> masterChecksum(const std::vector<UdifChecksum>& tableChecksums)
{
    // The tables' checksum bytes are chained in the order given, and one unusable size makes the
    // whole result unknown.
    uint32_t crc = 0;
    for (const UdifChecksum& c : tableChecksums) {
        const auto bytes = c.significantBytes();
        if (!bytes)
            return std::nullopt;
        crc = crc32Update(crc, bytes->data(), bytes->size());
    }
    return crc;
}

} // namespace vorlap::diskimage::udif
