#pragma once
// The folder tree a volume is written from: every item's name in both forms, its
// status and dates, read once before anything is written.
#include "diskimage/DiskImageError.h"
#include "diskimage/hfsplus/ItemKind.h"
#include "diskimage/hfsplus/ItemRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlap::diskimage::hfsplus {

// Where the bytes of a resource fork or an attribute value come from when the volume
// is written: the item's extended attribute of that name, or the attachment's record.
struct ValueSource {
    std::string attribute; // platform/ExtendedAttributes.h naming
    std::optional<KeptValue> kept;
};

struct SourceAttribute {
    std::string name; // as HFS+ stores it, UTF-8
    std::u16string hfsName;
    uint64_t size = 0;
    std::vector<uint8_t> inlineValue; // values stored inline, read while scanning
    ValueSource source;               // larger ones, read when written
};

// Files the folder holds under several names (hard links) become what macOS stores for
// them: one file holding the content, named "iNode<its ID>" in a private folder of the
// root, and a link record for each name.
enum class ItemRole { Plain, HardLink, LinkTarget, PrivateFolder };

struct SourceItem {
    ItemKind kind = ItemKind::Folder;
    ItemRole role = ItemRole::Plain;
    // A HardLink's LinkTarget; a LinkTarget's first link, at whose path its bytes are read.
    uint32_t peer = 0;
    std::vector<uint32_t> links; // a LinkTarget's, depth first in catalog order
    uint32_t parent = 0;         // index of the parent item; the root is its own parent
    std::string name;            // as the file system has it (the root's is empty)
    std::u16string hfsName;
    uint64_t itemNumber = 0;
    uint32_t ownerId = 0;
    uint32_t groupId = 0;
    uint16_t mode = 0; // type and permission bits
    uint64_t size = 0; // data bytes: file length or link target length
    std::string linkTarget;
    int64_t createTime = 0; // birth time, or the modification time where there is none
    int64_t modifyTime = 0;
    int64_t changeTime = 0;
    int64_t accessTime = 0;
    uint32_t changeNanoseconds = 0;
    uint32_t backupDate = 0; // HFS+ date; 0: never backed up
    uint32_t linkCount = 1;
    // Kept from the volume the folder was unpacked from (adoptRecordedMetadata).
    bool adoptedRecord = false;
    uint8_t adminFlags = 0;
    uint8_t ownerFlags = 0;
    uint16_t recordFlags = 0; // those the writer does not derive (locked, ...)
    uint32_t textEncoding = 0;
    std::vector<uint32_t> children; // in catalog order
    std::optional<std::array<uint8_t, 32>> finderInfo;
    uint64_t resourceForkSize = 0;
    ValueSource resourceFork;
    std::vector<SourceAttribute> attributes; // in the attributes file's order
    // What the attachment recorded of the item, when the item is unchanged since.
    const ItemRecord* recorded = nullptr;
};

struct SourceTree {
    std::vector<SourceItem> items; // items[0] is the root folder

    // The path of an item below `rootPath`.
    std::string pathOf(uint32_t index, const std::string& rootPath) const;
    // The item at `relativePath` ('/'-separated names below the root).
    Result<uint32_t> find(const std::string& relativePath) const;
};

// Reads the tree below `folder` without following symbolic links. Items are numbered
// breadth first, each folder's names in byte order, so the numbering depends on the
// names alone and not on the order the file system lists them in. Fails on items
// HFS+ cannot hold (sockets, devices, FIFOs), unconvertible or over-long names, and
// names one folder holds twice in the volume's case-insensitive order. Each item's
// extended attributes give its Finder info, resource fork and attributes; `records`
// (may be null) adds what an attachment kept of items still unchanged. Files found
// under several names become hard links (HardLinks.h).
Result<SourceTree> scanSourceTree(const std::string& folder, const ItemRecords* records = nullptr);

// The index of the item whose file holds `index`'s bytes and attributes.
inline uint32_t contentItem(const SourceTree& tree, uint32_t index)
{
    return tree.items[index].role == ItemRole::LinkTarget ? tree.items[index].peer : index;
}

// A tree with only a root folder, for an empty volume; its dates are `now`.
SourceTree emptySourceTree(int64_t now);

} // namespace vorlap::diskimage::hfsplus
