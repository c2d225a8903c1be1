/*
 * Wires the project model, its edit history, the sidebar and the preview canvas together, and
 * carries out the window's commands. A build lives as flags and optional values on the view.
 * buildDMG sets them, the BuildTask callbacks update them on this thread, and every change passes
 * through syncBuildState and updatePresentations. Those create, update or tear down the progress
 * panel, and show the error alert only once no panel is up. Saving and opening keep the file URL
 * and the app recorded for it; with the edit history, these decide the unsaved marker. Closing
 * during a build sets the stop switch and leaves the close itself to buildEnded.
 */
#include "ui/ContentView.h"

#include "pipeline/BuildConfig.h"
#include "project/BundlePaths.h"
#include "project/ProjectFile.h"
#include "ui/AlertDialog.h"
#include "ui/BuildProgressSheet.h"
#include "ui/BuildTask.h"
#include "ui/EditHistory.h"
#include "ui/PreviewCanvasView.h"
#include "ui/ProjectModel.h"
#include "ui/SheetDialog.h"
#include "ui/SidebarView.h"
#include "ui/VorlapStyle.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QShortcut>

#include <utility>

namespace vorlap {

// Delegates to the full constructor with the platform's file panels and the user's preferences.
ContentView::ContentView(QWidget* parent) : ContentView(FilePanels::platform(), openUserPreferences, parent) {}

ContentView::ContentView(FilePanels panels, SettingsOpener recentStore, QWidget* parent)
    : QWidget(parent), m_panels(std::move(panels)), m_recentStore(std::move(recentStore)),
      m_openUrl(&QDesktopServices::openUrl)
{
    VorlapStyle::setSurface(this, VorlapStyle::Surface::window);

    // Starts from an empty project; the history watches this model for edits.
    m_model = new ProjectModel(VorlapProject{}, this);
    m_history = new EditHistory(m_model, this);
    connect(m_history, &EditHistory::modifiedChanged, this, &ContentView::updateTitle);
    connect(m_model, &ProjectModel::appUrlChanged, this, &ContentView::updateTitle);
    // The sidebar's buttons call the same methods as the keyboard shortcuts.
    SidebarView::Actions actions{[this] { buildDMG(); }, [this] { saveProject(); }, [this] { openProject(); }};
    m_sidebar = new SidebarView(m_model, loadRecentBackgrounds(m_recentStore), std::move(actions), m_recentStore);

    auto* divider = new QWidget;
    divider->setFixedWidth(kDividerWidth);
    VorlapStyle::setSurface(divider, VorlapStyle::Surface::separator);

    m_canvas = new PreviewCanvasView(m_model);
    m_canvas->setFixedSize(PreviewCanvasView::kWidth, PreviewCanvasView::kHeight);
    connect(m_sidebar, &SidebarView::iconSizeDragStarted, m_history, &EditHistory::beginGesture);
    connect(m_sidebar, &SidebarView::iconSizeDragEnded, m_history, &EditHistory::endGesture);
    connect(m_canvas, &PreviewCanvasView::iconDragStarted, m_history, &EditHistory::beginGesture);
    connect(m_canvas, &PreviewCanvasView::iconDragEnded, m_history, &EditHistory::endGesture);
    connect(m_canvas, &PreviewCanvasView::projectFileDropped, this, &ContentView::openDroppedProject);
    // A project dropped anywhere else on the window (the canvas takes its own drops).
    setAcceptDrops(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(divider);
    row->addWidget(m_canvas, 0, Qt::AlignVCenter);
    setFixedSize(kWidth, kHeight);
    addShortcuts();
    // Gives the first title, "Untitled", before any file exists.
    updateTitle();
}

ContentView::~ContentView() = default;

void ContentView::addShortcuts()
{
    // Qt reads Ctrl as Command on macOS.
    const std::pair<QKeySequence, void (ContentView::*)()> commands[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), &ContentView::openProject},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &ContentView::saveProject},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &ContentView::saveProjectAs},
        {QKeySequence(Qt::CTRL | Qt::Key_B), &ContentView::buildDMG},
    };
    // While a panel covers the window, the window's commands wait.
    const auto whenUncovered = [this](auto command) {
        // m_progressPanel is non-null while a build runs or a built image is shown, so every
        // shortcut, undo and redo included, does nothing then.
        return [this, command] {
            if (!m_progressPanel)
                command();
        };
    };
    // Copies `command` into the capture, because C++17 lambdas cannot capture a structured
    // binding.
    for (const auto& [keys, command] : commands)
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                whenUncovered([this, command = command] { (this->*command)(); }));
    QUndoStack* stack = m_history->stack();
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, this,
            whenUncovered([stack] { stack->undo(); }));
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this), &QShortcut::activated, this,
            whenUncovered([stack] { stack->redo(); }));
}

void ContentView::updateTitle()
{
    const QString name = m_projectFileUrl ? m_projectFileUrl->fileName() : QStringLiteral("Untitled");
    // "[*]" marks where Qt shows the modified marker while windowModified is true.
    setWindowTitle(name + QStringLiteral("[*] \u2014 Vorlap"));
    setWindowModified(hasUnsavedChanges());
}

std::optional<QString> ContentView::chosenAppPath() const
{
    const std::optional<QUrl>& appUrl = m_model->appUrl();
    // A URL that is not a local file counts as no app chosen.
    if (!appUrl || !appUrl->isLocalFile())
        return std::nullopt;
    return appUrl->toLocalFile();
}

bool ContentView::hasUnsavedChanges() const
{
    // The app check applies only to a document with a file. Example: the file names /A.app and the
    // user then picks /B.app, so the document is unsaved with no edit made.
    return m_history->isModified() || (m_projectFileUrl && chosenAppPath() != m_fileAppPath);
}

QString ContentView::alertMessage() const { return m_buildError.value_or(QStringLiteral("Unknown error")); }

// ---- Build ----

void ContentView::buildDMG()
{
    const std::optional<QUrl> appUrl = m_model->appUrl();
    // Returns silently when no app is chosen, when a build is already running, or when neither
    // save panel is available.
    if (!appUrl || m_isBuilding || (!m_panels.save && !m_panels.saveImage))
        return;
    // A URL that is not a local file falls back to its path component.
    const QString appPath = appUrl->isLocalFile() ? appUrl->toLocalFile() : appUrl->path();
    const std::optional<ImageSaveChoice> output = askForImagePath(appPath);
    if (!output)
        return;

    // The chosen format goes into the model first, so the config built below from the model
    // carries it.
    VorlapProject project = m_model->project().normalized();
    project.format = output->format;
    m_model->setProject(project);
    // The flags are set before syncBuildState, which opens the panel from them.
    m_isBuilding = true;
    m_buildFailed = false;
    m_buildOutput = output->path;
    m_buildProgress = QStringLiteral("Starting...");
    syncBuildState();

    BuildTaskCallbacks callbacks;
    callbacks.progress = [this](const QString& message) {
        if (!m_closeWhenStopped) // "Stopping..." stays
            setBuildProgress(message);
    };
    // buildEnded reads this to decide whether to keep the image for the finished view.
    callbacks.failed = [this](const QString& description) {
        m_buildFailed = true;
        // A build stopped because the window is closing has nobody left to tell.
        if (!m_closeWhenStopped)
            fail(description, m_buildOutput);
    };
    callbacks.ended = [this] { buildEnded(); };
    // The receiver is this view, so the callbacks that capture `this` are dropped once it is gone.
    m_stopBuild =
        startBuildTask(BuildConfig::forProject(m_model->project(), appPath, output->path), this, std::move(callbacks));
}

std::optional<ImageSaveChoice> ContentView::askForImagePath(const QString& appPath)
{
    const VorlapProject& project = m_model->project();
    const QString fileName = BundlePaths::effectiveApplicationName(project.appName, appPath) + QStringLiteral(".dmg");
    // The image panel is preferred. For an app in /tmp/Apps whose effective name is Foo, it starts
    // at /tmp/Apps/Foo.dmg.
    if (m_panels.saveImage)
        return m_panels.saveImage(this, QFileInfo(appPath).absolutePath() + QLatin1Char('/') + fileName,
                                  project.format);
    // The plain save panel cannot choose a format, so the project's current one is kept.
    const std::optional<QString> path = m_panels.save(this, fileName, QStringLiteral("dmg"));
    if (!path)
        return std::nullopt;
    return ImageSaveChoice{*path, project.format};
}

void ContentView::setBuildProgress(const QString& message)
{
    m_buildProgress = message;
    syncBuildState();
}

void ContentView::buildEnded()
{
    m_isBuilding = false;
    // Drops the stop switch; the flag is shared, so the worker's copy stays valid.
    m_stopBuild.reset();
    if (m_closeWhenStopped) {
        syncBuildState();
        // Closing again now succeeds, because closeEvent sees the stop request with no build
        // running.
        close();
        return;
    }
    // Only a successful build leaves an image to show in the finished view.
    if (!m_buildFailed)
        m_builtImage = m_buildOutput;
    syncBuildState();
}

void ContentView::syncBuildState()
{
    m_sidebar->setBuildState(m_isBuilding, m_buildProgress);
    updatePresentations();
    emit buildStateChanged();
}

// Opens the folder that holds the image, not the image itself.
void ContentView::showBuiltImageInFolder()
{
    if (m_builtImage && m_openUrl)
        m_openUrl(QUrl::fromLocalFile(QFileInfo(*m_builtImage).absolutePath()));
}

void ContentView::dismissBuiltImage()
{
    // With no build running, clearing this makes updatePresentations remove the panel.
    m_builtImage.reset();
    updatePresentations();
}

// ---- Save and Open ----

void ContentView::saveProject()
{
    // The file URL is set only by a successful write or open.
    if (m_projectFileUrl)
        writeProjectTo(m_projectFileUrl->toLocalFile());
    else
        saveProjectAs();
}

void ContentView::saveProjectAs()
{
    if (!m_panels.save)
        return;
    const std::optional<QString> path =
        m_panels.save(this, m_model->project().appName + QStringLiteral(".vorlap"), QStringLiteral("vorlap"));
    if (path)
        writeProjectTo(*path);
}

bool ContentView::writeProjectTo(const QString& path)
{
    // The file gets the normalised design and where the app is; the window keeps the
    // design being edited.
    VorlapProject project = m_model->project().normalized();
    // The app goes into the file as a path; it is empty when none is chosen.
    project.appPath = chosenAppPath();
    const auto written = writeProjectFile(project, path);
    if (!written) {
        // On failure, the file URL and the saved state stay as they were.
        fail(QStringLiteral("Failed to save: ") + written.error().description(), path);
        return false;
    }
    m_projectFileUrl = QUrl::fromLocalFile(path);
    // Recorded so hasUnsavedChanges can compare against a later choice of app.
    m_fileAppPath = project.appPath;
    m_history->markSaved();
    updateTitle();
    return true;
}

void ContentView::openProject()
{
    // Blocked during a build, and when the user cancels the unsaved-changes question.
    if (!m_panels.open || m_isBuilding || !settleUnsavedChanges())
        return;
    const std::optional<QString> path = m_panels.open(this, QStringLiteral("vorlap"));
    if (path)
        openProjectFile(*path);
}

void ContentView::openProjectFile(const QString& path)
{
    auto project = readProjectFile(path);
    if (!project)
        return fail(QStringLiteral("Failed to open: ") + project.error().description(), path);
    // The app the file names is chosen when it is still there; otherwise the window keeps
    // the one it has.
    const std::optional<QString> appPath = std::exchange(project->appPath, std::nullopt);
    m_model->setProject(project->normalized());
    // The path must look like an application bundle and be an existing directory.
    if (appPath && BundlePaths::isApplicationBundlePath(*appPath) && QFileInfo(*appPath).isDir())
        m_model->setAppUrl(QUrl::fromLocalFile(*appPath));
    m_projectFileUrl = QUrl::fromLocalFile(path);
    // Read back from what was actually chosen, so keeping the previous app when the file's app is
    // missing does not count as unsaved.
    m_fileAppPath = chosenAppPath();
    // Starts the history over, so undo cannot reach the previous document.
    m_history->startOver();
    updateTitle();
}

void ContentView::openDroppedProject(const QString& path)
{
    // Ignored while the panel is up; dropEvent itself does not check this.
    if (!m_progressPanel && settleUnsavedChanges())
        openProjectFile(path);
}

// The first file a drag carries, when it is a project; empty otherwise.
static QString droppedProject(const QMimeData* mime)
{
    // Only the first URL is looked at; a drag whose first file is not a ".vorlap" file is refused
    // even when a later one is.
    const QList<QUrl> urls = mime && mime->hasUrls() ? mime->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.first().isLocalFile() || !urls.first().fileName().endsWith(QLatin1String(".vorlap")))
        return {};
    return urls.first().toLocalFile();
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // Refusing at enter means no drop is offered while the panel covers the window.
    if (droppedProject(event->mimeData()).isEmpty() || m_progressPanel)
        return event->ignore();
    event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QString path = droppedProject(event->mimeData());
    if (path.isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    openDroppedProject(path);
}

bool ContentView::settleUnsavedChanges()
{
    // Without an unsaved-changes panel, nothing is asked and the caller goes on.
    if (!hasUnsavedChanges() || !m_panels.unsavedChanges)
        return true;
    const QString name = m_projectFileUrl ? m_projectFileUrl->fileName() : QStringLiteral("Untitled");
    switch (m_panels.unsavedChanges(this, name)) {
    case UnsavedChoice::discard: return true;
    case UnsavedChoice::cancel: return false;
    // The save can fail or be cancelled in the Save As panel, so the result is checked again
    // instead of assumed.
    case UnsavedChoice::save: saveProject(); return !hasUnsavedChanges();
    }
    // Reached only for a value outside the three choices.
    return false;
}

// ---- Presentations ----

void ContentView::fail(const QString& message, const QString& file)
{
    m_buildError = message;
    m_errorFile = file;
    m_showAlert = true;
    // The alert waits while the panel is up; see below.
    updatePresentations();
}

void ContentView::updatePresentations()
{
    // The panel shows the running build, then the image it made until dismissed.
    const bool panelWanted = m_isBuilding || m_builtImage;
    if (panelWanted && !m_progressPanel) {
        m_progressSheet = new BuildProgressSheet;
        m_progressPanel = new SheetDialog(m_progressSheet, this);
        connect(m_progressSheet, &BuildProgressSheet::showInFolderClicked, this, &ContentView::showBuiltImageInFolder);
        connect(m_progressSheet, &BuildProgressSheet::doneClicked, this, &ContentView::dismissBuiltImage);
        // Dismissing the finished panel clears the image, just as Done does.
        connect(m_progressPanel, &SheetDialog::dismissed, this, &ContentView::dismissBuiltImage);
        // The sidebar's own shortcut (paste) rests with the rest of it.
        m_sidebar->setEnabled(false);
        m_progressPanel->present();
    } else if (!panelWanted && m_progressPanel) {
        m_sidebar->setEnabled(true);
        m_progressPanel->finish();
        m_progressPanel->deleteLater();
        // Cleared at once, so later checks see no panel even before the deferred deletion runs.
        m_progressPanel = nullptr;
        m_progressSheet = nullptr;
    }
    if (m_progressSheet && m_isBuilding) {
        m_progressSheet->setMessage(m_buildProgress);
    } else if (m_progressSheet && m_builtImage && !m_progressSheet->isFinished()) {
        m_progressSheet->showFinished(*m_builtImage);
        m_progressPanel->setDismissable(true);
        // Presented again, now dismissable, so keyboard focus can reach the new buttons.
        m_progressPanel->present(); // the keyboard goes to its buttons
    }

    // An alert asked for while the panel is up appears once the panel has gone.
    if (m_showAlert && !m_progressPanel && !m_alert) {
        m_alert = new AlertDialog(QStringLiteral("Build Error"), alertMessage(), m_errorFile, this);
        m_alert->setWindowModality(Qt::WindowModal);
        // Clearing the flag on close lets a later failure show a new alert.
        connect(m_alert, &QDialog::finished, this, [this] {
            m_showAlert = false;
            m_alert->deleteLater();
            m_alert = nullptr;
        });
        m_alert->open();
        emit alertPresented();
    }
}

void ContentView::closeEvent(QCloseEvent* event)
{
    // Asked before, during a build: the window goes once the build has cleaned up.
    if (m_closeWhenStopped) {
        // A second close while the build is stopping is refused until buildEnded closes the window
        // again.
        if (m_isBuilding)
            return event->ignore();
        return QWidget::closeEvent(event);
    }
    // A close requested by a signal skips the unsaved-changes question.
    if (!m_closingForSignal && !settleUnsavedChanges())
        return event->ignore();
    if (m_isBuilding) {
        // The build is not abandoned half way (its volume is attached, its work folder
        // full): it stops at its next step, cleans up, and then the window closes.
        m_closeWhenStopped = true;
        *m_stopBuild = true;
        setBuildProgress(QStringLiteral("Stopping..."));
        return event->ignore();
    }
    QWidget::closeEvent(event);
}

void ContentView::closeForSignal()
{
    m_closingForSignal = true;
    // Goes through closeEvent, so a running build still stops and cleans up first.
    close();
}

} // namespace vorlap
