// Pasting a background: a picture file named by the clipboard (as a URL, a path or a
// file-URL text) is used where it lies; otherwise picture data becomes a new PNG in the
// pasted-backgrounds folder. Either way the path becomes the project's background and
// the first recent entry of a list that is newest first, five at most, without duplicates,
// and holds only files that exist when read. Anything else changes nothing.
#include "project/PastedBackgrounds.h"
#include "project/BackgroundChoice.h"
#include "project/RecentBackgrounds.h"
#include "support/BackgroundTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace vorlap;
using namespace vorlap::test;

namespace {

class PastedBackgroundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!corner.dataFolderIsPrivate())
            GTEST_SKIP() << "the user's data folder cannot be redirected on this platform";
    }

    // Pastes `mime` into `project`; returns whether a background was applied.
    bool paste(const QMimeData& mime) { return pasteBackground(&mime, project, recent, corner.store()); }

    QStringList pastedFiles() const { return QDir(corner.pastedFolder()).entryList(QDir::Files | QDir::Hidden); }

    static QImage screenshot()
    {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 60));
        image.setPixelColor(0, 0, QColor(1, 2, 3));
        return image;
    }

    BackgroundCorner corner;
    VorlapProject project;
    QStringList recent;
};

} // namespace

TEST_F(PastedBackgroundsTest, ClipboardNamesAPictureByItsFirstUrlOrItsText)
{
    const QString picture = corner.picture(QStringLiteral("in/back ground.png"));
    const QString notPicture = corner.textFile(QStringLiteral("notes.png"));
    const QString second = corner.picture(QStringLiteral("second.png"));
    const QUrl web(QStringLiteral("https://example.invalid/picture.png"));
    const struct {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::optional<QString> expected;
    } cases[] = {
        // A file manager may offer a thumbnail too.
        {"file url",
         [&](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(picture)});
             m.setImageData(screenshot());
         },
         picture},
        {"trimmed path", [&](QMimeData& m) { m.setText("  \t" + picture + "\n"); }, picture},
        {"encoded file url text",
         [&](QMimeData& m) { m.setText(QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded) + "\r\n"); }, picture},
        {"first url only",
         [&](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(notPicture), QUrl::fromLocalFile(second)});
             m.removeFormat(QStringLiteral("text/plain")); // QMimeData offers the URLs as text too
         },
         std::nullopt},
        {"then the text",
         [&](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(notPicture), QUrl::fromLocalFile(second)});
             m.setText(picture);
         },
         picture},
        {"web url, never fetched",
         [&](QMimeData& m) {
             m.setUrls({web});
             m.setText(web.toString());
         },
         std::nullopt},
        {"missing file", [&](QMimeData& m) { m.setText(corner.path(QStringLiteral("nowhere.png"))); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        c.fill(mime);
        EXPECT_EQ(imagePathFromPasteboard(&mime), c.expected);
    }

    // A relative path is taken from the current folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(corner.path(QStringLiteral("in"))));
    QMimeData path;
    path.setText(QStringLiteral("back ground.png"));
    const std::optional<QString> found = imagePathFromPasteboard(&path);
    QDir::setCurrent(saved);
    EXPECT_EQ(found, QFileInfo(picture).canonicalFilePath());
}

TEST_F(PastedBackgroundsTest, PictureDataBecomesANewPngFirstInTheRecentList)
{
    const QString earlier = corner.picture(QStringLiteral("earlier.png"));
    addRecentBackground(earlier, corner.store());
    project.iconSize = 96;
    VorlapProject expected = project;

    // Text that names no picture, and nothing at all, change nothing.
    QMimeData text, nothing;
    text.setText(corner.textFile(QStringLiteral("readme.txt")));
    EXPECT_FALSE(paste(text) || paste(nothing));
    EXPECT_EQ(project, expected);
    EXPECT_TRUE(recent.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(corner.pastedFolder()));

    // With picture data beside the text, the data is stored and becomes the background.
    text.setImageData(screenshot());
    ASSERT_TRUE(paste(text));
    ASSERT_TRUE(project.backgroundImagePath.has_value());
    const QString stored = *project.backgroundImagePath;
    EXPECT_EQ(recent, (QStringList{stored, earlier}));
    expected.backgroundImagePath = stored; // only the background changed
    EXPECT_EQ(project, expected);
    EXPECT_EQ(QImage(stored, "PNG").convertToFormat(QImage::Format_ARGB32), screenshot()); // the pasted pixels
    // The same picture again is a second file.
    ASSERT_TRUE(paste(text));
    EXPECT_EQ(pastedFiles().size(), 2);
    // A picture the clipboard names is used where it lies, even with picture data beside it.
    const QString picture = corner.picture(QStringLiteral("in/picture.png"));
    text.setText(picture);
    ASSERT_TRUE(paste(text));
    EXPECT_EQ(project.backgroundImagePath, picture);
    EXPECT_EQ(pastedFiles().size(), 2);
}

TEST_F(PastedBackgroundsTest, PathsAreUsedAsGivenAndNonPicturesOrPicturesThatCannotBeStoredChangeNothing)
{
    const QString kept = corner.picture(QStringLiteral("kept.png"));
    addRecentBackground(kept, corner.store());
    project.backgroundImagePath = kept;
    EXPECT_EQ(storePastedImage(QImage()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(corner.pastedFolder()));

    // The "Vorlap" folder is a file: the pasted-backgrounds folder cannot be made.
    corner.textFile(QStringLiteral("data/Vorlap"));
    QMimeData mime;
    mime.setImageData(screenshot());
    EXPECT_FALSE(paste(mime));
    EXPECT_TRUE(recent.isEmpty());
    // A file that is no picture (a listed one that has gone: SidebarViewTest), or no path:
    // the list is read again.
    EXPECT_FALSE(applyBackground(corner.textFile(QStringLiteral("fake.jpg")), project, recent, corner.store()));
    EXPECT_EQ(recent, QStringList{kept});
    EXPECT_FALSE(applyBackground(corner.path(QString()), project, recent, corner.store()));
    EXPECT_EQ(project.backgroundImagePath, kept);
    // A picture's path is used exactly as given, not cleaned up.
    const QString roundabout = corner.path(QStringLiteral("./data/../kept.png"));
    EXPECT_TRUE(applyBackground(roundabout, project, recent, corner.store()));
    EXPECT_EQ(project.backgroundImagePath, roundabout);
}

TEST(RecentBackgrounds, NewestFirstAtMostFiveWithoutDuplicatesAndOnlyFilesThatExist)
{
    BackgroundCorner corner;
    EXPECT_TRUE(loadRecentBackgrounds(corner.store()).isEmpty());
    QStringList p; // p[5] differs from p[2] in case only: another entry
    for (const char* name : {"p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "P3.png"})
        p << corner.picture(QString::fromUtf8(name));
    for (int i = 0; i < 5; ++i)
        addRecentBackground(p[i], corner.store());
    EXPECT_EQ(loadRecentBackgrounds(corner.store()), (QStringList{p[4], p[3], p[2], p[1], p[0]}));
    // The third entry again: to the front, no duplicate, same length.
    EXPECT_EQ(addRecentBackground(p[2], corner.store()), (QStringList{p[2], p[4], p[3], p[1], p[0]}));
    // A sixth distinct path (if only by case) drops the oldest.
    EXPECT_EQ(addRecentBackground(p[5], corner.store()), (QStringList{p[5], p[2], p[4], p[3], p[1]}));

    // A missing file is recorded, and filtered out when read; the next addition leaves it
    // out of storage. Files deleted later read as gone but stay stored.
    const QString gone = corner.path(QStringLiteral("gone.png"));
    EXPECT_EQ(addRecentBackground(gone, corner.store()), (QStringList{gone, p[5], p[2], p[4], p[3]}));
    EXPECT_EQ(loadRecentBackgrounds(corner.store()), (QStringList{p[5], p[2], p[4], p[3]}));
    EXPECT_EQ(addRecentBackground(p[0], corner.store()), (QStringList{p[0], p[5], p[2], p[4], p[3]}));
    for (const QString& file : p)
        QFile::remove(file);
    EXPECT_TRUE(loadRecentBackgrounds(corner.store()).isEmpty());
    EXPECT_EQ(corner.stored(), (QStringList{p[0], p[5], p[2], p[4], p[3]}));
}

TEST(RecentBackgrounds, StoredValuesAreReadAsTheyWereWritten)
{
    BackgroundCorner corner;
    const QString only = corner.picture(QStringLiteral("only one, with a comma.png"));
    const QString other = corner.picture(QStringLiteral("other.png"));
    // The INI file written by another run: a one-element list reads back as a string.
    writeFile(corner.iniPath(), "[General]\nrecentBackgroundImagePaths=" + QFile::encodeName(other) + "\n");
    EXPECT_EQ(loadRecentBackgrounds(corner.store()), QStringList{other});
    EXPECT_EQ(addRecentBackground(only, corner.store()), (QStringList{only, other}));
    EXPECT_EQ(loadRecentBackgrounds(corner.store()), (QStringList{only, other}));

    // A value of another kind is no list.
    corner.store()()->setValue(QLatin1String(recentBackgroundsKey), QVariantMap{{QStringLiteral("a"), other}});
    EXPECT_TRUE(loadRecentBackgrounds(corner.store()).isEmpty());
    EXPECT_EQ(addRecentBackground(other, corner.store()), QStringList{other});
}
