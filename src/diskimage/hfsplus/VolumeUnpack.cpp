// VolumeReader::extractTo: the volume's tree recreated in a folder, with Finder info,
// resource forks and attributes as extended attributes, and a record of what the folder
// cannot hold.
#include "diskimage/Cancellation.h"
#include "diskimage/FileIo.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "diskimage/hfsplus/VolumeReader.h"
#include "platform/ExtendedAttributes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr size_t holeGranule = 4096;

timespec timeOf(int64_t seconds) { return timespec{static_cast<time_t>(seconds), 0}; }

bool allZero(const uint8_t* data, size_t size)
{
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

// Writes `data` at `offset` but leaves every all-zero granule unwritten: the file is
// extended to its length at the end, so those read as zeros and take no disk space.
Result<void> writeLeavingHoles(int fd, uint64_t offset, const uint8_t* data, size_t size, const std::string& name)
{
    size_t runStart = 0, at = 0;
    while (at < size) {
        const size_t piece = std::min(holeGranule, size - at);
        if (allZero(data + at, piece)) {
            if (at > runStart)
                VORLAP_TRY(writeAllAt(fd, offset + runStart, data + runStart, at - runStart, name));
            runStart = at + piece;
        }
        at += piece;
    }
    if (size > runStart)
        VORLAP_TRY(writeAllAt(fd, offset + runStart, data + runStart, size - runStart, name));
    return {};
}

Result<void> applyModeAndTimes(int dirFd, const char* name, const BsdInfo& bsd, const CatalogDates& dates, bool folder)
{
    const uint16_t type = bsd.fileMode & S_IFMT;
    if (folder) {
        const mode_t mode = type == 0 ? 0755 : (bsd.fileMode & 01777);
        if (::fchmodat(dirFd, name, mode, 0) != 0)
            return failWithErrno(name);
    }
    const timespec times[2] = {timeOf(unixFromHfsDate(dates.access)), timeOf(unixFromHfsDate(dates.contentModify))};
    if (::utimensat(dirFd, name, times, AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(name);
    return {};
}

} // namespace

// The state of one extraction.
struct VolumeReader::Unpacking {
    ExtractOptions options;
    int topFd = -1;
    std::optional<ItemRecordWriter> records;
    ExtractSummary summary;
    // Every unpacked item's record and its path below the folder ("" for the folder itself);
    // the inode numbers and change times are read once nothing changes them any more.
    std::vector<std::pair<std::string, ItemRecord>> pending;
    std::unordered_map<uint32_t, size_t> pendingOfFile;      // hard-linked file ID -> its entry
    std::unordered_map<uint32_t, std::string> unpackedLinks; // hard-linked file ID -> first path
};

namespace {

ItemRecord recordOf(const FolderRecord& folder)
{
    ItemRecord record;
    record.folder = true;
    record.id = folder.folderId;
    record.flags = folder.flags;
    record.dates = folder.dates;
    record.bsd = folder.bsd;
    record.finderInfo = folder.finderInfo;
    record.textEncoding = folder.textEncoding;
    return record;
}

ItemRecord recordOf(const FileRecord& file)
{
    ItemRecord record;
    record.id = file.fileId;
    record.flags = file.flags;
    record.dates = file.dates;
    record.bsd = file.bsd;
    record.finderInfo = file.finderInfo;
    record.textEncoding = file.textEncoding;
    return record;
}

} // namespace

Result<void> VolumeReader::unpackValue(Unpacking& unpacking, int fd, ItemRecord& record, const std::string& name,
                                       uint64_t size, const std::function<Result<void>(const ForkSink&)>& read)
{
    std::vector<uint8_t> value;
    if (fd >= 0 && !unpacking.summary.noUserAttributes && size <= platform::largestAttributeValue()) {
        value.reserve(static_cast<size_t>(size));
        VORLAP_TRY(read([&](const uint8_t* data, size_t length) -> Result<void> {
            value.insert(value.end(), data, data + length);
            return {};
        }));
        const int err = platform::writeAttribute(fd, name, value.data(), value.size());
        if (err == 0)
            return {};
        if (!platform::cannotHoldAttribute(err))
            return failWithErrno(record.folder ? "a folder's attribute " + name : "a file's attribute " + name, err);
        unpacking.summary.noUserAttributes = err == ENOTSUP || err == EOPNOTSUPP;
    }
    ++unpacking.summary.valuesNotHeld;
    if (!unpacking.records)
        return {};
    ItemRecordWriter& records = *unpacking.records;
    records.beginValue(name);
    if (!value.empty())
        VORLAP_TRY(records.append(value.data(), value.size()));
    else
        VORLAP_TRY(read([&](const uint8_t* data, size_t length) { return records.append(data, length); }));
    record.kept.push_back(records.endValue());
    return {};
}

// Puts the item's Finder info, resource fork and attributes on the unpacked item (open as
// `fd`; -1 for a symbolic link, which Linux gives no user attributes, or a folder left as
// it was), and what it cannot hold into `record`. The record keeps the Finder info anyway.
Result<void> VolumeReader::unpackExtras(Unpacking& unpacking, int fd, const Item& owner, ItemRecord& record)
{
    const auto& finderInfo = owner.folder ? owner.folderRecord.finderInfo : owner.fileRecord.finderInfo;
    if (fd >= 0 && !allZero(finderInfo.data(), finderInfo.size())) {
        const int err =
            unpacking.summary.noUserAttributes
                ? ENOTSUP
                : platform::writeAttribute(fd, platform::finderInfoAttribute, finderInfo.data(), finderInfo.size());
        if (err != 0 && !platform::cannotHoldAttribute(err))
            return failWithErrno("Finder info", err);
        unpacking.summary.noUserAttributes = err == ENOTSUP || err == EOPNOTSUPP;
        unpacking.summary.valuesNotHeld += err != 0 ? 1 : 0;
    }
    if (!owner.folder && owner.fileRecord.resourceFork.logicalSize > 0)
        VORLAP_TRY(unpackValue(unpacking, fd, record, platform::resourceForkAttribute,
                               owner.fileRecord.resourceFork.logicalSize,
                               [&](const ForkSink& sink) { return readFileFork(owner.id, resourceForkType, sink); }));
    const auto attributes = m_attributes.find(owner.id);
    if (attributes == m_attributes.end())
        return {};
    for (const StoredAttribute& attribute : attributes->second) {
        const std::string name = utf8FromUtf16(attribute.name);
        const uint64_t size = attribute.inFork ? attribute.fork.logicalSize : attribute.inlineValue.size();
        VORLAP_TRY(unpackValue(unpacking, fd, record, name, size,
                               [&](const ForkSink& sink) { return readAttribute(owner.id, name, sink); }));
    }
    return {};
}

Result<void> VolumeReader::extractFile(Unpacking& unpacking, int dirFd, const Visit& visit)
{
    const Item& item = *visit.item;
    const std::string& name = visit.unpackName;
    const uint16_t type = item.fileRecord.bsd.fileMode & S_IFMT;
    if (type == S_IFLNK) {
        VORLAP_TRY_LET(target, linkTargetOf(item));
        if (::symlinkat(target.c_str(), dirFd, name.c_str()) != 0)
            return failWithErrno(name);
        unpacking.pending.emplace_back(visit.unpackPath, recordOf(item.fileRecord));
        return unpackExtras(unpacking, -1, item, unpacking.pending.back().second);
    }
    if (type != 0 && type != S_IFREG)
        return fail(ErrorCode::unsupported, "\"" + name + "\" is a device, FIFO or socket, which is not extracted");
    // The second and later links to one file become hard links to the first copy.
    VORLAP_TRY_LET(target, resolveHardLink(item));
    const bool hardLink = target != &item;
    if (hardLink) {
        if (const auto first = unpacking.unpackedLinks.find(target->id); first != unpacking.unpackedLinks.end()) {
            if (::linkat(unpacking.topFd, first->second.c_str(), dirFd, name.c_str(), 0) == 0) {
                unpacking.pending[unpacking.pendingOfFile[target->id]].second.linkIds.push_back(item.id);
                return {};
            }
            // More links than the file system allows on one file (65000 on ext4): the
            // rest go to a fresh copy.
            if (errno != EMLINK)
                return failWithErrno(name);
        }
        unpacking.unpackedLinks[target->id] = visit.unpackPath;
        unpacking.pendingOfFile[target->id] = unpacking.pending.size();
    }
    posix::UniqueFd out(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        return failWithErrno(name);
    uint64_t written = 0;
    VORLAP_TRY(readDataFork(item.id, [&](const uint8_t* data, size_t size) -> Result<void> {
        VORLAP_TRY(writeLeavingHoles(out.get(), written, data, size, name));
        written += size;
        return {};
    }));
    if (::ftruncate(out.get(), static_cast<off_t>(written)) != 0)
        return failWithErrno(name);
    unpacking.pending.emplace_back(visit.unpackPath, recordOf(target->fileRecord));
    ItemRecord& record = unpacking.pending.back().second;
    if (hardLink)
        record.linkIds.push_back(item.id);
    // Attributes first: a read-only mode would refuse them.
    VORLAP_TRY(unpackExtras(unpacking, out.get(), *target, record));
    const BsdInfo& bsd = target->fileRecord.bsd;
    const mode_t mode = (bsd.fileMode & S_IFMT) == 0 ? 0644 : (bsd.fileMode & 01777);
    if (::fchmod(out.get(), mode) != 0)
        return failWithErrno(name);
    return {};
}

// Records every unpacked item under its inode number and change time, now final.
Result<void> VolumeReader::finishRecord(Unpacking& unpacking, int topFd)
{
    if (!unpacking.records)
        return {};
    std::vector<ItemRecord> records;
    records.reserve(unpacking.pending.size());
    for (auto& [path, record] : unpacking.pending) {
        struct stat st {};
        if (::fstatat(topFd, path.empty() ? "." : path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failWithErrno(path);
        record.itemNumber = static_cast<uint64_t>(st.st_ino);
        record.changeSeconds = st.st_ctim.tv_sec;
        record.changeNanoseconds = static_cast<uint32_t>(st.st_ctim.tv_nsec);
        records.push_back(std::move(record));
    }
    VolumeRecord volume;
    volume.createDate = m_header.createDate;
    volume.finderInfo = m_header.finderInfo;
    return unpacking.records->finish(volume, records);
}

Result<uint64_t> VolumeReader::bytesToUnpack()
{
    // Whole blocks per distinct file and one per item, and the resource forks and
    // attributes (which the file system keeps in blocks of its own, or we beside it): an
    // upper bound of what the unpacked tree takes, holes aside.
    constexpr uint64_t block = 4096;
    const auto blocks = [&](uint64_t bytes) { return (bytes + block - 1) / block * block; };
    uint64_t bytes = 0;
    std::unordered_map<uint32_t, bool> counted;
    for (const auto& [id, attributes] : m_attributes)
        for (const StoredAttribute& attribute : attributes)
            bytes += blocks(attribute.inFork ? attribute.fork.logicalSize : attribute.inlineValue.size());
    VORLAP_TRY(walk([&](const Visit& visit) -> Result<void> {
        bytes += block;
        if (visit.step != Visit::Step::File || (visit.item->fileRecord.bsd.fileMode & S_IFMT) == S_IFLNK)
            return {};
        VORLAP_TRY_LET(target, resolveHardLink(*visit.item));
        if (!counted.emplace(target->id, true).second)
            return {};
        // A fork whose size its blocks cannot hold is reported as that, not as a lack of space.
        for (uint8_t forkType : {dataForkType, resourceForkType}) {
            const ForkData& fork =
                forkType == dataForkType ? target->fileRecord.dataFork : target->fileRecord.resourceFork;
            if (auto extents = forkExtents(target->id, forkType, fork); !extents)
                return failWithin(visit.path + ": ", extents.error());
            bytes += blocks(fork.logicalSize);
        }
        return {};
    }));
    return bytes;
}

Result<void> VolumeReader::checkFreeSpace(const std::string& folder)
{
    VORLAP_TRY_LET(needed, bytesToUnpack());
    struct statvfs fsInfo {};
    if (::statvfs(folder.c_str(), &fsInfo) != 0)
        return failWithErrno(folder);
    const uint64_t available = uint64_t{fsInfo.f_bavail} * fsInfo.f_frsize;
    if (needed > available)
        return fail(ErrorCode::noSpace, "not enough space to unpack the volume into " + folder + ": it needs up to " +
                                            std::to_string(needed) + " bytes, and " + std::to_string(available) +
                                            " are free");
    return {};
}

Result<ExtractSummary> VolumeReader::extractTo(const std::string& folder, const ExtractOptions& options)
{
    VORLAP_TRY(checkFreeSpace(folder));
    Unpacking unpacking;
    unpacking.options = options;
    if (!options.recordPath.empty()) {
        VORLAP_TRY_LET(records, ItemRecordWriter::create(options.recordPath));
        unpacking.records.emplace(std::move(records));
    }
    std::vector<posix::UniqueFd> fds; // one per open folder level, the target first
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return failWithErrno(folder);
    fds.emplace_back(top);
    unpacking.topFd = top;

    VORLAP_TRY(walk([&](const Visit& visit) -> Result<void> {
        VORLAP_TRY(stopIfRequested()); // a tree of many empty files reads nothing for long
        const Item& item = *visit.item;
        const int dirFd = fds.back().get();
        if (visit.step != Visit::Step::LeaveFolder && visit.unpackName.size() > NAME_MAX)
            return fail(ErrorCode::invalidArgument, "the name \"" + visit.path + "\" is too long to unpack: " +
                                                        std::to_string(visit.unpackName.size()) + " bytes, at most " +
                                                        std::to_string(NAME_MAX) + " fit");
        switch (visit.step) {
        case Visit::Step::EnterFolder: {
            if (::mkdirat(dirFd, visit.unpackName.c_str(), 0700) != 0)
                return failWithErrno(visit.path);
            const int fd = ::openat(dirFd, visit.unpackName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return failWithErrno(visit.path);
            fds.emplace_back(fd);
            return {};
        }
        case Visit::Step::LeaveFolder: {
            unpacking.pending.emplace_back(visit.unpackPath, recordOf(item.folderRecord));
            if (auto extras = unpackExtras(unpacking, fds.back().get(), item, unpacking.pending.back().second); !extras)
                return failWithin(visit.path + ": ", extras.error());
            fds.pop_back();
            return applyModeAndTimes(fds.back().get(), visit.unpackName.c_str(), item.folderRecord.bsd,
                                     item.folderRecord.dates, true);
        }
        case Visit::Step::File: {
            if (auto extracted = extractFile(unpacking, dirFd, visit); !extracted)
                return failWithin(visit.path + ": ", extracted.error());
            // A hard link's dates are its file's.
            const Item* owner = &item;
            if ((item.fileRecord.bsd.fileMode & S_IFMT) != S_IFLNK) {
                VORLAP_TRY_LET(target, resolveHardLink(item));
                owner = target;
            }
            return applyModeAndTimes(dirFd, visit.unpackName.c_str(), owner->fileRecord.bsd, owner->fileRecord.dates,
                                     false);
        }
        }
        return {};
    }));
    // The folder itself is the root; one the caller made keeps its own mode, dates and
    // attributes, and the root's are only recorded.
    const Item& root = m_items[m_byId.at(rootFolderId)];
    unpacking.pending.emplace_back(std::string(), recordOf(root.folderRecord));
    const ExtractSummary beforeRoot = unpacking.summary;
    VORLAP_TRY(unpackExtras(unpacking, options.adoptRootAttributes ? top : -1, root, unpacking.pending.back().second));
    if (options.adoptRootAttributes)
        VORLAP_TRY(applyModeAndTimes(top, ".", root.folderRecord.bsd, root.folderRecord.dates, true));
    else
        unpacking.summary.valuesNotHeld = beforeRoot.valuesNotHeld;
    VORLAP_TRY(finishRecord(unpacking, top));
    return unpacking.summary;
}

} // namespace vorlap::diskimage::hfsplus
