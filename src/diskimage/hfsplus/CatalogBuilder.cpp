#include "diskimage/hfsplus/CatalogBuilder.h"

#include "common/BigEndian.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/VolumeHeader.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr uint16_t hasAttributesFlag = 0x0004;
constexpr uint16_t hasSecurityFlag = 0x0008; // an access control list, in an attribute
constexpr uint8_t immutableOwnerFlag = 0x02; // UF_IMMUTABLE
constexpr uint16_t hasDateAddedFlag = 0x0080;
constexpr size_t dateAddedOffset = 16 + 4; // in the extended Finder info

CatalogDates datesOf(const SourceItem& item)
{
    CatalogDates dates;
    dates.create = hfsDateFromUnix(item.createTime);
    dates.contentModify = hfsDateFromUnix(item.modifyTime);
    dates.attributeModify = hfsDateFromUnix(item.changeTime);
    dates.access = hfsDateFromUnix(item.accessTime);
    dates.backup = item.backupDate;
    return dates;
}

BsdInfo bsdOf(const SourceItem& item)
{
    BsdInfo bsd;
    bsd.ownerId = item.ownerId;
    bsd.groupId = item.groupId;
    bsd.adminFlags = item.adminFlags;
    bsd.ownerFlags = item.ownerFlags;
    bsd.fileMode = item.mode;
    bsd.special = 1; // link count
    return bsd;
}

// The item's Finder info, text encoding and record flags (those it keeps, and those its
// attributes call for), and when it arrived on the volume, as macOS records it for every
// item it writes (the Finder's "Date Added"): Unix seconds in the extended Finder info,
// and the record flag. A date the Finder info brings is kept; an item the attachment
// recorded gets none it did not have.
template <class Record>
void setFinderInfo(Record& record, const SourceItem& item)
{
    if (item.finderInfo)
        record.finderInfo = *item.finderInfo;
    record.textEncoding = item.textEncoding;
    record.flags |= item.recordFlags;
    if (!item.attributes.empty())
        record.flags |= hasAttributesFlag;
    if (std::any_of(item.attributes.begin(), item.attributes.end(),
                    [](const SourceAttribute& a) { return a.name == "com.apple.system.Security"; }))
        record.flags |= hasSecurityFlag;
    if (loadBE32(record.finderInfo.data() + dateAddedOffset) == 0) {
        // An item kept as it was recorded stays without one.
        if (item.adoptedRecord || item.createTime <= 0 || item.createTime > INT32_MAX)
            return;
        storeBE32(record.finderInfo.data() + dateAddedOffset, static_cast<uint32_t>(item.createTime));
    }
    record.flags |= hasDateAddedFlag;
}

ForkData forkAt(uint64_t size, const ForkRun* run)
{
    if (!run || run->blocks == 0) {
        ForkData fork;
        fork.logicalSize = size;
        return fork;
    }
    return ForkData::contiguous(size, static_cast<uint32_t>(run->start), static_cast<uint32_t>(run->blocks));
}

} // namespace

Catalog::Catalog(const SourceTree& sourceTree, std::u16string name, std::vector<uint32_t> itemIds)
    : tree(sourceTree), volumeName(std::move(name)), ids(std::move(itemIds))
{
    entries.reserve(tree.items.size() * 2);
    for (uint32_t i = 0; i < tree.items.size(); ++i) {
        const SourceItem& item = tree.items[i];
        const uint32_t parentId = i == 0 ? rootParentId : ids[item.parent];
        entries.push_back({{parentId, nameOf(i)}, i, false});
        entries.push_back({{ids[i], u""}, i, true});
        if (item.kind == ItemKind::Folder)
            folderCount += i == 0 ? 0 : 1;
        else
            ++fileCount;
    }
    std::sort(entries.begin(), entries.end(),
              [](const CatalogEntry& a, const CatalogEntry& b) { return compareCatalogKeys(a.key, b.key) < 0; });
    recordOfItem.assign(tree.items.size(), 0);
    for (size_t e = 0; e < entries.size(); ++e)
        if (!entries[e].thread)
            recordOfItem[entries[e].item] = static_cast<uint32_t>(e);
}

std::vector<uint8_t> Catalog::encode(size_t e, const ForkPlacement* placement) const
{
    const CatalogEntry& entry = entries[e];
    const SourceItem& item = tree.items[entry.item];
    const uint32_t id = ids[entry.item];
    const uint32_t parentId = entry.item == 0 ? rootParentId : ids[item.parent];
    if (entry.thread)
        return encodeCatalogLeaf(entry.key, ThreadRecord{item.kind == ItemKind::Folder, parentId, nameOf(entry.item)});
    if (item.kind == ItemKind::Folder) {
        FolderRecord folder;
        folder.valence = static_cast<uint32_t>(item.children.size());
        folder.folderId = id;
        folder.dates = datesOf(item);
        folder.bsd = bsdOf(item);
        if (item.role == ItemRole::PrivateFolder)
            folder.bsd.ownerFlags = immutableOwnerFlag;
        setFinderInfo(folder, item);
        return encodeCatalogLeaf(entry.key, folder);
    }
    if (item.role == ItemRole::HardLink)
        return encodeCatalogLeaf(entry.key, hardLinkRecordOf(entry.item));
    return encodeCatalogLeaf(entry.key, fileRecordOf(entry.item, placement));
}

std::u16string Catalog::nameOf(uint32_t item) const
{
    if (item == 0)
        return volumeName;
    if (tree.items[item].role != ItemRole::LinkTarget)
        return tree.items[item].hfsName;
    const std::string digits = std::to_string(ids[item]);
    return u"iNode" + std::u16string(digits.begin(), digits.end());
}

FileRecord Catalog::fileRecordOf(uint32_t index, const ForkPlacement* placement) const
{
    const SourceItem& item = tree.items[index];
    FileRecord file;
    file.fileId = ids[index];
    file.dates = datesOf(item);
    file.bsd = bsdOf(item);
    setFinderInfo(file, item);
    if (item.kind == ItemKind::Symlink)
        file.setTypeAndCreator(symlinkFileType, symlinkCreator);
    if (item.role == ItemRole::LinkTarget) {
        file.flags |= fileHasLinkChainFlag;
        file.firstLinkId = ids[item.links.front()];
        file.bsd.special = static_cast<uint32_t>(item.links.size()); // its link count
    }
    file.dataFork = forkAt(item.size, placement ? &placement->data[index] : nullptr);
    file.resourceFork = forkAt(item.resourceForkSize, placement ? &placement->resource[index] : nullptr);
    return file;
}

// A name of a hard-linked file, as macOS writes one: read-only and immutable, naming its
// file by ID, dated like the private folder (which the Linux driver checks), and chained
// to the file's other links through its owner and group fields.
FileRecord Catalog::hardLinkRecordOf(uint32_t index) const
{
    const SourceItem& target = tree.items[tree.items[index].peer];
    const auto& links = target.links;
    const size_t at = static_cast<size_t>(std::find(links.begin(), links.end(), index) - links.begin());
    FileRecord link;
    link.flags |= fileHasLinkChainFlag;
    link.fileId = ids[index];
    link.dates = datesOf(target);
    link.dates.create = hfsDateFromUnix(tree.items[target.parent].createTime);
    link.bsd.ownerId = at > 0 ? ids[links[at - 1]] : 0;
    link.bsd.groupId = at + 1 < links.size() ? ids[links[at + 1]] : 0;
    link.bsd.ownerFlags = immutableOwnerFlag;
    link.bsd.fileMode = S_IFREG | 0444;
    link.bsd.special = ids[tree.items[index].peer];
    link.setTypeAndCreator(hardLinkFileType, hardLinkCreator);
    storeBE16(link.finderInfo.data() + 8, 0x0100); // kHasBeenInited
    return link;
}

} // namespace vorlap::diskimage::hfsplus
