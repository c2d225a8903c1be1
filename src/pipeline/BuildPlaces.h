#pragma once
// Where one build keeps its files, all named after the build's run ID: a fresh work
// folder, a fresh mount point, and the hidden name its image may take beside the output.
#include <QString>

namespace vorlap {

struct BuildPlaces {
    QString runId;          // a random UUID, upper case, without braces
    QString workFolder;     // <temporary directory>/vorlap-<run ID>
    QString readWriteImage; // <work folder>/temp.dmg
    QString convertedImage; // <work folder>/converted.dmg
    QString mountPoint;     // /Volumes/vorlap-<first 8 characters of the run ID> (see volumesFolder)

    // New names for one build, from a fresh random UUID.
    static BuildPlaces fresh();
    // The names of the run `runId`.
    static BuildPlaces forRun(const QString& runId);
    // Whether `text` has the form of a run ID.
    static bool isRunId(const QString& text);

    // Where the image is copied beside `output` when it cannot simply be moved there
    // (another file system): <output's folder>/.vorlap-<run ID>.part
    QString partialOutput(const QString& output) const;

    // The folder mount points go into: /Volumes on macOS; elsewhere, where a user cannot
    // create /Volumes, a "Volumes" folder in the user's temporary directory.
    static QString volumesFolder();
};

} // namespace vorlap
