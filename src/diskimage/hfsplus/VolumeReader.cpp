/*
 * Opens an HFS+ volume found on a ByteSource and loads the volume header, the extents overflow,
 * catalog and attributes B-trees into in-memory indexes, refusing any inconsistency as it goes.
 * load runs the steps in a fixed order: readHeader sets m_volume and m_header, which every later
 * read needs, and the extents overflow index must exist before any other fork's extents are
 * resolved. Every fork whose extents are resolved is claimed in m_claimedBlocks, so two forks
 * sharing a block fail, whether found while loading or later while reading. After loading, walk,
 * list and the read methods serve the tree, resolving hard links through the index of
 * private-folder targets.
 */
#include "diskimage/hfsplus/VolumeReader.h"

#include "common/BigEndian.h"
#include "diskimage/FileIo.h"
#include "diskimage/hfsplus/HardLinks.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/Journal.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "diskimage/hfsplus/VolumeLocator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorlap::diskimage::hfsplus {

namespace {

// Cap on readFork's buffer, so a sink gets pieces of at most 1 MiB; a 3.5 MiB single-extent fork
// arrives as 1, 1, 1 and 0.5 MiB.
constexpr size_t chunkSize = 1 << 20;
// walk fails once a folder is reached at a depth above 512, which bounds its recursion.
constexpr int maxDepth = 512;
// linkTargetOf refuses a symbolic link whose data fork exceeds this many bytes before reading any
// of it.
constexpr size_t maxLinkTarget = 4096;
// Compared by exact UTF-16 value; walk hides a root folder with this name or
// privateDataFolderName.
const std::u16string privateDirectoryName = u".HFS+ Private Directory Data\r";
// resolveHardLink refuses a file with this type and folderAliasCreator unless it lies in the
// private data folder.
constexpr uint32_t folderAliasType = 0x66647270;    // 'fdrp': a directory hard link
constexpr uint32_t folderAliasCreator = 0x4D414353; // 'MACS'

} // namespace

// The constructor is private, so readers only come from here, and a reader whose load fails is
// destroyed and never returned.
Result<std::unique_ptr<VolumeReader>> VolumeReader::open(ByteSource& disk)
{
    // make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<VolumeReader> reader(new VolumeReader(disk));
    VORLAP_TRY(reader->load());
    return reader;
}

Result<void> VolumeReader::load()
{
    VORLAP_TRY(readHeader());
    // A journaled volume is accepted only when checkJournalIsEmpty succeeds; otherwise open fails.
    if (m_info.journaled)
        VORLAP_TRY(checkJournalIsEmpty(*m_volume, m_header));
    // Extents overflow file (its own fork never overflows), then the catalog.
    VORLAP_TRY(loadExtentsOverflow());
    VORLAP_TRY(loadCatalog());
    // Attribute records are only collected here; their owners and blocks are checked in
    // claimAttributeForks, once the catalog is complete.
    VORLAP_TRY(loadAttributes());

    const auto root = m_byId.find(rootFolderId);
    if (root == m_byId.end())
        return fail(ErrorCode::corrupt, "the catalog has no root folder");
    // The volume's name is the root folder's catalog name.
    m_info.name = utf8FromHfsName(m_items[root->second].name);
    // If several root subfolders carry the private name, the last in catalog order wins; with
    // none, m_privateDataFolder stays 0 and every hard link later fails as having no target.
    for (size_t index : m_children[rootFolderId]) {
        if (m_items[index].folder && m_items[index].name == privateDataFolderName)
            m_privateDataFolder = m_items[index].id;
    }
    // Must precede any resolveHardLink call, which only consults m_linkTargets.
    indexHardLinkTargets();
    // Runs last because it needs m_byId complete and claims against blocks the special files
    // already hold.
    return claimAttributeForks();
}

void VolumeReader::indexHardLinkTargets()
{
    // Link targets are "iNode<number>" in the private folder; one pass makes every
    // lookup constant time, however many links there are.
    if (m_privateDataFolder == 0)
        return;
    for (size_t index : m_children[m_privateDataFolder]) {
        // Folders and names linkTargetNumber does not parse are ignored; for a repeated number,
        // emplace keeps the first item in catalog order.
        if (const auto number = linkTargetNumber(m_items[index].name); number && !m_items[index].folder)
            m_linkTargets.emplace(*number, index);
    }
}

Result<void> VolumeReader::readHeader()
{
    // The volume may sit inside a partition map; the slice makes every later offset relative to
    // the volume's first byte.
    VORLAP_TRY_LET(location, locateHfsVolume(m_disk));
    VORLAP_TRY_LET(slice, SliceByteSource::make(m_disk, location.offset(), location.length()));
    m_volume = std::move(slice);

    uint8_t raw[volumeHeaderSize];
    VORLAP_TRY(m_volume->readAt(volumeHeaderOffset, raw, sizeof raw));
    VORLAP_TRY_LET(header, VolumeHeader::decode(raw));
    m_header = header;
    // Computed in 64 bits so two 32-bit fields cannot wrap: 2^20 blocks of 4096 bytes is 4 GiB,
    // beyond 32 bits.
    const uint64_t volumeBytes = uint64_t{m_header.totalBlocks} * m_header.blockSize;
    // A volume larger than its image is refused; an image with bytes beyond the volume is
    // accepted.
    if (volumeBytes > m_volume->size())
        return fail(ErrorCode::corrupt, "the volume header says the volume is " + std::to_string(volumeBytes) +
                                            " bytes, but the image holds only " + std::to_string(m_volume->size()));

    m_info.sizeBytes = volumeBytes;
    m_info.offset = location.offset();
    m_info.blockSize = m_header.blockSize;
    m_info.totalBlocks = m_header.totalBlocks;
    m_info.freeBlocks = m_header.freeBlocks;
    m_info.fileCount = m_header.fileCount;
    m_info.folderCount = m_header.folderCount;
    m_info.createDate = m_header.createDate;
    m_info.journaled = (m_header.attributes & volumeJournaledBit) != 0;
    return {};
}

Result<void> VolumeReader::loadExtentsOverflow()
{
    // Claims the file's blocks first, so no later fork may overlap them.
    VORLAP_TRY_LET(extents, specialForkExtents(extentsFileId, m_header.extentsFile, "extents overflow file"));
    VORLAP_TRY(forEachLeafRecord(m_header.extentsFile.logicalSize, treeFileReader(extents), "extents overflow file",
                                 [&](RecordSpan span) -> Result<void> {
                                     VORLAP_TRY_LET(record, decodeExtentLeaf(span));
                                     // Each leaf record is indexed by its key, for forkExtents to
                                     // find a fork's further extents.
                                     m_overflow.add(record.first, record.second);
                                     return {};
                                 }));
    return {};
}

Result<void> VolumeReader::loadCatalog()
{
    VORLAP_TRY_LET(extents, specialForkExtents(catalogFileId, m_header.catalogFile, "catalog"));
    // forEachLeafRecord returns the tree's header record, which is only inspected after every leaf
    // has been decoded and added.
    VORLAP_TRY_LET(catalogHeader, forEachLeafRecord(m_header.catalogFile.logicalSize, treeFileReader(extents),
                                                    "catalog", [&](RecordSpan span) -> Result<void> {
                                                        VORLAP_TRY_LET(entry, decodeCatalogLeaf(span));
                                                        return addCatalogItem(std::move(entry));
                                                    }));
    // The comparison type is checked after the records, so a corrupt catalog reports its
    // corruption first.
    if (catalogHeader.keyCompareType == 0xBC)
        return fail(ErrorCode::unsupported,
                    "the catalog compares names case-sensitively (HFSX), which is not supported");
    return {};
}

Result<void> VolumeReader::loadAttributes()
{
    // A volume may have no attributes file at all.
    if (m_header.attributesFile.totalBlocks == 0)
        return {};
    VORLAP_TRY_LET(extents, specialForkExtents(attributesFileId, m_header.attributesFile, "attributes file"));
    VORLAP_TRY(forEachLeafRecord(m_header.attributesFile.logicalSize, treeFileReader(extents), "attributes file",
                                 [&](RecordSpan span) -> Result<void> {
                                     VORLAP_TRY_LET(entry, decodeAttributeLeaf(span));
                                     return addAttributeRecord(std::move(entry));
                                 }));
    return {};
}

Result<void> VolumeReader::addAttributeRecord(AttributeLeafEntry entry)
{
    // Leaves hold the records in key order, so a fork's extents records follow it directly.
    std::vector<StoredAttribute>& ofItem = m_attributes[entry.key.fileId];
    // A pointer to the item's latest attribute, which an extents record must extend.
    StoredAttribute* last = ofItem.empty() ? nullptr : &ofItem.back();
    if (auto* extents = std::get_if<AttributeExtents>(&entry.record)) {
        // An extents record is accepted only directly after a fork attribute of the same name,
        // with a nonzero fork-relative start that this attribute has not had yet.
        if (!last || !last->inFork || last->name != entry.key.name || entry.key.startBlock == 0 ||
            !last->moreExtents.emplace(entry.key.startBlock, extents->extents).second)
            return fail(ErrorCode::corrupt, "an attribute's extents record follows no fork of that attribute");
        return {};
    }
    // Non-extents records must start at block 0 and have names strictly increasing as
    // std::u16string orders them: "a" then "b" passes, while "b" then "a", or "a" twice, fails.
    if (entry.key.startBlock != 0 || (last && last->name >= entry.key.name))
        return fail(ErrorCode::corrupt,
                    "the attributes of item " + std::to_string(entry.key.fileId) + " are out of order");
    StoredAttribute attribute;
    attribute.name = std::move(entry.key.name);
    if (auto* inlined = std::get_if<InlineAttribute>(&entry.record)) {
        attribute.inlineValue = std::move(inlined->value);
    } else {
        attribute.inFork = true;
        attribute.fork = std::get<ForkAttribute>(entry.record).fork;
    }
    ofItem.push_back(std::move(attribute));
    return {};
}

// Every attribute belongs to an item, and the blocks of attribute forks are claimed like
// any fork's, so that they can share none with another.
Result<void> VolumeReader::claimAttributeForks()
{
    for (const auto& [id, attributes] : m_attributes) {
        // An attribute whose owner has no catalog record makes loading fail.
        if (!m_byId.count(id))
            return fail(ErrorCode::corrupt,
                        "the attributes file names item " + std::to_string(id) + ", which does not exist");
        for (const StoredAttribute& attribute : attributes) {
            if (!attribute.inFork)
                continue;
            const std::string what = "attribute " + utf8FromUtf16(attribute.name) + " of item " + std::to_string(id);
            // Attribute forks take further extents from their own moreExtents, not from the
            // extents overflow index.
            VORLAP_TRY_LET(extents, extentsOf(what, attribute.fork, &attribute.moreExtents));
            VORLAP_TRY(claim(extents, what));
        }
    }
    return {};
}

// A linear scan of the item's attributes; null when the item has none or none has that name.
const VolumeReader::StoredAttribute* VolumeReader::findAttribute(uint32_t id, const std::u16string& name) const
{
    const auto found = m_attributes.find(id);
    if (found == m_attributes.end())
        return nullptr;
    for (const StoredAttribute& attribute : found->second)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

const VolumeReader::Item* VolumeReader::itemWithId(uint32_t id) const
{
    const auto found = m_byId.find(id);
    // Points into m_items, which grows only while the catalog loads, so the pointer stays valid
    // afterwards.
    return found == m_byId.end() ? nullptr : &m_items[found->second];
}

Result<void> VolumeReader::addCatalogItem(CatalogLeafEntry entry)
{
    Item item;
    item.parentId = entry.key.parentId;
    item.name = std::move(entry.key.name);
    if (const auto* folder = std::get_if<FolderRecord>(&entry.record)) {
        item.folder = true;
        item.id = folder->folderId;
        item.folderRecord = *folder;
    } else if (const auto* file = std::get_if<FileRecord>(&entry.record)) {
        item.id = file->fileId;
        item.fileRecord = *file;
    } else {
        // Thread records add nothing, so a catalog without threads still loads.
        return {}; // threads: the keys of the items say the same
    }
    // Refuses IDs below rootFolderId and, apart from the root and rootParentId, any below
    // firstUserId.
    if (item.id < rootFolderId || (item.id != rootFolderId && item.id < firstUserId && item.id != rootParentId))
        return fail(ErrorCode::corrupt, "an item has the reserved ID " + std::to_string(item.id));
    if (item.id == rootFolderId && (!item.folder || item.parentId != rootParentId))
        return fail(ErrorCode::corrupt, "the root folder's record is wrong");
    // m_items.size() is the index the item is about to take; a second record with the same ID
    // fails before anything is stored.
    if (!m_byId.emplace(item.id, m_items.size()).second)
        return fail(ErrorCode::corrupt, "two items share the ID " + std::to_string(item.id));
    // The parent need not exist; an item whose parent never appears is still indexed but walk from
    // the root never reaches it.
    m_children[item.parentId].push_back(m_items.size());
    m_items.push_back(std::move(item));
    return {};
}

Result<void> VolumeReader::claim(const std::vector<ExtentDescriptor>& extents, const std::string& what)
{
    // Claimed ranges as start -> end: memory follows the extents, not the volume's size.
    for (const ExtentDescriptor& e : extents) {
        // Extents are half-open ranges; with [10, 15) claimed, start 12 count 5 overlaps the
        // previous range since 15 > 12, while start 15 count 3 merely touches it and passes. Sums
        // are taken in 64 bits.
        const uint64_t start = e.startBlock, end = start + e.blockCount;
        const auto next = m_claimedBlocks.lower_bound(start);
        const bool overlapsNext = next != m_claimedBlocks.end() && next->first < end;
        const bool overlapsPrevious = next != m_claimedBlocks.begin() && std::prev(next)->second > start;
        // Extents of the same call are checked against each other too; those claimed before a
        // failing one stay claimed.
        if (overlapsNext || overlapsPrevious)
            return fail(ErrorCode::corrupt, "the " + what + " shares blocks with another item");
        m_claimedBlocks.emplace_hint(next, start, end);
    }
    return {};
}

Result<std::vector<ExtentDescriptor>> VolumeReader::forkExtents(uint32_t fileId, uint8_t forkType, const ForkData& fork)
{
    const std::string what =
        (forkType == resourceForkType ? "resource fork of item " : "fork of item ") + std::to_string(fileId);
    // The overflow index is consulted only for a fork that has blocks.
    return extentsOf(what, fork, fork.totalBlocks > 0 ? m_overflow.find(fileId, forkType) : nullptr);
}

// The fork's extents: the eight of its record, then the records of `more` (keyed by the
// fork-relative block they start at) until its blocks are covered.
Result<std::vector<ExtentDescriptor>> VolumeReader::extentsOf(const std::string& what, const ForkData& fork,
                                                              const std::map<uint32_t, ExtentRecord>* more)
{
    const uint64_t bs = m_header.blockSize;
    // The byte size must fit the blocks: two 4096-byte blocks hold at most 8192 bytes.
    if (fork.logicalSize > uint64_t{fork.totalBlocks} * bs)
        return fail(ErrorCode::corrupt, "the " + what + " is larger than its blocks");
    std::vector<ExtentDescriptor> extents;
    uint64_t covered = 0;
    // Takes the record's descriptors in order; a zero count ends the record early (false), and
    // true means all were used.
    auto take = [&](const ExtentRecord& record) -> Result<bool> {
        for (const ExtentDescriptor& e : record) {
            if (e.blockCount == 0)
                return false; // the rest of the record is unused
            // Each extent must end within the volume; the sum is 64-bit so a huge start cannot
            // wrap.
            if (uint64_t{e.startBlock} + e.blockCount > m_header.totalBlocks)
                return fail(ErrorCode::corrupt, "the " + what + " has an extent outside the volume");
            extents.push_back(e);
            covered += e.blockCount;
            // Fails as soon as the extents exceed the stated block count, not only at the end.
            if (covered > fork.totalBlocks)
                return fail(ErrorCode::corrupt, "the " + what + " has more blocks than it says");
        }
        return true;
    };
    VORLAP_TRY(take(fork.extents));
    // Further records are looked up by the blocks covered so far: a 20-block fork whose own
    // extents cover 8 needs a record keyed 8, which must bring the remaining 12.
    while (covered < fork.totalBlocks && more) {
        // The cast cannot truncate, since covered never exceeds the 32-bit totalBlocks here.
        const auto it = more->find(static_cast<uint32_t>(covered));
        if (it == more->end())
            break;
        const uint64_t before = covered;
        VORLAP_TRY(take(it->second));
        // A record whose first extent is empty adds nothing; without this stop the same key would
        // be found forever.
        if (covered == before)
            break;
    }
    // A gap, a missing record or an early empty extent all end here.
    if (covered != fork.totalBlocks)
        return fail(ErrorCode::corrupt, "the " + what + " is missing some of its blocks");
    return extents;
}

Result<void> VolumeReader::readFork(const std::vector<ExtentDescriptor>& extents, uint64_t logicalSize,
                                    const ForkSink& sink)
{
    // A fork of 0 bytes gets an empty buffer and calls sink never; otherwise the buffer is no
    // larger than the fork.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(chunkSize, logicalSize)));
    uint64_t remaining = logicalSize;
    const uint64_t bs = m_header.blockSize;
    for (const ExtentDescriptor& e : extents) {
        uint64_t offset = uint64_t{e.startBlock} * bs;
        // Only logicalSize bytes are delivered: with 4096-byte blocks and 5000 bytes in two
        // blocks, one 5000-byte piece is read and the last block's slack skipped; later extents
        // then give 0.
        uint64_t left = std::min<uint64_t>(uint64_t{e.blockCount} * bs, remaining);
        while (left > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
            VORLAP_TRY(m_volume->readAt(offset, buffer.data(), piece));
            VORLAP_TRY(sink(buffer.data(), piece));
            offset += piece;
            left -= piece;
            remaining -= piece;
        }
    }
    return {};
}

Result<std::vector<ExtentDescriptor>> VolumeReader::specialForkExtents(uint32_t fileId, const ForkData& fork,
                                                                       const std::string& what)
{
    auto extents = forkExtents(fileId, dataForkType, fork);
    if (!extents)
        return failWithin("the " + what + ": ", extents.error());
    VORLAP_TRY(claim(*extents, what));
    return extents;
}

TreeFileRead VolumeReader::treeFileReader(std::vector<ExtentDescriptor> extents)
{
    const uint64_t bs = m_header.blockSize;
    // Maps fork offsets to volume offsets over the captured extents; the reader holds this, so it
    // must not outlive the VolumeReader.
    return [this, bs, extents = std::move(extents)](uint64_t offset, uint8_t* out, size_t length) -> Result<void> {
        // Node reads are small and few per extent, so a scan of the (short) list is enough.
        uint64_t forkStart = 0;
        for (const ExtentDescriptor& e : extents) {
            const uint64_t extentBytes = uint64_t{e.blockCount} * bs;
            // A read spanning extents is split: with 4096-byte blocks and single-block extents at
            // 100 and 200, 2048 bytes at offset 3000 read 1096 from block 100 and 952 from block
            // 200.
            while (length > 0 && offset >= forkStart && offset < forkStart + extentBytes) {
                const uint64_t within = offset - forkStart;
                const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, extentBytes - within));
                VORLAP_TRY(m_volume->readAt(uint64_t{e.startBlock} * bs + within, out, piece));
                out += piece;
                offset += piece;
                length -= piece;
            }
            forkStart += extentBytes;
        }
        // Bytes left over mean the request ran past the fork's last extent.
        if (length > 0)
            return fail(ErrorCode::corrupt, "a B-tree node lies outside its file's blocks");
        return {};
    };
}

Result<void> VolumeReader::readDataFork(uint32_t id, const ForkSink& sink)
{
    return readFileFork(id, dataForkType, sink);
}

Result<void> VolumeReader::readResourceFork(uint32_t id, const ForkSink& sink)
{
    return readFileFork(id, resourceForkType, sink);
}

Result<void> VolumeReader::readFileFork(uint32_t id, uint8_t forkType, const ForkSink& sink)
{
    const Item* item = itemWithId(id);
    // Folders cannot be read as forks and report notFound like a missing ID.
    if (!item || item->folder)
        return fail(ErrorCode::notFound, "no file with ID " + std::to_string(id));
    // A hard link reads its target's forks, found by the target's ID.
    VORLAP_TRY_LET(target, resolveHardLink(*item));
    const FileRecord& file = target->fileRecord;
    const bool data = forkType == dataForkType;
    // Only the data fork is refused for compressed files; the resource fork is still readable.
    if (data && (file.bsd.ownerFlags & ownerFlagCompressed))
        return fail(ErrorCode::unsupported,
                    "\"" + utf8FromHfsName(item->name) + "\" uses HFS+ compression, which is not supported");
    const ForkData& fork = data ? file.dataFork : file.resourceFork;
    VORLAP_TRY_LET(extents, forkExtents(target->id, forkType, fork));
    // Each fork's blocks are claimed once: a fork that shares blocks with another is refused.
    if (bool& claimed = m_claimedForks[uint64_t{target->id} << 8 | forkType]; !claimed) {
        VORLAP_TRY(claim(extents, (data ? "data of \"" : "resource fork of \"") + utf8FromHfsName(item->name) + "\""));
        claimed = true;
    }
    return readFork(extents, fork.logicalSize, sink);
}

Result<void> VolumeReader::readAttribute(uint32_t id, const std::string& name, const ForkSink& sink)
{
    const Item* item = itemWithId(id);
    if (!item)
        return fail(ErrorCode::notFound, "no item with ID " + std::to_string(id));
    // Files are resolved through hard links so a link reads its target's attributes, as describe
    // lists them; folders are used as they are.
    if (!item->folder) {
        VORLAP_TRY_LET(target, resolveHardLink(*item));
        item = target;
    }
    // The UTF-8 name must convert to UTF-16 within maxAttributeNameUnits, or the call fails.
    VORLAP_TRY_LET(key, utf16FromUtf8(name, maxAttributeNameUnits));
    const StoredAttribute* attribute = findAttribute(item->id, key);
    if (!attribute)
        return fail(ErrorCode::notFound, "item " + std::to_string(id) + " has no attribute " + name);
    // An empty inline value calls sink never.
    if (!attribute->inFork)
        return attribute->inlineValue.empty() ? Result<void>{}
                                              : sink(attribute->inlineValue.data(), attribute->inlineValue.size());
    // Claimed when the volume was opened.
    VORLAP_TRY_LET(extents, extentsOf("attribute " + name, attribute->fork, &attribute->moreExtents));
    return readFork(extents, attribute->fork.logicalSize, sink);
}

Result<const VolumeReader::Item*> VolumeReader::resolveHardLink(const Item& item)
{
    const FileRecord& file = item.fileRecord;
    // A folder alias inside the private data folder is not refused and is then treated by the
    // checks below.
    if (file.fileType() == folderAliasType && file.creator() == folderAliasCreator &&
        item.parentId != m_privateDataFolder)
        return fail(ErrorCode::unsupported,
                    "\"" + utf8FromHfsName(item.name) + "\" is a folder hard link, which is not supported");
    // Any other file is its own target; the returned pointer is the caller's item.
    if (file.fileType() != hardLinkFileType || file.creator() != hardLinkCreator)
        return &item;
    // The link's number is kept in bsd.special and looked up in the index built by
    // indexHardLinkTargets.
    if (const auto target = m_linkTargets.find(file.bsd.special); target != m_linkTargets.end())
        return &m_items[target->second];
    return fail(ErrorCode::corrupt, "the hard link \"" + utf8FromHfsName(item.name) + "\" has no target");
}

Result<std::string> VolumeReader::linkTargetOf(const Item& item)
{
    if (item.fileRecord.dataFork.logicalSize > maxLinkTarget)
        return fail(ErrorCode::corrupt,
                    "the symbolic link \"" + utf8FromHfsName(item.name) + "\" has an over-long target");
    std::string target;
    // readDataFork resolves hard links and claims the fork's blocks like any read.
    VORLAP_TRY(readDataFork(item.id, [&](const uint8_t* data, size_t size) -> Result<void> {
        target.append(reinterpret_cast<const char*>(data), size);
        return {};
    }));
    // An empty target or one containing NUL cannot be a POSIX path, so it is refused.
    if (target.empty() || target.find('\0') != std::string::npos)
        return fail(ErrorCode::corrupt,
                    "the symbolic link \"" + utf8FromHfsName(item.name) + "\" has an invalid target");
    return target;
}

Result<void> VolumeReader::walk(const std::function<Result<void>(const Visit&)>& visit)
{
    // Recursion over folders; every item has one ID and one parent, so the walk from
    // the root is a tree. Depth is bounded.
    std::function<Result<void>(uint32_t, const std::string&, const std::string&, int)> descend =
        [&](uint32_t folderId, const std::string& path, const std::string& unpackPath, int depth) -> Result<void> {
        if (depth > maxDepth)
            return fail(ErrorCode::corrupt, "folders are nested too deeply at \"" + path + "\"");
        // A folder that no item names as parent simply has no children.
        const auto children = m_children.find(folderId);
        if (children == m_children.end())
            return {};
        for (size_t index : children->second) {
            const Item& item = m_items[index];
            // At the root only, the private folders are hidden, and the journal files too when the
            // volume is journaled.
            if (folderId == rootFolderId) {
                if (item.folder && (item.name == privateDataFolderName || item.name == privateDirectoryName))
                    continue;
                if (m_info.journaled && !item.folder &&
                    (item.name == u".journal" || item.name == u".journal_info_block"))
                    continue;
            }
            const std::string name = utf8FromHfsName(item.name);
            // Names that would escape or collapse a path when joined with '/' are refused.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
                return fail(ErrorCode::corrupt,
                            "the volume holds an invalid name \"" + name + "\" in \"" + path + "\"");
            // Children of the root get bare names; deeper items are joined with '/'.
            const std::string childPath = path.empty() ? name : path + "/" + name;
            const std::string unpackName = composedUtf8FromHfsName(item.name);
            const std::string childUnpackPath = unpackPath.empty() ? unpackName : unpackPath + "/" + unpackName;
            // A folder is entered, its subtree walked, then left; any error from visit or descent
            // stops the whole walk.
            if (item.folder) {
                VORLAP_TRY(visit({Visit::Step::EnterFolder, &item, name, childPath, unpackName, childUnpackPath}));
                VORLAP_TRY(descend(item.id, childPath, childUnpackPath, depth + 1));
                VORLAP_TRY(visit({Visit::Step::LeaveFolder, &item, name, childPath, unpackName, childUnpackPath}));
            } else if (auto v = visit({Visit::Step::File, &item, name, childPath, unpackName, childUnpackPath}); !v) {
                return v;
            }
        }
        return {};
    };
    return descend(rootFolderId, std::string(), std::string(), 0);
}

// What a listing shows of an item; a hard link shows its file's.
Result<void> VolumeReader::describe(const Item& item, VolumeEntry& entry)
{
    const Item* owner = &item;
    // Only regular files resolve hard links; folders and symbolic links describe their own
    // records, and a symbolic link keeps the size list set from its target.
    if (entry.kind == ItemKind::File) {
        VORLAP_TRY_LET(target, resolveHardLink(item));
        owner = target;
        entry.id = owner->id; // as macOS and Linux report a hard link
        entry.size = owner->fileRecord.dataFork.logicalSize;
    }
    if (owner->folder) {
        entry.finderInfo = owner->folderRecord.finderInfo;
        entry.recordFlags = owner->folderRecord.flags;
    } else {
        entry.finderInfo = owner->fileRecord.finderInfo;
        entry.recordFlags = owner->fileRecord.flags;
        entry.resourceForkSize = owner->fileRecord.resourceFork.logicalSize;
    }
    const BsdInfo& bsd = owner->folder ? owner->folderRecord.bsd : owner->fileRecord.bsd;
    const CatalogDates& dates = owner->folder ? owner->folderRecord.dates : owner->fileRecord.dates;
    entry.mode = bsd.fileMode;
    entry.ownerId = bsd.ownerId;
    entry.groupId = bsd.groupId;
    entry.createTime = unixFromHfsDate(dates.create);
    entry.modifyTime = unixFromHfsDate(dates.contentModify);
    entry.accessTime = unixFromHfsDate(dates.access);
    entry.adminFlags = bsd.adminFlags;
    entry.ownerFlags = bsd.ownerFlags;
    // Attribute names are listed in the order the attributes file stored them.
    if (const auto found = m_attributes.find(owner->id); found != m_attributes.end())
        for (const StoredAttribute& attribute : found->second)
            entry.attributes.push_back(utf8FromUtf16(attribute.name));
    return {};
}

Result<std::vector<VolumeEntry>> VolumeReader::list()
{
    std::vector<VolumeEntry> entries;
    VORLAP_TRY(walk([&](const Visit& visit) -> Result<void> {
        // LeaveFolder is skipped so each item gives exactly one entry, parents before children.
        if (visit.step == Visit::Step::LeaveFolder)
            return {};
        const Item& item = *visit.item;
        VolumeEntry entry;
        entry.path = visit.path;
        entry.id = item.id;
        if (item.folder) {
            entry.kind = ItemKind::Folder;
        } else if ((item.fileRecord.bsd.fileMode & S_IFMT) == S_IFLNK) {
            entry.kind = ItemKind::Symlink;
            VORLAP_TRY_LET(target, linkTargetOf(item));
            entry.linkTarget = target;
            entry.size = target.size();
        } else {
            entry.kind = ItemKind::File;
        }
        VORLAP_TRY(describe(item, entry));
        entries.push_back(std::move(entry));
        return {};
    }));
    return entries;
}

} // namespace vorlap::diskimage::hfsplus
