#include "diskimage/hfsplus/RecordedMetadata.h"

#include "diskimage/hfsplus/HfsDate.h"

#include <algorithm>
#include <sys/stat.h>

namespace vorlap::diskimage::hfsplus {

namespace {

// Record flags the writer sets from what it writes: thread, attributes, security, folder
// count, link chain, child link, date added.
constexpr uint16_t derivedFlags = 0x00FE;

bool sameKind(const SourceItem& item, const ItemRecord& recorded)
{
    const uint16_t type = recorded.bsd.fileMode & S_IFMT;
    switch (item.kind) {
    case ItemKind::Folder: return recorded.folder && (type == S_IFDIR || type == 0);
    case ItemKind::File: return !recorded.folder && (type == S_IFREG || type == 0);
    case ItemKind::Symlink: return !recorded.folder && type == S_IFLNK;
    }
    return false;
}

} // namespace

void adoptRecordedMetadata(SourceTree& tree)
{
    for (SourceItem& item : tree.items) {
        // A hard link's own record is derived from its file's.
        if (!item.recorded || item.role == ItemRole::HardLink || !sameKind(item, *item.recorded))
            continue;
        const ItemRecord& recorded = *item.recorded;
        item.adoptedRecord = true;
        item.createTime = unixFromHfsDate(recorded.dates.create);
        item.modifyTime = unixFromHfsDate(recorded.dates.contentModify);
        item.changeTime = unixFromHfsDate(recorded.dates.attributeModify);
        item.accessTime = unixFromHfsDate(recorded.dates.access);
        item.backupDate = recorded.dates.backup;
        item.ownerId = recorded.bsd.ownerId;
        item.groupId = recorded.bsd.groupId;
        if ((recorded.bsd.fileMode & S_IFMT) != 0)
            item.mode = recorded.bsd.fileMode;
        item.adminFlags = recorded.bsd.adminFlags;
        item.ownerFlags = recorded.bsd.ownerFlags;
        item.recordFlags = recorded.flags & ~derivedFlags;
        item.textEncoding = recorded.textEncoding;
    }
}

uint32_t recordedId(const SourceTree& tree, uint32_t index)
{
    const SourceItem& item = tree.items[index];
    if (!item.recorded || item.role == ItemRole::PrivateFolder)
        return 0;
    if (item.role != ItemRole::HardLink)
        return sameKind(item, *item.recorded) ? item.recorded->id : 0;
    // The links of an unchanged file are the ones recorded (a new name would have changed
    // it), in the same order.
    const auto& links = tree.items[item.peer].links;
    const auto& ids = item.recorded->linkIds;
    const size_t at = static_cast<size_t>(std::find(links.begin(), links.end(), index) - links.begin());
    return links.size() == ids.size() ? ids[at] : 0;
}

} // namespace vorlap::diskimage::hfsplus
