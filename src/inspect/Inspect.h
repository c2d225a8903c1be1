#pragma once
// `vorlap inspect`: "what will the Finder show, and is anything wrong?" for any disk image,
// read through our engine without mounting it.
#include "common/Expected.h"
#include "inspect/Report.h"

#include <QByteArray>
#include <QString>

namespace vorlap::inspect {

struct InspectError {
    QString message;
};

// Reads the image, verifies its checksums and volume, decodes the root layout file and
// runs the cross-checks. Fails only when the file is not a disk image we can open; a
// damaged volume or layout becomes a failed check in the report.
Expected<Report, InspectError> inspectImage(const QString& path);

// Lines for people; `withFiles` adds the tree.
QString reportText(const Report& report, bool withFiles);
// One JSON document with the same content.
QByteArray reportJson(const Report& report, bool withFiles);

} // namespace vorlap::inspect
