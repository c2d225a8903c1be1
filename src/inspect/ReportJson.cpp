// The report as one JSON document, for CI: the same sections and checks as the text.
#include "inspect/Inspect.h"

#include "common/MacEpoch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorlap::inspect {

namespace {

// JSON numbers are doubles: sizes beyond 2^53 bytes do not occur in disk images.
QJsonValue number(uint64_t value) { return static_cast<double>(value); }

// An alias date of 0 becomes JSON null. Any other value is seconds from the Mac epoch, shifted by
// macEpochOffset to Unix seconds and written as UTC ISO text.
QJsonValue aliasDate(uint32_t seconds)
{
    if (seconds == 0)
        return QJsonValue::Null;
    return QDateTime::fromSecsSinceEpoch(int64_t{seconds} - macEpochOffset, Qt::UTC).toString(Qt::ISODate);
}

// Chunk counts become an object keyed by codec name; partitions and checksums become arrays in the
// order the section holds them.
QJsonObject imageJson(const ImageSection& image)
{
    QJsonObject chunks;
    for (auto it = image.chunks.cbegin(); it != image.chunks.cend(); ++it)
        chunks[it.key()] = number(it.value());
    QJsonArray partitions;
    for (const PartitionEntry& p : image.partitions)
        partitions.append(QJsonObject{{"name", p.name},
                                      {"id", p.id},
                                      {"firstSector", number(p.firstSector)},
                                      {"sectorCount", number(p.sectorCount)},
                                      {"checksum", p.checksum}});
    QJsonArray checksums;
    for (const ChecksumResult& c : image.checksums)
        checksums.append(QJsonObject{{"subject", c.subject},
                                     {"stored", c.stored},
                                     {"computed", c.computed},
                                     {"failure", c.failure},
                                     {"ok", c.ok}});
    return {{"path", image.path},
            {"format", image.format},
            {"chunks", chunks},
            {"fileBytes", number(image.fileBytes)},
            {"diskBytes", number(image.diskBytes)},
            {"partitions", partitions},
            {"checksums", checksums}};
}

// freeBytes is derived here as freeBlocks times blockSize in 64 bits, e.g. 1000 free blocks of
// 4096 bytes give 4096000. An invalid QDateTime is written as empty ISO text.
QJsonObject volumeJson(const VolumeSection& v)
{
    return {{"partition", v.partition},
            {"name", v.name},
            {"fileSystem", v.fileSystem},
            {"blockSize", number(v.blockSize)},
            {"totalBlocks", number(v.totalBlocks)},
            {"freeBlocks", number(v.freeBlocks)},
            {"freeBytes", number(v.freeBlocks * v.blockSize)},
            {"files", number(v.files)},
            {"folders", number(v.folders)},
            {"created", v.created.toString(Qt::ISODate)},
            {"modified", v.modified.toString(Qt::ISODate)},
            {"checked", v.checked.toString(Qt::ISODate)},
            {"unmounted", v.unmounted},
            {"problems", QJsonArray::fromStringList(v.problems)}};
}

// Without a decoded alias the value is only {"error": aliasError}; otherwise it holds the target's
// fields, with dates passed through aliasDate and the decoded POSIX path under "path".
QJsonValue aliasJson(const WindowSection& window)
{
    if (!window.alias)
        return QJsonObject{{"error", window.aliasError}};
    const AliasTarget& t = window.alias->target;
    QJsonObject alias{{"volumeName", t.volumeName},
                      {"volumeCreated", aliasDate(t.volumeDate)},
                      {"folderName", t.folderName},
                      {"folderId", number(t.folderId)},
                      {"fileName", t.fileName},
                      {"fileId", number(t.fileId)},
                      {"fileCreated", aliasDate(t.fileDate)},
                      {"path", window.alias->posixPath},
                      {"mountPath", t.mountPath}};
    // The picture key is added only when a picture was measured; its pages and its error are both
    // written, side by side.
    if (window.picture) {
        QJsonArray pages;
        for (const QSize& size : window.picture->pages)
            pages.append(QJsonObject{{"width", size.width()}, {"height", size.height()}});
        alias["picture"] =
            QJsonObject{{"path", window.picture->path}, {"pages", pages}, {"error", window.picture->error}};
    }
    return alias;
}

// Gives null when the root has no .DS_Store and only {"error": ...} when that file could not be
// decoded; no layout fields are written in either case.
QJsonValue windowJson(const WindowSection& window)
{
    if (!window.hasLayoutFile)
        return QJsonValue::Null;
    if (!window.error.isEmpty())
        return QJsonObject{{"error", window.error}};
    const FinderLayout& layout = window.layout;
    QJsonObject json;
    // Each optional layout field becomes a key only when present, so absent keys mean unset. icons
    // is always written, possibly as an empty array.
    if (layout.windowBounds)
        json["bounds"] = QJsonObject{{"x", number(layout.windowBounds->x)},
                                     {"y", number(layout.windowBounds->y)},
                                     {"width", number(layout.windowBounds->width)},
                                     {"height", number(layout.windowBounds->height)}};
    if (layout.iconSize)
        json["iconSize"] = *layout.iconSize;
    if (layout.textSize)
        json["textSize"] = *layout.textSize;
    if (layout.backgroundType)
        json["background"] = backgroundTypeName(*layout.backgroundType);
    if (layout.arrangeBy)
        json["arrangeBy"] = *layout.arrangeBy;
    QJsonArray icons;
    for (const IconPosition& icon : layout.icons)
        icons.append(QJsonObject{{"name", icon.name}, {"x", number(icon.x)}, {"y", number(icon.y)}});
    json["icons"] = icons;
    // The alias object appears whenever the layout names a background alias, even if decoding that
    // alias failed.
    if (layout.backgroundAlias)
        json["backgroundAlias"] = aliasJson(window);
    return json;
}

// mode is written as six zero-padded octal digits: 0100644 gives "100644" and 040755 gives
// "040755".
QJsonArray filesJson(const QList<FileEntry>& files)
{
    QJsonArray array;
    for (const FileEntry& f : files) {
        QJsonObject file{{"path", f.path},
                         {"kind", f.kind},
                         {"mode", QStringLiteral("%1").arg(f.mode, 6, 8, QLatin1Char('0'))},
                         {"size", number(f.size)},
                         {"id", number(f.id)}};
        // Only entries of kind "link" carry linkTarget; other kinds omit the key.
        if (f.kind == QLatin1String("link"))
            file["linkTarget"] = f.linkTarget;
        array.append(file);
    }
    return array;
}

} // namespace

// The top-level ok mirrors allChecksHold(). volume is null, with volumeError added, only when
// there is no volume section, and files appears only with withFiles. The output is indented.
QByteArray reportJson(const Report& report, bool withFiles)
{
    QJsonArray checks;
    for (const Check& check : report.checks)
        checks.append(QJsonObject{{"name", check.name}, {"ok", check.ok}, {"detail", check.detail}});
    QJsonObject root{{"image", imageJson(report.image)},
                     {"volume", report.volume ? QJsonValue(volumeJson(*report.volume)) : QJsonValue::Null},
                     {"window", windowJson(report.window)},
                     {"checks", checks},
                     {"ok", report.allChecksHold()}};
    if (!report.volume)
        root["volumeError"] = report.volumeError;
    if (withFiles)
        root["files"] = filesJson(report.files);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace vorlap::inspect
