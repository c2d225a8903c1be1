// The report as lines for people: sections of "name: value" lines, then the checks as
// "ok" or "FAILED" lines.
#include "inspect/Inspect.h"

#include "common/MacEpoch.h"

#include <sys/stat.h>

namespace vorlap::inspect {

namespace {

// Accumulates the report as one string. add ends every line with a newline, and field writes
// "name: value" after indent spaces, so field("format", "UDZO") gives "  format: UDZO".
class Lines {
public:
    void add(const QString& line) { m_text += line + QLatin1Char('\n'); }
    void field(const QString& name, const QString& value, int indent = 2)
    {
        add(QString(indent, QLatin1Char(' ')) + name + QStringLiteral(": ") + value);
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

QString dateText(const QDateTime& date) { return date.toString(Qt::ISODate); }

// Zero stands for an unknown date. Any other value is Mac-epoch seconds, shifted to Unix seconds
// and shown as UTC ISO text.
QString aliasDate(uint32_t seconds)
{
    if (seconds == 0)
        return QStringLiteral("unknown");
    return dateText(QDateTime::fromSecsSinceEpoch(int64_t{seconds} - macEpochOffset, Qt::UTC));
}

// Builds an ls-style string: a type letter (d, l or -) followed by nine permission letters, each
// found by testing 0400 shifted right by its position. A folder with mode 0755 gives "drwxr-xr-x".
// Bits above the low nine are not shown.
QString modeText(const FileEntry& file)
{
    const char type = file.kind == QLatin1String("folder") ? 'd' : file.kind == QLatin1String("link") ? 'l' : '-';
    QString text(1, QLatin1Char(type));
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (file.mode & (0400 >> bit)) ? QLatin1Char(letters[bit]) : QLatin1Char('-');
    return text;
}

void imageLines(Lines& out, const ImageSection& image)
{
    out.add(QStringLiteral("Image: ") + image.path);
    out.field(QStringLiteral("format"), image.format);
    // total sums the counts of every codec. QMap iterates by key, so zlib 10 and zero fill 2 print
    // as "12 (zero fill 2, zlib 10)".
    uint64_t total = 0;
    QStringList codecs;
    for (auto it = image.chunks.cbegin(); it != image.chunks.cend(); ++it) {
        total += it.value();
        codecs.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    }
    // An empty chunk map prints "none (a raw disk)".
    out.field(QStringLiteral("chunks"),
              codecs.isEmpty() ? QStringLiteral("none (a raw disk)")
                               : QStringLiteral("%1 (%2)").arg(total).arg(codecs.join(QStringLiteral(", "))));
    out.field(QStringLiteral("file size"), QStringLiteral("%1 bytes").arg(image.fileBytes));
    // The sector count is diskBytes divided by 512, truncated.
    out.field(QStringLiteral("disk size"),
              QStringLiteral("%1 bytes (%2 sectors)").arg(image.diskBytes).arg(image.diskBytes / 512));
    out.add(QStringLiteral("  partitions:"));
    // The last sector is first + count − 1: a partition starting at 64 with 100 sectors prints
    // "sectors 64 to 163".
    for (const PartitionEntry& p : image.partitions)
        out.add(QStringLiteral("    %1: %2, sectors %3 to %4, checksum %5")
                    .arg(p.id, p.name)
                    .arg(p.firstSector)
                    .arg(p.firstSector + p.sectorCount - 1)
                    .arg(p.checksum));
    out.add(QStringLiteral("  checksums:"));
    if (image.checksums.isEmpty())
        out.add(QStringLiteral("    none stored"));
    // "ok    " is padded to the width of "FAILED" so the subjects line up. A failure shows its
    // message, or stored against computed when there is no message; a pass shows the stored CRC.
    for (const ChecksumResult& c : image.checksums)
        out.add(QStringLiteral("    %1 %2: %3")
                    .arg(c.ok ? QStringLiteral("ok    ") : QStringLiteral("FAILED"), c.subject,
                         c.ok                  ? QStringLiteral("CRC32 ") + c.stored
                         : c.failure.isEmpty() ? QStringLiteral("stored %1, computed %2").arg(c.stored, c.computed)
                                               : c.failure));
}

void volumeLines(Lines& out, const VolumeSection& volume)
{
    out.add(QStringLiteral("Volume: %1").arg(volume.name));
    out.field(QStringLiteral("partition"), volume.partition);
    out.field(QStringLiteral("file system"), volume.fileSystem);
    out.field(QStringLiteral("block size"), QString::number(volume.blockSize));
    // Free bytes are freeBlocks times blockSize in 64 bits: 1000 free blocks of 4096 bytes show
    // 4096000 bytes.
    out.field(QStringLiteral("blocks"), QStringLiteral("%1, %2 free (%3 bytes)")
                                            .arg(volume.totalBlocks)
                                            .arg(volume.freeBlocks)
                                            .arg(volume.freeBlocks * volume.blockSize));
    out.field(QStringLiteral("files"), QString::number(volume.files));
    out.field(QStringLiteral("folders"), QString::number(volume.folders));
    out.field(QStringLiteral("created"), dateText(volume.created));
    out.field(QStringLiteral("modified"), dateText(volume.modified));
}

void aliasLines(Lines& out, const WindowSection& window)
{
    // Without a decoded alias only its error is printed, at the window's indent of 2; the alias
    // fields below sit at indent 4.
    if (!window.alias) {
        out.field(QStringLiteral("background alias"), window.aliasError);
        return;
    }
    const AliasTarget& target = window.alias->target;
    out.add(QStringLiteral("  background alias:"));
    out.field(QStringLiteral("volume"),
              QStringLiteral("%1 (created %2)").arg(target.volumeName, aliasDate(target.volumeDate)), 4);
    out.field(QStringLiteral("folder"), QStringLiteral("%1 (ID %2)").arg(target.folderName).arg(target.folderId), 4);
    out.field(QStringLiteral("file"),
              QStringLiteral("%1 (ID %2, created %3)")
                  .arg(target.fileName)
                  .arg(target.fileId)
                  .arg(aliasDate(target.fileDate)),
              4);
    out.field(QStringLiteral("path"), window.alias->posixPath, 4);
    if (!window.picture)
        return;
    QStringList pages;
    for (const QSize& size : window.picture->pages)
        pages.append(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    // A picture with an error shows that error in place of its page sizes; otherwise the sizes are
    // listed, e.g. "bg.png: 1200 x 800, 2400 x 1600".
    out.field(QStringLiteral("picture"),
              QStringLiteral("%1: %2").arg(window.picture->path, window.picture->error.isEmpty()
                                                                     ? pages.join(QStringLiteral(", "))
                                                                     : window.picture->error));
}

void windowLines(Lines& out, const WindowSection& window)
{
    // A missing layout file and an undecodable one each end the window section after one line, so
    // no layout fields appear.
    if (!window.hasLayoutFile) {
        out.add(QStringLiteral("Window: no .DS_Store at the root (the Finder's defaults)"));
        return;
    }
    out.add(QStringLiteral("Window:"));
    if (!window.error.isEmpty()) {
        out.field(QStringLiteral("error"), window.error);
        return;
    }
    const FinderLayout& layout = window.layout;
    // The content size reuses the width (%3) and takes contentHeight() as its height.
    if (layout.windowBounds)
        out.field(QStringLiteral("bounds"), QStringLiteral("x %1, y %2, %3 x %4 (content %3 x %5)")
                                                .arg(layout.windowBounds->x)
                                                .arg(layout.windowBounds->y)
                                                .arg(layout.windowBounds->width)
                                                .arg(layout.windowBounds->height)
                                                .arg(layout.windowBounds->contentHeight()));
    if (layout.iconSize)
        out.field(QStringLiteral("icon size"), QString::number(*layout.iconSize));
    if (layout.textSize)
        out.field(QStringLiteral("text size"), QString::number(*layout.textSize));
    if (layout.backgroundType)
        out.field(QStringLiteral("background"), backgroundTypeName(*layout.backgroundType));
    if (layout.arrangeBy)
        out.field(QStringLiteral("arrange by"), *layout.arrangeBy);
    out.add(QStringLiteral("  icons:"));
    // Each icon is a field named after the icon at indent 4, with its position written as "x, y".
    for (const IconPosition& icon : layout.icons)
        out.field(icon.name, QStringLiteral("%1, %2").arg(icon.x).arg(icon.y), 4);
    if (layout.backgroundAlias)
        aliasLines(out, window);
}

void fileLines(Lines& out, const QList<FileEntry>& files)
{
    out.add(QStringLiteral("Files:"));
    for (const FileEntry& file : files) {
        // The size is right-aligned in 10 columns and the ID in 6, so the paths start in one
        // column while the values fit those widths.
        QString line =
            QStringLiteral("  %1 %2 %3 %4").arg(modeText(file)).arg(file.size, 10).arg(file.id, 6).arg(file.path);
        if (file.kind == QLatin1String("link"))
            line += QStringLiteral(" -> ") + file.linkTarget;
        out.add(line);
    }
}

} // namespace

QString reportText(const Report& report, bool withFiles)
{
    Lines out;
    imageLines(out, report.image);
    // The volume, window and files print only when there is a volume section. The checks always
    // print, with ok lines padded to line up with FAILED lines, which add the detail.
    if (report.volume) {
        volumeLines(out, *report.volume);
        windowLines(out, report.window);
        if (withFiles)
            fileLines(out, report.files);
    }
    out.add(QStringLiteral("Checks:"));
    for (const Check& check : report.checks) {
        if (check.ok)
            out.add(QStringLiteral("  ok      ") + check.name);
        else
            out.add(QStringLiteral("  FAILED  %1: %2").arg(check.name, check.detail));
    }
    return out.text();
}

} // namespace vorlap::inspect
