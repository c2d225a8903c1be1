#include "diskimage/hfsplus/CatalogBuilder.h"

#include "common/BigEndian.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/VolumeHeader.h"

#include <algorithm>
#include <climits>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr uint16_t hasAttributesFlag = 0x0004;
constexpr uint16_t hasDateAddedFlag = 0x0080;
constexpr size_t dateAddedOffset = 16 + 4; // in the extended Finder info

CatalogDates datesOf(const SourceItem& item)
{
    CatalogDates dates;
    dates.create = hfsDateFromUnix(item.createTime);
    dates.contentModify = hfsDateFromUnix(item.modifyTime);
    dates.attributeModify = hfsDateFromUnix(item.changeTime);
    dates.access = hfsDateFromUnix(item.accessTime);
    return dates;
}

BsdInfo bsdOf(const SourceItem& item)
{
    BsdInfo bsd;
    bsd.ownerId = item.ownerId;
    bsd.groupId = item.groupId;
    bsd.fileMode = item.mode;
    bsd.special = 1; // link count
    return bsd;
}

// The item's Finder info, and when it arrived on the volume, as macOS records it for
// every item it writes (the Finder's "Date Added"): Unix seconds in the extended Finder
// info, and the record flag. A date the Finder info brings is kept.
template <class Record>
void setFinderInfo(Record& record, const SourceItem& item)
{
    if (item.finderInfo)
        record.finderInfo = *item.finderInfo;
    if (!item.attributes.empty())
        record.flags |= hasAttributesFlag;
    if (loadBE32(record.finderInfo.data() + dateAddedOffset) == 0) {
        if (item.createTime <= 0 || item.createTime > INT32_MAX)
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
        entries.push_back({{parentId, i == 0 ? volumeName : item.hfsName}, i, false});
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
    if (entry.thread) {
        const bool folder = item.kind == ItemKind::Folder;
        return encodeCatalogLeaf(entry.key,
                                 ThreadRecord{folder, parentId, entry.item == 0 ? volumeName : item.hfsName});
    }
    if (item.kind == ItemKind::Folder) {
        FolderRecord folder;
        folder.valence = static_cast<uint32_t>(item.children.size());
        folder.folderId = id;
        folder.dates = datesOf(item);
        folder.bsd = bsdOf(item);
        setFinderInfo(folder, item);
        return encodeCatalogLeaf(entry.key, folder);
    }
    FileRecord file;
    file.fileId = id;
    file.dates = datesOf(item);
    file.bsd = bsdOf(item);
    setFinderInfo(file, item);
    if (item.kind == ItemKind::Symlink)
        file.setTypeAndCreator(symlinkFileType, symlinkCreator);
    file.dataFork = forkAt(item.size, placement ? &placement->data[entry.item] : nullptr);
    file.resourceFork = forkAt(item.resourceForkSize, placement ? &placement->resource[entry.item] : nullptr);
    return encodeCatalogLeaf(entry.key, file);
}

} // namespace vorlap::diskimage::hfsplus
