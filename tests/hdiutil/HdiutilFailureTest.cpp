// Every verb refuses bad input with one clear error line and a non-zero status, leaves
// no partial output and nothing attached.
#include "HdiutilFixture.h"

#include "common/BigEndian.h"

#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>

using namespace vorlap::test;

namespace {

// Every case must fail the same way: status 1, exactly one line starting "hdiutil: VERB failed - "
// with the verb taken from arguments[0], and the reason somewhere in it. An empty reason matches
// any message.
class HdiutilFailure : public HdiutilFixture {
protected:
    // Runs, expects failure with exactly one line "hdiutil: VERB failed - ..." containing `reason`.
    void fails(const std::vector<std::string>& arguments, const std::string& reason) const
    {
        const ShellResult result = hdiutil(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        const std::string prefix = "hdiutil: " + arguments[0] + " failed - ";
        // rfind from position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(result.output.rfind(prefix, 0), 0u) << result.output;
        // Exactly one newline means one line, ended, with nothing printed after it.
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_NE(result.output.find(reason), std::string::npos) << "wanted \"" << reason << "\" in: " << result.output;
    }
};

} // namespace

TEST_F(HdiutilFailure, BadArgumentsForEachVerb)
{
    const std::string image = path("a.dmg");
    fails({"create", "-size", "16x", "-fs", "HFS+", "-volname", "V", image}, "invalid size");
    fails({"create", "-size", "16m", "-fs", "APFS", "-volname", "V", image}, "unsupported file system");
    fails({"create", "-fs", "HFS+", "-volname", "V", image}, "-size is required");
    fails({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V"}, "missing");
    fails({"create", "-size", "16m", "-fs", "HFS+", "-bogus", image}, "unknown option -bogus");
    fails({"create", "-size", "8k", "-fs", "HFS+", "-volname", "V", image}, "too small");
    fails({"create", "-size", "3t", "-fs", "HFS+", "-volname", "V", image},
          "-size 3t: a disk of 6442450944 sectors (3072 GiB), larger than the 2 TiB a disk image may have here");
    fails({"create", "-size", "16m", "-fs", "HFS+", "-volname", std::string(300, 'n'), image}, "too long");
    // None of the refused creates may have left an image behind.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(image)));

    fails({"attach", image, "-mountpoint", path("m")}, "No such file");
    fails({"attach", image}, "-mountpoint is required");
    fails({"detach", path("m")}, "no image is attached");
    fails({"detach"}, "missing");
    fails({"convert", image, "-format", "UDZO", "-o", path("b.dmg")}, "No such file");
    // The image now exists, so the next failures are about an existing input: refusing to
    // overwrite it, an unknown format, a missing -o, and an output path equal to the input.
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    fails({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image}, "File exists");
    fails({"convert", image, "-format", "ULFO", "-o", path("b.dmg")}, "unsupported format");
    fails({"convert", image, "-format", "UDZO"}, "-o is required");
    fails({"convert", image, "-format", "UDZO", "-o", image}, "replace the image");
    EXPECT_FALSE(QFileInfo::exists(qpath("b.dmg")));

    // An unknown verb is only checked for status 1; fails cannot be used, since it would build the
    // prefix from "frobnicate".
    const ShellResult unknown = hdiutil({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 1);
    const ShellResult help = hdiutil({"-help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: hdiutil"), std::string::npos);

    // -quiet silences even the error line.
    const ShellResult quiet = hdiutil({"detach", path("nowhere"), "-quiet"});
    // Even with no output at all, the status still reports the failure.
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.output, "");
}

TEST_F(HdiutilFailure, OccupiedFoldersAndDoubleAttachments)
{
    const std::string image = path("a.dmg"), mount = path("m");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    writeFile(qpath("busy/file"), "x");
    // A folder with something in it is refused as a mount point, and its contents are left alone.
    fails({"attach", image, "-mountpoint", path("busy")}, "in use");
    EXPECT_EQ(readFile(qpath("busy/file")), "x");

    ok({"attach", image, "-mountpoint", mount});
    // The same image cannot be attached twice, and the second mount folder is never created.
    fails({"attach", image, "-mountpoint", path("m2")}, "attached already");
    EXPECT_FALSE(QFileInfo::exists(qpath("m2")));
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "W", path("b.dmg")});
    // Another image cannot go onto a folder already in use; any message is accepted.
    fails({"attach", path("b.dmg"), "-mountpoint", mount}, "");
    // Converting an image while it is attached is refused.
    fails({"convert", image, "-format", "UDZO", "-o", path("c.dmg")}, "detach it first");
    ok({"detach", mount});
    fails({"detach", mount}, "no image is attached");
}

TEST_F(HdiutilFailure, FullVolumeAtDetachKeepsEverything)
{
    const std::string image = path("a.dmg"), mount = path("m");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    // The image as created, kept so the test can prove a refused detach wrote nothing.
    const QByteArray empty = readFile(QString::fromStdString(image));
    ok({"attach", image, "-mountpoint", mount});
    // 20 MiB of data in a 16 MiB volume, so the detach cannot fit it.
    writeFile(QString::fromStdString(mount + "/big"), QByteArray(20 * 1024 * 1024, 'b'));

    fails({"detach", mount}, "not enough space");
    // Still attached, the folder intact, the image unchanged, no stray files beside it.
    EXPECT_EQ(QFileInfo(QString::fromStdString(mount + "/big")).size(), 20 * 1024 * 1024);
    EXPECT_EQ(readFile(QString::fromStdString(image)), empty);
    // Only files are listed, so the mount folder is left out; a.dmg standing alone means no
    // temporary file was left beside it.
    EXPECT_EQ(QDir(qpath("")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.dmg"});

    // Once the data fits, the same attachment detaches, and the file survives a new attach.
    QFile::remove(QString::fromStdString(mount + "/big"));
    writeFile(QString::fromStdString(mount + "/small"), "fits");
    ok({"detach", mount});
    ok({"attach", image, "-mountpoint", mount});
    EXPECT_EQ(readFile(QString::fromStdString(mount + "/small")), "fits");
    ok({"detach", mount});
}

TEST_F(HdiutilFailure, CorruptImagesAreRefused)
{
    const std::string image = path("a.dmg"), mount = path("m");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    ok({"convert", image, "-format", "UDZO", "-o", path("z.dmg")});
    const QByteArray good = readFile(qpath("z.dmg"));

    // Truncated, and damaged in its compressed data.
    writeFile(qpath("truncated.dmg"), good.left(good.size() - 700));
    QByteArray damaged = good;
    // Bytes 100 to 139 are each XORed with 0x5A, which changes every one of them.
    for (qsizetype i = 100; i < 140; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    writeFile(qpath("damaged.dmg"), damaged);
    // A raw image whose volume header is gone.
    QByteArray noVolume = readFile(QString::fromStdString(image));
    // Zeroes the 512 bytes at offset 1024, where the volume header sits.
    noVolume.replace(1024, 512, QByteArray(512, '\0'));
    writeFile(qpath("blank.dmg"), noVolume);

    for (const char* name : {"truncated.dmg", "damaged.dmg", "blank.dmg"}) {
        SCOPED_TRACE(name);
        fails({"attach", path(std::string(name)), "-mountpoint", mount}, "");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(mount)));
        if (std::string(name) != "blank.dmg") { // a disk without a volume still converts
            fails({"convert", path(std::string(name)), "-format", "UDZO", "-o", path("out.dmg")}, "");
            EXPECT_FALSE(QFileInfo::exists(qpath("out.dmg")));
        }
    }
    // Five images: a, z, truncated, damaged and blank. No out.dmg was left by any refused convert.
    EXPECT_EQ(QDir(qpath("")).entryList({"*.dmg"}, QDir::Files | QDir::Hidden).size(), 5);
}

namespace {

// Points the fork described at `fork` (80 bytes inside `bytes`) at a stretch past the
// volume's old end, says it holds `claimed` bytes there, grows the volume to match and
// writes the image to `file`, sparse: a small file claiming a lot of data.
void claimSparseTail(QByteArray& bytes, qsizetype fork, uint64_t claimed, const std::string& file)
{
    uint8_t* header = reinterpret_cast<uint8_t*>(bytes.data()) + 1024;
    uint8_t* f = reinterpret_cast<uint8_t*>(bytes.data()) + fork;
    // Offset 40 of the header is read as the block size and offset 44 as the volume's block count,
    // its old end.
    const uint64_t bs = vorlap::loadBE32(header + 40);
    const uint32_t oldEnd = vorlap::loadBE32(header + 44);
    // The claim is given in whole blocks; with 4096-byte blocks, 64 GiB would be 16777216 blocks.
    const auto blocks = static_cast<uint32_t>(claimed / bs);
    // The fork's old bytes go along, so the claim is the only thing wrong with it.
    const QByteArray data =
        bytes.mid(static_cast<qsizetype>(vorlap::loadBE32(f + 16) * bs), static_cast<qsizetype>(vorlap::loadBE64(f)));
    // The fork gets the claimed logical size and block count, and one extent that starts at the
    // old end and covers all the claimed blocks.
    vorlap::storeBE64(f, claimed);
    vorlap::storeBE32(f + 12, blocks);
    vorlap::storeBE32(f + 16, oldEnd);
    vorlap::storeBE32(f + 20, blocks);
    vorlap::storeBE32(header + 44, oldEnd + blocks);
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // resize sets the file's length to the new end without writing the gap; only the fork's old
    // bytes are written, at the old end.
    ASSERT_TRUE(out.resize(static_cast<qint64>((uint64_t{oldEnd} + blocks) * bs)));
    ASSERT_TRUE(out.seek(static_cast<qint64>(oldEnd * bs)));
    out.write(data);
}

struct HostileImage {
    const char* name;
    std::function<void(QByteArray&, const std::string& file)> damage; // writes the damaged image to `file`
    const char* reason;
};

} // namespace

TEST_F(HdiutilFailure, HostileImagesAreRefusedWithinBoundedMemory)
{
    const std::string image = path("a.dmg"), mount = path("m");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    ok({"attach", image, "-mountpoint", mount});
    writeFile(q(mount + "/f"), "data");
    ok({"detach", mount});
    // Each case damages its own copy of this image, so the cases do not affect each other.
    const QByteArray pristine = readFile(q(image));

    const std::vector<HostileImage> cases = {
        // A reader that takes the catalog's size on trust allocates all of it.
        {"catalog claims 64 GiB",
         [](QByteArray& bytes, const std::string& file) {
             // The fork at 0x110 in the volume header, which this case claims as the catalog's.
             claimSparseTail(bytes, 1024 + 0x110, uint64_t{64} << 30, file);
         },
         "the catalog is damaged"},
        // Unpacking it would fill the disk long before the end.
        {"file claims 4 TiB",
         [](QByteArray& bytes, const std::string& file) {
             const qsizetype record = fileRecordOf(bytes, "f");
             ASSERT_GE(record, 0);
             // The fork 88 bytes into the catalog record found for "f".
             claimSparseTail(bytes, record + 88, uint64_t{4} << 40, file);
         },
         "not enough space"},
    };
    for (const HostileImage& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        QByteArray bytes = pristine;
        const std::string file = path("hostile.dmg");
        hostile.damage(bytes, file);
        // Each damage has its own reason, and the mount folder must not be created either way.
        fails({"attach", file, "-mountpoint", mount}, hostile.reason);
        EXPECT_FALSE(QFileInfo::exists(q(mount)));
        QFile::remove(q(file));
    }
}

namespace {

struct UnwritableDetach {
    const char* name;
    std::function<void(const QString& mount, const QString& records)> spoil;
    const char* reason; // why a plain detach refuses
};

// Marks the attachment's records as those of an attach that was killed while unpacking.
void markIncomplete(const QString& records)
{
    for (const QString& name : QDir(records).entryList(QDir::Files)) {
        QByteArray text = readFile(records + "/" + name);
        ASSERT_TRUE(text.contains("complete=1\n")) << text.toStdString();
        writeFile(records + "/" + name, text.replace("complete=1\n", "complete=0\n"));
    }
}

} // namespace

TEST_F(HdiutilFailure, DetachNeverWritesWhatCannotBeWrittenAndForceAlwaysReleases)
{
    const std::string image = path("a.dmg"), mount = path("m");
    const std::vector<UnwritableDetach> cases = {
        {"interrupted attach",
         [](const QString& folder, const QString& records) {
             markIncomplete(records);
             // keep is then left readable and searchable but not writable by its owner (0500), so
             // the forced detach must still clear a folder it cannot write into.
             QFile::remove(folder + "/keep/two"); // the part an interrupted unpacking never reached
             ::chmod(QFile::encodeName(folder + "/keep").constData(), 0500);
         },
         "the attach did not finish"},
        {"volume too small for the changes",
         [](const QString& folder, const QString&) { writeFile(folder + "/big", QByteArray(20 * 1024 * 1024, 'b')); },
         "not enough space"},
    };
    for (const UnwritableDetach& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        // -ov replaces the image each round, so each case starts from a new empty volume.
        ok({"create", "-ov", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
        ok({"attach", image, "-mountpoint", mount});
        writeFile(q(mount + "/keep/one"), "1");
        writeFile(q(mount + "/keep/two"), "2");
        ok({"detach", mount});
        // The image holding keep/one and keep/two, the state each refused or forced detach must
        // leave as is.
        const QByteArray before = readFile(q(image));

        ok({"attach", image, "-mountpoint", mount});
        // The attachment's records live in the test folder under state/vorlap/hdiutil.
        spoiled.spoil(q(mount), qpath("state/vorlap/hdiutil"));
        fails({"detach", mount}, spoiled.reason);
        EXPECT_TRUE(readFile(q(image)) == before) << "the image was written";
        EXPECT_TRUE(QFileInfo::exists(q(mount + "/keep/one")));

        // -force succeeds where the plain detach refused, reports the changes as discarded,
        // removes the folder and the records, and leaves the image unchanged.
        const ShellResult forced = hdiutil({"detach", mount, "-force"});
        EXPECT_EQ(forced.exitCode, 0) << forced.output;
        EXPECT_NE(forced.output.find("discarded"), std::string::npos) << forced.output;
        EXPECT_FALSE(QFileInfo::exists(q(mount)));
        EXPECT_TRUE(QDir(qpath("state/vorlap/hdiutil")).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(readFile(q(image)) == before) << "the forced detach wrote the image";

        // What the image held before is all still there.
        ok({"attach", image, "-mountpoint", mount});
        // keep/two, deleted in the interrupted case, comes back from the untouched image.
        EXPECT_EQ(readFile(q(mount + "/keep/two")), "2");
        ok({"detach", mount});
    }
}

TEST_F(HdiutilFailure, OutputsReplaceOnlyRegularFiles)
{
    const std::string image = path("a.dmg");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    const auto makeFifo = [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; };
    const auto makeSocket = [](const std::string& at) {
        // Binding a Unix socket creates a file of socket type at the path, and closing the
        // descriptor leaves that file in place.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts the path to fit sun_path and ends it with a zero byte.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    const struct {
        const char* kind;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } specials[] = {{"FIFO", makeFifo, S_IFIFO}, {"socket", makeSocket, S_IFSOCK}};
    for (const auto& special : specials) {
        SCOPED_TRACE(special.kind);
        const std::string target = path("special.dmg");
        ASSERT_TRUE(special.make(target));
        fails({"convert", image, "-format", "UDZO", "-ov", "-o", target}, "not a regular file");
        fails({"create", "-ov", "-size", "1m", "-fs", "HFS+", "-volname", "V", target}, "not a regular file");
        struct stat st {};
        // lstat, not stat, so this looks at the special file itself, which must still be there
        // with its type.
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, special.type);
        // A link to one is refused the same way, and stays a link.
        QFile::link(q(target), qpath("link.dmg"));
        fails({"convert", image, "-format", "UDZO", "-ov", "-o", path("link.dmg")}, "not a regular file");
        EXPECT_TRUE(QFileInfo(qpath("link.dmg")).isSymLink());
        // Three entries: a.dmg, the special file (listed through QDir::System) and the link. No
        // output or temporary file appeared.
        EXPECT_EQ(QDir(qpath("")).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 3);
        QFile::remove(qpath("link.dmg"));
        ::unlink(target.c_str());
    }
}

namespace {

// Which file is at `path` and when it last changed: the engine replaces an image by renaming
// a new file over it, or writes it in place, and either shows here.
std::tuple<ino_t, time_t, long> identityOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Inode and modification time. A rename over the image changes the inode and an in-place write
    // changes the time, so either one makes the tuple differ.
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

struct Interruption {
    std::vector<std::string> arguments;
    int signal;
    std::function<bool()> atWork; // true once the verb is writing
    std::string said;
};

} // namespace

TEST_F(HdiutilFailure, InterruptedVerbsUndoTheirWorkAndExitAsTheSignalAsks)
{
    // 128 MiB that zlib cannot shrink: long enough at work to be caught in the middle.
    const std::string image = path("a.dmg"), mount = path("m"), out = path("out.dmg");
    ok({"create", "-size", "160m", "-fs", "HFS+", "-volname", "V", image});
    ok({"attach", image, "-mountpoint", mount});
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(q(mount + "/big"), block.repeated(128));
    ok({"detach", mount});
    const auto before = identityOf(image);
    const auto staging = [this] {
        // Hidden ".*.partial-*" files in the test folder show that convert or detach is writing
        // its output.
        return !QDir(qpath("")).entryList({".*.partial-*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    // An attach is at work once the unpacked file has any bytes.
    const auto unpacking = [&] { return QFileInfo(q(mount + "/big")).size() > 0; };
    const std::string attach = "what it unpacked was removed and nothing is attached\n";
    const std::vector<Interruption> cases = {
        {{"attach", image, "-mountpoint", mount}, SIGINT, unpacking, "attach interrupted by SIGINT; " + attach},
        {{"attach", image, "-mountpoint", mount}, SIGTERM, unpacking, "attach interrupted by SIGTERM; " + attach},
        {{"convert", image, "-format", "UDZO", "-o", out},
         SIGINT,
         staging,
         "convert interrupted by SIGINT; no output was written\n"},
        {{"detach", mount},
         SIGHUP,
         staging,
         "detach interrupted by SIGHUP; the image and the attached folder are as they were\n"},
    };
    for (const Interruption& c : cases) {
        SCOPED_TRACE(c.said);
        const bool detaching = c.arguments[0] == "detach";
        // A detach needs an attachment to interrupt, so one is made first.
        if (detaching)
            ok({"attach", image, "-mountpoint", mount});
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments;
        for (const std::string& argument : c.arguments)
            arguments << q(argument);
        tool.start(q(binaryPath("hdiutil")), arguments);
        // Polls every millisecond, at most 30000 times, until the verb is at work; then it gets
        // the signal.
        for (int waited = 0; tool.waitForStarted() && !c.atWork() && waited < 30000; ++waited)
            QThread::msleep(1);
        // If the verb finished before it was caught, the signal would test nothing, so the case
        // stops.
        ASSERT_EQ(tool.state(), QProcess::Running) << "not caught at work: " << tool.readAll().toStdString();
        ::kill(static_cast<pid_t>(tool.processId()), c.signal);
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.readAll().toStdString(), "hdiutil: " + c.said);
        // The exit status is 128 plus the signal: 130 for SIGINT, 143 for SIGTERM and 129 for
        // SIGHUP.
        EXPECT_EQ(tool.exitCode(), 128 + c.signal);

        // No output, no temporary file, the image untouched; only an interrupted detach
        // leaves an attachment: the one it found, whole.
        EXPECT_FALSE(staging() || QFileInfo::exists(q(out)));
        EXPECT_EQ(identityOf(image), before);
        // An interrupted detach leaves its attachment's two record files in place; the other verbs
        // leave none.
        EXPECT_EQ(QDir(qpath("state/vorlap/hdiutil")).entryList(QDir::Files).size(), detaching ? 2 : 0);
        // 128 << 20 is the whole 128 MiB file: the interrupted detach left the folder as it found
        // it, while an interrupted attach removed what it had unpacked.
        EXPECT_EQ(QFileInfo(q(mount + "/big")).size(), detaching ? 128 << 20 : 0);
        EXPECT_EQ(QFileInfo::exists(q(mount)), detaching);
        if (detaching)
            ok({"detach", mount});
    }
}
