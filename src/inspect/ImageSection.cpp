// The image as stored: format, chunks, sizes, partitions and checksums.
#include "inspect/ImageVolume.h"

#include "diskimage/udif/BlockTable.h"

namespace vorlap::inspect {

namespace {

// Formats a CRC as "$" followed by eight upper-case hex digits, zero-padded: 0xFF gives
// "$000000FF" and 0x1A2B3C4D gives "$1A2B3C4D".
QString crcText(uint32_t value) { return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper(); }

// Text for a block table's stored checksum: "CRC32 $…" for a CRC32, "none" for kChecksumNone, and
// the numeric type for any other kind, e.g. "type 7".
QString checksumText(const diskimage::udif::UdifChecksum& checksum)
{
    if (checksum.isCrc32())
        return QStringLiteral("CRC32 ") + crcText(checksum.crc32Value());
    return checksum.type == diskimage::udif::kChecksumNone ? QStringLiteral("none")
                                                           : QStringLiteral("type %1").arg(checksum.type);
}

// Converts one verdict. computed stays empty when the verdict carries no computed value, and ok is
// taken from valid() rather than by comparing the two texts here.
ChecksumResult checksumResult(const diskimage::udif::ChecksumVerdict& verdict)
{
    ChecksumResult result;
    result.subject = QString::fromStdString(verdict.subject);
    result.stored = crcText(verdict.stored.crc32Value());
    if (verdict.computed)
        result.computed = crcText(*verdict.computed);
    result.failure = QString::fromStdString(verdict.failure);
    result.ok = verdict.valid();
    return result;
}

} // namespace

Expected<ImageSection, QString> describeImage(const QString& path, diskimage::udif::DiskImage& image)
{
    ImageSection section;
    section.path = path;
    // A non-UDIF image whose format name is UDRW is reported as "raw"; every other image keeps its
    // format name as given.
    section.format = !image.isUdif() && image.formatName() == "UDRW" ? QStringLiteral("raw")
                                                                     : QString::fromStdString(image.formatName());
    section.fileBytes = image.fileSize();
    section.diskBytes = image.size();
    for (const auto& table : image.blockTables()) {
        // Counts are summed by codec name across all block tables, so two partitions with 3 zlib
        // chunks each give "zlib" 6.
        for (const auto& [type, count] : table.chunks)
            section.chunks[QString::fromStdString(diskimage::udif::chunkTypeName(type))] += count;
        section.partitions.append({QString::fromStdString(table.partition.name),
                                   QString::fromStdString(table.partition.id), table.partition.firstSector,
                                   table.partition.sectorCount, checksumText(table.checksum)});
    }
    // Partitions come from the partition map only when there are no block tables, and each then
    // carries checksum "none".
    if (image.blockTables().empty())
        for (const diskimage::Partition& p : image.partitions())
            section.partitions.append({QString::fromStdString(p.name), QString::fromStdString(p.id), p.firstSector,
                                       p.sectorCount, QStringLiteral("none")});
    auto verdicts = image.checksums();
    // Failing to gather the checksums fails the whole section; verdicts that are neither stored
    // nor failed are dropped.
    if (!verdicts)
        return unexpected(QString::fromStdString(verdicts.error().message));
    for (const auto& verdict : *verdicts)
        if (verdict.present() || !verdict.failure.empty())
            section.checksums.append(checksumResult(verdict));
    return section;
}

} // namespace vorlap::inspect
