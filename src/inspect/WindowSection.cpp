// The window the Finder opens: the root's .DS_Store, its background alias and the picture
// the alias leads to.
#include "inspect/ImageVolume.h"

#include "dsstore/RecordTree.h"

#include <QBuffer>
#include <QImageReader>

namespace vorlap::inspect {

namespace {

// The largest background picture read, 64 MiB (64 shifted left by 20), passed to readFile as its
// limit.
constexpr qsizetype maxPictureBytes = qsizetype{64} << 20;
// At most four pages are measured, however many the reader reports.
constexpr int maxPages = 4;

// Returns the first entry whose whole path equals `name`, or null when none does; describeWindow
// passes a bare name, so only a root item can match, while aliasTarget passes a folder path.
const FileEntry* rootItem(const QList<FileEntry>& files, const QString& name)
{
    for (const FileEntry& file : files)
        if (file.path == name)
            return &file;
    return nullptr;
}

// Everything before the last slash: ".background/bg.png" gives ".background"; a path without a
// slash, a root item, gives an empty string, which aliasTarget reads as the root folder.
QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The pixel size of each page (a TIFF may hold a 1x and a 2x page), read from the headers.
Picture measurePicture(const QString& path, const QByteArray& bytes)
{
    Picture picture;
    picture.path = path;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A reported count below 1 still gives one page to try, and a count of 7 gives 4.
    const int pages = std::clamp(reader.imageCount(), 1, maxPages);
    for (int page = 0; page < pages; ++page) {
        // The reader starts on page 0; each later page needs a jump, and a failed jump ends the
        // list with the pages found so far and no error.
        if (page > 0 && !reader.jumpToImage(page))
            break;
        const QSize size = reader.size();
        // An invalid size stops measuring and records the reader's error; sizes already appended
        // stay.
        if (!size.isValid()) {
            picture.error = QStringLiteral("not a picture Qt can read (%1)").arg(reader.errorString());
            break;
        }
        picture.pages.append(size);
    }
    return picture;
}

// Fills the alias and picture parts of `window`; it is called only when the layout has a
// background alias, which it dereferences without a check.
void describeBackground(diskimage::hfsplus::VolumeReader& reader, const QList<FileEntry>& files, WindowSection& window)
{
    auto alias = readAliasRecord(*window.layout.backgroundAlias);
    if (!alias) {
        window.aliasError = alias.error().message;
        return;
    }
    window.alias = *alias;
    QString why;
    const FileEntry* target = aliasTarget(files, *alias, why);
    // An alias that leads nowhere keeps the decoded alias in `window` but leaves the picture
    // unset.
    if (!target)
        return;
    auto bytes = readFile(reader, *target, maxPictureBytes);
    if (!bytes) {
        // A failed read still records which file the alias leads to, with no pages and the read's
        // error.
        window.picture = Picture{target->path, {}, bytes.error()};
        return;
    }
    window.picture = measurePicture(target->path, *bytes);
}

} // namespace

// The item with the alias's file ID must exist, be a file, and lie in the folder with the alias's
// folder ID; on each failure `why` gets the reason and null is returned.
const FileEntry* aliasTarget(const QList<FileEntry>& files, const DecodedAlias& alias, QString& why)
{
    const FileEntry* file = nullptr;
    // The loop does not stop at a match, so with duplicate IDs the last entry wins.
    for (const FileEntry& entry : files)
        if (entry.id == alias.target.fileId)
            file = &entry;
    if (!file) {
        why = QStringLiteral("no item has the file ID %1").arg(alias.target.fileId);
        return nullptr;
    }
    if (file->kind != QLatin1String("file")) {
        why = QStringLiteral("ID %1 is the %2 %3").arg(file->id).arg(file->kind, file->path);
        return nullptr;
    }
    const QString folder = parentPath(file->path);
    const FileEntry* parent = folder.isEmpty() ? nullptr : rootItem(files, folder);
    // A root item, or one whose parent folder is not in the list, counts as lying in folder ID 2:
    // "bg.png" compares 2 with the alias's folder ID, while ".background/bg.png" compares the ID
    // of the ".background" entry.
    const uint32_t parentId = parent ? parent->id : 2; // the root folder's ID
    if (parentId != alias.target.folderId) {
        why = QStringLiteral("%1 (ID %2) lies in the folder with ID %3, not %4")
                  .arg(file->path)
                  .arg(file->id)
                  .arg(parentId)
                  .arg(alias.target.folderId);
        return nullptr;
    }
    return file;
}

// Reads the root .DS_Store, its entries, then the Finder layout; the first failing step stores its
// message in window.error and returns what was found so far. No item of that name, or one that is
// not a file, leaves hasLayoutFile false.
WindowSection describeWindow(diskimage::hfsplus::VolumeReader& reader, const QList<FileEntry>& files)
{
    WindowSection window;
    const FileEntry* layoutFile = rootItem(files, QStringLiteral(".DS_Store"));
    if (!layoutFile || layoutFile->kind != QLatin1String("file"))
        return window;
    window.hasLayoutFile = true;
    auto bytes = readFile(reader, *layoutFile, maxDSStoreBytes);
    if (!bytes) {
        window.error = bytes.error();
        return window;
    }
    auto entries = readDSStore(*bytes);
    if (!entries) {
        window.error = entries.error().message;
        return window;
    }
    auto layout = readFinderLayout(*entries);
    if (!layout) {
        window.error = layout.error().message;
        return window;
    }
    window.layout = *layout;
    // Background problems go to aliasError or picture.error, not window.error, so the layout stays
    // reported.
    if (window.layout.backgroundAlias)
        describeBackground(reader, files, window);
    return window;
}

} // namespace vorlap::inspect
