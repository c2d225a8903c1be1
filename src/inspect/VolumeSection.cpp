// The volume: its header, its structure check, its tree and the files the layout names.
#include "inspect/ImageVolume.h"

#include "common/MacEpoch.h"
#include "diskimage/hfsplus/VolumeCheck.h"
#include "diskimage/hfsplus/VolumeHeader.h"
#include "diskimage/udif/VolumeLocator.h"

#include <sys/stat.h>

namespace vorlap::inspect {

namespace {

namespace hfs = diskimage::hfsplus;

// HFS+ dates are seconds from the Mac epoch; subtracting macEpochOffset gives Unix seconds, which
// are read as UTC whatever zone the writer used.
QDateTime hfsDate(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(int64_t{seconds} - macEpochOffset, Qt::UTC);
}

// The HFSX signature wins over the journaled bit. An HFS+ volume is "HFS+ (journaled)" only when
// the journaled attribute bit is set.
QString fileSystemName(const hfs::VolumeHeader& header)
{
    if (header.signature == hfs::hfsxSignature)
        return QStringLiteral("HFSX");
    return header.attributes & hfs::volumeJournaledBit ? QStringLiteral("HFS+ (journaled)") : QStringLiteral("HFS+");
}

// Header fields and the structure check, straight from the volume's partition.
Expected<VolumeSection, QString> readHeaderAndCheck(diskimage::udif::DiskImage& image)
{
    // The header is read through a slice covering only the HFS+ partition, so volumeHeaderOffset
    // and the structure check work in bytes counted from the partition's start.
    auto partition = diskimage::udif::locateHfsVolume(image);
    if (!partition)
        return unexpected(QString::fromStdString(partition.error().message));
    auto slice = diskimage::SliceByteSource::make(image, partition->offset(), partition->length());
    if (!slice)
        return unexpected(QString::fromStdString(slice.error().message));
    uint8_t raw[hfs::volumeHeaderSize];
    if (auto read = (*slice)->readAt(hfs::volumeHeaderOffset, raw, sizeof raw); !read)
        return unexpected(QString::fromStdString(read.error().message));
    auto header = hfs::VolumeHeader::decode(raw);
    if (!header)
        return unexpected(QString::fromStdString(header.error().message));
    VolumeSection section;
    section.partition = QString::fromStdString(partition->name);
    section.fileSystem = fileSystemName(*header);
    section.blockSize = header->blockSize;
    section.totalBlocks = header->totalBlocks;
    section.freeBlocks = header->freeBlocks;
    section.files = header->fileCount;
    section.folders = header->folderCount;
    section.created = hfsDate(header->createDate);
    section.modified = hfsDate(header->modifyDate);
    section.checked = hfsDate(header->checkedDate);
    section.unmounted = (header->attributes & hfs::volumeUnmountedBit) != 0;
    // A check that cannot run becomes a single problem carrying its error message, instead of
    // failing the section.
    auto problems = hfs::checkVolume(**slice);
    if (!problems)
        section.problems.append(QString::fromStdString(problems.error().message));
    else
        for (const std::string& problem : *problems)
            section.problems.append(QString::fromStdString(problem));
    return section;
}

} // namespace

std::optional<VolumeSection> describeVolume(ImageVolume& volume)
{
    // The reader is opened first and stays in volume even if the header step after it fails;
    // Inspect uses it only when a section comes back.
    auto reader = hfs::VolumeReader::open(*volume.image);
    if (!reader) {
        volume.volumeError = QString::fromStdString(reader.error().message);
        return std::nullopt;
    }
    volume.reader = std::move(*reader);
    auto section = readHeaderAndCheck(*volume.image);
    if (!section) {
        volume.volumeError = section.error();
        return std::nullopt;
    }
    // The name comes from the reader's volume info, not from the header decoded above.
    section->name = QString::fromStdString(volume.reader->info().name);
    return *section;
}

Expected<QList<FileEntry>, QString> listFiles(hfs::VolumeReader& reader)
{
    auto entries = reader.list();
    if (!entries)
        return unexpected(QString::fromStdString(entries.error().message));
    QList<FileEntry> files;
    for (const hfs::VolumeEntry& entry : *entries) {
        // Any kind other than Folder or Symlink is listed as "file".
        const QString kind = entry.kind == hfs::ItemKind::Folder    ? QStringLiteral("folder")
                             : entry.kind == hfs::ItemKind::Symlink ? QStringLiteral("link")
                                                                    : QStringLiteral("file");
        // Paths are converted to Unicode NFC, so a name stored as e plus a combining accent
        // becomes the single composed é.
        files.append({QString::fromStdString(entry.path).normalized(QString::NormalizationForm_C), kind, entry.mode,
                      entry.size, QString::fromStdString(entry.linkTarget), entry.id});
    }
    return files;
}

Expected<QByteArray, QString> readFile(hfs::VolumeReader& reader, const FileEntry& file, qsizetype limit)
{
    // A file larger than limit is refused before any read: a 2097152-byte file with a limit of
    // 1048576 yields "… is 2097152 bytes, more than the 1048576 read".
    if (file.size > uint64_t(limit))
        return unexpected(
            QStringLiteral("%1 is %2 bytes, more than the %3 read").arg(file.path).arg(file.size).arg(limit));
    QByteArray bytes;
    auto read = reader.readDataFork(file.id, [&](const uint8_t* data, size_t size) -> diskimage::Result<void> {
        // The callback stops the read with a corrupt error once the bytes gathered would pass
        // limit, so the buffer never grows beyond limit even if the data fork yields more than the
        // size recorded for the file.
        if (uint64_t(bytes.size()) + size > uint64_t(limit))
            return diskimage::fail(diskimage::ErrorCode::corrupt, "more data than the file's size");
        bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        return {};
    });
    if (!read)
        return unexpected(QString::fromStdString(read.error().message));
    return bytes;
}

} // namespace vorlap::inspect
