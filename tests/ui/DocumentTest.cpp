// The window as a document: title and unsaved marker, Save and Save As, undo and redo,
// the question before unsaved changes are lost, and the keyboard path to the canvas.
#include "UiTestSupport.h"
#include "support/BackgroundTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/ContentView.h"
#include "ui/EditHistory.h"
#include "ui/ImageDropButton.h"
#include "ui/PreviewCanvasView.h"
#include "ui/ProjectModel.h"
#include "ui/TintedSlider.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorlap;
using namespace vorlap::test;

namespace {

// Each test gets a shown ContentView whose save and unsaved-changes panels are lambdas returning
// scripted answers, so a test sets `saveAnswer` or `unsavedAnswer` before acting and afterwards
// checks the counters and recorded prompt names.
class DocumentTest : public ::testing::Test {
protected:
    DocumentTest()
    {
        FilePanels panels;
        // The save panel returns `saveAnswer` as is; an empty optional plays a cancelled panel,
        // and `saveAsked` counts every time the window asks for a path.
        panels.save = [this](QWidget*, const QString&, const QString&) {
            ++saveAsked;
            return saveAnswer;
        };
        // Each prompt records the document name it was shown for, so `prompts.size()` counts how
        // many times the window asked before losing changes.
        panels.unsavedChanges = [this](QWidget*, const QString& name) {
            prompts << name;
            return unsavedAnswer;
        };
        window = std::make_unique<ContentView>(panels, corner.store());
        window->show();
        // The application is chosen after the window exists; the tests rely on this choice neither
        // marking the window modified nor being an undo step.
        window->model()->chooseApplication(QUrl::fromLocalFile(build.appPath()));
        // The chooser only counts and answers with no URL, so Enter or a click on the app's icon
        // never changes the model here.
        window->canvas()->setApplicationChooser([this](QWidget*) {
            ++chooserAsked;
            return std::optional<QUrl>{};
        });
    }

    Point appIcon() const { return window->model()->project().iconPositions.app; }
    QPointF appIconOnCanvas() const { return window->canvas()->mockupLayout().app.icon.center(); }
    // Only a key press is sent, without a matching release.
    void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }
    // What the window does on `keys`: its shortcut's command (sent events bypass the
    // platform's shortcut handling).
    void shortcut(const QKeySequence& keys)
    {
        for (QShortcut* candidate : window->findChildren<QShortcut*>())
            if (candidate->key() == keys)
                return void(emit candidate->activated());
        // A non-fatal failure: the test goes on, but nothing was activated.
        ADD_FAILURE() << "no shortcut " << keys.toString().toStdString();
    }
    // A QCloseEvent starts out accepted, so a false result can only come from the window ignoring
    // the event in its close handling.
    bool closeAccepted()
    {
        QCloseEvent event;
        QApplication::sendEvent(window.get(), &event);
        return event.isAccepted();
    }

    BuildCorner build{DiskTool::standIn};
    BackgroundCorner corner;
    std::unique_ptr<ContentView> window;
    // Empty means the save panel was cancelled.
    std::optional<QString> saveAnswer;
    int saveAsked = 0;
    int chooserAsked = 0;
    QStringList prompts;
    // Defaults to cancel, so an unexpected prompt keeps the window open rather than discarding.
    UnsavedChoice unsavedAnswer = UnsavedChoice::cancel;
};

} // namespace

TEST_F(DocumentTest, TitleMarksUnsavedChangesAndSaveAsksOnlyTheFirstTime)
{
    // `[*]` is Qt's placeholder, shown as the unsaved marker only while windowModified is set.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] \u2014 Vorlap"));
    EXPECT_FALSE(window->isWindowModified()) << "choosing the app is not an edit";
    window->canvas()->setIconPosition(DraggedIcon::app, {100, 100});
    EXPECT_TRUE(window->isWindowModified());

    saveAnswer = build.path(QStringLiteral("Design.vorlap"));
    // The first save asks for a path; the second save after another edit reuses it, which is why
    // `saveAsked` stays at 1.
    window->saveProject();
    window->canvas()->setIconPosition(DraggedIcon::app, {120, 100});
    window->saveProject();
    EXPECT_EQ(saveAsked, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Design.vorlap[*] \u2014 Vorlap"));
    EXPECT_FALSE(window->isWindowModified());
    // "120" can only come from the second save, so the file was written again, not just once.
    EXPECT_EQ(readFile(*saveAnswer).contains("120"), true);

    // Save As asks even when the document already has a path; the empty answer cancels it.
    saveAnswer.reset();
    window->saveProjectAs();
    EXPECT_EQ(saveAsked, 2);
}

TEST_F(DocumentTest, UndoTakesBackADragInOneStepAndRedoRestoresIt)
{
    const Point start = appIcon();
    dragMouse(*window->canvas(), appIconOnCanvas(), appIconOnCanvas() + QPointF(60, 30));
    const Point dragged = appIcon();
    ASSERT_NE(dragged, start);
    // Setting the project directly is a separate undo step: the size goes from 128 to 160.
    VorlapProject bigger = window->model()->project();
    bigger.iconSize = 160;
    window->model()->setProject(bigger);

    // A drag of the slider through several sizes is one step too.
    TintedSlider* slider = window->sidebar()->iconSizeSlider();
    slider->setSliderDown(true);
    for (const int size : {168, 184, 200})
        slider->setSliderPosition(size);
    slider->setSliderDown(false);
    ASSERT_EQ(window->model()->project().iconSize, 200);

    // Undo order: the slider's 160 to 200 first, then the 128 to 160 change, then the drag, each
    // in one step.
    shortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(window->model()->project().iconSize, 160);
    shortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(window->model()->project().iconSize, 128);
    EXPECT_EQ(appIcon(), dragged);
    // Calling the stack directly must match the Ctrl+Z shortcut.
    window->history()->stack()->undo();
    EXPECT_EQ(appIcon(), start);
    EXPECT_FALSE(window->isWindowModified()) << "back where the document started";
    EXPECT_EQ(window->model()->project().appName, QStringLiteral("Sample")) << "the app choice is not undone";
    // Redo reapplies only the drag, the step last undone.
    shortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_EQ(appIcon(), dragged);
}

TEST_F(DocumentTest, ClosingWithUnsavedChangesAsksFirst)
{
    // With nothing edited the close goes through without any prompt.
    EXPECT_TRUE(closeAccepted()) << "nothing to lose, nothing asked";
    EXPECT_TRUE(prompts.isEmpty());
    window->canvas()->setIconPosition(DraggedIcon::app, {100, 100});
    struct Case {
        UnsavedChoice answer;
        std::optional<QString> savePath;
        bool closes;
    };
    // The window stays modified through every case: cancel and a cancelled save both refuse the
    // close, discard accepts without saving, and only a save with a path both writes the file and
    // closes.
    const Case cases[] = {
        {UnsavedChoice::cancel, std::nullopt, false},
        {UnsavedChoice::save, std::nullopt, false}, // the save panel was cancelled
        {UnsavedChoice::discard, std::nullopt, true},
        {UnsavedChoice::save, build.path(QStringLiteral("Kept.vorlap")), true},
    };
    for (const Case& c : cases) {
        unsavedAnswer = c.answer;
        saveAnswer = c.savePath;
        EXPECT_EQ(closeAccepted(), c.closes) << int(c.answer);
    }
    // Four closes, four prompts: an accepted close does not stop the next one from asking.
    EXPECT_EQ(prompts.size(), 4);
    EXPECT_TRUE(QFileInfo::exists(build.path(QStringLiteral("Kept.vorlap"))));
}

TEST_F(DocumentTest, DroppedProjectFilesOpenAfterAsking)
{
    VorlapProject saved;
    saved.iconSize = 200;
    const QString file = build.path(QStringLiteral("Dropped.vorlap"));
    // A default project except for the size, so the file's icon positions are the defaults.
    writeFile(file, *saved.encode());
    window->canvas()->setIconPosition(DraggedIcon::app, {100, 100});
    // Discard lets the unsaved canvas edit go when the file opens.
    unsavedAnswer = UnsavedChoice::discard;

    drop(*window->canvas(), *urlData({QUrl::fromLocalFile(file)}));

    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(window->model()->project().iconSize, 200);
    // Anywhere on the window: here the sidebar's caption.
    window->canvas()->setIconPosition(DraggedIcon::app, {100, 100});
    // The second edit makes the window ask again; opening restores the app icon to the file's
    // position, {180, 190}, undoing the move to {100, 100}.
    drop(*window->sidebar()->canvasCaption(), *urlData({QUrl::fromLocalFile(file)}), {5, 5});
    EXPECT_EQ(prompts.size(), 2);
    EXPECT_EQ(window->model()->project().iconPositions.app, (Point{180, 190}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dropped.vorlap[*] \u2014 Vorlap"));
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DocumentTest, KeyboardReachesTheIconsAndMovesThem)
{
    PreviewCanvasView* canvas = window->canvas();
    QApplication::setActiveWindow(window.get());
    // Tab-reason focus puts the keyboard on the app's icon first.
    canvas->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(canvas->focusedIcon(), DraggedIcon::app);
    key(canvas, Qt::Key_Return);
    click(*canvas, appIconOnCanvas());
    // One from Enter, one from the click; each goes to the fixture's chooser.
    EXPECT_EQ(chooserAsked, 2) << "Enter and a click on the app's icon choose another app";

    const Point start = appIcon();
    key(canvas, Qt::Key_Right);
    key(canvas, Qt::Key_Down, Qt::ShiftModifier);
    // A plain arrow moves 1 point and Shift+arrow 10.
    EXPECT_EQ(appIcon(), (Point{start.x + 1, start.y + 10}));
    for (int i = 0; i < 100; ++i)
        key(canvas, Qt::Key_Left, Qt::ShiftModifier);
    // A hundred Shift+Left presses would move 1000 points; the clamp stops the centre at 64, half
    // of the 128-point icon.
    EXPECT_EQ(appIcon().x, 64) << "kept half a 128-point icon inside";

    // Tab moves between icons within the canvas before leaving it.
    key(canvas, Qt::Key_Tab);
    EXPECT_EQ(canvas->focusedIcon(), DraggedIcon::applications);
}

TEST_F(DocumentTest, TabReachesEachControlOnceAndEnterOrAClickActsOnIt)
{
    QApplication::setActiveWindow(window.get());
    SidebarView* sidebar = window->sidebar();
    QWidget* slider = sidebar->iconSizeSlider();
    slider->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached;
    // Nine presses: six sidebar controls, the canvas twice (once for each icon), then back round
    // to the slider.
    for (int i = 0; i < 9; ++i) {
        reached << QApplication::focusWidget();
        key(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // No scroll area in between; the canvas once for each icon, then round again.
    QList<QWidget*> expected;
    expected << slider << sidebar->chooseButton() << sidebar->pasteButton() << sidebar->openButton()
             << sidebar->saveButton() << sidebar->buildButton() << window->canvas() << window->canvas() << slider;
    EXPECT_EQ(reached, expected);

    // Build DMG's focus ring is light on its accent fill (inside the antialiased edge).
    SymbolButton* build = sidebar->buildButton();
    const auto light = [&] {
        // Near-white pixels inside the button, with a 2-pixel margin so the antialiased edge does
        // not count.
        return countNear(picture(*build).copy(build->rect().adjusted(2, 2, -2, -2)), Qt::white, 40);
    };
    const int unfocused = light();
    build->setFocus(Qt::TabFocusReason);
    // The gain must exceed width plus height, about half the perimeter, so a thin change does not
    // pass for a ring.
    EXPECT_GT(light() - unfocused, build->width() + build->height());
    key(build, Qt::Key_Return);
    // Build asks through the same save panel, so `saveAsked` counts it.
    EXPECT_EQ(saveAsked, 1) << "Enter on Build DMG asks where to save the image";
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_TRUE(slider->hasFocus()) << "a click gives the slider the arrow keys";
}
