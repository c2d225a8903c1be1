// The build's own sequence of calls — create, attach, copy in, detach, convert — run twice
// at once, and images macOS made attached. The whole sequence read by independent
// readers is the end-to-end build test's job.
#include "HdiutilFixture.h"

#include "platform/ExtendedAttributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

using namespace vorlap::test;

class HdiutilWorkflow : public HdiutilFixture {};

// Each of the two threads runs the whole build on its own image and mount folder, keyed by `name`,
// so the threads share no paths; only the work on one HFS+ implementation overlaps.
TEST_F(HdiutilWorkflow, TwoBuildsAtOnceKeepApart)
{
    auto flow = [this](const std::string& name) {
        const std::string image = path(name + ".dmg"), mount = path("Volumes/" + name);
        EXPECT_EQ(ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", name, image}), "created: " + image + "\n");
        // Shifting by 20 gives whole MiB, so the trailer must stay under 1 MiB: 16·1048576 + 512
        // bytes still shifts to 16.
        EXPECT_EQ(QFileInfo(q(image)).size() >> 20, 16); // the volume, then the trailer
        ok({"attach", image, "-mountpoint", mount, "-nobrowse"});
        // Each file is named after its build and holds that name, so a file that lands in the
        // other thread's volume shows up in the check below.
        for (int i = 0; i < 20; ++i)
            writeFile(QString::fromStdString(mount + "/" + name + "-" + std::to_string(i)),
                      QByteArray::fromStdString(name));
        EXPECT_EQ(ok({"detach", mount}), "\"" + mount + "\" ejected.\n");
        // Detach must also remove the mount folder that attach created.
        EXPECT_FALSE(QFileInfo::exists(q(mount)));
        const std::string final = path(name + "-final.dmg");
        EXPECT_EQ(ok({"convert", image, "-format", "UDZO", "-o", final}), "created: " + final + "\n");
    };
    std::thread first(flow, "first"), second(flow, "second");
    first.join();
    second.join();
    // The final compressed images are attached again after both threads have joined. Each must
    // hold exactly its own 20 files, none from the other build.
    for (const std::string name : {"first", "second"}) {
        const std::string mount = path("Volumes/check-" + name);
        ok({"attach", path(name + "-final.dmg"), "-mountpoint", mount});
        const QStringList entries = QDir(QString::fromStdString(mount)).entryList(QDir::Files);
        EXPECT_EQ(entries.size(), 20) << name;
        for (const QString& entry : entries)
            EXPECT_TRUE(entry.startsWith(QString::fromStdString(name))) << entry.toStdString();
        ok({"detach", mount});
    }
}

TEST_F(HdiutilWorkflow, ImagesMadeByMacOSAttach)
{
    // GUID partition map, chunks out of sector order, files "a" and "b".
    const std::string mount = path("Volumes/mydisk");
    ok({"attach", fixturePath("libdmg-hdiutil.hfs.dmg"), "-mountpoint", mount, "-nobrowse"});
    EXPECT_EQ(readFile(QString::fromStdString(mount + "/a")), "content-a\n");
    EXPECT_EQ(readFile(QString::fromStdString(mount + "/b")), "content-b\n");
    ok({"detach", mount});

    const std::string other = path("Volumes/dfvfs");
    // The compressed fixture's bytes are kept to compare after detach at the end of the test.
    const QByteArray before = readFile(q(fixturePath("dfvfs-hfsplus_zlib.dmg")));
    ok({"attach", fixturePath("dfvfs-hfsplus_zlib.dmg"), "-mountpoint", other});
    EXPECT_TRUE(QFileInfo(QString::fromStdString(other + "/a_directory")).isDir());
    EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(other + "/a_link")),
              QString::fromStdString(other + "/a_directory/another_file"));
    // Attributes and resource forks as extended attributes, with the bytes 7-Zip reads.
    const auto attribute = [&](const std::string& item, const std::string& name) {
        std::vector<uint8_t> value;
        EXPECT_EQ(vorlap::platform::readAttribute(other + "/" + item, name, value), 0) << item << " " << name;
        return std::string(value.begin(), value.end());
    };
    const auto stream = [&](const std::string& item) {
        return runProgram({"7zz", "x", "-so", fixturePath("dfvfs-hfsplus_zlib.dmg"), "*/" + item}).output;
    };
    // 7-Zip names a named attribute "file:name" and a resource fork "file:rsrc". Attach must
    // expose the same bytes as extended attributes.
    EXPECT_EQ(attribute("a_directory/a_file", "myxattr"), stream("a_directory/a_file:myxattr"));
    EXPECT_EQ(attribute("a_directory/a_resourcefork", "com.apple.ResourceFork"),
              stream("a_directory/a_resourcefork:rsrc"));
    // Only the length of the Finder info is checked, 32 bytes, not its content.
    EXPECT_EQ(attribute("passwords.txt", "com.apple.FinderInfo").size(), 32u);
    ok({"detach", other});

    // A compressed image is attached read-only: detach leaves the file exactly as it was.
    EXPECT_EQ(readFile(q(fixturePath("dfvfs-hfsplus_zlib.dmg"))), before);
}

namespace {

// Every regular file 7-Zip extracts from the image, its streams ("file:name", "file:rsrc")
// included.
std::map<std::string, std::string> sevenZipContents(const std::string& image, const std::string& folder)
{
    // Extracts into `folder`. A nonzero exit fails the test but still returns whatever was
    // extracted.
    const ShellResult extracted = runProgram({"7zz", "x", "-snld", "-o" + folder, image});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    std::map<std::string, std::string> contents;
    // Keys are paths relative to `folder`, so two maps compare equal only when names and contents
    // all match, wherever the folder was.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            contents[entry.path().lexically_relative(folder)] =
                readFile(QString::fromStdString(entry.path())).toStdString();
    // The folder is removed so the next call can extract into the same path from scratch.
    std::filesystem::remove_all(folder);
    return contents;
}

// Writes `value` as the attribute `name`, failing the test unless writeAttribute returns 0.
void setAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    EXPECT_EQ(
        vorlap::platform::writeAttribute(path, name, reinterpret_cast<const uint8_t*>(value.data()), value.size()), 0)
        << path << " " << name;
}

} // namespace

TEST_F(HdiutilWorkflow, AttachAndDetachKeepAttributesResourceForksAndFinderInfo)
{
    // A volume macOS made (an attribute, a resource fork), and one of ours with Finder info
    // on a folder and a file, many small attributes and, attached in a tmpfs folder that
    // holds them, a value and a resource fork too large for the ext4 folders the rest of
    // the test uses: those the attachment keeps aside.
    const std::string made = path("made.hfs"), ours = path("ours.dmg"),
                      roomy = "/dev/shm/vorlap-" + std::to_string(::getpid());
    ASSERT_TRUE(QFile::copy(q(fixturePath("dfvfs-hfsplus.raw")), q(made)));
    // The copy is made owner read/write so attach and detach can write the volume back.
    ASSERT_TRUE(QFile(q(made)).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "Ours", ours});
    ok({"attach", ours, "-mountpoint", roomy});
    ASSERT_EQ(::mkdir((roomy + "/folder").c_str(), 0755), 0);
    writeFile(q(roomy + "/folder/file"), "data");
    // Thirty-two bytes with only byte 8 nonzero. The end of the test reads byte 8 back from the
    // folder.
    setAttribute(roomy + "/folder", "com.apple.FinderInfo", std::string(8, '\0') + "\x40" + std::string(23, '\0'));
    // Eight characters plus 24 zeros, the 32 bytes a Finder info value has.
    setAttribute(roomy + "/folder/file", "com.apple.FinderInfo", "TEXTttxt" + std::string(24, '\0'));
    // Fifty empty files, each with a 200-byte attribute whose letter cycles with i % 26: file 27
    // gets 'b'.
    for (int i = 0; i < 50; ++i) {
        writeFile(q(roomy + "/folder/small-" + std::to_string(i)), "");
        setAttribute(roomy + "/folder/small-" + std::to_string(i), "com.example.small",
                     std::string(200, char('a' + i % 26)));
    }
    // This probe tests whether tmpfs accepts a 10000-byte value. When it does, the value stays on
    // the file, and with the 60000-byte resource fork these are the two the warning below counts.
    const bool tmpfsHoldsLargeValues =
        vorlap::platform::writeAttribute(roomy + "/folder/file", "com.example.large",
                                         reinterpret_cast<const uint8_t*>(std::string(10000, 'L').data()), 10000) == 0;
    if (tmpfsHoldsLargeValues)
        setAttribute(roomy + "/folder/file", "com.apple.ResourceFork", std::string(60000, 'R'));
    ok({"detach", roomy});

    for (const std::string& image : {made, ours}) {
        SCOPED_TRACE(image);
        const auto before = sevenZipContents(image, path("7z"));
        // The raw result is used instead of `ok` so the warning text in the output can be
        // searched.
        const ShellResult attached = hdiutil({"attach", image, "-mountpoint", path("m")});
        EXPECT_EQ(attached.exitCode, 0) << attached.output;
        if (image == ours && tmpfsHoldsLargeValues) {
            EXPECT_NE(attached.output.find("cannot hold 2 of the volume's attribute values and resource forks"),
                      std::string::npos)
                << attached.output;
        }
        ok({"detach", path("m")});
        // After an attach and detach that changed nothing, 7-Zip must read the image exactly as
        // before.
        EXPECT_EQ(sevenZipContents(image, path("7z")), before);
    }
    // This confirms the comparison on the macOS image really covered a resource-fork stream.
    EXPECT_TRUE(sevenZipContents(made, path("7z")).count("hfsplus_test/a_directory/a_resourcefork:rsrc"));
    ok({"attach", ours, "-mountpoint", path("m")});
    std::vector<uint8_t> finderInfo;
    EXPECT_EQ(vorlap::platform::readAttribute(path("m/folder"), "com.apple.FinderInfo", finderInfo), 0);
    // A value of 8 bytes or fewer compares as 0, so a short value fails here rather than reading
    // past its end.
    EXPECT_EQ(finderInfo.size() > 8 ? finderInfo[8] : 0, 0x40);
    ok({"detach", path("m")});
}

TEST_F(HdiutilWorkflow, DetachKeepsTheCatalogFieldsOfItemsLeftUnchanged)
{
    // macOS made the volume: owners 501 and 20, dates of 2022, its own IDs, items without
    // a "date added". What libfshfs reads of each item stays, but for the changed one.
    const std::string image = path("made.hfs"), mount = path("m");
    ASSERT_TRUE(QFile::copy(q(fixturePath("dfvfs-hfsplus.raw")), q(image)));
    ASSERT_TRUE(QFile(q(image)).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const std::vector<std::string> items = {"/", "/a_directory", "/a_directory/a_file", "/a_link", "/passwords.txt"};
    std::map<std::string, std::string> before;
    for (const std::string& item : items)
        before[item] = runProgram({"fshfsinfo", "-F", item, image}).output;
    // This checks that the fixture's owner is 501, so an unchanged printout shows the owner was
    // kept and not replaced by the test user.
    ASSERT_NE(before["/passwords.txt"].find("Owner identifier\t: 501"), std::string::npos) << before["/passwords.txt"];

    ok({"attach", image, "-mountpoint", mount});
    writeFile(q(mount + "/passwords.txt"), "changed");
    ok({"detach", mount});
    for (const std::string& item : items) {
        const std::string after = runProgram({"fshfsinfo", "-F", item, image}).output;
        if (item != "/passwords.txt")
            EXPECT_EQ(after, before[item]) << item;
        else // as new: created now, by us
            EXPECT_EQ(after.find("Creation time\t\t: Jan 14, 2022"), std::string::npos) << after;
    }
}

TEST_F(HdiutilWorkflow, HardLinksStayHardLinksAndZerosUnpackWithoutCopies)
{
    const std::string image = path("a.dmg"), mount = path("m");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    ok({"attach", image, "-mountpoint", mount});
    // A 1 MiB pattern from i·31 + 7, so reading any other data through a link fails the
    // comparison.
    QByteArray content(1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + 7);
    writeFile(q(mount + "/link00"), content);
    constexpr int links = 40;
    ASSERT_TRUE(QDir().mkpath(q(mount + "/deeper")));
    // This makes 39 more links to link00, 40 names in all. Odd i go into "deeper": i = 7 gives
    // "deeper/link17", which is read below.
    for (int i = 1; i < links; ++i)
        ASSERT_EQ(::link((mount + "/link00").c_str(),
                         (mount + (i % 2 ? "/deeper" : "") + "/link" + std::to_string(10 + i)).c_str()),
                  0);
    writeFile(q(mount + "/zeros"), QByteArray(8 * 1024 * 1024, '\0'));
    // Forty 1 MiB copies plus the 8 MiB of zeros exceed the 16 MiB volume, so this detach only
    // succeeds if the links stay one file.
    ok({"detach", mount}); // 40 copies would not fit

    // Round 0 checks the image written by the first detach. Round 1 checks it after the round-0
    // detach wrote it back again.
    for (int round = 0; round < 2; ++round) { // and again, written back by us
        ok({"attach", image, "-mountpoint", mount});
        struct stat first {};
        ASSERT_EQ(::stat((mount + "/link00").c_str(), &first), 0);
        // All 40 names must count as links of one inode, and each must share link00's inode
        // number.
        EXPECT_EQ(first.st_nlink, static_cast<nlink_t>(links));
        for (int i = 1; i < links; ++i) {
            struct stat st {};
            ASSERT_EQ(::stat((mount + (i % 2 ? "/deeper" : "") + "/link" + std::to_string(10 + i)).c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, first.st_ino) << i;
        }
        EXPECT_TRUE(readFile(q(mount + "/deeper/link17")) == content);
        struct stat zeros {};
        ASSERT_EQ(::stat((mount + "/zeros").c_str(), &zeros), 0);
        EXPECT_EQ(zeros.st_size, 8 * 1024 * 1024);
        // st_blocks counts 512-byte units. Under 1 MiB allocated for an 8 MiB file means the zeros
        // were not stored as data.
        EXPECT_LT(zeros.st_blocks * 512, 1024 * 1024) << "the zeros were written out";
        EXPECT_TRUE(readFile(q(mount + "/zeros")) == QByteArray(8 * 1024 * 1024, '\0'));
        ok({"detach", mount});
    }
}

TEST_F(HdiutilWorkflow, NamesUnpackComposedAndTooLongOnesAreNamed)
{
    // Stored decomposed, 127 "é" take 381 bytes; composed again they are the 254 the user wrote.
    const std::string image = path("a.dmg"), mount = path("m");
    // Each entry pairs the name written with the name it must read back as after attach. An empty
    // `unpacked` marks the entry that is made too long below.
    const struct {
        QString written;
        QString unpacked; // what the name reads back as (NFC)
    } names[] = {
        {QString(127, QChar(0x00E9)), QString(127, QChar(0x00E9))},
        {QString::fromUtf8("\u01D6\u1E69\u1F82\u04D3 Ω\u0307 \uD55C"),
         QString::fromUtf8("\u01D6\u1E69\u1F82\u04D3 Ω\u0307 \uD55C")},
        {QString::fromUtf8("e\u0301\u0327"),
         QString::fromUtf8("e\u0301\u0327").normalized(QString::NormalizationForm_C)},
        {QString::fromUtf8("A\u030A\u212B"), QString::fromUtf8("\u00C5\u212B")}, // HFS+ leaves U+2000..U+2FFF alone
        {QString(86, QChar('k')), QString()}, // made 86 "日" below: 258 bytes fit no Linux name
    };
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    ok({"attach", image, "-mountpoint", mount});
    for (const auto& name : names)
        writeFile(q(mount) + "/" + name.written, name.written.toUtf8());
    // Reaches the long name by patching the detached image: each occurrence of the 86 "k" in its
    // stored form is overwritten by the same-length form of 86 "日".
    ok({"detach", mount});
    QByteArray bytes = readFile(q(image));
    // Both names are 86 characters of one UTF-16 unit each, so `wide` is exactly as long as
    // `plain`, and the in-place replace leaves the image size unchanged.
    const QByteArray plain = utf16Name(names[4].written), wide = utf16Name(QString(86, QChar(0x65E5)));
    for (qsizetype at = bytes.indexOf(plain); at >= 0; at = bytes.indexOf(plain, at + 1))
        bytes.replace(at, wide.size(), wide);
    // The file is still unpatched here, so this copy is kept to restore after the refused attach.
    QByteArray withoutLongName = readFile(q(image));
    writeFile(q(image), bytes);

    // Attach must fail with status 1, name the offending name in its message, and leave no mount
    // folder behind.
    const ShellResult refused = hdiutil({"attach", image, "-mountpoint", mount});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find(QString(86, QChar(0x65E5)).toStdString() + "\" is too long"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(QFileInfo::exists(q(mount)));

    writeFile(q(image), withoutLongName);
    ok({"attach", image, "-mountpoint", mount});
    for (const auto& name : names) {
        // The long-name entry was never present in the restored image, so it is skipped.
        if (name.unpacked.isEmpty())
            continue;
        SCOPED_TRACE(name.unpacked.toStdString());
        // The file is opened under the composed name, and its content, the UTF-8 of the name as
        // written, shows it is the same file.
        EXPECT_EQ(readFile(q(mount) + "/" + name.unpacked), name.written.toUtf8());
    }
    // Written back and read again, the names are still the same.
    ok({"detach", mount});
    ok({"attach", image, "-mountpoint", mount});
    EXPECT_TRUE(QFileInfo::exists(q(mount) + "/" + names[0].unpacked));
    ok({"detach", mount});
}

TEST_F(HdiutilWorkflow, AnExistingMountFolderKeepsItsPermissions)
{
    // The mount folder is made by the test with mode 0751 before each attach. Neither attach nor
    // detach may change that mode, and detach must leave the folder in place and empty.
    const std::string image = path("a.dmg"), mount = path("mine");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    ok({"convert", image, "-format", "UDZO", "-o", path("z.dmg")});
    // The first attach is of the writable image, the second of its UDZO conversion, which attaches
    // read-only.
    for (const std::string& attached : {image, path("z.dmg")}) { // writable, then read-only
        SCOPED_TRACE(attached);
        ASSERT_TRUE(QDir().mkpath(q(mount)));
        ASSERT_EQ(::chmod(mount.c_str(), 0751), 0);
        ok({"attach", attached, "-mountpoint", mount});
        struct stat st {};
        ASSERT_EQ(::stat(mount.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        ok({"detach", mount});
        ASSERT_EQ(::stat(mount.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        EXPECT_TRUE(QDir(q(mount)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(HdiutilWorkflow, WithoutAHomeFolderRecordsGoToAPrivateFolderOfTheUser)
{
    // With HOME and both XDG folders unset, records go under TMPDIR in a folder named for the user
    // id.
    for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        environment.unset(name);
    environment.setPath("TMPDIR", qpath("tmp"));
    ASSERT_TRUE(QDir().mkpath(qpath("tmp")));
    const std::string image = path("a.dmg"), mount = path("m");
    const std::string records = path("tmp/vorlap-" + std::to_string(::getuid()) + "/state/vorlap/hdiutil");
    ok({"create", "-size", "16m", "-fs", "HFS+", "-volname", "V", image});
    EXPECT_NE(ok({"attach", image, "-mountpoint", mount}).find("kept in " + records), std::string::npos);
    // Attach leaves two record files there, and detach removes both.
    EXPECT_EQ(QDir(q(records)).entryList(QDir::Files).size(), 2);
    ok({"detach", mount});
    EXPECT_TRUE(QDir(q(records)).entryList(QDir::Files).isEmpty());

    // A folder of that name that others may write into is not trusted.
    ASSERT_EQ(::chmod(path("tmp/vorlap-" + std::to_string(::getuid())).c_str(), 0777), 0);
    const ShellResult refused = hdiutil({"attach", image, "-mountpoint", mount});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("not a private folder of this user"), std::string::npos) << refused.output;
}
