/*
 * Runs one inspection from a path to a Report. The image is opened and described first. The
 * volume, its tree and the root window are then read through the reader that describeVolume leaves
 * in the shared ImageVolume. The cross-checks run last on whatever was filled. Only failing to
 * open the image or to gather its checksums aborts; volume problems end up in volumeError.
 */
#include "inspect/Inspect.h"

#include "inspect/ImageVolume.h"

namespace vorlap::inspect {

namespace {

Expected<Report, InspectError> inspect(const QString& path)
{
    Report report;
    ImageVolume volume;
    // Checksums that do not match are findings to report, not a reason to stop.
    auto image = diskimage::udif::DiskImage::open(path.toStdString(), true);
    if (!image)
        return unexpected(InspectError{QString::fromStdString(image.error().message)});
    volume.image = std::move(*image);
    auto section = describeImage(path, *volume.image);
    if (!section)
        return unexpected(InspectError{section.error()});
    report.image = *section;

    report.volume = describeVolume(volume);
    report.volumeError = volume.volumeError;
    if (report.volume) {
        auto files = listFiles(*volume.reader);
        if (files) {
            report.files = *files;
            report.window = describeWindow(*volume.reader, report.files);
        } else {
            // A tree that cannot be listed drops the whole volume section, so the printers skip
            // the window and the files and show volumeError instead.
            report.volume.reset();
            report.volumeError = files.error();
        }
    }
    report.checks = crossCheck(report);
    return report;
}

} // namespace

Expected<Report, InspectError> inspectImage(const QString& path)
{
    try {
        return inspect(path);
    } catch (const std::bad_alloc&) {
        return unexpected(InspectError{QStringLiteral("%1: out of memory").arg(path)});
    }
}

} // namespace vorlap::inspect
