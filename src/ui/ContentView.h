#pragma once
// The main window's content: the sidebar, a 1-point divider and the preview canvas in a
// fixed 785 × 382 row. It owns the editing state (the project and the chosen application,
// through its ProjectModel; the build status; the last error) and carries out the three
// commands the sidebar offers: build a disk image, save the project, open a project.
// While a build runs, a progress panel the user cannot dismiss covers the window; after a
// successful build it says where the image is until dismissed. Every failure of a command
// is shown in one alert, "Build Error", naming the file it is about.
#include "project/RecentBackgrounds.h"
#include "ui/FilePanels.h"

#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vorlap {

class AlertDialog;
class BuildProgressSheet;
class EditHistory;
class PreviewCanvasView;
class ProjectModel;
class SheetDialog;
class SidebarView;

class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 785;
    static constexpr int kHeight = 382;
    static constexpr int kDividerWidth = 1;

    // The platform's file dialogs and the user's preferences.
    explicit ContentView(QWidget* parent = nullptr);
    ContentView(FilePanels panels, SettingsOpener recentStore, QWidget* parent = nullptr);
    ~ContentView() override;

    ProjectModel* model() const { return m_model; }
    SidebarView* sidebar() const { return m_sidebar; }
    PreviewCanvasView* canvas() const { return m_canvas; }

    bool isBuilding() const { return m_isBuilding; }
    const std::optional<QString>& buildProgress() const { return m_buildProgress; }
    const std::optional<QString>& buildError() const { return m_buildError; }
    bool showAlert() const { return m_showAlert; }
    const std::optional<QUrl>& projectFileUrl() const { return m_projectFileUrl; }

    // The progress panel while a build runs (null otherwise) and its content.
    SheetDialog* progressPanel() const { return m_progressPanel; }
    BuildProgressSheet* progressSheet() const { return m_progressSheet; }
    // The error alert while it is shown (null otherwise).
    AlertDialog* alert() const { return m_alert; }
    // The alert's message: the last error, or "Unknown error".
    QString alertMessage() const;

    EditHistory* history() const { return m_history; }

    // Opens a URL in the desktop's own application (Show in Folder: the file manager).
    using UrlOpener = std::function<bool(const QUrl& url)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The sidebar's commands (and their shortcuts). Save writes to the file opened or last
    // saved, and asks only the first time; Save As always asks.
    void buildDMG();
    void saveProject();
    void saveProjectAs();
    void openProject();
    // Opens the project at `path` (from the command line or a file manager).
    void openProjectFile(const QString& path);
    // The process was asked to end (SIGTERM, SIGINT, SIGHUP): closes without asking about
    // unsaved changes, once a running build has stopped and cleaned up.
    void closeForSignal();

signals:
    // The build status or its progress text changed (the panel shows it already).
    void buildStateChanged();
    // The error alert was presented.
    void alertPresented();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void addShortcuts();
    // Writes the design to `path`, which becomes the document's file. False when it failed.
    bool writeProjectTo(const QString& path);
    // A ".vorlap" file dropped on the window: opened once unsaved changes are settled.
    void openDroppedProject(const QString& path);
    // Before unsaved changes would be lost: true when the caller may go on.
    bool settleUnsavedChanges();
    // Design edits not saved, or (for a document with a file) another app chosen than the
    // one the file names: both change what Save writes.
    bool hasUnsavedChanges() const;
    std::optional<QString> chosenAppPath() const;
    // "Sample.vorlap — Vorlap" with the platform's unsaved marker.
    void updateTitle();
    // Where the image goes and in which format; the panel starts beside the app.
    std::optional<ImageSaveChoice> askForImagePath(const QString& appPath);
    void setBuildProgress(const QString& message);
    void buildEnded();
    void showBuiltImageInFolder();
    void dismissBuiltImage();
    // Keeps the message and shows it in the alert: a build, save or open of `file` failed.
    void fail(const QString& message, const QString& file);
    void updatePresentations();
    void syncBuildState();

    FilePanels m_panels;
    SettingsOpener m_recentStore;
    ProjectModel* m_model = nullptr;
    EditHistory* m_history = nullptr;
    SidebarView* m_sidebar = nullptr;
    PreviewCanvasView* m_canvas = nullptr;

    UrlOpener m_openUrl;

    bool m_isBuilding = false;
    bool m_buildFailed = false;
    std::shared_ptr<std::atomic<bool>> m_stopBuild; // the running build's stop switch
    bool m_closeWhenStopped = false;                // the window closes once the build has stopped
    bool m_closingForSignal = false;                // nobody is left to answer questions
    QString m_buildOutput;                          // the image the running or last build writes
    std::optional<QString> m_builtImage;            // shown in the panel until dismissed
    std::optional<QString> m_buildProgress;
    std::optional<QString> m_buildError;
    QString m_errorFile; // the file the last failure was about
    bool m_showAlert = false;
    std::optional<QUrl> m_projectFileUrl;
    std::optional<QString> m_fileAppPath; // the app chosen when the file was last opened or saved

    SheetDialog* m_progressPanel = nullptr;
    BuildProgressSheet* m_progressSheet = nullptr;
    AlertDialog* m_alert = nullptr;
};

} // namespace vorlap
