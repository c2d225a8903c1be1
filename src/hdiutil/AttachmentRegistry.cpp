/*
 * Keeps per-user attachment records as small key=value text files in a state folder, two per
 * attachment. One is named after a hash of the mount point, the other after a hash of the image
 * path. claim creates both exclusively so a second attach of either fails. update rewrites both,
 * and release deletes both along with the item record. The find methods read one record back and
 * compare its stored path to rule out a hash collision.
 */
#include "hdiutil/AttachmentRegistry.h"

#include "common/posix/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlap::hdiutil {

namespace fs = std::filesystem;

namespace {

// FNV-1a: record file names from paths of any length and content.
std::string keyOf(const std::string& text)
{
    // Starts from the FNV-1a 64-bit offset basis and, for each byte, XORs it in and multiplies by
    // the FNV prime; the result prints as exactly 16 zero-padded lowercase hex digits.
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Values are written one per line; "%" and line breaks are escaped.
std::string escape(const std::string& value)
{
    // For example "a%b" followed by a line break becomes "a%25b%0A", so a value never spans lines
    // and unescape restores it.
    std::string out;
    for (const char c : value) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // Only these two sequences are decoded and any other % passes through unchanged; i += 2
        // plus the loop step skips all three characters.
        if (value.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else if (value.compare(i, 3, "%0A") == 0) {
            out += '\n';
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string serialize(const Attachment& a)
{
    // Field order does not matter to read, which matches lines by key; complete and udif are the
    // lines it treats as optional.
    std::ostringstream out;
    out << "image=" << escape(a.imagePath) << '\n'
        << "mount=" << escape(a.mountPoint) << '\n'
        << "volume=" << escape(a.volumeName) << '\n'
        << "size=" << a.volumeSize << '\n'
        << "writable=" << (a.writable ? 1 : 0) << '\n'
        << "created=" << (a.createdMountPoint ? 1 : 0) << '\n'
        << "complete=" << (a.complete ? 1 : 0) << '\n'
        << "udif=" << (a.udif ? 1 : 0) << '\n';
    return out.str();
}

diskimage::Result<void> writeExclusive(const std::string& path, const std::string& text, bool replace)
{
    // Without replace, O_EXCL makes open fail when the file exists, which is how claim detects a
    // held record; with replace the file is truncated and rewritten. Mode 0600 gives access to the
    // owner only.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const posix::UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (!fd.isOpen())
        return diskimage::failWithErrno(path); // ErrorCode::exists when another claim holds it
    // A write that does not take every byte is reported as failure.
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return diskimage::fail(diskimage::ErrorCode::system, path + ": could not record the attachment");
    return {};
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    // Uses lstat, so a symbolic link to a folder does not count as a folder.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string canonicalPath(const std::string& path)
{
    std::error_code ignored;
    // Errors are ignored. weakly_canonical resolves links in the part that exists and keeps the
    // rest as written, so a mount point not yet created still gets a stable key.
    fs::path result = fs::weakly_canonical(fs::absolute(fs::path(path), ignored), ignored);
    std::string text = result.lexically_normal().string();
    // Strips trailing slashes but keeps a lone "/": "/mnt/x/" becomes "/mnt/x".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

namespace {

const char* absoluteEnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // A value not starting with "/" counts as unset.
    return value && *value == '/' ? value : nullptr;
}

// Without a home folder (daemons, some CI runners), a folder of this user's own under the
// runtime or temporary directory. In a shared /tmp another user could have made it first:
// only a real folder owned by us and closed to others is used.
diskimage::Result<std::string> perUserFallbackFolder()
{
    const char* runtime = absoluteEnvironmentPath("XDG_RUNTIME_DIR");
    const char* temporary = absoluteEnvironmentPath("TMPDIR");
    const std::string parent = runtime ? runtime : temporary ? temporary : "/tmp";
    const std::string folder = parent + "/vorlap-" + std::to_string(getuid());
    // EEXIST is accepted here because the checks below decide whether an existing folder may be
    // used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return diskimage::failWithErrno(folder, errno);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return diskimage::failWithErrno(folder, errno);
    // lstat rejects a symbolic link in its place; the owner must be this uid and no group or other
    // permission bit may be set.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return diskimage::fail(diskimage::ErrorCode::exists,
                               folder + ": not a private folder of this user; attachment records are not kept there");
    return folder;
}

} // namespace

diskimage::Result<std::string> AttachmentRegistry::stateFolder()
{
    // XDG_STATE_HOME must be absolute, while HOME only has to be non-empty.
    if (const char* state = absoluteEnvironmentPath("XDG_STATE_HOME"))
        return std::string(state) + "/vorlap/hdiutil";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/state/vorlap/hdiutil";
    VORLAP_TRY_LET(fallback, perUserFallbackFolder());
    const std::string folder = fallback + "/state/vorlap/hdiutil";
    std::fprintf(stderr, "hdiutil: HOME is not set; attachment records are kept in %s\n", folder.c_str());
    return folder;
}

diskimage::Result<AttachmentRegistry> AttachmentRegistry::open()
{
    VORLAP_TRY_LET(folder, stateFolder());
    std::error_code error;
    // Creates the state folder and its items subfolder in one call; folders that already exist are
    // no error.
    fs::create_directories(folder + "/items", error);
    if (error)
        return diskimage::failWithSystemError(folder, error);
    return AttachmentRegistry(folder);
}

std::string AttachmentRegistry::recordPath(const std::string& kind, const std::string& key) const
{
    // For example the mount record is "mount-" followed by the 16-digit hash of the mount path.
    return m_folder + "/" + kind + "-" + keyOf(key);
}

std::optional<Attachment> AttachmentRegistry::read(const std::string& path) const
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    Attachment a;
    // Records of earlier versions have no such line and were written for attachments
    // in use; they keep their meaning.
    a.complete = true;
    std::string line;
    // Counts only the six required keys. complete, udif and unknown keys are uncounted, so a
    // record lacking a required line fails the check below.
    int fields = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        // Lines without "=" are skipped rather than failing the record.
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = unescape(line.substr(eq + 1));
        ++fields;
        if (key == "image")
            a.imagePath = value;
        else if (key == "mount")
            a.mountPoint = value;
        else if (key == "volume")
            a.volumeName = value;
        else if (key == "size")
            a.volumeSize = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "writable")
            a.writable = value == "1";
        else if (key == "created")
            a.createdMountPoint = value == "1";
        else if (key == "complete") {
            a.complete = value == "1";
            --fields;
        } else if (key == "udif") {
            a.udif = value == "1";
            --fields;
        } else
            --fields;
    }
    if (fields != 6)
        return std::nullopt;
    return a;
}

diskimage::Result<void> AttachmentRegistry::claim(const Attachment& attachment)
{
    const std::string text = serialize(attachment);
    const std::string byMount = recordPath("mount", attachment.mountPoint);
    const std::string byImage = recordPath("image", attachment.imagePath);

    // A record whose mount point has gone is left over from a program that did not finish.
    const auto takeOverStale = [&](const std::string& path) {
        const auto old = read(path);
        // A record that cannot be read, or whose mount point is no longer a directory, is removed
        // with its partner records so the claim can be retried.
        if (!old || !isDirectory(old->mountPoint)) {
            if (old) {
                ::unlink(recordPath("mount", old->mountPoint).c_str());
                ::unlink(recordPath("image", old->imagePath).c_str());
                ::unlink(itemRecordPath(*old).c_str());
            }
            ::unlink(path.c_str());
            return true;
        }
        return false;
    };

    auto mount = writeExclusive(byMount, text, false);
    // Retries once after removing a stale record; a live record keeps the exists error, which is
    // reported as busy below.
    if (!mount && mount.error().code == diskimage::ErrorCode::exists && takeOverStale(byMount))
        mount = writeExclusive(byMount, text, false);
    if (!mount) {
        if (mount.error().code == diskimage::ErrorCode::exists)
            return diskimage::fail(diskimage::ErrorCode::busy, "another image is attached at " + attachment.mountPoint);
        return mount;
    }
    auto image = writeExclusive(byImage, text, false);
    if (!image && image.error().code == diskimage::ErrorCode::exists && takeOverStale(byImage))
        image = writeExclusive(byImage, text, false);
    if (!image) {
        ::unlink(byMount.c_str());
        if (image.error().code == diskimage::ErrorCode::exists) {
            // Reads the holder's record only to name where the image is attached.
            const auto other = read(byImage);
            return diskimage::fail(diskimage::ErrorCode::busy,
                                   "the image is attached already" +
                                       (other ? " at " + other->mountPoint : std::string()));
        }
        return image;
    }
    return {};
}

diskimage::Result<void> AttachmentRegistry::update(const Attachment& attachment)
{
    const std::string text = serialize(attachment);
    // Rewrites the mount record first; if that write fails, the image record is left as it was.
    VORLAP_TRY(writeExclusive(recordPath("mount", attachment.mountPoint), text, true));
    return writeExclusive(recordPath("image", attachment.imagePath), text, true);
}

// Unlink results are ignored, so records that are already gone cause no error.
void AttachmentRegistry::release(const Attachment& attachment)
{
    ::unlink(recordPath("mount", attachment.mountPoint).c_str());
    ::unlink(recordPath("image", attachment.imagePath).c_str());
    ::unlink(itemRecordPath(attachment).c_str());
}

std::string AttachmentRegistry::itemRecordPath(const Attachment& attachment) const
{
    // A folder of their own: the records beside them are one-line-per-field text.
    return m_folder + "/items/" + keyOf(attachment.imagePath);
}

std::optional<Attachment> AttachmentRegistry::findByMountPoint(const std::string& canonicalMountPoint) const
{
    auto found = read(recordPath("mount", canonicalMountPoint));
    if (found && found->mountPoint != canonicalMountPoint)
        return std::nullopt; // a hash collision, not this folder
    return found;
}

std::optional<Attachment> AttachmentRegistry::findByImage(const std::string& canonicalImagePath) const
{
    auto found = read(recordPath("image", canonicalImagePath));
    // The same collision check as findByMountPoint, made on the image path.
    if (found && found->imagePath != canonicalImagePath)
        return std::nullopt;
    return found;
}

} // namespace vorlap::hdiutil
