/*
 * Derives every path of one build from its run ID: a work folder holding both images under the
 * temporary directory, a mount point under volumesFolder, and a hidden partial name beside the
 * output. fresh picks a new random ID; forRun rebuilds the names of a given one.
 */
#include "pipeline/BuildPlaces.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>

namespace vorlap {

QString BuildPlaces::volumesFolder()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("/Volumes");
#else
    return QDir::tempPath() + QStringLiteral("/Volumes");
#endif
}

BuildPlaces BuildPlaces::fresh() { return forRun(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()); }

BuildPlaces BuildPlaces::forRun(const QString& runId)
{
    BuildPlaces places;
    places.runId = runId;
    places.workFolder = QDir::tempPath() + QStringLiteral("/vorlap-") + runId;
    places.readWriteImage = places.workFolder + QStringLiteral("/temp.dmg");
    places.convertedImage = places.workFolder + QStringLiteral("/converted.dmg");
    places.mountPoint = volumesFolder() + QStringLiteral("/vorlap-") + runId.left(8);
    return places;
}

bool BuildPlaces::isRunId(const QString& text)
{
    // Only upper-case hexadecimal matches, the form fresh produces with toUpper.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return form.match(text).hasMatch();
}

QString BuildPlaces::partialOutput(const QString& output) const
{
    const int slash = output.lastIndexOf(QLatin1Char('/'));
    // The slash is kept, so "out/x.dmg" gives "out/.vorlap-<ID>.part"; a bare name gives a name in
    // the current folder.
    const QString folder = slash >= 0 ? output.left(slash + 1) : QString();
    return folder + QStringLiteral(".vorlap-") + runId + QStringLiteral(".part");
}

} // namespace vorlap
