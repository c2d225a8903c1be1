#pragma once
// The engine's view of the image being inspected: the disk image, its HFS+ volume and
// the volume's tree, opened once and shared by the steps of the inspection.
#include "diskimage/hfsplus/VolumeReader.h"
#include "diskimage/udif/DiskImage.h"
#include "inspect/Report.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vorlap::inspect {

struct ImageVolume {
    std::unique_ptr<diskimage::udif::DiskImage> image;
    std::unique_ptr<diskimage::hfsplus::VolumeReader> reader; // null when the volume cannot be read
    QString volumeError;                                      // why not
};

// Image section: format, codecs, sizes, partitions, every stored checksum computed again.
Expected<ImageSection, QString> describeImage(const QString& path, diskimage::udif::DiskImage& image);

// Volume section, from the volume header and the structure check; opens `volume.reader`.
std::optional<VolumeSection> describeVolume(ImageVolume& volume);

// The tree below the root, parents first.
Expected<QList<FileEntry>, QString> listFiles(diskimage::hfsplus::VolumeReader& reader);

// The data of a file, refused when larger than `limit` bytes.
Expected<QByteArray, QString> readFile(diskimage::hfsplus::VolumeReader& reader, const FileEntry& file,
                                       qsizetype limit);

// The root's .DS_Store decoded, the alias read and its picture measured.
WindowSection describeWindow(diskimage::hfsplus::VolumeReader& reader, const QList<FileEntry>& files);

// The file an alias's IDs lead to: a file with its ID whose folder has its folder ID.
const FileEntry* aliasTarget(const QList<FileEntry>& files, const DecodedAlias& alias, QString& why);

// Every cross-check the report's sections allow.
QList<Check> crossCheck(const Report& report);

} // namespace vorlap::inspect
