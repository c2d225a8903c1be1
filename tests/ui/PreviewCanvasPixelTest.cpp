// What the mock-up face draws, read back pixel by pixel: the window at each scale with
// its title, content and status bar, the background clipped above the status bar (and
// rendered again only when its file, the file's size or time, or the window size changes).
#include "support/TestEnvironment.h"
#include "ui/BackgroundPreviewCache.h"
#include "ui/Palette.h"
#include "ui/UiTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace vorlap;
using namespace vorlap::test;

namespace {

// The light grey of the title and status bars, against the dark content and surround.
bool isBar(QColor c) { return c.red() > 120 && std::abs(c.red() - c.blue()) < 12; }

// The rows down one column where bar colour starts or stops.
std::vector<int> barEdgesDown(const QImage& image, int x)
{
    std::vector<int> edges;
    for (int y = 1; y < image.height(); ++y)
        if (isBar(image.pixelColor(x, y)) != isBar(image.pixelColor(x, y - 1)))
            edges.push_back(y);
    return edges;
}

} // namespace

TEST(PreviewCanvasPixels, WindowIsScaledToFitAndCentred)
{
    // Title 24, content 330 and status bar 28 points, times the scale, with the window's
    // 1-point border over the first and last row; the scale never goes below a tenth.
    const struct {
        QSize canvas;
        int column;
        double scale;
    } cases[] = {{{540, 382}, 500, 1}, {{700, 500}, 550, 1}, {{270, 191}, 240, 0.5}, {{400, 400}, 360, 400.0 / 540.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height());
        Canvas canvas(true, c.canvas);
        const double top = (c.canvas.height() - 382 * c.scale) / 2;
        const std::vector<int> edges = barEdgesDown(picture(canvas.view), c.column);
        ASSERT_EQ(edges.size(), 4u);
        const double expected[] = {top + 1, top + 24 * c.scale, top + 354 * c.scale, top + 382 * c.scale - 1};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(edges[i], expected[i], 1) << "edge " << i;
    }
    EXPECT_DOUBLE_EQ(Canvas(true, {20, 20}).view.mockupLayout().scale, 0.1);
}

TEST(PreviewCanvasPixels, BackgroundStopsAtTheStatusBarAndUnreadableOnesShowThePlainFill)
{
    // The picture's rows from 330 down are blue and must stay hidden under the status bar.
    QTemporaryDir dir;
    QImage bands(540, 380, QImage::Format_RGB32);
    bands.fill(Qt::green);
    QPainter(&bands).fillRect(0, 330, 540, 50, Qt::blue);
    const QString tall = dir.filePath(QStringLiteral("bands.png"));
    ASSERT_TRUE(bands.save(tall));
    Canvas canvas;
    canvas.update([&](VorlapProject& p) { p.backgroundImagePath = tall; });
    QImage image = settledPicture(canvas.view);
    EXPECT_EQ(image.pixelColor(500, 26), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(500, 351), QColor(Qt::green));
    EXPECT_TRUE(isBar(image.pixelColor(500, 360)));

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    writeFile(broken, "not a picture");
    for (const QString& path : {dir.filePath(QStringLiteral("gone.png")), broken, dir.path()}) {
        canvas.update([&](VorlapProject& p) { p.backgroundImagePath = path; });
        image = settledPicture(canvas.view);
        EXPECT_TRUE(near(image.pixelColor(500, 100), Palette::canvasFill(), 1)) << path.toStdString();
        EXPECT_TRUE(near(image.pixelColor(30, 340), Palette::canvasFill(), 1)) << path.toStdString();
    }
}

TEST(PreviewCanvasPixels, IconsAndLabelsAreDrawnWhereTheLayoutPutsThem)
{
    Canvas canvas;
    canvas.update([](VorlapProject& p) {
        p.iconPositions = {{100, 120}, {400, 250}};
        p.iconSize = 64;
    });
    const MockupLayout layout = canvas.view.mockupLayout();
    EXPECT_DOUBLE_EQ(layout.app.icon.center().x(), 100);
    EXPECT_DOUBLE_EQ((layout.applications.icon.top() + layout.applications.label.bottom()) / 2, 24 + 250);

    const QImage image = picture(canvas.view);
    const auto drawnIn = [&](const QRectF& rect) {
        return rect.width() * rect.height() - countNear(image.copy(rect.toRect()), Palette::canvasFill(), 2);
    };
    EXPECT_GT(drawnIn(layout.app.icon), 64 * 64 / 3);
    EXPECT_GT(drawnIn(layout.applications.icon), 64 * 64 / 3);
    EXPECT_GT(drawnIn(layout.app.label), 10);
    EXPECT_EQ(drawnIn(QRectF(180, 60, 150, 80)), 0); // between the groups the content is empty
}

TEST(PreviewCanvasPixels, OnATwoTimesScreenTheBackgroundHasTheRenderersTwoTimesPixels)
{
    // One-pixel stripes survive only where every pixel of the 2x rendering is drawn as it is.
    BackgroundCorner corner;
    QImage stripes(1080, 760, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        QPainter(&stripes).fillRect(x, 0, 1, stripes.height(), x % 2 ? QColor(250, 240, 40) : QColor(20, 40, 160));
    const QString path = corner.path(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(path));
    Canvas canvas;
    canvas.update([&](VorlapProject& p) { p.backgroundImagePath = path; });
    QImage shown(canvas.view.size() * 2, QImage::Format_ARGB32);
    shown.setDevicePixelRatio(2);
    canvas.view.render(&shown);
    ASSERT_TRUE(waitUntil([&] { return !canvas.view.isRenderingBackground(); }));
    canvas.view.render(&shown);

    // Window points (20...520, 30...110): above the icons, inside the rounded corners.
    const QImage expected = *BackgroundImageRenderer::renderImage(path, fixedCanvasSize, 2.0);
    const QPoint origin = (canvas.view.mockupLayout().contentOrigin * 2).toPoint();
    int differing = 0;
    for (int y = 60; y < 220; ++y)
        for (int x = 40; x < 1040; ++x)
            differing += near(shown.pixelColor(QPoint(x, y) + origin), expected.pixelColor(x, y), 2) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

TEST(PreviewCanvasPixels, IconLabelsStandOutFromWhatLiesBehindThem)
{
    // WCAG 2 contrast from the drawn pixels: the label's ground (its corner) against its most
    // distinct pixel (the core of a stroke); on the dark fill and on a light and a dark picture.
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    BackgroundCorner corner;
    for (const QColor& ground : {QColor(), QColor(235, 230, 215), QColor(20, 30, 70)}) {
        Canvas canvas;
        if (ground.isValid())
            canvas.update([&](VorlapProject& p) { p.backgroundImagePath = corner.picture(ground.name(), ground); });
        const QImage label = settledPicture(canvas.view).copy(canvas.view.mockupLayout().app.label.toAlignedRect());
        const double back = luminance(label.pixelColor(0, 0));
        double best = 1;
        for (int y = 0; y < label.height(); ++y)
            for (int x = 0; x < label.width(); ++x) {
                const double l = luminance(label.pixelColor(x, y));
                best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
            }
        EXPECT_GE(best, 4.5) << ground.name().toStdString();
    }
}

TEST(PreviewCanvasPixels, EmptyNameShowsVorlapAndApp)
{
    Canvas canvas;
    canvas.update([](VorlapProject& p) { p.appName.clear(); });
    EXPECT_EQ(canvas.view.mockupLayout().app.labelText, QStringLiteral("App"));

    // The title is drawn the same as for an app named "Vorlap".
    const QImage empty = picture(canvas.view).copy(0, 0, 540, 24);
    canvas.update([](VorlapProject& p) { p.appName = QStringLiteral("Vorlap"); });
    EXPECT_EQ(picture(canvas.view).copy(0, 0, 540, 24), empty);
    canvas.update([](VorlapProject& p) { p.appName = QStringLiteral("Other"); });
    EXPECT_NE(picture(canvas.view).copy(0, 0, 540, 24), empty);
}

TEST(BackgroundPreviewCache, RendersOnceForEachPathSizeAndFileVersion)
{
    QTemporaryDir dir;
    std::atomic<int> renders = 0;
    BackgroundPreviewCache cache([&](const QString& path, Size size, double scale) {
        ++renders;
        EXPECT_EQ(scale, 1.0); // the preview is drawn in points
        return BackgroundImageRenderer::renderImage(path, size, scale);
    });
    const QDateTime when = QDateTime::currentDateTime().addSecs(-100);
    // Uncompressed, so that a picture of the same size has the same file size.
    const auto write = [&](const char* name, QColor colour, QSize size, const QDateTime& modified) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(image.save(path, "BMP"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    };
    const auto settled = [&](const std::optional<QString>& path, Size size) { // rendered aside
        cache.picture(path, size);
        EXPECT_TRUE(waitUntil([&] { return !cache.isRendering(); }));
        return cache.picture(path, size);
    };
    const auto expectShown = [&](const QString& path, Size size, QColor colour, int rendersSoFar) {
        EXPECT_EQ(settled(path, size).pixelColor(5, 5), colour);
        EXPECT_EQ(renders, rendersSoFar);
    };
    const QString a = write("a.bmp", Qt::green, {60, 40}, when);
    expectShown(a, {540, 380}, Qt::green, 1);
    expectShown(a, {540, 380}, Qt::green, 1);
    expectShown(write("b.bmp", Qt::blue, {60, 40}, when), {540, 380}, Qt::blue, 2);
    expectShown(a, {540, 380}, Qt::green, 3);
    expectShown(a, {300, 200}, Qt::green, 4);
    // Rewritten in place with the same size; only the modification time tells.
    write("a.bmp", Qt::red, {60, 40}, when);
    expectShown(a, {300, 200}, Qt::green, 4); // stale by design
    write("a.bmp", Qt::red, {60, 40}, when.addSecs(1));
    expectShown(a, {300, 200}, Qt::red, 5);
    write("a.bmp", Qt::yellow, {80, 40}, when.addSecs(1)); // another file size, the same time
    expectShown(a, {300, 200}, Qt::yellow, 6);

    // No picture without a readable file; a picture that goes away stops showing at once,
    // and a failed rendering is remembered too.
    QFile::remove(a);
    vorlap::test::writeFile(dir.filePath("text.png"), "plain text");
    for (const QString& path : {QString(), a, dir.path(), dir.filePath("text.png"), dir.filePath("text.png")})
        EXPECT_TRUE(settled(path, {540, 380}).isNull()) << path.toStdString();
    EXPECT_TRUE(cache.picture(std::nullopt, {540, 380}).isNull());
    EXPECT_EQ(renders, 7);
}

TEST(BackgroundPreviewCache, ALargePictureRendersAsideWhileThePreviousOneShowsAndTheLastChoiceWins)
{
    BackgroundCorner corner;
    const QString green = corner.picture(QStringLiteral("green.png"), Qt::green),
                  slow = corner.picture(QStringLiteral("slow.png"), Qt::blue),
                  red = corner.picture(QStringLiteral("red.png"), Qt::red);
    QSemaphore gate; // holds the slow picture's rendering, as a 6000 x 4000 photo would take long
    Canvas canvas;
    canvas.view.setBackgroundRenderer([&gate](const QString& path, Size size, double scale) {
        if (path.endsWith(QLatin1String("slow.png")))
            gate.tryAcquire(1, 5000);
        return BackgroundImageRenderer::renderImage(path, size, scale);
    });
    const auto show = [&](const QString& path) {
        canvas.update([&](VorlapProject& p) { p.backgroundImagePath = path; });
        return picture(canvas.view).pixelColor(500, 100);
    };
    const auto busy = [&] {
        return canvas.view.testAttribute(Qt::WA_SetCursor) && canvas.view.cursor().shape() == Qt::BusyCursor;
    };

    show(green);
    ASSERT_TRUE(waitUntil([&] { return !canvas.view.isRenderingBackground(); }));
    EXPECT_FALSE(busy());
    QElapsedTimer frame;
    frame.start();
    EXPECT_EQ(show(slow), QColor(Qt::green)) << "the previous picture stays meanwhile";
    EXPECT_LT(frame.elapsed(), 1000) << "the frame waited for the rendering";
    EXPECT_TRUE(busy());

    // Another choice before the slow one is done: it shows, and the slow one is dropped.
    show(red);
    ASSERT_TRUE(waitUntil([&] { return !canvas.view.isRenderingBackground(); }));
    gate.release();
    QThreadPool::globalInstance()->waitForDone(10000);
    QApplication::processEvents();
    EXPECT_EQ(picture(canvas.view).pixelColor(500, 100), QColor(Qt::red));
    EXPECT_FALSE(busy());
}
