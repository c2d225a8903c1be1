// Our .DS_Store and alias decoders against layout files the Finder wrote (read by the
// independent Python reader too) and against our own writers, and on damaged bytes.
#include "DSStoreReader.h"

#include "dsstore/AliasReader.h"
#include "dsstore/DSStoreWriter.h"
#include "dsstore/LayoutReader.h"
#include "dsstore/RecordTree.h"

#include <QFile>
#include <QJsonArray>

using namespace vorlap;
using namespace vorlap::test;

namespace {

// Reads a fixture whole. A failed open is recorded as a test failure and readAll then yields empty
// bytes, so the decoders below get an empty input and the test goes on.
QByteArray fixture(const char* name)
{
    QFile file(QString::fromStdString(fixturePath(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(LayoutReader, DecodesWhatTheFinderWrote)
{
    // The first fixture has no icon size and no background alias (empty aliasPath), so only the
    // record and icon comparisons run for it.
    struct Case {
        const char* file;
        std::optional<double> iconSize;
        QString aliasPath; // where the background alias leads
    };
    for (const Case& c : {Case{"ds_store-Test_DS_Store", std::nullopt, ""},
                          Case{"keepassxc-DS_Store", 156, "/.background/background.tiff"},
                          Case{"dosbox-staging-DS_Store", 104, "/.hidden/background.tiff"}}) {
        SCOPED_TRACE(c.file);
        // The two steps report separately: readDSStore decodes the block store into entries, and
        // readFinderLayout then reads the layout records out of those entries.
        const auto entries = vorlap::readDSStore(fixture(c.file));
        ASSERT_TRUE(entries) << entries.error().message.toStdString();
        const auto layout = readFinderLayout(*entries);
        ASSERT_TRUE(layout) << layout.error().message.toStdString();
        // Every record, and every icon position, as the independent reader sees them.
        QStringList ours, theirs, ourIcons, theirIcons;
        // Records are compared as "name:code:type" strings in file order, so a missing, extra or
        // reordered record shows up as a list difference.
        for (const DSStoreEntry& e : *entries)
            ours.append(e.name + ':' + e.code + ':' + e.type);
        for (const IconPosition& icon : layout->icons)
            ourIcons.append(QStringLiteral("%1 %2 %3").arg(icon.name).arg(icon.x).arg(icon.y));
        for (const QJsonValue& v : readDSStoreFile(fixturePath(c.file))["records"].toArray()) {
            const QJsonObject r = v.toObject();
            theirs.append(r["name"].toString() + ':' + r["code"].toString() + ':' + r["type"].toString());
            // The independent reader gives an Iloc value as hex: the first 8 digits are read as x
            // and the next 8 as y, both unsigned, so "00000096000000be…" becomes "150 190".
            if (r["code"] == "Iloc")
                theirIcons.append(QStringLiteral("%1 %2 %3")
                                      .arg(r["name"].toString())
                                      .arg(r["value"]["hex"].toString().left(8).toUInt(nullptr, 16))
                                      .arg(r["value"]["hex"].toString().mid(8, 8).toUInt(nullptr, 16)));
        }
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ourIcons, theirIcons);
        EXPECT_EQ(layout->iconSize, c.iconSize);
        // An empty aliasPath means the fixture has no background alias to check.
        if (c.aliasPath.isEmpty())
            continue;
        EXPECT_EQ(layout->backgroundType, 2);
        // The alias is checked two ways: its stored POSIX path, and the path rebuilt from the
        // target's folder and file names, must both equal the expected one.
        const auto alias = readAliasRecord(*layout->backgroundAlias);
        ASSERT_TRUE(alias) << alias.error().message.toStdString();
        EXPECT_EQ(alias->posixPath, c.aliasPath);
        EXPECT_EQ('/' + alias->target.folderName + '/' + alias->target.fileName, c.aliasPath);
        // A nonzero file id shows the item number came through from the Finder's record.
        EXPECT_NE(alias->target.fileId, 0u);
    }
}

TEST(LayoutReader, ReadsBackWhatOurWritersWrite)
{
    // A non-ASCII volume name and distinct ids and dates, so a field the writer or reader swaps or
    // mangles shows in the tuple comparison below.
    const AliasTarget target{"Vol ümlaut", "/Volumes/Vol ümlaut", ".background", "b.tiff", 17, 18, 3600, 7200};
    const auto alias = makeAliasRecord(target);
    ASSERT_TRUE(alias);
    const auto decoded = readAliasRecord(*alias);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    const AliasTarget& t = decoded->target;
    EXPECT_EQ(
        std::tie(t.volumeName, t.mountPath, t.folderName, t.fileName, t.folderId, t.fileId, t.volumeDate, t.fileDate),
        std::tie(target.volumeName, target.mountPath, target.folderName, target.fileName, target.folderId,
                 target.fileId, target.volumeDate, target.fileDate));
    // The target carries no file system, yet the decoded record reports "H+", so the writer puts
    // it in and the reader gets it back.
    EXPECT_EQ(decoded->fileSystem, "H+");

    const auto file =
        DSStoreWriter::serialize({DSStoreRecord::vSrn(), DSStoreRecord::bwsp("{{100, 100}, {540, 408}}"),
                                  DSStoreRecord::iloc("Über.app", 150, 190),
                                  DSStoreRecord::iloc("Applications", 400, 190), DSStoreRecord::icvp(128, 2, *alias)});
    ASSERT_TRUE(file);
    const auto layout = readFinderLayout(*vorlap::readDSStore(*file));
    ASSERT_TRUE(layout);
    // The bounds string gives width 540 and height 408; the content height expected is 28 less,
    // 380.
    EXPECT_EQ(layout->windowBounds->contentHeight(), 380);
    EXPECT_EQ(layout->windowBounds->width, 540);
    EXPECT_EQ(layout->iconSize, 128);
    // Text size and arrangement were not passed to any writer here, so these values come from the
    // writers or the reader on their own.
    EXPECT_EQ(layout->textSize, 12);
    EXPECT_EQ(layout->arrangeBy, "none");
    EXPECT_EQ(layout->backgroundAlias, *alias);
    ASSERT_EQ(layout->icons.size(), 2);
    // "Über.app" was passed to serialize first but is expected at index 1, so the icons do not
    // come back in the order they were handed to the writer.
    EXPECT_EQ(layout->icons[1].name, "Über.app");
    // Records the layout does not interpret are listed as "name:code"; here only vSrn is one.
    EXPECT_EQ(layout->otherRecords, QStringList{".:vSrn"});
}

TEST(LayoutReader, RefusesDamagedBytesWithAReason)
{
    // A valid one-record file. patched copies it and overwrites bytes at an offset, keeping the
    // size, so each case breaks just one field. The offsets follow this writer's layout for one
    // record.
    const QByteArray good = *DSStoreWriter::serialize({DSStoreRecord::iloc("A.app", 1, 2)});
    const auto patched = [&](qsizetype at, const QByteArray& bytes) {
        return QByteArray(good).replace(at, bytes.size(), bytes);
    };
    const QByteArray alias = *makeAliasRecord(AliasTarget{"V", "/Volumes/V", "f", "p.png", 1, 2, 0, 0});
    struct Case {
        QByteArray bytes;
        bool isAlias;
        QString message;
    };
    // Version 3 goes in at offset 6 of the alias. Dropping its last 4 bytes leaves the record
    // shorter than the length it states.
    const QList<Case> cases = {
        {good.left(30), false, "Not a .DS_Store file (no Bud1 header)"},
        {patched(8, QByteArray::fromHex("00100000")), false,
         "damaged: the two copies of the allocator's address differ"},
        {patched(0x2004 + 12, QByteArray::fromHex("0000400C")), false, "damaged: block 1 lies outside the file"},
        {patched(0x1004 + 4, QByteArray::fromHex("00000002")), false,
         "damaged: a record has the unknown type \"00000000\""},
        {patched(0x1004 + 8, QByteArray::fromHex("7FFFFFFF")), false, "damaged: a record is cut short"},
        {patched(0x1004 + 8 + 4 + 10 + 4, "wxyz"), false, "damaged: a record has the unknown type \"7778797a\""},
        {patched(0x1004, QByteArray::fromHex("00000002")), false, "damaged: a node's kind does not match its depth"},
        {patched(0x44 + 8, QByteArray::fromHex("00000007")), false,
         "damaged: the tree holds 1 records, its header says 7"},
        {alias.left(100), true, "The background alias is damaged: 100 bytes, shorter than its fixed part"},
        {QByteArray(alias).replace(6, 2, QByteArray::fromHex("0003")), true,
         "The background alias is damaged: version 3, not 2"},
        {alias.left(alias.size() - 4), true, "The background alias is damaged: it says it is"},
    };
    // Both decoders run on every input, but only the named one's error is checked. If that decoder
    // accepts the bytes the message is empty and the check fails.
    for (const Case& c : cases) {
        const auto alias = readAliasRecord(c.bytes);
        const auto entries = vorlap::readDSStore(c.bytes);
        const QString message =
            c.isAlias ? (alias ? QString() : alias.error().message) : (entries ? QString() : entries.error().message);
        // The expected text may sit at the start or the end of the message, so messages with a
        // variable head or tail still match on their fixed part.
        EXPECT_TRUE(!message.isEmpty() && (message.startsWith(c.message) || message.endsWith(c.message)))
            << "got \"" << message.toStdString() << "\" for " << c.message.toStdString();
    }
}
