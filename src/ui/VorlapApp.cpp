#include "ui/VorlapApp.h"

#include "pipeline/DiskImageToolPath.h"
#include "pipeline/Interruption.h"
#include "ui/ContentView.h"
#include "ui/VorlapStyle.h"
#include "ui/WindowChrome.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace vorlap {

namespace {

// SIGTERM (a session ending, `kill`), SIGINT (Ctrl-C where it was started) and SIGHUP would
// end the process on the spot, leaving a running build's work folder and volume behind. They
// close the window instead: a build stops at its next step and cleans up first, unsaved
// changes are not asked about, and the process then ends.
void closeWindowOnSignal(ContentView& window, QSocketNotifier& notifier)
{
    QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window, &notifier] {
        notifier.setEnabled(false);
        window.closeForSignal();
        // A dialog's own event loop may still run; once the window is gone, every loop ends.
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&window] {
            if (!window.isVisible())
                QCoreApplication::exit(128 + InterruptionGuard::receivedSignal());
        });
        poll->start(100);
    });
}

} // namespace

void AppDelegate::applicationDidFinishLaunching(QWidget& window) { WindowChrome::activateApplication(window); }

int VorlapApp::run(int& argc, char** argv, const QString& projectPath)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorlap"));
    QApplication::setApplicationName(QStringLiteral("Vorlap"));
    QApplication::setApplicationVersion(QStringLiteral(VORLAP_VERSION));
    VorlapStyle::install();
    QApplication::setDesktopFileName(QStringLiteral("vorlap"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vorlap.svg")));
    makeBundledDiskImageToolFindable(QCoreApplication::applicationDirPath());

    const InterruptionGuard interruption;
    VorlapApp app;
    ContentView window;
    WindowChrome::prepareMainWindow(window);
    window.show();
    if (!projectPath.isEmpty())
        window.openProjectFile(projectPath);
    WindowChrome::finishMainWindow(window);
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &window, [&app, &window] { app.appDelegate.applicationDidFinishLaunching(window); });
    std::unique_ptr<QSocketNotifier> signalled;
    if (const int fd = InterruptionGuard::signalledDescriptor(); fd >= 0) {
        signalled = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        closeWindowOnSignal(window, *signalled);
    }

    const int status = QApplication::exec();
    // A build still running finishes its clean-up before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    if (const int signal = InterruptionGuard::receivedSignal(); signal != 0)
        return 128 + signal;
    return status;
}

} // namespace vorlap
