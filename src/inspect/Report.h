#pragma once
// What `vorlap inspect` finds in a disk image: the image, its volume, the window the
// Finder will open, the tree, and the cross-checks between them. Plain values, filled by
// Inspect.cpp and printed by ReportText.cpp and ReportJson.cpp.
#include "dsstore/AliasReader.h"
#include "dsstore/LayoutReader.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace vorlap::inspect {

struct ChecksumResult {
    QString subject;  // "data fork", a partition's name, "master"
    QString stored;   // "$1A2B3C4D"
    QString computed; // empty when it could not be computed
    QString failure;  // why not
    bool ok = false;
};

struct PartitionEntry {
    QString name;
    QString id;
    uint64_t firstSector = 0;
    uint64_t sectorCount = 0;
    QString checksum; // "CRC32 $1A2B3C4D", "none"
};

struct ImageSection {
    QString path;
    QString format;                 // UDZO, UDBZ, ULMO, UDCO, UDRO, UDRW, raw
    QMap<QString, uint64_t> chunks; // chunk count by codec ("zlib", "zero fill", ...)
    uint64_t fileBytes = 0;
    uint64_t diskBytes = 0;
    QList<PartitionEntry> partitions;
    QList<ChecksumResult> checksums; // data fork, each partition, master; only those stored
};

struct VolumeSection {
    QString partition; // where on the disk it lies
    QString name;
    QString fileSystem; // "HFS+", "HFS+ (journaled)", "HFSX"
    uint32_t blockSize = 0;
    uint64_t totalBlocks = 0;
    uint64_t freeBlocks = 0;
    uint32_t files = 0;
    uint32_t folders = 0;
    QDateTime created; // as stored (macOS writes local time here, we write UTC)
    QDateTime modified;
    QDateTime checked;
    bool unmounted = false;
    QStringList problems; // of its structure
};

struct FileEntry {
    QString path; // relative to the volume's root
    QString kind; // "folder", "file", "link"
    uint16_t mode = 0;
    uint64_t size = 0;
    QString linkTarget;
    uint32_t id = 0;
};

struct Picture {
    QString path;       // where the alias leads inside the volume
    QList<QSize> pages; // pixel sizes, first page first
    QString error;      // why it could not be read
};

struct WindowSection {
    bool hasLayoutFile = false; // a .DS_Store at the volume's root
    QString error;              // why it could not be decoded
    FinderLayout layout;
    std::optional<DecodedAlias> alias;
    QString aliasError;
    std::optional<Picture> picture;
};

struct Check {
    QString name;
    bool ok = false;
    QString detail; // why it failed; what was found when it holds
};

struct Report {
    ImageSection image;
    std::optional<VolumeSection> volume;
    QString volumeError; // why there is no volume section
    WindowSection window;
    QList<FileEntry> files;
    QList<Check> checks;

    bool allChecksHold() const;
};

} // namespace vorlap::inspect
