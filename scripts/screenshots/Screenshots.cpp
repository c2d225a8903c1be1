// Writes PNG pictures of the main window, the preview canvas and the build progress
// sheet in each of their states, for a person to look at:
// `vorlap_screenshots OUTPUT_FOLDER`.
#include "ui/BuildProgressSheet.h"
#include "ui/ContentView.h"
#include "ui/PreviewCanvasView.h"
#include "ui/ProjectModel.h"
#include "ui/SheetDialog.h"
#include "ui/SidebarView.h"
#include "ui/VorlapStyle.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace vorlap;

namespace {

// Renders widgets offscreen into PNG files named after the state they show, printing each path.
// Each canvas or window shot builds fresh objects, lets a callback put them into a state, draws
// once so the canvas asks for its background, waits while that renders aside, then captures. The
// progress sheet is captured directly as its message changes. Pictures made on the fly live in one
// temporary folder, which also holds the preferences stores the window shots use. A failed write
// is reported and the remaining shots still run, with exit code 1 at the end.
const QString examples = QStringLiteral(VORLAP_EXAMPLES_DIR);

// Prints the path on stdout when saved and an error on stderr otherwise; the result feeds main's
// ok.
bool write(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

// `widget` as drawn on a screen of `scale` pixels a point.
QImage picture(QWidget& widget, double scale = 1)
{
    // Sized in pixels with the device pixel ratio set, so render lays out in points at that scale:
    // a 100 x 50 widget at scale 2 gives a 200 x 100 image. The transparent fill keeps unpainted
    // areas clear.
    QImage image(widget.size() * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

bool save(QWidget& widget, const QDir& folder, const QString& name) { return write(picture(widget), folder, name); }

// Draws `widget` once so that `canvas` asks for its background, then waits for the
// picture, which is rendered aside.
void waitForBackground(QWidget& widget, PreviewCanvasView& canvas, double scale = 1)
{
    // The image is thrown away; drawing only makes the canvas start its background. If no
    // rendering started, the loop ends at once; otherwise events run until it finishes, so the
    // next capture shows the picture.
    picture(widget, scale);
    while (canvas.isRenderingBackground())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A canvas of the main window's size, set up by `prepare`, saved as `name`; drawn with
// `scale` pixels a point.
bool canvasShot(const QDir& folder, const QString& name, QSize size,
                const std::function<void(ProjectModel&, PreviewCanvasView&)>& prepare, double scale = 1)
{
    // model is declared first so it outlives the canvas built on it; prepare runs before the first
    // draw, so the background requested belongs to the prepared project, at the scale of the final
    // capture.
    ProjectModel model;
    PreviewCanvasView canvas(&model);
    canvas.resize(size);
    prepare(model, canvas);
    waitForBackground(canvas, canvas, scale);
    return write(picture(canvas, scale), folder, name);
}

void chooseSample(ProjectModel& model)
{
    model.chooseApplication(QUrl::fromLocalFile(examples + QStringLiteral("/Sample.app")));
}

// The window's title as the window manager shows it, in a plain title bar above `content`.
QImage withTitleBar(const QImage& content, const ContentView& window)
{
    constexpr int kTitleHeight = 30;
    QString title = window.windowTitle();
    // Qt's [*] placeholder becomes an asterisk when the window is modified and disappears
    // otherwise.
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    // The image is kTitleHeight taller than content: the title is centred in the top band and
    // content drawn below it.
    QImage image(content.width(), content.height() + kTitleHeight, QImage::Format_ARGB32);
    image.fill(QColor(44, 44, 50));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(225, 225, 232));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, image.width(), kTitleHeight), Qt::AlignCenter, title);
    painter.drawImage(0, kTitleHeight, content);
    return image;
}

// The whole window over a fresh design, with its recent backgrounds kept in `store`,
// changed by `prepare` once it is shown; with the window manager's title when `titled`.
bool windowShot(const QDir& folder, const QString& name, const QString& store,
                const std::function<void(ContentView&)>& prepare, bool titled = false)
{
    FilePanels noPanels;
    // Both panels return no path, so no file dialog opens and nothing is saved or opened through
    // them.
    noPanels.save = [](QWidget*, const QString&, const QString&) { return std::optional<QString>(); };
    noPanels.open = [](QWidget*, const QString&) { return std::optional<QString>(); };
    // Every window made with the same store reads and writes the same INI file, so later shots see
    // what earlier ones left in it.
    ContentView window(noPanels, [store] { return std::make_unique<QSettings>(store, QSettings::IniFormat); });
    window.show();
    // Shown and made active before prepare, so it draws as the active window; processEvents then
    // lets events posted by prepare run before the capture.
    QApplication::setActiveWindow(&window);
    prepare(window);
    QApplication::processEvents();
    // The whole window is drawn, which paints the canvas inside it and starts its background.
    waitForBackground(window, *window.canvas());
    const QImage image = picture(window);
    return write(titled ? withTitleBar(image, window) : image, folder, name);
}

// The progress panel over `window`, as a build shows it.
BuildProgressSheet* presentProgress(ContentView& window)
{
    // The sheet is returned so the caller can set a message or the finished state once it is
    // presented.
    auto* sheet = new BuildProgressSheet;
    (new SheetDialog(sheet, &window))->present();
    return sheet;
}

// The demo's background drawn with the pixels of a 2x screen (1080 x 760), so that a
// preview at scale 2 has a sharp picture to show.
QString retinaBackground(const QTemporaryDir& scratch)
{
    // 1080 x 760 pixels drawn under a 2x scale, so every coordinate below is in the 540 x 380
    // point space. The file lives in scratch and goes away with it.
    QImage picture(1080, 760, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    QLinearGradient gradient(0, 0, 0, 380);
    gradient.setColorAt(0, QColor(246, 248, 252));
    gradient.setColorAt(1, QColor(222, 230, 244));
    painter.fillRect(QRectF(0, 0, 540, 380), gradient);
    painter.setPen(QPen(QColor(120, 140, 190), 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(250, 190), QPointF(288, 190));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 140, 190));
    painter.drawPolygon(QPolygonF({QPointF(300, 190), QPointF(284, 178), QPointF(284, 202)}));
    painter.setPen(QColor(90, 100, 130));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    painter.drawText(QRectF(0, 300, 540, 30), Qt::AlignCenter,
                     QStringLiteral("Drag Sample to Applications to install"));
    painter.end();
    const QString path = scratch.filePath(QStringLiteral("background@2x.png"));
    picture.save(path);
    return path;
}

// A few pictures to have been chosen before, under names a user might give them.
QStringList earlierBackgrounds(const QTemporaryDir& scratch)
{
    QStringList paths;
    // Each name gets a copy of the example background. The window shots call this again;
    // QFile::copy does not overwrite, so later calls leave the existing files and still return the
    // same paths.
    for (const char* name :
         {"installer-light.png", "brand-backdrop-with-a-rather-long-file-name-v2-final.png", "aurora.png"}) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        QFile::copy(examples + QStringLiteral("/background.png"), path);
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform is already set, so the shots run without a display; the style is
    // installed before any widget is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VorlapStyle::install();
    if (argc != 2) {
        QTextStream(stderr) << "usage: vorlap_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the folder and any missing parents, and also succeeds when it already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << folder.path() << "\n";
        return 1;
    }

    const QSize window(PreviewCanvasView::kWidth, PreviewCanvasView::kHeight);
    bool ok = true;
    // ok &= keeps going after a failed shot while remembering the failure for the exit code.
    ok &= canvasShot(folder, QStringLiteral("canvas-drop-zone-idle"), window, [](auto&, auto&) {});
    ok &= canvasShot(folder, QStringLiteral("canvas-drop-zone-targeted"), window, [](auto&, auto& canvas) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(examples + QStringLiteral("/Sample.app"))});
        // mime must outlive sendEvent, which delivers the drag-enter at once; the event carries
        // the sample app's URL so the drop zone shows its targeted state.
        QDragEnterEvent enter(QPoint(270, 191), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &enter);
    });
    ok &= canvasShot(folder, QStringLiteral("canvas-mockup-plain"), window,
                     [](auto& model, auto&) { chooseSample(model); });
    ok &= canvasShot(folder, QStringLiteral("canvas-mockup-background"), window, [](auto& model, auto&) {
        chooseSample(model);
        VorlapProject project = model.project();
        project.backgroundImagePath = examples + QStringLiteral("/background.png");
        model.setProject(project);
    });
    ok &= canvasShot(folder, QStringLiteral("canvas-mockup-empty-name"), window, [](auto& model, auto&) {
        // A path with no real app, then a cleared appName, to show the mockup with an empty name.
        model.chooseApplication(QUrl::fromLocalFile(QStringLiteral("/nonexistent/.app.app")));
        VorlapProject project = model.project();
        project.appName.clear();
        model.setProject(project);
    });
    QTemporaryDir scratch;
    // scratch is captured by reference and lives until main returns, so the 2x picture still
    // exists while the canvas renders it at scale 2.
    ok &= canvasShot(
        folder, QStringLiteral("canvas-mockup-background-2x"), window,
        [&](auto& model, auto&) {
            chooseSample(model);
            VorlapProject project = model.project();
            project.backgroundImagePath = retinaBackground(scratch);
            model.setProject(project);
        },
        2);
    // Half the window size with iconSize 96.
    ok &= canvasShot(folder, QStringLiteral("canvas-mockup-half-scale"), window / 2, [](auto& model, auto&) {
        chooseSample(model);
        VorlapProject project = model.project();
        project.backgroundImagePath = examples + QStringLiteral("/background.png");
        project.iconSize = 96;
        model.setProject(project);
    });

    const QString store = scratch.filePath(QStringLiteral("preferences.ini"));
    // window-fresh gets its own empty.ini, so nothing the later shots write to preferences.ini
    // reaches it.
    ok &= windowShot(folder, QStringLiteral("window-fresh"), scratch.filePath(QStringLiteral("empty.ini")),
                     [](ContentView&) {});
    // The three earlier backgrounds are applied in turn, so the example background is the last one
    // applied.
    const auto designed = [&](ContentView& window) {
        window.model()->chooseApplication(QUrl::fromLocalFile(examples + QStringLiteral("/Sample.app")));
        for (const QString& path : earlierBackgrounds(scratch))
            window.sidebar()->applyBackground(path);
        window.sidebar()->applyBackground(examples + QStringLiteral("/background.png"));
    };
    ok &= windowShot(folder, QStringLiteral("window-designed"), store, designed);
    ok &= windowShot(folder, QStringLiteral("window-building"), store, [&](ContentView& window) {
        designed(window);
        const QString message = QStringLiteral("Copying files...");
        // The sidebar's build state and the progress sheet get the same message, as during a
        // build.
        window.sidebar()->setBuildState(true, message);
        presentProgress(window)->setMessage(message);
    });
    ok &= windowShot(folder, QStringLiteral("window-built"), store, [&](ContentView& window) {
        designed(window);
        presentProgress(window)->showFinished(QStringLiteral("/home/me/Projects/Sample/dist/Sample.dmg"));
    });
    ok &= windowShot(
        folder, QStringLiteral("window-titled-unsaved"), store,
        [&](ContentView& window) {
            // The project file is opened first so that designed changes it afterwards, which
            // withTitleBar shows through the modified state.
            window.openProjectFile(examples + QStringLiteral("/Sample.vorlap"));
            designed(window); // a change since the file was opened
        },
        true);
    ok &= windowShot(folder, QStringLiteral("window-keyboard-focus-on-icon"), store, [&](ContentView& window) {
        designed(window);
        window.canvas()->setFocus(Qt::TabFocusReason);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(window.canvas(), &tab); // from the app's icon on to Applications
    });

    // One sheet is captured three times as its message goes from none to a short one to a long
    // one.
    BuildProgressSheet sheet;
    ok &= save(sheet, folder, QStringLiteral("progress-sheet-starting"));
    sheet.setMessage(QStringLiteral("Copying app..."));
    ok &= save(sheet, folder, QStringLiteral("progress-sheet-message"));
    sheet.setMessage(
        QStringLiteral("Converting the disk image to its compressed, read-only form; this can take a "
                       "while for large applications with many resources"));
    ok &= save(sheet, folder, QStringLiteral("progress-sheet-long-message"));
    return ok ? 0 : 1;
}
