/*
 * Writes a disk as a UDIF image, either compressed (zlib, bzip2, LZMA or raw chunks) or UDRW,
 * where the data fork is the disk's sectors in place. Both paths first check the options and the
 * layout, then create the output file, write the data fork from offset 0, then the resource-fork
 * property list and the koly trailer, and only then commit. For the compressed path, UdzoWriter
 * walks each table in chunks and hands the chunks to a ParallelEncoder. A FIFO of Pending entries
 * records where each chunk belongs, so results are stored in disk order while the tables' CRCs and
 * the data-fork CRC are combined piece by piece. UDRW copies the disk without writing known or
 * found zeros, then appends the plist and trailer built by udrwTrailer.
 */
#include "diskimage/udif/UdifWriter.h"

#include "diskimage/Cancellation.h"
#include "diskimage/Partition.h"
#include "diskimage/hfsplus/VolumeLocator.h"
#include "diskimage/udif/BlockTable.h"
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/KolyTrailer.h"
#include "diskimage/udif/OutOfMemory.h"
#include "diskimage/udif/OutputFile.h"
#include "diskimage/udif/ParallelEncoder.h"
#include "diskimage/udif/ResourceFork.h"

#include <algorithm>
#include <deque>
#include <random>

namespace vorlap::diskimage::udif {

namespace {

// One mebibyte per read and write when copying a disk into a UDRW data fork.
constexpr size_t kCopyBufferSize = size_t{1} << 20;

// An empty disk passes the remainder test, since 0 % 512 == 0, so it is caught by the second check
// with its own message.
Result<uint64_t> sectorsOf(ByteSource& disk)
{
    if (disk.size() % kSectorSize != 0)
        return fail(ErrorCode::invalidArgument, "the disk is not a whole number of 512-byte sectors");
    if (disk.size() == 0)
        return fail(ErrorCode::invalidArgument, "the disk is empty");
    return disk.size() / kSectorSize;
}

// The tables must start at sector 0, follow each other with no gap or overlap, each hold at least
// one sector and end exactly at `sectors`. With 100 sectors, the tables [0,60] and [60,40] pass,
// but [0,60] and [60,50] fail because 50 > 100 - 60.
Result<void> checkLayout(const std::vector<TableLayout>& layout, uint64_t sectors)
{
    if (layout.empty())
        return fail(ErrorCode::invalidArgument, "the image layout has no tables");
    if (layout.size() > kMaxBlockTables)
        return fail(ErrorCode::invalidArgument, "the image layout has too many tables");
    uint64_t next = 0;
    for (const TableLayout& t : layout) {
        // `next` never exceeds `sectors`, so `sectors - next` cannot wrap, and comparing against
        // it avoids overflow in `next + sectorCount`.
        if (t.firstSector != next || t.sectorCount == 0 || t.sectorCount > sectors - next)
            return fail(ErrorCode::invalidArgument, "the image layout does not cover the disk in order");
        next += t.sectorCount;
    }
    if (next != sectors)
        return fail(ErrorCode::invalidArgument, "the image layout does not cover the disk in order");
    return checkDiskSectors(sectors);
}

// Fills the 16 bytes four at a time from random_device words, low byte first, then sets the
// version and variant bits.
std::array<uint8_t, 16> randomUuid()
{
    std::random_device device;
    std::array<uint8_t, 16> id{};
    for (size_t i = 0; i < id.size(); i += 4) {
        const uint32_t v = device();
        for (size_t b = 0; b < 4; ++b)
            id[i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40); // version 4
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

// A UUID (RFC 9562 version 8: laid out by us) from what identifies the content: the
// data fork's and the master checksum, the data fork's length and the sector count.
std::array<uint8_t, 16> contentUuid(uint32_t dataForkCrc, uint32_t masterCrc, uint64_t dataForkLength, uint64_t sectors)
{
    std::array<uint8_t, 16> id{};
    // The data-fork CRC takes the upper 32 bits and the master CRC the lower, stored big-endian. A
    // data-fork CRC of 0x12345678 gives id[0..3] = 12 34 56 78.
    const uint64_t high = (uint64_t{dataForkCrc} << 32) | masterCrc;
    const uint64_t low = dataForkLength * 0x9E3779B97F4A7C15ull ^ sectors;
    for (size_t b = 0; b < 8; ++b) {
        id[b] = static_cast<uint8_t>(high >> (56 - 8 * b));
        id[8 + b] = static_cast<uint8_t>(low >> (56 - 8 * b));
    }
    // These two lines overwrite the top bits of id[6], which holds part of the master CRC, and the
    // top bits of id[8], which hold part of `low`. Those bits do not reach the UUID.
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x80); // version 8
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

// Running state of one block table while its chunks come back from the encoder.
struct TableInProgress {
    BlockTable table;
    uint32_t crc = 0;
};

// Keeps chunk results in step with submissions: each push to m_queue is made in the same order as
// submit(). Known-zero entries are queued but never submitted, so storeOldest() only calls
// takeOldest() for entries that have an encoder chunk.
class UdzoWriter {
public:
    UdzoWriter(ByteSource& disk, OutputFile& out, const UdzoOptions& options)
        : m_disk(disk), m_out(out), m_options(options), m_encoder(options.threads, options.codec, options.zlibLevel)
    {
    }

    Result<void> write(const std::vector<TableLayout>& layout)
    {
        m_tables.resize(layout.size());
        for (size_t t = 0; t < layout.size(); ++t) {
            BlockTable& table = m_tables[t].table;
            table.firstSector = layout[t].firstSector;
            table.sectorCount = layout[t].sectorCount;
            // Each table gets this value, plus the layout id as blockDescriptors.
            table.buffersNeeded = m_options.chunkSectors + 8;
            table.blockDescriptors = static_cast<uint32_t>(layout[t].id);
            for (uint64_t s = 0; s < table.sectorCount;) {
                VORLAP_TRY(stopIfRequested());
                // Whole chunks of known zeros become a queue entry with no disk read and no
                // encoding.
                const uint64_t zeros = zeroChunksAt(table.firstSector + s, table.sectorCount - s);
                if (zeros > 0) {
                    m_queue.push_back({t, s, zeros, true});
                    s += zeros;
                    continue;
                }
                // The last chunk of a table can be shorter. With 5000 sectors and 2048 per chunk,
                // the chunks are 2048, 2048 and 904.
                const uint64_t count = std::min<uint64_t>(m_options.chunkSectors, table.sectorCount - s);
                auto chunk = m_encoder.acquire();
                chunk->input.resize(static_cast<size_t>(count * kSectorSize));
                if (auto r =
                        m_disk.readAt((table.firstSector + s) * kSectorSize, chunk->input.data(), chunk->input.size());
                    !r)
                    return r;
                // Queued before submit so that the queue's front always matches the encoder's
                // oldest chunk.
                m_queue.push_back({t, s, count, false});
                m_encoder.submit(std::move(chunk));
                s += count;
                // Holds at most maxInFlight() chunks in memory by storing the oldest results
                // before reading more.
                while (m_encoder.inFlight() >= m_encoder.maxInFlight())
                    VORLAP_TRY(storeOldest());
            }
        }
        // Drains what is still in flight, in order, so the data fork ends before finish() reads
        // its length.
        while (!m_queue.empty())
            VORLAP_TRY(storeOldest());
        return finish(layout);
    }

private:
    struct Pending {
        size_t table;
        uint64_t sector; // relative to the table
        uint64_t count;
        bool knownZeros; // carried over from the source without reading: nothing to encode
    };

    // How many sectors from `sector` on (at most `left`) the disk knows to be zeros, in
    // whole chunks, or all of `left`: exactly the chunks that would have been read and
    // found empty, so the image is the same as if they had been.
    uint64_t zeroChunksAt(uint64_t sector, uint64_t left)
    {
        const uint64_t known = m_disk.knownZeroBytesAt(sector * kSectorSize, left * kSectorSize) / kSectorSize;
        // With left = 5000 and chunks of 2048, known = 4500 gives 4096 and known = 1000 gives 0,
        // so that chunk is read normally. Known = 5000 takes the whole tail, even though it is not
        // a multiple of the chunk size.
        return known == left ? left : known / m_options.chunkSectors * m_options.chunkSectors;
    }

    Result<void> storeOldest()
    {
        // Copied before pop_front(), which would destroy the front element.
        const Pending where = m_queue.front();
        m_queue.pop_front();
        TableInProgress& progress = m_tables[where.table];
        const uint64_t length = where.count * kSectorSize;
        if (where.knownZeros) {
            // The table CRC covers the decoded sectors, zeros included, and is extended by
            // `length` zero bytes without building a buffer of them.
            progress.crc = crc32Combine(progress.crc, crc32OfZeros(length), length);
            addZeroFill(progress.table.chunks, where);
            return {};
        }
        auto chunk = m_encoder.takeOldest();
        if (chunk->error)
            return unexpected(*chunk->error);
        // The table checksum is over the disk's bytes (inputCrc), while the data-fork CRC below is
        // over the stored, encoded bytes.
        progress.crc = crc32Combine(progress.crc, chunk->inputCrc, length);

        std::vector<BlockChunk>& chunks = progress.table.chunks;
        if (chunk->type == ChunkType::ZeroFill) {
            addZeroFill(chunks, where);
        } else {
            const std::vector<uint8_t>& stored = chunk->stored();
            // The data fork starts at file offset 0, so the output position is also the chunk's
            // offset within the data fork. The sector is relative to the table.
            chunks.push_back({chunk->type, 0, where.sector, where.count, m_out.position(), stored.size()});
            VORLAP_TRY(m_out.write(stored.data(), stored.size()));
            m_dataForkCrc = crc32Combine(m_dataForkCrc, chunk->storedCrc, stored.size());
        }
        // Hands the chunk's buffers back to the encoder for reuse.
        m_encoder.recycle(std::move(chunk));
        return {};
    }

    // Runs of zero sectors are one entry.
    static void addZeroFill(std::vector<BlockChunk>& chunks, const Pending& where)
    {
        // Chunks arrive in sector order within a table, so an adjacent zero-fill entry can simply
        // grow. A known-zero run of 0–2047 followed by an encoded all-zero chunk of 2048 sectors
        // becomes one entry of 4096 sectors.
        if (!chunks.empty() && chunks.back().type == ChunkType::ZeroFill)
            chunks.back().sectorCount += where.count;
        else
            chunks.push_back({ChunkType::ZeroFill, 0, where.sector, where.count, 0, 0});
    }

    // A disk of nothing but zeros would leave the data fork empty and put the
    // property list at offset 0, which some readers (dmg2img) take for "no property
    // list". Store its first chunk as (compressed) zeros instead.
    Result<void> storeSomething()
    {
        // Reached only when nothing was written, so every chunk is zero fill. The first table is
        // non-empty, so its merged first entry starts at sector 0.
        std::vector<BlockChunk>& chunks = m_tables.front().table.chunks;
        BlockChunk& first = chunks.front();
        const uint64_t count = std::min<uint64_t>(first.sectorCount, m_options.chunkSectors);
        const std::vector<uint8_t> zeros(static_cast<size_t>(count * kSectorSize), 0);
        std::vector<uint8_t> stored;
        const auto encoder = makeChunkEncoder(m_options.codec, m_options.zlibLevel);
        VORLAP_TRY_LET(smaller, encoder->compress(zeros.data(), zeros.size(), stored));
        // If compressing does not shrink the zeros, they are stored raw.
        const ChunkType type = smaller ? m_options.codec : ChunkType::Raw;
        if (!smaller)
            stored = zeros;
        VORLAP_TRY(m_out.write(stored.data(), stored.size()));
        // Nothing precedes this chunk in the data fork, so the data-fork CRC starts from 0 here.
        m_dataForkCrc = crc32Update(0, stored.data(), stored.size());
        // Built before `first` is overwritten, since `first` is a reference into the same vector.
        // A 10000-sector zero fill with 2048 per chunk becomes a stored chunk at 0 and a zero fill
        // of 7952 sectors from 2048. The table CRC does not change, because the decoded bytes are
        // still zeros.
        const BlockChunk rest{ChunkType::ZeroFill, 0, count, first.sectorCount - count, 0, 0};
        first = {type, 0, 0, count, 0, stored.size()};
        if (rest.sectorCount > 0)
            chunks.insert(chunks.begin() + 1, rest);
        return {};
    }

    Result<void> finish(const std::vector<TableLayout>& layout)
    {
        if (m_out.position() == 0)
            VORLAP_TRY(storeSomething());
        const uint64_t dataForkLength = m_out.position();
        std::vector<BlkxEntry> entries;
        std::vector<UdifChecksum> checksums;
        uint64_t sectors = 0;
        for (size_t t = 0; t < m_tables.size(); ++t) {
            BlockTable& table = m_tables[t].table;
            table.checksum = UdifChecksum::crc32(m_tables[t].crc);
            // Each table ends with a terminator at its sector count, pointing at the end of the
            // data fork.
            table.chunks.push_back({ChunkType::Terminator, 0, table.sectorCount, 0, dataForkLength, 0});
            checksums.push_back(table.checksum);
            sectors += table.sectorCount;
            BlkxEntry e;
            e.name = layout[t].name;
            e.id = std::to_string(layout[t].id);
            e.data = table.serialize();
            entries.push_back(std::move(e));
        }
        const std::string xml = writeResourceForkPlist(entries);

        KolyTrailer koly;
        koly.dataForkOffset = 0;
        koly.dataForkLength = dataForkLength;
        // The master checksum is derived from the table checksums, taken in table order.
        const uint32_t master = *masterChecksum(checksums);
        // With contentDerivedId, the same disk and options give the same segment id, so output can
        // be reproduced byte for byte.
        koly.segmentId =
            m_options.contentDerivedId ? contentUuid(m_dataForkCrc, master, dataForkLength, sectors) : randomUuid();
        koly.dataForkChecksum = UdifChecksum::crc32(m_dataForkCrc);
        // The property list goes straight after the data fork, and the trailer after it, last in
        // the file.
        koly.xmlOffset = m_out.position();
        koly.xmlLength = xml.size();
        koly.masterChecksum = UdifChecksum::crc32(master);
        koly.sectorCount = sectors;
        VORLAP_TRY(m_out.write(xml.data(), xml.size()));
        const auto trailer = koly.serialize();
        return m_out.write(trailer.data(), trailer.size());
    }

    ByteSource& m_disk;
    OutputFile& m_out;
    UdzoOptions m_options;
    ParallelEncoder m_encoder;
    std::vector<TableInProgress> m_tables;
    std::deque<Pending> m_queue; // where each submitted chunk belongs, oldest first
    uint32_t m_dataForkCrc = 0;
};

// Only these chunk types can be produced; ADC and other decode-only types are refused.
bool writesChunksAs(ChunkType codec)
{
    return codec == ChunkType::Zlib || codec == ChunkType::Bzip2 || codec == ChunkType::Lzma || codec == ChunkType::Raw;
}

Result<void> writeUdzoImage(ByteSource& disk, const std::vector<TableLayout>& layout, const std::string& outputPath,
                            UdzoOptions options)
{
    // The sentinel stands for the default level and is replaced before the range check.
    if (options.zlibLevel == kDefaultZlibLevelChoice)
        options.zlibLevel = defaultZlibLevel();
    if (options.zlibLevel < 1 || options.zlibLevel > kMaxZlibLevel)
        return fail(ErrorCode::invalidArgument, "zlib level must be 1 to 12");
    if (!writesChunksAs(options.codec))
        return fail(ErrorCode::invalidArgument,
                    "images cannot be written with " + chunkTypeName(options.codec) + " chunks");
    // Chunk sizes run from 1 to kDefaultChunkSectors.
    if (options.chunkSectors < 1 || options.chunkSectors > kDefaultChunkSectors)
        return fail(ErrorCode::invalidArgument, "chunk size must be 1 to 2048 sectors");
    VORLAP_TRY_LET(sectors, sectorsOf(disk));
    VORLAP_TRY(checkLayout(layout, sectors));
    // The output is created only after every argument check, so bad arguments create no file.
    VORLAP_TRY_LET(out, OutputFile::create(outputPath));
    {
        UdzoWriter writer(disk, out, options);
        VORLAP_TRY(writer.write(layout));
    }
    // Any earlier failure returns before this line, so a failed write is never committed.
    return out.commit();
}

Result<void> writeUdrwImage(ByteSource& disk, const std::vector<TableLayout>& layout, const std::string& outputPath)
{
    VORLAP_TRY_LET(sectors, sectorsOf(disk));
    VORLAP_TRY(checkLayout(layout, sectors));
    // The trailer is built before the file is created, so a layout it rejects leaves no file.
    VORLAP_TRY_LET(trailer, udrwTrailer(layout));
    VORLAP_TRY_LET(out, OutputFile::create(outputPath));
    std::vector<uint8_t> buffer(kCopyBufferSize);
    const std::vector<uint8_t> zeros(kCopyBufferSize, 0);
    for (uint64_t offset = 0; offset < disk.size();) {
        VORLAP_TRY(stopIfRequested());
        // Known-zero bytes are skipped in the output rather than written; skip() takes no Result
        // here.
        if (const uint64_t known = disk.knownZeroBytesAt(offset, disk.size() - offset); known > 0) {
            out.skip(known);
            offset += known;
            continue;
        }
        const size_t length = static_cast<size_t>(std::min<uint64_t>(buffer.size(), disk.size() - offset));
        VORLAP_TRY(disk.readAt(offset, buffer.data(), length));
        // Blocks that read back as all zeros are skipped as well, so both kinds of zeros are
        // handled the same way.
        if (std::equal(buffer.begin(), buffer.begin() + static_cast<long>(length), zeros.begin()))
            out.skip(length);
        else
            VORLAP_TRY(out.write(buffer.data(), length));
        offset += length;
    }
    // The data fork is exactly sectors × 512 bytes, which is the xmlOffset that udrwTrailer
    // recorded.
    VORLAP_TRY(out.write(trailer.data(), trailer.size()));
    return out.commit();
}

} // namespace

Result<std::vector<TableLayout>> wholeDiskLayout(ByteSource& disk)
{
    VORLAP_TRY_LET(sectors, sectorsOf(disk));
    // The table's partition type is Apple_HFSX when the disk holds an HFSX volume, otherwise
    // Apple_HFS.
    const bool hfsx = hfsplus::volumeSignature(disk, wholeDiskPartition(disk.size())) == hfsplus::VolumeSignature::Hfsx;
    return wholeDiskLayout(sectors, hfsx);
}

std::vector<TableLayout> wholeDiskLayout(uint64_t sectors, bool hfsx)
{
    const Partition whole = wholeDiskPartition(sectors * kSectorSize);
    const std::string name = partitionName(whole.name, hfsx ? "Apple_HFSX" : "Apple_HFS", whole.id);
    // A single table covering every sector of the disk.
    return {{name, 0, 0, sectors}};
}

Result<void> writeUdzo(ByteSource& disk, const std::string& outputPath, const UdzoOptions& options)
{
    VORLAP_TRY_LET(layout, wholeDiskLayout(disk));
    return writeUdzo(disk, layout, outputPath, options);
}

Result<void> writeUdzo(ByteSource& disk, const std::vector<TableLayout>& layout, const std::string& outputPath,
                       const UdzoOptions& options)
{
    return orOutOfMemory([&] { return writeUdzoImage(disk, layout, outputPath, options); });
}

Result<void> writeUdrw(ByteSource& disk, const std::string& outputPath)
{
    VORLAP_TRY_LET(layout, wholeDiskLayout(disk));
    return writeUdrw(disk, layout, outputPath);
}

Result<void> writeUdrw(ByteSource& disk, const std::vector<TableLayout>& layout, const std::string& outputPath)
{
    return orOutOfMemory([&] { return writeUdrwImage(disk, layout, outputPath); });
}

Result<std::string> udrwTrailer(const std::vector<TableLayout>& layout, std::optional<uint64_t> contentHash)
{
    // The sector count is taken from the end of the last table, and checkLayout then confirms the
    // tables reach it contiguously. An empty layout gives 0 and is rejected there.
    const uint64_t sectors = layout.empty() ? 0 : layout.back().firstSector + layout.back().sectorCount;
    VORLAP_TRY(checkLayout(layout, sectors));
    const uint64_t dataForkLength = sectors * kSectorSize;
    std::vector<BlkxEntry> entries;
    for (const TableLayout& t : layout) {
        BlockTable table;
        table.firstSector = t.firstSector;
        table.sectorCount = t.sectorCount;
        table.buffersNeeded = kDefaultChunkSectors + 8;
        table.blockDescriptors = static_cast<uint32_t>(t.id);
        // Raw chunks of at most kDefaultChunkSectors point at the sectors' own place in the data
        // fork. A table starting at sector 100 has its first chunk at byte 51200.
        for (uint64_t s = 0; s < t.sectorCount; s += kDefaultChunkSectors) {
            const uint64_t count = std::min<uint64_t>(kDefaultChunkSectors, t.sectorCount - s);
            table.chunks.push_back(
                {ChunkType::Raw, 0, s, count, (t.firstSector + s) * kSectorSize, count * kSectorSize});
        }
        table.chunks.push_back({ChunkType::Terminator, 0, t.sectorCount, 0, dataForkLength, 0});
        BlkxEntry e;
        e.name = t.name;
        e.id = std::to_string(t.id);
        e.data = table.serialize();
        entries.push_back(std::move(e));
    }
    std::string bytes = writeResourceForkPlist(entries);

    KolyTrailer koly;
    koly.dataForkOffset = 0;
    koly.dataForkLength = dataForkLength;
    // The hash's high 32 bits fill the data-fork CRC's place in the UUID and its low 32 bits fill
    // the master CRC's place.
    koly.segmentId = contentHash ? contentUuid(static_cast<uint32_t>(*contentHash >> 32),
                                               static_cast<uint32_t>(*contentHash), dataForkLength, sectors)
                                 : randomUuid();
    // The data-fork and master checksums and the table checksums are left at their defaults, so
    // this image carries none.
    koly.xmlOffset = dataForkLength;
    koly.xmlLength = bytes.size();
    koly.sectorCount = sectors;
    const auto trailer = koly.serialize();
    // The result is the property list followed by the trailer, to be written right after a data
    // fork of exactly dataForkLength bytes.
    bytes.append(reinterpret_cast<const char*>(trailer.data()), trailer.size());
    return bytes;
}

} // namespace vorlap::diskimage::udif
