// Tree -> image -> tree, read back by our reader and by independent ones: 7-Zip,
// libfshfs and the Linux kernel's hfsplus driver.
#include "HfsTestSupport.h"
#include "support/SevenZip.h"
#include "support/Shell.h"
#include "support/TestPaths.h"

#include "diskimage/ByteSource.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/ItemRecords.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "diskimage/hfsplus/VolumeReader.h"
#include "diskimage/hfsplus/VolumeWriter.h"
#include "platform/ExtendedAttributes.h"
#include "platform/ItemMetadata.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::hfsplus;
using namespace vorlap::test::hfs;
using vorlap::test::expectSevenZipHappy;
using vorlap::test::runProgram;

namespace {

// Three items in the sample tree get their modification times set from this value, each one second
// apart, so the round trips can check that those exact times come back instead of the time the
// tree was written.
constexpr int64_t fixedTime = 1234567890; // 2009-02-13

// Defaults build the full tree with the emoji name, no large file and no "many" folder; the kernel
// test turns the emoji off and adds the large file and thousands of files.
struct TreeOptions {
    bool emoji = true;
    size_t bigFileBytes = 0;
    int manyFiles = 0;
};

// Builds the same tree for every round trip: nested folders, two kinds of symlink, names with
// accents, CJK, Hangul and a colon, files just below and above 4096 bytes, non-default modes and a
// read-only folder.
void buildSampleTree(const std::string& root, const TreeOptions& options)
{
    makeFolder(root + "/.background");
    writeFile(root + "/.background/background-0123456789abcdef.png", patternBytes(5000, 1));
    writeFile(root + "/.DS_Store", patternBytes(6148, 2));
    makeFolder(root + "/App.app");
    makeFolder(root + "/App.app/Contents");
    makeFolder(root + "/App.app/Contents/MacOS");
    writeFile(root + "/App.app/Contents/MacOS/App", patternBytes(10000, 3), 0755);
    writeFile(root + "/App.app/Contents/Info.plist", "<plist/>\n");
    makeFolder(root + "/App.app/Contents/Resources");
    writeFile(root + "/App.app/Contents/Resources/empty.txt", "");
    makeFolder(root + "/App.app/Contents/Resources/en.lproj");
    makeFolder(root + "/App.app/Contents/Resources/en.lproj/Deep");
    writeFile(root + "/App.app/Contents/Resources/en.lproj/Deep/strings", "x");
    makeSymlink("/Applications", root + "/Applications");
    makeSymlink("App.app/Contents/Info.plist", root + "/relative link");
    // Mode 0700 differs from the default so the folder mode comparison in
    // expectExtractedTreeMatches has something to catch.
    makeFolder(root + "/Empty Folder", 0700);
    writeFile(root + "/caf\u00e9", "accent");
    writeFile(root + "/\u00dcn\u00efc\u00f6d\u00e9 \u65e5\u672c\u8a9e.txt", "nihongo");
    writeFile(root + "/\ud55c\uad6d\uc5b4", "hangul");
    writeFile(root + "/Mixed Case.TXT", "mixed");
    writeFile(root + "/lower.txt", "lower");
    writeFile(root + "/a:b", "colon");
    writeFile(root + "/_under", "under");
    writeFile(root + "/[bracket]", "bracket");
    // Sizes on either side of 4096 bytes, so a file that ends exactly on that boundary and one
    // that needs one byte more are both read back.
    writeFile(root + "/exact4096", patternBytes(4096, 4));
    writeFile(root + "/exact4097", patternBytes(4097, 5));
    writeFile(root + "/setuid-free", "mode", 0750);
    if (options.emoji)
        writeFile(root + "/\U0001F600 smile.txt", "emoji");
    makeFolder(root + "/locked");
    writeFile(root + "/locked/inside", "in a read-only folder");
    ::chmod((root + "/locked").c_str(), 0555);
    if (options.bigFileBytes)
        writeFile(root + "/big.bin", patternBytes(options.bigFileBytes, 6));
    if (options.manyFiles) {
        makeFolder(root + "/many");
        for (int i = 0; i < options.manyFiles; ++i)
            writeFile(root + "/many/file-" + std::to_string(i) + ".txt", std::to_string(i));
    }
    setModificationTime(root + "/lower.txt", fixedTime);
    setModificationTime(root + "/Applications", fixedTime + 1);
    setModificationTime(root + "/App.app/Contents", fixedTime + 2);
}

// An attribute as readers name it: "com.apple.ResourceFork" is the resource fork.
struct Attribute {
    // The name is either a real extended attribute or "com.apple.ResourceFork", which readers
    // expose as the resource fork instead.
    std::string path, name, value;
};

void setAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    ASSERT_EQ(vorlap::platform::writeAttribute(path, name, bytes, value.size()), 0) << path << " " << name;
}

// Finder info on a file and a folder, a small resource fork, an attribute on each of 60
// files (enough records for an index node), and what no Linux file system holds as an
// attribute: a 10,000-byte value and a 100,000-byte resource fork, kept in an attachment's
// record (`recordPath`) the way `hdiutil attach` keeps them.
std::vector<Attribute> addAttributes(const std::string& root, const std::string& recordPath)
{
    // Both Finder info values are 32 bytes long, and the resource fork is small enough to be set
    // as a plain extended attribute.
    std::vector<Attribute> added = {
        {"App.app", "com.apple.FinderInfo", std::string(8, '\0') + "\x04" + std::string(23, '\0')},
        {"lower.txt", "com.apple.FinderInfo", "TEXTttxt" + std::string(24, '\0')},
        {"exact4096", "com.apple.ResourceFork", patternBytes(2000, 7)},
    };
    makeFolder(root + "/attrs");
    // Files a-100 to a-159 each get one attribute. Names cycle through note-0, note-1 and note-2,
    // and values grow by one byte from 180, so i = 5 gives "com.example.note-2" with 185 bytes.
    for (int i = 0; i < 60; ++i) {
        const std::string name = "attrs/a-" + std::to_string(100 + i);
        writeFile(root + "/" + name, "");
        added.push_back({name, "com.example.note-" + std::to_string(i % 3), patternBytes(180 + i, i)});
    }
    for (const Attribute& a : added)
        setAttribute(root + "/" + a.path, a.name, a.value);

    // These two values are not set on the file. They go only into the item record file, which is
    // passed to the writer through withRecords.
    const std::vector<Attribute> kept = {{"lower.txt", "com.apple.ResourceFork", patternBytes(100000, 8)},
                                         {"lower.txt", "com.example.large", patternBytes(10000, 9)}};
    // Each kept value is written with beginValue, then append, then endValue, whose result is
    // stored in record.kept. finish then writes the single record for lower.txt.
    auto records = ItemRecordWriter::create(recordPath);
    EXPECT_TRUE(records.has_value());
    ItemRecord record;
    struct stat st {};
    ::lstat((root + "/lower.txt").c_str(), &st);
    record.itemNumber = st.st_ino;
    record.changeSeconds = st.st_ctim.tv_sec;
    record.changeNanoseconds = static_cast<uint32_t>(st.st_ctim.tv_nsec);
    record.id = static_cast<uint32_t>(st.st_ino);
    const auto birth = vorlap::platform::creationTime(root + "/lower.txt");
    // The first date uses the birth time where the platform reports one and falls back to the
    // modification time otherwise, matching creationOf in the round-trip test.
    record.dates = {hfsDateFromUnix(birth ? birth->seconds : st.st_mtim.tv_sec), hfsDateFromUnix(st.st_mtim.tv_sec),
                    hfsDateFromUnix(st.st_ctim.tv_sec), hfsDateFromUnix(st.st_atim.tv_sec), 0};
    record.bsd = {st.st_uid, st.st_gid, 0, 0, static_cast<uint16_t>(st.st_mode), 1};
    for (const Attribute& a : kept) {
        records->beginValue(a.name);
        EXPECT_TRUE(records->append(reinterpret_cast<const uint8_t*>(a.value.data()), a.value.size()));
        record.kept.push_back(records->endValue());
        // Kept values are appended to the returned list so expectAttributesRead checks them
        // together with the ones set on disk.
        added.push_back(a);
    }
    EXPECT_TRUE(records->finish({}, {record}));
    return added;
}

// Takes the options by value and returns a copy with the record file opened from `recordPath`,
// which addAttributes must have finished writing first.
VolumeOptions withRecords(VolumeOptions options, const std::string& recordPath)
{
    auto records = ItemRecords::open(recordPath);
    EXPECT_TRUE(records.has_value());
    options.records = *records;
    return options;
}

// What the volume should show for an item of the source tree.
struct Expected {
    ItemKind kind;
    std::string sourcePath;
    uint16_t mode = 0;
    uint64_t size = 0;
    int64_t modifyTime = 0;
    uint64_t itemNumber = 0;
    std::string linkTarget;
};

// Converts a source name to HFS+ form and back, so the expected key is the name as the volume
// stores it. For example "café" becomes "cafe" plus a combining accent. A name that fails
// conversion maps to "<invalid>", which matches no listed entry.
std::string storedName(const std::string& name)
{
    auto hfs = hfsNameFromUtf8(name);
    return hfs ? utf8FromHfsName(*hfs) : "<invalid>";
}

// Walks the source tree depth first without following links. Keys are stored-name paths relative
// to the root, and the root itself gets no entry. A symlink's size is the length of its target, so
// "relative link" → "App.app/Contents/Info.plist" expects 27.
std::map<std::string, Expected> expectedEntries(const std::string& root)
{
    std::map<std::string, Expected> out;
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                           const std::string& prefix) {
        for (const std::string& name : folderEntries(dir)) {
            const std::string path = dir + "/" + name;
            struct stat st {};
            ::lstat(path.c_str(), &st);
            Expected e;
            e.sourcePath = path;
            e.mode = static_cast<uint16_t>(st.st_mode);
            e.modifyTime = st.st_mtim.tv_sec;
            e.itemNumber = st.st_ino;
            const std::string key = prefix + storedName(name);
            if (S_ISDIR(st.st_mode)) {
                e.kind = ItemKind::Folder;
                out[key] = e;
                walk(path, key + "/");
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                e.kind = ItemKind::Symlink;
                e.linkTarget = std::filesystem::read_symlink(path).string();
                e.size = e.linkTarget.size();
            } else {
                e.kind = ItemKind::File;
                e.size = static_cast<uint64_t>(st.st_size);
            }
            out[key] = e;
        }
    };
    walk(root, "");
    return out;
}

// The opened FileByteSource is handed back through `source`, so the caller holds it for as long as
// it uses the returned reader. On any failure the result is null and a test failure has already
// been recorded.
std::unique_ptr<VolumeReader> openVolume(const std::string& image, std::unique_ptr<FileByteSource>& source)
{
    auto file = FileByteSource::open(image);
    EXPECT_TRUE(file.has_value());
    if (!file)
        return nullptr;
    source = std::move(*file);
    auto reader = VolumeReader::open(*source);
    EXPECT_TRUE(reader.has_value()) << reader.error().message;
    return reader ? std::move(*reader) : nullptr;
}

void expectExtractedTreeMatches(const std::map<std::string, Expected>& expected, const std::string& out)
{
    for (const auto& [path, e] : expected) {
        SCOPED_TRACE(path);
        // Unpacked names are composed again (NFC), whatever form the source used.
        const std::string extracted =
            out + "/" + QString::fromStdString(path).normalized(QString::NormalizationForm_C).toStdString();
        struct stat st {};
        // Only the permission bits (07777) of files and folders are compared. Symlinks are checked
        // by target alone.
        ASSERT_EQ(::lstat(extracted.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, e.modifyTime);
        if (e.kind == ItemKind::Folder) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, e.mode & 07777u);
        } else if (e.kind == ItemKind::Symlink) {
            ASSERT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(extracted).string(), e.linkTarget);
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, e.mode & 07777u);
            EXPECT_TRUE(readFile(extracted) == readFile(e.sourcePath));
        }
    }
    // recursive_directory_iterator does not follow symlinks by default, so each link counts once.
    // Matching the count proves extraction made no item beyond the expected ones.
    size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(out);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        ++count;
    EXPECT_EQ(count, expected.size());
}

// Paths and sizes 7-Zip lists for the volume ("VOLUME/path" with ':' shown as '_'), and
// its items' attributes and resource forks as streams "VOLUME/path:name", "VOLUME/path:rsrc".
std::map<std::string, std::string> sevenZipListing(const std::string& image)
{
    // With "-slt" 7-Zip prints one "Key = value" line per property, and each item starts with its
    // "Path = " line.
    const auto listed = runProgram({"7zz", "l", "-slt", "-sns", image});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::map<std::string, std::string> out;
    std::istringstream lines(listed.output);
    std::string line, path;
    // A "Size = " line is paired with the last path seen. A path that has no such line before the
    // next path is left out of the map.
    while (std::getline(lines, line)) {
        if (line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        else if (line.rfind("Size = ", 0) == 0 && !path.empty())
            out[path] = line.substr(7);
    }
    return out;
}

std::string sevenZipName(std::string path)
{
    // Mirrors how 7-Zip shows a ':' in a name, so "a:b" is looked up as "a_b" and is not taken for
    // a stream.
    std::replace(path.begin(), path.end(), ':', '_');
    return path;
}

// What our reader and 7-Zip give for each attribute; the Finder info we add the date to.
void expectAttributesRead(VolumeReader& reader, const std::vector<Attribute>& attributes, const std::string& image,
                          const std::string& volumeName)
{
    auto listed = reader.list();
    ASSERT_TRUE(listed.has_value());
    std::map<std::string, VolumeEntry> byPath;
    for (const VolumeEntry& entry : *listed)
        byPath[entry.path] = entry;
    const auto listing = sevenZipListing(image);
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.path + " " + a.name);
        const VolumeEntry& entry = byPath.at(a.path);
        // Only the first 20 bytes of Finder info are compared.
        if (a.name == "com.apple.FinderInfo") {
            EXPECT_EQ(std::string(entry.finderInfo.begin(), entry.finderInfo.begin() + 20), a.value.substr(0, 20));
            continue;
        }
        const bool fork = a.name == "com.apple.ResourceFork";
        std::string ours;
        const ForkSink append = [&](const uint8_t* data, size_t size) -> Result<void> {
            ours.append(reinterpret_cast<const char*>(data), size);
            return {};
        };
        EXPECT_TRUE(fork ? reader.readResourceFork(entry.id, append) : reader.readAttribute(entry.id, a.name, append));
        EXPECT_TRUE(ours == a.value);
        const std::string stream = volumeName + "/" + a.path + ":" + (fork ? "rsrc" : a.name);
        // A stream 7-Zip does not list shows as "(none)", so a missing stream fails with a
        // readable value instead of a thrown lookup.
        EXPECT_EQ(listing.count(stream) ? listing.at(stream) : "(none)", std::to_string(a.value.size()));
        // Smaller values are checked only by the size 7-Zip lists; the larger ones are also
        // extracted through 7-Zip and compared byte for byte.
        if (a.value.size() > 3802) {
            EXPECT_TRUE(runProgram({"7zz", "x", "-so", image, stream}).output == a.value);
        }
    }
}

// FNV-1a 64 of a value, as kernel-hfsplus-check prints it.
std::string fnv64(const std::string& value)
{
    // Standard FNV-1a 64-bit offset basis and prime. Each byte is XORed in before the multiply,
    // which wraps modulo 2^64, and the result is printed as 16 lowercase hex digits.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : value)
        hash = (hash ^ c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Inode number -> name, as the kernel's `ls -laiR` shows them.
std::set<uint64_t> kernelInodes(const std::string& output)
{
    std::set<uint64_t> inodes;
    // Captures the leading inode number and the last whitespace-free field of a row whose mode
    // column is ten characters. Only the inode is kept.
    const std::regex row(R"(^\s*(\d+)\s+[-dlrwxsStT]{10}\s.*\s(\S+)$)");
    std::istringstream lines(output);
    std::string line;
    bool inListing = false;
    while (std::getline(lines, line)) {
        // Each "=== " header opens a section, and only rows inside sections whose header begins
        // "=== LISTING" are read.
        if (line.rfind("=== ", 0) == 0)
            inListing = line.rfind("=== LISTING", 0) == 0;
        std::smatch m;
        // Rows for "." and ".." are skipped so the listed folders' own inodes, the volume root
        // included, stay out, as expectedEntries has no root entry.
        if (inListing && std::regex_match(line, m, row) && m[2] != "." && m[2] != "..")
            inodes.insert(std::stoull(m[1]));
    }
    return inodes;
}

} // namespace

// One volume read back by every reader: ours (listing with metadata, extraction),
// 7-Zip (listing, extraction, modes) and libfshfs (names).
TEST(HfsVolumeRoundTrip, EveryReaderReproducesTheTree)
{
    ScratchDir dir;
    const std::string src = dir.path("src");
    makeFolder(src);
    // The emoji name stays in, there is no large file, and 600 files go into "many".
    buildSampleTree(src, {true, 0, 600});
    const auto attributes = addAttributes(src, dir.path("items"));
    const std::string image = dir.path("volume.hfs");
    VolumeOptions options{"Round Trip \u00e9", 8 * 1024 * 1024, true};
    auto written = writeVolume(src, image, withRecords(options, dir.path("items")));
    ASSERT_TRUE(written.has_value()) << written.error().message;
    // Item IDs come from the source's inode numbers, which the listing loop checks as entry.id
    // against itemNumber.
    EXPECT_TRUE(written->usedItemNumbers);
    EXPECT_EQ(std::filesystem::file_size(image), options.sizeBytes);
    EXPECT_EQ(checkVolumeStructure(image), std::vector<std::string>{});
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"items", "src", "volume.hfs"})); // no temporary left

    std::unique_ptr<FileByteSource> source;
    auto reader = openVolume(image, source);
    ASSERT_TRUE(reader);
    const std::string volumeName = reader->info().name;
    // The name comes back decomposed: "é" in the options is read as "e" followed by U+0301.
    EXPECT_EQ(volumeName, "Round Trip e\u0301");
    EXPECT_EQ(reader->info().sizeBytes, options.sizeBytes);
    // Creation dates are the ones the alias record reads (birth time, else modification
    // time): the source folder's for the volume, each item's own for the items.
    auto creationOf = [](const std::string& path) {
        if (const auto birth = vorlap::platform::creationTime(path))
            return birth->seconds;
        return vorlap::platform::modificationTime(path)->seconds;
    };
    // HFS+ dates count seconds from 1904. Subtracting 2082844800, the seconds from 1904 to 1970,
    // gives Unix time to compare with the source folder's creation time.
    EXPECT_EQ(int64_t{reader->info().createDate} - 2082844800, creationOf(src));

    const auto expected = expectedEntries(src);
    auto listed = reader->list();
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    ASSERT_EQ(listed->size(), expected.size());
    for (const VolumeEntry& entry : *listed) {
        SCOPED_TRACE(entry.path);
        const auto it = expected.find(entry.path);
        ASSERT_NE(it, expected.end());
        EXPECT_EQ(entry.kind, it->second.kind);
        EXPECT_EQ(entry.mode, it->second.mode);
        EXPECT_EQ(entry.size, it->second.size);
        EXPECT_EQ(entry.modifyTime, it->second.modifyTime);
        EXPECT_EQ(entry.id, it->second.itemNumber);
        EXPECT_EQ(entry.linkTarget, it->second.linkTarget);
        EXPECT_EQ(entry.createTime, creationOf(it->second.sourcePath));
    }
    EXPECT_TRUE(expected.count("cafe\u0301"));
    EXPECT_TRUE(expected.count("a:b"));

    const std::string out = dir.path("out");
    makeFolder(out);
    auto extracted = reader->extractTo(out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
    expectExtractedTreeMatches(expected, out);

    expectAttributesRead(*reader, attributes, image, volumeName);
    expectSevenZipHappy(image);
    const auto listing = sevenZipListing(image);
    const auto streams = std::count_if(listing.begin(), listing.end(),
                                       [](const auto& l) { return l.first.find(':') != std::string::npos; });
    // Rows without ':' are the items themselves, since 7-Zip shows a ':' in a name as '_'.
    EXPECT_EQ(listing.size() - streams, expected.size() + 1); // + the volume's root folder
    const std::string sevenOut = dir.path("7z");
    const auto sevenExtracted = runProgram({"7zz", "x", "-snld", "-o" + sevenOut, image});
    ASSERT_EQ(sevenExtracted.exitCode, 0) << sevenExtracted.output;
    for (const auto& [path, e] : expected) {
        SCOPED_TRACE(path);
        const auto it = listing.find(sevenZipName(volumeName + "/" + path));
        ASSERT_NE(it, listing.end());
        if (e.kind == ItemKind::Folder)
            continue;
        EXPECT_EQ(it->second, std::to_string(e.size));
        const std::string copy = sevenOut + "/" + volumeName + "/" + sevenZipName(path);
        if (e.kind == ItemKind::File) {
            EXPECT_TRUE(readFile(copy) == readFile(e.sourcePath));
            // 7-Zip restores the owner execute bit, so App (0755) must be executable and
            // setuid-free (0750) must be too, while files written with the default mode must not.
            EXPECT_EQ(::access(copy.c_str(), X_OK) == 0, (e.mode & 0100) != 0);
        }
    }

    const auto fshfs = runProgram({"fshfsinfo", "-H", image});
    ASSERT_EQ(fshfs.exitCode, 0) << fshfs.output;
    for (const auto& [path, e] : expected) {
        if (path.find("\U0001F600") != std::string::npos)
            continue; // libfshfs 20201104 misprints characters outside the BMP
        // With -H fshfsinfo prints every path in the hierarchy on its own line beginning with "/",
        // so each stored-name path must appear whole.
        EXPECT_NE(fshfs.output.find("/" + path + "\n"), std::string::npos) << path;
    }
    const auto fshfsFile = runProgram({"fshfsinfo", "-F", "/attrs/a-101", image});
    // a-101 is i = 1 in addAttributes, and 1 % 3 = 1, so its attribute is note-1.
    EXPECT_NE(fshfsFile.output.find(": com.example.note-1\n"), std::string::npos) << fshfsFile.output;
}

// Two kernel runs in the suite: a large volume with inode-number IDs, and an empty one.
TEST(HfsVolumeRoundTrip, KernelMountsALargeVolumeWithOurNodeIds)
{
    if (!vorlap::test::haveProgram("qemu-system-x86_64"))
        GTEST_SKIP() << "qemu-system-x86_64 is not installed";
    ScratchDir dir;
    const std::string src = dir.path("src");
    makeFolder(src);
    // No emoji name, a file of 101 MiB plus 123 bytes, and 3000 files in "many".
    buildSampleTree(src, {false, 101 * 1024 * 1024 + 123, 3000});
    const auto attributes = addAttributes(src, dir.path("items"));
    // Hard links: one inode, as the driver shows it (7-Zip does not follow them).
    for (const char* link : {"/hard link", "/App.app/Contents/hard link"})
        ASSERT_EQ(::link((src + "/App.app/Contents/MacOS/App").c_str(), (src + link).c_str()), 0);
    const std::string image = dir.path("large.hfs");
    // A 128 MiB volume, large enough for the big file, with item IDs taken from the source's inode
    // numbers.
    auto written = writeVolume(src, image, withRecords({"Large", 128 * 1024 * 1024, true}, dir.path("items")));
    ASSERT_TRUE(written.has_value()) << written.error().message;
    ASSERT_TRUE(written->usedItemNumbers);
    EXPECT_EQ(checkVolumeStructure(image), std::vector<std::string>{});

    // Only the blocks in use were written: the image is sparse.
    struct stat st {};
    ::stat(image.c_str(), &st);
    // st_blocks counts 512-byte units. Allocated bytes staying below the used bytes plus 1 MiB
    // shows that the unused space of the 128 MiB volume was not written.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, written->usedBytes + 1024 * 1024);

    const auto expected = expectedEntries(src);
    // Both hard links share App's inode, so the set holds that number once, as the driver must
    // list it.
    std::set<uint64_t> ids;
    for (const auto& [path, e] : expected)
        ids.insert(e.itemNumber);

    const auto checked = runProgram({vorlap::test::toolPath("kernel-hfsplus-check"), image});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_NE(checked.output.find("read_errors=0 hfs_kmsgs=0"), std::string::npos) << checked.output;
    EXPECT_EQ(kernelInodes(checked.output), ids);
    // sha256sum prints the 64 hex digits of the hash first, followed by two spaces and the name,
    // which is the form searched for in the check tool's output.
    const std::string bigHash = runProgram({"sha256sum", src + "/big.bin"}).output.substr(0, 64);
    EXPECT_NE(checked.output.find(bigHash + "  ./big.bin"), std::string::npos);
    const std::string linkedHash = runProgram({"sha256sum", src + "/hard link"}).output.substr(0, 64);
    EXPECT_NE(checked.output.find(linkedHash + "  ./App.app/Contents/hard link"), std::string::npos);
    EXPECT_NE(checked.output.find("./Applications -> /Applications"), std::string::npos);
    // The driver reads inline values and lists, but refuses, those kept in forks.
    for (const Attribute& a : attributes) {
        if (a.name == "com.apple.ResourceFork")
            continue;
        const std::string row = "./" + a.path + "\tosx." + a.name + "\t";
        // Rows are "./path", a tab, "osx." plus the name, then a tab. Finder info is expected with
        // its length of 32 only. Values over 3802 bytes are expected to be refused, and the rest
        // with size and FNV hash, e.g. a-100 gives "…\tosx.com.example.note-0\t180\t<hash>\n".
        const std::string value = a.name == "com.apple.FinderInfo" ? "32\t"
                                  : a.value.size() > 3802
                                      ? "error: Operation not supported\n"
                                      : std::to_string(a.value.size()) + "\t" + fnv64(a.value) + "\n";
        EXPECT_NE(checked.output.find(row + value), std::string::npos) << row + value;
    }

    // Our reader gives back the large file byte for byte.
    std::unique_ptr<FileByteSource> source;
    auto reader = openVolume(image, source);
    ASSERT_TRUE(reader);
    const std::string out = dir.path("out");
    makeFolder(out);
    auto extracted = reader->extractTo(out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
    // Extraction goes through our reader alone here, so the hash compared is of the big file read
    // back from the image, not of its source.
    EXPECT_EQ(runProgram({"sha256sum", out + "/big.bin"}).output.substr(0, 64), bigHash);
}

TEST(HfsVolumeRoundTrip, EmptyVolumeAsCreateMakesIt)
{
    ScratchDir dir;
    const std::string image = dir.path("empty.dmg");
    // A 16 MiB volume with no source tree; fileCount must report no files.
    auto written = writeEmptyVolume(image, {"Vorlap", 16 * 1024 * 1024, true});
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(written->fileCount, 0u);
    EXPECT_EQ(checkVolumeStructure(image), std::vector<std::string>{});
    std::unique_ptr<FileByteSource> source;
    auto reader = openVolume(image, source);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->info().name, "Vorlap");
    EXPECT_EQ(reader->info().sizeBytes, 16u * 1024 * 1024);
    auto listed = reader->list();
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->empty());

    // The qemu check comes after our own reader's checks, so those still run on machines without
    // qemu.
    if (!vorlap::test::haveProgram("qemu-system-x86_64"))
        GTEST_SKIP() << "qemu-system-x86_64 is not installed";
    const auto checked = runProgram({vorlap::test::toolPath("kernel-hfsplus-check"), image});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // For an empty volume a successful mount is the only result looked for in the tool's output.
    EXPECT_NE(checked.output.find("RESULT: mount=ok"), std::string::npos) << checked.output;
}
