#include "pipeline/RunClaim.h"

#include "pipeline/RemoveQuietly.h"
#include "pipeline/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlap {

namespace {

const char* const partialRecordName = "partial-output"; // in the work folder

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The folder at `path` locked, if it is a folder of this user that nobody else holds.
posix::UniqueFd lockFolder(const QString& path)
{
    posix::UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::getuid())
        return posix::UniqueFd();
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return posix::UniqueFd(); // held by a live build, or a lock we cannot judge
    return fd;
}

// Whether `path` still names the folder open as `fd` (a clean-up may have taken the
// folder between its creation and the lock).
bool stillNames(const QString& path, int fd)
{
    struct stat named {
    }, held{};
    return ::lstat(native(path).constData(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

void removeDeadRun(const BuildPlaces& places)
{
    QFile record(places.workFolder + QLatin1Char('/') + QLatin1String(partialRecordName));
    if (record.open(QIODevice::ReadOnly)) {
        const QString partial = QFile::decodeName(record.readAll());
        // Only a name of this run's own form is removed, whatever the record says.
        if (partial.endsWith(QLatin1Char('/') + QStringLiteral(".vorlap-") + places.runId + QStringLiteral(".part")))
            QFile::remove(partial);
    }
    // The image goes first, so a forced detach has nothing to write it back into.
    removeQuietly(places.workFolder);
    if (QFileInfo::exists(places.mountPoint))
        detachQuietly(places.mountPoint);
}

} // namespace

Expected<RunClaim, PipelineError> RunClaim::claim(const QString& output)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        BuildPlaces places = BuildPlaces::fresh();
        if (::mkdir(native(places.workFolder).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return unexpected(PipelineError::fromErrno(errno, places.workFolder));
        }
        posix::UniqueFd lock = lockFolder(places.workFolder);
        if (!lock.isOpen() || !stillNames(places.workFolder, lock.get()))
            continue;
        QFile record(places.workFolder + QLatin1Char('/') + QLatin1String(partialRecordName));
        if (!record.open(QIODevice::WriteOnly) || record.write(native(places.partialOutput(output))) < 0) {
            removeQuietly(places.workFolder);
            return unexpected(
                PipelineError::systemFailed(record.fileName() + QStringLiteral(": ") + record.errorString()));
        }
        return RunClaim(std::move(places), std::move(lock));
    }
    return unexpected(
        PipelineError::systemFailed(QDir::tempPath() + QStringLiteral(": could not create a work folder")));
}

void removeLeftoversOfDeadRuns()
{
    const QDir temporary(QDir::tempPath());
    const QStringList folders =
        temporary.entryList({QStringLiteral("vorlap-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : folders) {
        const QString runId = name.mid(7);
        if (!BuildPlaces::isRunId(runId))
            continue;
        const BuildPlaces places = BuildPlaces::forRun(runId);
        // Held while its files go, so that nobody else judges it meanwhile.
        if (const posix::UniqueFd lock = lockFolder(places.workFolder); lock.isOpen())
            removeDeadRun(places);
    }
#if !defined(Q_OS_MACOS)
    // A build detaches before it removes its work folder, and a clean-up removes the work
    // folder first: a mount point without one was left by a clean-up that was killed.
    const QDir volumes(BuildPlaces::volumesFolder());
    for (const QString& name : volumes.entryList({QStringLiteral("vorlap-*")}, QDir::Dirs | QDir::NoSymLinks)) {
        const QString prefix = name.mid(7);
        if (prefix.size() != 8 || !BuildPlaces::isRunId(prefix + QStringLiteral("-0000-0000-0000-000000000000")))
            continue;
        if (!temporary.entryList({name + QStringLiteral("-*")}, QDir::Dirs | QDir::Hidden).isEmpty())
            continue;
        struct stat st {};
        if (::lstat(native(volumes.filePath(name)).constData(), &st) == 0 && st.st_uid == ::getuid())
            detachQuietly(volumes.filePath(name));
    }
#endif
}

} // namespace vorlap
