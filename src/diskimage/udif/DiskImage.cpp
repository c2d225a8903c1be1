/*
 * Opens a disk image, either UDIF with a "koly" trailer or a bare file of sectors, and serves
 * reads of the disk it describes. openContainer picks the format; openUdif validates the trailer,
 * property list and block tables and flattens every table's chunks into m_runs, sorted by disk
 * sector, with m_tables recording each table's slice of it. readRange finds the run for an offset
 * by binary search and serves zeros, raw bytes straight from the file, or compressed bytes through
 * a small cache of decoded runs. Checksums are checked at open unless deferred; verify() and
 * checksums() redo them later, the latter reporting every result.
 */
#include "diskimage/udif/DiskImage.h"

#include "diskimage/PartitionMap.h"
#include "diskimage/hfsplus/VolumeLocator.h"
#include "diskimage/udif/ChunkCodec.h"
#include "diskimage/udif/KolyTrailer.h"
#include "diskimage/udif/OutOfMemory.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <sys/stat.h>

namespace vorlap::diskimage::udif {

namespace {

// Reads for checksums go through a buffer of at most 1 MiB.
constexpr size_t kReadPiece = size_t{1} << 20;

// Counts chunks by type, leaving out comments and the terminator; stored bytes come from chunks
// with data, empty sectors from zero-fill and ignore chunks.
BlockTableSummary summarize(const BlockTable& table, const Partition& partition)
{
    BlockTableSummary summary;
    summary.partition = partition;
    summary.checksum = table.checksum;
    for (const BlockChunk& c : table.chunks) {
        if (c.type == ChunkType::Comment || c.type == ChunkType::Terminator)
            continue;
        ++summary.chunks[c.type];
        if (chunkHasData(c.type))
            summary.storedBytes += c.compressedLength;
        if (c.type == ChunkType::ZeroFill || c.type == ChunkType::Ignore)
            summary.emptySectors += c.sectorCount;
    }
    return summary;
}

} // namespace

DiskImage::DiskImage(std::unique_ptr<ByteSource> container, std::string displayName)
    : m_container(std::move(container)), m_displayName(std::move(displayName))
{
}

DiskImage::~DiskImage() = default;

Unexpected<DiskImageError> DiskImage::error(ErrorCode code, const std::string& what) const
{
    return fail(code, m_displayName + ": " + what);
}

Unexpected<DiskImageError> DiskImage::errorWithin(const std::string& context, const DiskImageError& cause) const
{
    return failWithin(m_displayName + ": " + context, cause);
}

Result<std::unique_ptr<DiskImage>> DiskImage::open(const std::string& path, bool deferChecksums)
{
    struct stat st {};
    // A folder is refused before any file is opened; trailing slashes are trimmed so
    // "x.sparsebundle/" is recognised too. A failing stat falls through to the open below.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::string suffix = ".sparsebundle";
        const std::string trimmed = path.substr(0, path.find_last_not_of('/') + 1);
        if (trimmed.size() >= suffix.size() &&
            trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0)
            return fail(ErrorCode::unsupported, path + ": sparse bundle images are not supported");
        return fail(ErrorCode::invalidArgument, path + ": is a folder, not a disk image");
    }
    VORLAP_TRY_LET(file, FileByteSource::open(path));
    return open(std::move(file), path, deferChecksums);
}

Result<std::unique_ptr<DiskImage>> DiskImage::open(std::unique_ptr<ByteSource> container, std::string displayName,
                                                   bool deferChecksums)
{
    return orOutOfMemory([&] { return openContainer(std::move(container), std::move(displayName), deferChecksums); });
}

Result<std::unique_ptr<DiskImage>> DiskImage::openContainer(std::unique_ptr<ByteSource> container,
                                                            std::string displayName, bool deferChecksums)
{
    std::unique_ptr<DiskImage> image(new DiskImage(std::move(container), std::move(displayName)));
    ByteSource& file = *image->m_container;
    const uint64_t size = file.size();
    // Files shorter than one trailer can only be taken as raw disks.
    if (size >= kKolySize) {
        uint8_t tail[kKolySize];
        uint8_t head[kKolySize];
        VORLAP_TRY(file.readAt(size - kKolySize, tail, kKolySize));
        VORLAP_TRY(file.readAt(0, head, kKolySize));
        // The end of the file is tried first; a trailer at offset 0 is the only other placement
        // accepted.
        if (KolyTrailer::looksLikeTrailer(tail)) {
            VORLAP_TRY(image->openUdif(size - kKolySize, deferChecksums));
            return image;
        }
        if (KolyTrailer::looksLikeTrailer(head)) {
            VORLAP_TRY(image->openUdif(0, deferChecksums));
            return image;
        }
        // Only these recognised markers are refused by name; anything else without a valid trailer
        // is taken for a raw disk below.
        if (std::memcmp(head, "encrcdsa", 8) == 0 || std::memcmp(tail + kKolySize - 8, "cdsaencr", 8) == 0)
            return image->error(ErrorCode::unsupported, "encrypted disk images are not supported");
        if (std::memcmp(head, "sprs", 4) == 0)
            return image->error(ErrorCode::unsupported, "sparse disk images (UDSP) are not supported");
        // The magic is present but looksLikeTrailer refused it; the byte at offset 7, the low byte
        // of the big-endian word after the magic, is reported as the version.
        if (std::memcmp(tail, "koly", 4) == 0)
            return image->error(ErrorCode::unsupported,
                                "unsupported UDIF trailer (version " + std::to_string(tail[7]) + ")");
    }
    // No trailer: a raw disk, which macOS calls a UDRW image. Those are whole
    // sectors; anything else is more likely a UDIF image that lost its end.
    if (size == 0)
        return image->error(ErrorCode::corrupt, "the file is empty");
    // A file of 1,000,000 bytes (1953 sectors and 64 bytes) is refused here, one of 1,000,448
    // bytes is not.
    if (size % kSectorSize != 0)
        return image->error(ErrorCode::corrupt,
                            "not a disk image: no UDIF trailer, and not a whole number of 512-byte sectors "
                            "(truncated image?)");
    VORLAP_TRY(image->openRaw(0, size));
    return image;
}

Result<void> DiskImage::openRaw(uint64_t offset, uint64_t length)
{
    // readPartitionMap and volumeSignature read back through this object, so the raw mode, offset
    // and size must be set before them.
    m_isUdif = false;
    // A format already set, such as UDRO for a trailer without a property list, is kept.
    if (m_format.empty())
        m_format = "UDRW";
    m_rawOffset = offset;
    m_size = length;
    m_partitions.clear();
    // A map that does not make sense leaves the disk seen as a whole.
    if (auto map = readPartitionMap(*this); map && !map->empty())
        m_partitions = std::move(*map);
    // With no usable map the disk is one partition, typed and named as HFS+ or HFSX when its
    // volume header says so, otherwise left as wholeDiskPartition made it.
    if (m_partitions.empty()) {
        Partition whole = wholeDiskPartition(m_size);
        const hfsplus::VolumeSignature signature = hfsplus::volumeSignature(*this, whole);
        if (signature == hfsplus::VolumeSignature::HfsPlus || signature == hfsplus::VolumeSignature::Hfsx) {
            whole.type = signature == hfsplus::VolumeSignature::HfsPlus ? "Apple_HFS" : "Apple_HFSX";
            whole.name = partitionName(whole.name, whole.type, whole.id);
        }
        m_partitions.push_back(whole);
    }
    return {};
}

Result<void> DiskImage::openUdif(uint64_t trailerOffset, bool deferChecksums)
{
    VORLAP_TRY_LET(koly, readTrailer(trailerOffset));
    m_trailer = koly;
    m_hasTrailer = true;
    // With no property list the data fork is read as a raw disk at its offset, checked against the
    // data fork checksum first unless deferred.
    if (koly.xmlLength == 0) {
        if (koly.rsrcForkLength != 0)
            return error(ErrorCode::unsupported,
                         "images without a property list (resource-fork tables) are not supported");
        // Neither property list nor resource fork: the data fork is the disk.
        if (!deferChecksums)
            VORLAP_TRY(checkDataForkChecksum(koly.dataForkOffset, koly.dataForkLength, koly.dataForkChecksum));
        m_format = "UDRO";
        return openRaw(koly.dataForkOffset, koly.dataForkLength);
    }
    VORLAP_TRY_LET(entries, readBlockTableList(koly));
    ParsedTables tables;
    tables.reserve(entries.size());
    for (const BlkxEntry& entry : entries)
        VORLAP_TRY(addTable(entry, koly.dataForkLength, tables));
    VORLAP_TRY_LET(sectors, indexRuns(tables, koly.dataForkOffset));
    // Refused before m_size multiplies the count by 512.
    if (auto bounded = checkDiskSectors(sectors); !bounded)
        return errorWithin("the block tables declare ", bounded.error());
    // A trailer sector count of 0 is taken as unrecorded and not compared.
    if (koly.sectorCount != 0 && koly.sectorCount != sectors)
        return error(ErrorCode::corrupt, "the block tables do not add up to the disk size in the trailer");
    m_size = sectors * kSectorSize;
    // Summaries and partitions keep the property list's order, not disk order.
    for (auto& [table, partition] : tables) {
        m_summaries.push_back(summarize(table, partition));
        m_partitions.push_back(std::move(partition));
    }

    // Deferred checksums are left to verify() and checksums().
    if (!deferChecksums) {
        VORLAP_TRY(checkMasterChecksum(tables, koly.masterChecksum));
        VORLAP_TRY(checkDataForkChecksum(koly.dataForkOffset, koly.dataForkLength, koly.dataForkChecksum));
    }
    // Set only after every check, since readRange walks runs only when it is true; the checksum
    // reads above go to the container directly.
    m_isUdif = true;
    const auto uses = [&](ChunkType type) {
        return std::any_of(m_runs.begin(), m_runs.end(), [&](const Run& r) { return r.type == type; });
    };
    // Raw chunks that are the sectors where they lie, without checksums (which could
    // not follow changes made in place): a read/write image.
    const bool inPlace = std::all_of(m_runs.begin(), m_runs.end(), [&](const Run& r) {
        // Each run must be raw and lie at its own disk position in the data fork: with the data
        // fork at offset 0, the run at sector 8 must start at file offset 4096.
        return r.type == ChunkType::Raw && r.fileOffset == koly.dataForkOffset + r.firstSector * kSectorSize;
    });
    const bool checksummed =
        koly.masterChecksum.isCrc32() ||
        std::any_of(m_tables.begin(), m_tables.end(), [](const TableRuns& t) { return t.checksum.isCrc32(); });
    // The first compressed type found in this fixed order names the format; an image without one
    // is UDRW only when laid out in place and carrying no CRC-32.
    m_format = uses(ChunkType::Zlib)     ? "UDZO"
               : uses(ChunkType::Bzip2)  ? "UDBZ"
               : uses(ChunkType::Lzma)   ? "ULMO"
               : uses(ChunkType::Adc)    ? "UDCO"
               : inPlace && !checksummed ? "UDRW"
                                         : "UDRO";
    return {};
}

Result<KolyTrailer> DiskImage::readTrailer(uint64_t trailerOffset)
{
    ByteSource& file = *m_container;
    uint8_t block[kKolySize];
    VORLAP_TRY(file.readAt(trailerOffset, block, kKolySize));
    auto parsed = KolyTrailer::parse(block);
    if (!parsed)
        return errorWithin("", parsed.error());
    const KolyTrailer& koly = *parsed;
    // A trailer at the front (an old variant) leaves the whole file to the forks.
    const uint64_t limit = trailerOffset == 0 && file.size() > kKolySize ? file.size() : trailerOffset;
    if (!rangeInside(koly.dataForkOffset, koly.dataForkLength, limit))
        return error(ErrorCode::corrupt, "the data fork lies outside the file (truncated image?)");
    if (!rangeInside(koly.xmlOffset, koly.xmlLength, limit))
        return error(ErrorCode::corrupt, "the property list lies outside the file (truncated image?)");
    if (koly.segmentCount > 1)
        return error(ErrorCode::unsupported, "segmented disk images are not supported");
    return parsed;
}

Result<std::vector<BlkxEntry>> DiskImage::readBlockTableList(const KolyTrailer& koly)
{
    // Capped before the string is allocated, so the trailer cannot demand an arbitrary allocation.
    if (koly.xmlLength > kMaxPlistBytes)
        return error(ErrorCode::corrupt, "the property list is too large");
    std::string xml(static_cast<size_t>(koly.xmlLength), '\0');
    VORLAP_TRY(m_container->readAt(koly.xmlOffset, xml.data(), xml.size()));
    auto entries = readResourceForkPlist(xml);
    if (!entries)
        return errorWithin("", entries.error());
    // A property list without tables describes no disk.
    if (entries->empty())
        return error(ErrorCode::corrupt, "the image has no block tables");
    return entries;
}

// The runs of every table, in disk order; the tables must cover the disk from sector 0
// without gaps or overlaps. Returns the disk's length in sectors.
Result<uint64_t> DiskImage::indexRuns(const ParsedTables& tables, uint64_t dataForkOffset)
{
    // Tables are visited by first sector while m_tables keeps each at its property-list index, so
    // m_tables[i] matches tables[i]. Runs are appended in disk order, which runAt's binary search
    // relies on; tables at sectors 0 (64 sectors) and 64 (100 sectors) give a disk of 164 sectors.
    std::vector<size_t> order(tables.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return tables[a].first.firstSector < tables[b].first.firstSector; });
    uint64_t next = 0;
    m_tables.resize(tables.size());
    for (const size_t index : order) {
        const BlockTable& table = tables[index].first;
        if (table.firstSector != next)
            return error(ErrorCode::corrupt, "the block tables do not cover the disk without gaps or overlaps");
        next += table.sectorCount;
        TableRuns& runs = m_tables[index];
        runs.name = tables[index].second.name;
        runs.checksum = table.checksum;
        runs.firstRun = m_runs.size();
        for (const BlockChunk& c : table.chunks) {
            // Zero-length chunks get no run, so every run covers at least one sector and a disk
            // offset falls in exactly one run.
            if (c.sectorCount == 0 || c.type == ChunkType::Comment || c.type == ChunkType::Terminator)
                continue;
            Run run;
            run.firstSector = table.firstSector + c.sectorNumber;
            run.sectorCount = c.sectorCount;
            run.type = c.type;
            // Only data chunks get a file offset: the data fork's place in the file, plus the
            // table's data offset, plus the chunk's own offset.
            if (chunkHasData(c.type)) {
                run.fileOffset = dataForkOffset + table.dataOffset + c.compressedOffset;
                run.storedLength = c.compressedLength;
            }
            m_runs.push_back(run);
        }
        runs.endRun = m_runs.size();
    }
    return next;
}

Result<void> DiskImage::checkMasterChecksum(const ParsedTables& tables, const UdifChecksum& expected) const
{
    if (!expected.isCrc32())
        return {};
    std::vector<UdifChecksum> checksums;
    // Collected in property-list order, the order in which the tables' checksums are chained into
    // the master CRC.
    for (const auto& [table, partition] : tables)
        checksums.push_back(table.checksum);
    const auto master = masterChecksum(checksums);
    // A table checksum that cannot be combined leaves the master unchecked rather than failing.
    if (master && *master != expected.crc32Value())
        return error(ErrorCode::corrupt, "master checksum mismatch: the image is damaged");
    return {};
}

Result<void> DiskImage::addTable(const BlkxEntry& entry, uint64_t dataForkLength, ParsedTables& tables)
{
    const std::string label = "block table \"" + entry.name + "\": ";
    auto parsed = BlockTable::parse(entry.data.data(), entry.data.size());
    if (!parsed)
        return errorWithin(label, parsed.error());
    BlockTable& table = *parsed;
    // Checked first so the subtraction below cannot wrap.
    if (table.dataOffset > dataForkLength)
        return error(ErrorCode::corrupt, label + "its data lies outside the data fork");
    const uint64_t available = dataForkLength - table.dataOffset;
    for (const BlockChunk& c : table.chunks) {
        if (auto r = checkChunkTypeSupported(c.type); !r)
            return errorWithin(label, r.error());
        if (!chunkHasData(c.type) || c.sectorCount == 0)
            continue;
        if (!rangeInside(c.compressedOffset, c.compressedLength, available))
            return error(ErrorCode::corrupt, label + "a chunk lies outside the data fork");
        // Chunk sector counts are bounded below 2^54 by BlockTable::parse, so this product cannot
        // overflow.
        const uint64_t bytes = c.sectorCount * kSectorSize;
        if (c.type == ChunkType::Raw) {
            if (c.compressedLength != bytes)
                return error(ErrorCode::corrupt, label + "a raw chunk's length does not match its sectors");
            continue;
        }
        // Compressed chunks are decoded whole into memory, hence the size cap, the check against
        // what maxDecodedSize allows for the stored length, and a bound on stored growth: 2048
        // sectors (1 MiB) allow at most 1,048,576 + 16,384 + 1,024 = 1,065,984 stored bytes.
        if (bytes > kMaxChunkBytes)
            return error(ErrorCode::corrupt,
                         label + "a compressed chunk is too large (" + std::to_string(c.sectorCount) + " sectors)");
        if (bytes > maxDecodedSize(c.type, c.compressedLength))
            return error(ErrorCode::corrupt, label + "a compressed chunk claims more sectors than its data can hold");
        if (c.compressedLength > bytes + bytes / 64 + 1024)
            return error(ErrorCode::corrupt, label + "a compressed chunk is larger than its data could ever need");
    }
    // The partition's type is derived from the table's name.
    Partition partition;
    partition.name = entry.name;
    partition.type = partitionTypeFromName(entry.name);
    partition.id = entry.id;
    partition.firstSector = table.firstSector;
    partition.sectorCount = table.sectorCount;
    tables.emplace_back(std::move(table), std::move(partition));
    return {};
}

Result<void> DiskImage::checkDataForkChecksum(uint64_t offset, uint64_t length, const UdifChecksum& expected)
{
    if (!expected.isCrc32())
        return {}; // none recorded (macOS often leaves it out), or a kind we cannot compute
    std::vector<uint8_t> scratch;
    // The whole fork is summed from a zero seed in reads of at most 1 MiB.
    VORLAP_TRY_LET(crc, containerCrc32(0, offset, length, scratch));
    if (crc != expected.crc32Value())
        return error(ErrorCode::corrupt, "data fork checksum mismatch: the image is damaged");
    return {};
}

Result<uint32_t> DiskImage::containerCrc32(uint32_t crc, uint64_t offset, uint64_t length,
                                           std::vector<uint8_t>& scratch)
{
    // The incoming crc is continued, so callers can chain several ranges; scratch holds at most 1
    // MiB and belongs to the caller, so it can be reused across calls.
    scratch.resize(static_cast<size_t>(std::min<uint64_t>(length, kReadPiece)));
    for (uint64_t done = 0; done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(scratch.size(), length - done));
        VORLAP_TRY(m_container->readAt(offset + done, scratch.data(), n));
        crc = crc32Update(crc, scratch.data(), n);
        done += n;
    }
    return crc;
}

Result<void> DiskImage::decodeRunInto(const Run& run, std::vector<uint8_t>& out)
{
    // Decodes one compressed run in full: its stored bytes go through the shared m_storedBuffer,
    // and out is resized to the run's exact decoded length.
    const size_t bytes = static_cast<size_t>(run.sectorCount * kSectorSize);
    m_storedBuffer.resize(static_cast<size_t>(run.storedLength));
    VORLAP_TRY(m_container->readAt(run.fileOffset, m_storedBuffer.data(), m_storedBuffer.size()));
    out.resize(bytes);
    if (auto r = decodeChunk(run.type, m_storedBuffer.data(), m_storedBuffer.size(), out.data(), bytes); !r)
        return errorWithin("sector " + std::to_string(run.firstSector) + ": ", r.error());
    return {};
}

Result<const std::vector<uint8_t>*> DiskImage::decodedRun(size_t run)
{
    // A least-recently-used cache of decoded runs: each lookup bumps the counter, and a hit stamps
    // its entry with it.
    ++m_useCounter;
    for (CacheEntry& e : m_cache) {
        if (e.run == run) {
            e.lastUse = m_useCounter;
            return &e.bytes;
        }
    }
    const uint64_t needed = m_runs[run].sectorCount * kSectorSize;
    const auto cachedBytes = [&] {
        uint64_t total = 0;
        for (const CacheEntry& e : m_cache)
            total += e.bytes.size();
        return total;
    };
    std::vector<uint8_t> buffer;
    // Evicts the oldest entries until one more fits under both the entry and byte limits, reusing
    // the last evicted buffer's memory. An empty cache always takes the run, even one larger than
    // the byte limit.
    while (!m_cache.empty() && (m_cache.size() >= kChunkCacheEntries || cachedBytes() + needed > kChunkCacheBytes)) {
        auto oldest = std::min_element(m_cache.begin(), m_cache.end(),
                                       [](const CacheEntry& a, const CacheEntry& b) { return a.lastUse < b.lastUse; });
        buffer = std::move(oldest->bytes); // reuse its memory
        m_cache.erase(oldest);
    }
    // On a decode failure nothing is cached, and evicted entries stay gone.
    VORLAP_TRY(decodeRunInto(m_runs[run], buffer));
    m_cache.push_back({run, m_useCounter, std::move(buffer)});
    // The pointer stays valid only until the next decodedRun call, which may evict its entry or
    // reallocate m_cache; readRange copies from it at once.
    return &m_cache.back().bytes;
}

size_t DiskImage::runAt(uint64_t offset) const
{
    // The first run starting after offset, minus one, is the run holding it: with runs at sectors
    // 0, 8 and 20, offset 5000 (sector 9) gives index 1. Needs offset within the disk and a first
    // run at sector 0.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), offset, [](uint64_t value, const Run& r) {
        return value < r.firstSector * kSectorSize;
    });
    return static_cast<size_t>(after - m_runs.begin()) - 1;
}

uint64_t DiskImage::knownZeroBytesAt(uint64_t offset, uint64_t limit)
{
    // Raw images report no known zeros; their bytes must be read.
    if (!m_isUdif || offset >= m_size)
        return 0;
    uint64_t known = 0;
    // Extends across consecutive zero-fill and ignore runs up to limit: offset 1000 in a zero run
    // over sectors 0 to 7, followed by a raw run, gives 3096.
    for (size_t index = runAt(offset); index < m_runs.size() && known < limit; ++index) {
        const Run& run = m_runs[index];
        if (run.type != ChunkType::ZeroFill && run.type != ChunkType::Ignore)
            break;
        known = (run.firstSector + run.sectorCount) * kSectorSize - offset;
    }
    return std::min(known, limit);
}

Result<void> DiskImage::readAt(uint64_t offset, void* buffer, size_t length)
{
    return orOutOfMemory([&] { return readRange(offset, buffer, length); });
}

Result<void> DiskImage::readRange(uint64_t offset, void* buffer, size_t length)
{
    // The bounds check comes first, so the run walk below never passes the last run.
    if (!rangeInside(offset, length, m_size))
        return error(ErrorCode::invalidArgument, "read past the end of the disk");
    if (!m_isUdif)
        return m_container->readAt(m_rawOffset + offset, buffer, length);

    auto* out = static_cast<uint8_t*>(buffer);
    size_t index = runAt(offset);
    while (length > 0) {
        const Run& run = m_runs[index];
        const uint64_t start = run.firstSector * kSectorSize;
        const uint64_t within = offset - start;
        // Each step takes the rest of the current run; only the first run is entered part-way,
        // later ones start with within at 0.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, run.sectorCount * kSectorSize - within));
        if (run.type == ChunkType::ZeroFill || run.type == ChunkType::Ignore) {
            std::memset(out, 0, n);
        } else if (run.type == ChunkType::Raw) {
            VORLAP_TRY(m_container->readAt(run.fileOffset + within, out, n));
        } else {
            VORLAP_TRY_LET(decoded, decodedRun(index));
            std::memcpy(out, decoded->data() + within, n);
        }
        out += n;
        offset += n;
        length -= n;
        ++index;
    }
    return {};
}

Result<void> DiskImage::verify()
{
    return orOutOfMemory([&] { return verifyTables(); });
}

Result<uint32_t> DiskImage::tableCrc32(const TableRuns& table, std::vector<uint8_t>& scratch)
{
    uint32_t crc = 0;
    for (size_t i = table.firstRun; i < table.endRun; ++i) {
        const Run& run = m_runs[i];
        const uint64_t bytes = run.sectorCount * kSectorSize;
        // Ignore runs are left out of the table checksum, while zero-fill runs are combined in
        // without reading anything.
        if (run.type == ChunkType::Ignore)
            continue;
        if (run.type == ChunkType::ZeroFill) {
            crc = crc32Combine(crc, crc32OfZeros(bytes), bytes);
        } else if (run.type == ChunkType::Raw) {
            VORLAP_TRY_LET(updated, containerCrc32(crc, run.fileOffset, bytes, scratch));
            crc = updated;
        } else {
            // Compressed runs are decoded into the caller's scratch, bypassing the cache.
            VORLAP_TRY(decodeRunInto(run, scratch));
            crc = crc32Update(crc, scratch.data(), scratch.size());
        }
    }
    return crc;
}

Result<void> DiskImage::verifyTables()
{
    if (!m_isUdif)
        return {};
    std::vector<uint8_t> scratch;
    for (const TableRuns& table : m_tables) {
        // Tables without a CRC-32 are skipped, and the first mismatch ends the check.
        if (!table.checksum.isCrc32())
            continue;
        VORLAP_TRY_LET(crc, tableCrc32(table, scratch));
        if (crc != table.checksum.crc32Value())
            return error(ErrorCode::corrupt, "checksum mismatch in \"" + table.name + "\": the image is damaged");
    }
    return {};
}

Result<std::vector<ChecksumVerdict>> DiskImage::checksums()
{
    return orOutOfMemory([&] { return computeChecksums(); });
}

Result<std::vector<ChecksumVerdict>> DiskImage::computeChecksums()
{
    std::vector<ChecksumVerdict> verdicts;
    // A file without a trailer has no checksums to report.
    if (!m_hasTrailer)
        return verdicts;
    std::vector<uint8_t> scratch;
    // The data fork entry is always listed, computed only when a checksum is present.
    ChecksumVerdict dataFork{"data fork", m_trailer.dataForkChecksum, std::nullopt, ""};
    if (dataFork.present()) {
        VORLAP_TRY_LET(crc, containerCrc32(0, m_trailer.dataForkOffset, m_trailer.dataForkLength, scratch));
        dataFork.computed = crc;
    }
    verdicts.push_back(dataFork);
    // Every table's checksum goes into the master computation, present or not, in m_tables' order,
    // the property-list order used at open.
    std::vector<UdifChecksum> stored;
    for (const TableRuns& table : m_tables) {
        ChecksumVerdict verdict{table.name, table.checksum, std::nullopt, ""};
        if (verdict.present()) {
            // A chunk that does not decode is damage to report with the others, not a stop.
            if (auto crc = tableCrc32(table, scratch))
                verdict.computed = *crc;
            else
                verdict.failure = crc.error().message;
        }
        stored.push_back(table.checksum);
        verdicts.push_back(std::move(verdict));
    }
    // The master is reported only for images read through block tables.
    if (m_isUdif) {
        ChecksumVerdict master{"master", m_trailer.masterChecksum, std::nullopt, ""};
        if (master.present()) {
            master.computed = masterChecksum(stored);
            if (!master.computed)
                master.failure = "a block table's checksum has a size it cannot be combined with";
        }
        verdicts.push_back(master);
    }
    return verdicts;
}

} // namespace vorlap::diskimage::udif
