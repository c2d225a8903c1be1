#pragma once
// Opens an HFS+ volume held by a ByteSource (a bare volume, or a disk with an Apple,
// GUID or MBR partition map), checks its structures and reads its tree: names, kinds,
// modes, dates, symbolic link targets, data and resource forks, Finder info and
// extended attributes. Every number read from the image is checked before use, so a
// damaged or hostile image gives an error.
#include "diskimage/ByteSource.h"
#include "diskimage/hfsplus/AttributeRecords.h"
#include "diskimage/hfsplus/BTreeReader.h"
#include "diskimage/hfsplus/CatalogRecords.h"
#include "diskimage/hfsplus/ExtentsOverflow.h"
#include "diskimage/hfsplus/ItemKind.h"
#include "diskimage/hfsplus/ItemRecords.h"
#include "diskimage/hfsplus/VolumeHeader.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlap::diskimage::hfsplus {

struct VolumeInfo {
    std::string name;       // the volume name (POSIX form)
    uint64_t sizeBytes = 0; // totalBlocks * blockSize: the size to write it back with
    uint64_t offset = 0;    // where the volume starts on the disk
    uint32_t blockSize = 0;
    uint32_t totalBlocks = 0;
    uint32_t freeBlocks = 0;
    uint32_t fileCount = 0;
    uint32_t folderCount = 0;
    uint32_t createDate = 0; // as stored (HFS+ seconds)
    bool journaled = false;
};

struct VolumeEntry {
    std::string path; // relative to the volume root, '/'-separated POSIX names
    ItemKind kind = ItemKind::File;
    uint32_t id = 0; // catalog node ID
    uint16_t mode = 0;
    uint32_t ownerId = 0;
    uint32_t groupId = 0;
    uint64_t size = 0;      // data fork bytes (link target length for symlinks)
    int64_t createTime = 0; // Unix seconds
    int64_t modifyTime = 0;
    int64_t accessTime = 0;
    std::string linkTarget;
    // Of a hard link: its file's. Finder info of a symbolic link includes its type and creator.
    std::array<uint8_t, 32> finderInfo{};
    uint64_t resourceForkSize = 0;
    std::vector<std::string> attributes; // names, UTF-8, in the volume's order
    uint16_t recordFlags = 0;
    uint8_t adminFlags = 0;
    uint8_t ownerFlags = 0;
};

using ForkSink = std::function<Result<void>(const uint8_t*, size_t)>;

struct ExtractOptions {
    // False leaves the folder's own mode, dates and attributes as they are (a folder the
    // caller did not make); the root's are then only recorded.
    bool adoptRootAttributes = true;
    // Where to record what the folder cannot hold (ItemRecords.h), a file that must not
    // exist yet; empty records nothing.
    std::string recordPath;
};

struct ExtractSummary {
    // Finder info, resource forks and attribute values the folder's file system refused
    // (none kept, too large, too many, or on a symbolic link); they are in the record
    // when one is kept.
    uint64_t valuesNotHeld = 0;
    bool noUserAttributes = false; // the file system keeps no extended attributes at all
};

class VolumeReader {
public:
    // Reads and checks the volume header, the extents overflow file and the catalog.
    // `disk` must outlive the reader.
    static Result<std::unique_ptr<VolumeReader>> open(ByteSource& disk);

    const VolumeInfo& info() const { return m_info; }

    // Every item below the root, parents before children, in catalog order.
    Result<std::vector<VolumeEntry>> list();

    // Recreates the tree inside `folder`, which must exist. Items are created with
    // O_EXCL/O_NOFOLLOW relative to their parent's descriptor, so nothing is written
    // outside `folder` and nothing existing is overwritten. The root folder's mode and
    // dates are applied to `folder` itself. Set-user and set-group bits are dropped.
    // Hard links stay hard links, all-zero stretches of files become holes, and the
    // space the tree may take is checked against the folder's free space first. Finder
    // info (when not all zero), resource forks and attributes become extended attributes
    // (platform/ExtendedAttributes.h) where the file system takes them.
    Result<ExtractSummary> extractTo(const std::string& folder, const ExtractOptions& options = {});

    // The data fork of a file item: calls `sink` with consecutive pieces of at most 1 MiB.
    Result<void> readDataFork(uint32_t id, const ForkSink& sink);
    // The same for its resource fork.
    Result<void> readResourceFork(uint32_t id, const ForkSink& sink);
    // The value of the item's extended attribute `name` (as VolumeEntry lists it).
    Result<void> readAttribute(uint32_t id, const std::string& name, const ForkSink& sink);

private:
    struct Item {
        uint32_t id = 0;
        uint32_t parentId = 0;
        std::u16string name;
        bool folder = false;
        FolderRecord folderRecord;
        FileRecord fileRecord;
    };
    // One step of a walk over the tree, parents before children.
    struct Visit {
        enum class Step { EnterFolder, LeaveFolder, File } step;
        const Item* item = nullptr;
        std::string name;
        std::string path;
        std::string unpackName; // composed again, as Linux names are written
        std::string unpackPath;
    };
    struct Unpacking;
    // An extended attribute: its value inline, or a fork with its extents.
    struct StoredAttribute {
        std::u16string name;
        std::vector<uint8_t> inlineValue;
        bool inFork = false;
        ForkData fork;
        std::map<uint32_t, ExtentRecord> moreExtents; // fork-relative start -> extents
    };

    explicit VolumeReader(ByteSource& disk) : m_disk(disk) {}
    Result<void> load();
    Result<void> readHeader();
    Result<void> loadExtentsOverflow();
    Result<void> loadCatalog();
    Result<void> loadAttributes();
    Result<void> addAttributeRecord(AttributeLeafEntry entry);
    Result<void> claimAttributeForks();
    const StoredAttribute* findAttribute(uint32_t id, const std::u16string& name) const;
    const Item* itemWithId(uint32_t id) const;
    Result<void> addCatalogItem(CatalogLeafEntry entry);
    Result<std::vector<ExtentDescriptor>> forkExtents(uint32_t fileId, uint8_t forkType, const ForkData& fork);
    Result<std::vector<ExtentDescriptor>> extentsOf(const std::string& what, const ForkData& fork,
                                                    const std::map<uint32_t, ExtentRecord>* more);
    Result<void> readFileFork(uint32_t id, uint8_t forkType, const ForkSink& sink);
    Result<std::vector<ExtentDescriptor>> specialForkExtents(uint32_t fileId, const ForkData& fork,
                                                             const std::string& what);
    TreeFileRead treeFileReader(std::vector<ExtentDescriptor> extents);
    Result<void> readFork(const std::vector<ExtentDescriptor>& extents, uint64_t logicalSize, const ForkSink& sink);
    Result<void> claim(const std::vector<ExtentDescriptor>& extents, const std::string& what);
    Result<void> walk(const std::function<Result<void>(const Visit&)>& visit);
    Result<const Item*> resolveHardLink(const Item& item);
    Result<std::string> linkTargetOf(const Item& item);
    Result<void> describe(const Item& item, VolumeEntry& entry);
    Result<void> extractFile(Unpacking& unpacking, int dirFd, const Visit& visit);
    Result<void> unpackExtras(Unpacking& unpacking, int fd, const Item& owner, ItemRecord& record);
    Result<void> unpackValue(Unpacking& unpacking, int fd, ItemRecord& record, const std::string& name, uint64_t size,
                             const std::function<Result<void>(const ForkSink&)>& read);
    Result<void> finishRecord(Unpacking& unpacking, int topFd);
    void indexHardLinkTargets();
    Result<uint64_t> bytesToUnpack();
    Result<void> checkFreeSpace(const std::string& folder);

    ByteSource& m_disk;
    std::unique_ptr<ByteSource> m_volume;
    VolumeHeader m_header;
    VolumeInfo m_info;
    ExtentOverflowIndex m_overflow;
    std::map<uint64_t, uint64_t> m_claimedBlocks; // first block -> one past the last
    std::vector<Item> m_items;
    std::unordered_map<uint32_t, size_t> m_byId;
    std::unordered_map<uint32_t, std::vector<size_t>> m_children;            // in catalog order
    std::unordered_map<uint64_t, bool> m_claimedForks;                       // ID << 8 | fork type
    std::unordered_map<uint32_t, std::vector<StoredAttribute>> m_attributes; // by file ID, in key order
    uint32_t m_privateDataFolder = 0;
    std::unordered_map<uint32_t, size_t> m_linkTargets; // link number -> its "iNode" item
};

} // namespace vorlap::diskimage::hfsplus
