// The checks that tie the sections together: what the Finder needs to show the window as
// designed, and what makes the image sound.
#include "inspect/ImageVolume.h"

#include <QSet>

namespace vorlap::inspect {

namespace {

// For example, "640 x 480".
QString sizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// Each failing checksum reads either "subject stored X, computed Y" or "subject: failure" when it
// could not be computed.
Check checksumsCheck(const ImageSection& image)
{
    QStringList bad;
    for (const ChecksumResult& c : image.checksums)
        if (!c.ok)
            bad.append(c.failure.isEmpty()
                           ? QStringLiteral("%1 stored %2, computed %3").arg(c.subject, c.stored, c.computed)
                           : QStringLiteral("%1: %2").arg(c.subject, c.failure));
    // An image with no checksums passes, with a note saying it carries none.
    if (image.checksums.isEmpty())
        return {QStringLiteral("checksums verified"), true, QStringLiteral("the image carries none")};
    return {QStringLiteral("checksums verified"), bad.isEmpty(), bad.join(QStringLiteral("; "))};
}

// Paths are decomposed (NFD) and case-folded before comparison, so "Read Me" and "read me" clash.
// The first path is kept and each later one is listed.
Check uniqueNamesCheck(const QList<FileEntry>& files)
{
    QSet<QString> seen;
    QStringList clashes;
    for (const FileEntry& file : files) {
        const QString folded = file.path.normalized(QString::NormalizationForm_D).toCaseFolded();
        if (seen.contains(folded))
            clashes.append(file.path);
        seen.insert(folded);
    }
    return {QStringLiteral("names unique ignoring case"), clashes.isEmpty(),
            clashes.isEmpty() ? QString() : QStringLiteral("clashing: %1").arg(clashes.join(QStringLiteral(", ")))};
}

// Linear search by exact path. The pointer it returns points into `files` and is valid only while
// that list is unchanged.
const FileEntry* find(const QList<FileEntry>& files, const QString& path)
{
    for (const FileEntry& file : files)
        if (file.path == path)
            return &file;
    return nullptr;
}

// Hidden items (.background, .fseventsd) the Finder positions may be absent harmlessly.
Check positionedItemsCheck(const FinderLayout& layout, const QList<FileEntry>& files)
{
    QStringList missing;
    for (const IconPosition& icon : layout.icons) {
        // Icon names are composed (NFC) before the exact path comparison, so a match needs an
        // entry whose path is the same composed text.
        const QString name = icon.name.normalized(QString::NormalizationForm_C);
        if (!name.startsWith(QLatin1Char('.')) && !find(files, name))
            missing.append(icon.name);
    }
    return {QStringLiteral("every positioned item exists"), missing.isEmpty(),
            missing.isEmpty() ? QString() : QStringLiteral("missing: %1").arg(missing.join(QStringLiteral(", ")))};
}

// Tests, in order: an alias is named, it was read, it resolves to an entry, and the picture
// decoded with at least one page. The first test that fails gives the detail.
Check aliasCheck(const WindowSection& window, const QList<FileEntry>& files)
{
    const QString name = QStringLiteral("background alias resolves to a picture");
    if (!window.layout.backgroundAlias)
        return {name, false, QStringLiteral("the window shows a picture but names none")};
    if (!window.alias)
        return {name, false, window.aliasError};
    QString why;
    const FileEntry* target = aliasTarget(files, *window.alias, why);
    if (!target)
        return {name, false, why};
    // With no picture at all, the detail is the target path followed by an empty reason.
    if (!window.picture || !window.picture->error.isEmpty() || window.picture->pages.isEmpty())
        return {name, false,
                QStringLiteral("%1: %2").arg(target->path, window.picture ? window.picture->error : QString())};
    return {name, true, target->path};
}

// Only called after aliasCheck has passed, which guarantees a picture with at least one page, so
// pages[0] exists.
Check pictureSizeCheck(const WindowSection& window)
{
    const QString name = QStringLiteral("background picture fits the window");
    if (!window.layout.windowBounds)
        return {name, false, QStringLiteral("the layout gives no window bounds")};
    const WindowBounds& bounds = *window.layout.windowBounds;
    const QSize content(static_cast<int>(bounds.width), static_cast<int>(bounds.contentHeight()));
    const QList<QSize>& pages = window.picture->pages;
    QString found = sizeText(pages[0]);
    if (pages.size() > 1)
        found += QStringLiteral(", 2x page ") + sizeText(pages[1]);
    // A window whose content area is 600 x 400 needs a first page of 600 x 400 and, if there is a
    // second page, one of 1200 x 800.
    const bool ok = pages[0] == content && (pages.size() < 2 || pages[1] == content * 2);
    return {name, ok,
            ok ? found : QStringLiteral("the window shows %1, the picture is %2").arg(sizeText(content), found)};
}

// Fails on the first of three conditions: no Applications item, an item that is not a link, or a
// link to anything other than /Applications.
Check applicationsCheck(const QList<FileEntry>& files)
{
    const QString name = QStringLiteral("Applications is a link to /Applications");
    const FileEntry* item = find(files, QStringLiteral("Applications"));
    if (!item)
        return {name, false, QStringLiteral("no Applications item at the root")};
    if (item->kind != QLatin1String("link"))
        return {name, false, QStringLiteral("Applications is a %1").arg(item->kind)};
    if (item->linkTarget != QLatin1String("/Applications"))
        return {name, false, QStringLiteral("it links to %1").arg(item->linkTarget)};
    return {name, true, {}};
}

void layoutChecks(const Report& report, QList<Check>& checks)
{
    const WindowSection& window = report.window;
    // An unreadable layout file yields one failing check and no further layout checks.
    if (!window.error.isEmpty()) {
        checks.append({QStringLiteral("layout file readable"), false, window.error});
        return;
    }
    checks.append(positionedItemsCheck(window.layout, report.files));
    // A picture is expected when the background type is 2 or an alias is present.
    const bool showsPicture = window.layout.backgroundType == 2 || window.layout.backgroundAlias;
    if (showsPicture) {
        const Check alias = aliasCheck(window, report.files);
        checks.append(alias);
        // The size check reads the picture's pages, so it runs only once the alias check has
        // passed.
        if (alias.ok)
            checks.append(pictureSizeCheck(window));
    }
}

} // namespace

// The checksum check always comes first. Without a readable volume, it is followed only by a
// "volume readable" failure.
QList<Check> crossCheck(const Report& report)
{
    QList<Check> checks{checksumsCheck(report.image)};
    if (!report.volume) {
        checks.append({QStringLiteral("volume readable"), false, report.volumeError});
        return checks;
    }
    const VolumeSection& volume = *report.volume;
    checks.append({QStringLiteral("volume structure consistent"), volume.problems.isEmpty(),
                   volume.problems.join(QStringLiteral("; "))});
    checks.append({QStringLiteral("volume marked unmounted cleanly"), volume.unmounted,
                   volume.unmounted ? QString() : QStringLiteral("the volume header's unmounted bit is clear")});
    checks.append(uniqueNamesCheck(report.files));
    if (report.window.hasLayoutFile)
        layoutChecks(report, checks);
    // The Applications link is required when there is a layout file, or when something named
    // Applications already exists at the root.
    if (report.window.hasLayoutFile || find(report.files, QStringLiteral("Applications")))
        checks.append(applicationsCheck(report.files));
    return checks;
}

bool Report::allChecksHold() const
{
    // An empty list of checks counts as all holding.
    return std::all_of(checks.begin(), checks.end(), [](const Check& check) { return check.ok; });
}

} // namespace vorlap::inspect
