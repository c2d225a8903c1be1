/*
 * Decides whether a journaled HFS+ volume can be used as it stands. It finds the journal info
 * block, requires the journal to lie inside the volume, and recognises its header in either byte
 * order. It accepts only a journal whose start and end fields are equal.
 */
#include "diskimage/hfsplus/Journal.h"

#include "common/BigEndian.h"

#include <cstring>

namespace vorlap::diskimage::hfsplus {

Result<void> checkJournalIsEmpty(ByteSource& volume, const VolumeHeader& header)
{
    const uint64_t bs = header.blockSize;
    // Computed in 64 bits so that block count times block size cannot overflow; for example, 2^21
    // blocks of 4096 bytes give 8 GiB.
    const uint64_t volumeBytes = uint64_t{header.totalBlocks} * bs;
    // The info block must be a block of the volume, and block 0 is rejected as well, so the read
    // below stays within the volume.
    if (header.journalInfoBlock == 0 || header.journalInfoBlock >= header.totalBlocks)
        return fail(ErrorCode::corrupt, "the volume is journaled but its journal cannot be found");
    uint8_t info[52];
    VORLAP_TRY(volume.readAt(uint64_t{header.journalInfoBlock} * bs, info, sizeof info));
    const uint32_t flags = loadBE32(info);
    // The lowest flag bit must be set and the next one clear; any other combination is reported as
    // a journal on another device.
    if ((flags & 0x1) == 0 || (flags & 0x2) != 0)
        return fail(ErrorCode::unsupported, "the volume's journal lives on another device, which is not supported");
    // The journal's byte offset from the start of the volume, read big-endian like the rest of the
    // info block.
    const uint64_t offset = loadBE64(info + 36);
    uint8_t journal[24];
    if (!rangeInside(offset, sizeof journal, volumeBytes))
        return fail(ErrorCode::corrupt, "the volume's journal lies outside the volume");
    VORLAP_TRY(volume.readAt(offset, journal, sizeof journal));
    // The journal header is in the byte order of the machine that wrote it.
    const bool bigEndian = loadBE32(journal) == 0x4A4E4C78 && loadBE32(journal + 4) == 0x12345678;
    const bool littleEndian = loadBE32(journal) == 0x784C4E4A && loadBE32(journal + 4) == 0x78563412;
    if (!bigEndian && !littleEndian)
        return fail(ErrorCode::corrupt, "the volume's journal header is damaged");
    // Raw bytes are compared, so this works in either byte order: the 8-byte start and end fields
    // are equal exactly when there is nothing to replay.
    if (std::memcmp(journal + 8, journal + 16, 8) != 0)
        return fail(ErrorCode::corrupt,
                    "the volume's journal holds changes that were never applied; mount it on macOS first");
    return {};
}

} // namespace vorlap::diskimage::hfsplus
