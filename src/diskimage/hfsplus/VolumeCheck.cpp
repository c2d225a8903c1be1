/*
 * Checks an HFS+ volume image for consistency and collects every problem it finds as text, rather
 * than stopping at the first. VolumeChecker::run goes in a fixed order: header, journal, reserved
 * areas, the extents tree (which fills the overflow index that later fork lookups need), the
 * special files, the attributes tree, the catalog, and finally the allocation bitmap. Each fork's
 * extents are claimed in m_expected, so overlaps are reported and the last step can compare the
 * bitmap with every block the structures account for. m_ours turns on the stricter rules of
 * VolumeRules::ourLayout. Failed Results come from reads, size limits and memory, and checkVolume
 * caps the list of problems.
 */
#include "diskimage/hfsplus/VolumeCheck.h"

#include "common/BigEndian.h"
#include "diskimage/hfsplus/AllocationBitmap.h"
#include "diskimage/hfsplus/AttributeRecords.h"
#include "diskimage/hfsplus/BTreeCheck.h"
#include "diskimage/hfsplus/CatalogRecords.h"
#include "diskimage/hfsplus/ExtentsOverflow.h"
#include "diskimage/hfsplus/HardLinks.h"
#include "diskimage/hfsplus/Journal.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "diskimage/hfsplus/VolumeHeader.h"
#include "diskimage/udif/OutOfMemory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace vorlap::diskimage::hfsplus {

namespace {

// Catalog IDs under which the overflow extents of these special files are looked up.
constexpr uint32_t allocationFileId = 6;
constexpr uint32_t startupFileId = 7;
// Largest catalog key length allowed by the tree rules in checkCatalog.
constexpr uint16_t catalogTreeMaxKey = 516;
constexpr uint8_t binaryCompareType = 0xBC; // HFSX: names compared unit by unit
// A hostile volume can be wrong everywhere; the first problems say enough.
constexpr size_t maxProblemsListed = 100;

// A record that says it knows when it was added carries that date (Unix seconds in its
// extended Finder info), equal to its creation date.
constexpr uint16_t dateAddedFlag = 0x0080;
constexpr uint16_t hasAttributesFlag = 0x0004;
// The record flags our writer sets beside those: attributes, date added, hard link chains.
constexpr uint16_t ourFlags = hasAttributesFlag | dateAddedFlag | fileHasLinkChainFlag;

// The date added is read big-endian from finderInfo bytes 20–23. 2082844800 converts Unix seconds
// into the HFS+ seconds held in dates.create. A flagged record with a zero date fails. For
// example, added = 1000000000 requires create = 3082844800.
template <class Record>
bool dateAddedConsistent(const Record& record)
{
    if (!(record.flags & dateAddedFlag))
        return true;
    uint32_t added = 0;
    for (size_t i = 0; i < 4; ++i)
        added = (added << 8) | record.finderInfo[20 + i];
    return added != 0 && uint64_t{added} + 2082844800u == record.dates.create;
}

// One catalog item (folder or file record) or thread, as the cross-checks need it.
struct CatalogNode {
    uint32_t id = 0; // the item's ID; for a thread, the ID of the item it names
    uint32_t parentId = 0;
    std::u16string name;
    bool folder = false;
    uint32_t valence = 0; // folders: as recorded
};

// Orders by ID only. It serves both the stable sorts and the binary searches, and records with
// equal IDs keep the order in which they were collected.
bool byId(const CatalogNode& a, const CatalogNode& b) { return a.id < b.id; }

// Meant for a single run(): every check adds to shared state such as m_expected, m_items and
// m_problems, and later checks read what earlier ones filled in.
class VolumeChecker {
public:
    VolumeChecker(ByteSource& volume, VolumeRules rules) : m_volume(volume), m_ours(rules == VolumeRules::ourLayout) {}

    // When the header cannot be trusted, the problems found so far are returned as the result
    // rather than as an error.
    Result<std::vector<std::string>> run()
    {
        VORLAP_TRY_LET(readable, checkHeader());
        if (!readable)
            return std::move(m_problems);
        if ((m_header.attributes & volumeJournaledBit) && !m_ours)
            if (auto clean = checkJournalIsEmpty(m_volume, m_header); !clean)
                problem(clean.error().message);
        // Must come before any claim, because it creates m_expected with the volume's block count.
        claimReservedAreas();
        // Runs before the other special forks are resolved, because their extents may continue in
        // the overflow index this fills.
        VORLAP_TRY(checkExtentsTree());
        const auto allocation = specialFork(m_header.allocationFile, allocationFileId, "allocation file");
        const auto catalog = specialFork(m_header.catalogFile, catalogFileId, "catalog file");
        const auto attributes = specialFork(m_header.attributesFile, attributesFileId, "attributes file");
        // The startup file's blocks are claimed for the bitmap comparison, but its contents are
        // not read.
        specialFork(m_header.startupFile, startupFileId, "startup file");
        VORLAP_TRY(checkAttributesTree(attributes));
        VORLAP_TRY(checkCatalog(catalog));
        // Last, so that every fork the catalog and attributes name has already been claimed.
        VORLAP_TRY(checkAllocationFile(allocation));
        return std::move(m_problems);
    }

private:
    // Appends without limit; checkVolume trims the list.
    void problem(const std::string& text) { m_problems.push_back(text); }

    Result<bool> checkHeader();
    void checkLayoutFields();
    void claimReservedAreas();
    std::vector<ExtentDescriptor> forkExtents(const ForkData& fork, uint32_t fileId, uint8_t forkType,
                                              const std::string& name);
    std::vector<ExtentDescriptor> forkExtents(const ForkData& fork, const std::map<uint32_t, ExtentRecord>* more,
                                              const std::string& name);
    void claim(const std::vector<ExtentDescriptor>& extents, const std::string& name);
    std::vector<ExtentDescriptor> specialFork(const ForkData& fork, uint32_t fileId, const std::string& name);
    Result<std::vector<uint8_t>> readFork(const ForkData& fork, const std::vector<ExtentDescriptor>& extents,
                                          const std::string& name);
    Result<void> checkExtentsTree();
    Result<void> checkAttributesTree(const std::vector<ExtentDescriptor>& extents);
    void checkAttributeRecords(const std::vector<RecordSpan>& leaves);
    void checkAttributeOwners();
    void noteHardLink(const CatalogNode& node, const FileRecord& file);
    void checkHardLinks();
    Result<void> checkCatalog(const std::vector<ExtentDescriptor>& extents);
    void collectCatalogRecords(const std::vector<RecordSpan>& leaves);
    void checkFolderRecord(const FolderRecord& folder, size_t dataSize);
    void checkFileRecord(const FileRecord& file, size_t dataSize);
    void checkCatalogLinks();
    Result<void> checkAllocationFile(const std::vector<ExtentDescriptor>& extents);

    ByteSource& m_volume;
    const bool m_ours;
    VolumeHeader m_header;
    uint64_t m_volumeBytes = 0;
    // Empty until claimReservedAreas, because its size comes from the header.
    std::optional<AllocationBitmap> m_expected; // the blocks the structures account for
    ExtentOverflowIndex m_overflow;
    // Sorted by ID in checkCatalogLinks; checkAttributeOwners relies on that order.
    std::vector<CatalogNode> m_items;
    std::vector<CatalogNode> m_threads;
    uint32_t m_files = 0, m_folders = 0, m_maxId = 0;
    // Consecutive duplicate IDs are dropped as the leaves are read.
    std::vector<uint32_t> m_attributeOwners;   // IDs the attributes file names, in order
    std::vector<uint32_t> m_flaggedOwners;     // IDs whose records say they have attributes
    std::map<uint32_t, uint32_t> m_linksFound; // hard links found, by the number of their file
    struct LinkTarget {
        uint32_t parentId = 0, number = 0, linkCount = 0;
    };
    std::vector<LinkTarget> m_linkTargets; // files named "iNode<number>"
    std::vector<std::string> m_problems;
};

// False when the header cannot be trusted enough to go on.
Result<bool> VolumeChecker::checkHeader()
{
    // Smaller images cannot hold both the primary header and the alternate header this reads.
    if (m_volume.size() < 4096) {
        problem("image too small");
        return false;
    }
    // The boot blocks and the primary header are read together, so the boot blocks can be tested
    // for zeros.
    uint8_t start[volumeHeaderOffset + volumeHeaderSize];
    VORLAP_TRY(m_volume.readAt(0, start, sizeof start));
    if (m_ours && std::any_of(start, start + volumeHeaderOffset, [](uint8_t b) { return b != 0; }))
        problem("boot blocks are not zero");
    auto decoded = VolumeHeader::decode(start + volumeHeaderOffset);
    if (!decoded) {
        problem(decoded.error().message);
        return false;
    }
    m_header = *decoded;
    // 64-bit arithmetic keeps totalBlocks × blockSize from overflowing 32 bits.
    m_volumeBytes = uint64_t{m_header.totalBlocks} * m_header.blockSize;
    // A volume larger than the image would put the alternate header beyond the image, so checking
    // stops. Other volumes may be smaller than their image, but ours must match it exactly.
    if (m_volumeBytes > m_volume.size() || m_volumeBytes < 4096) {
        problem("volume size differs from the image size");
        return false;
    }
    if (m_ours && m_volumeBytes != m_volume.size())
        problem("volume size differs from the image size");
    // The expected bitmap takes one bit per block, rounded up to bytes; for example, 9 blocks need
    // 2 bytes. Past the limit this is a hard failure, not a problem.
    if ((m_header.totalBlocks + uint64_t{7}) / 8 > kMaxCheckedMetadataBytes)
        return fail(ErrorCode::unsupported,
                    "the volume has too many blocks (" + std::to_string(m_header.totalBlocks) + ") to check");
    uint8_t alternate[volumeHeaderSize];
    // The alternate header lies 1024 bytes before the end of the volume.
    VORLAP_TRY(m_volume.readAt(m_volumeBytes - 1024, alternate, sizeof alternate));
    // Our volumes need a byte-identical copy. Others only need an alternate that decodes and
    // carries the same signature.
    if (m_ours ? std::memcmp(start + volumeHeaderOffset, alternate, sizeof alternate) != 0
               : !VolumeHeader::decode(alternate) || loadBE16(alternate) != m_header.signature)
        problem("alternate volume header differs");
    if (m_header.nextAllocation >= m_header.totalBlocks)
        problem("nextAllocation out of range");
    if (m_ours)
        checkLayoutFields();
    return true;
}

void VolumeChecker::checkLayoutFields()
{
    // Fixed values our writer puts into the header.
    if (m_header.attributes != 0x80000100 || m_header.lastMountedVersion != 0x31302E30 ||
        m_header.journalInfoBlock != 0)
        problem("unexpected attributes, last mounted version or journal");
    // Dividing the blocks before multiplying gives whole blocks. For example, 1000 blocks of 4096
    // bytes give a quarter of 250 × 4096 = 1024000 bytes.
    const uint64_t quarter = uint64_t{m_header.totalBlocks / 4} * m_header.blockSize;
    for (const ForkData* f :
         {&m_header.allocationFile, &m_header.extentsFile, &m_header.catalogFile, &m_header.attributesFile})
        if (f->clumpSize == 0 || f->clumpSize % m_header.blockSize != 0 || f->clumpSize > quarter)
            problem("special file clump size out of range");
    if (m_header.dataClumpSize % m_header.blockSize != 0 || m_header.dataClumpSize > (1u << 20))
        problem("default clump size out of range");
}

void VolumeChecker::claimReservedAreas()
{
    // The boot blocks and the header (the first 1536 bytes), and the alternate header
    // with the 512 bytes after it (the last 1024).
    m_expected.emplace(m_header.totalBlocks);
    const uint32_t bs = m_header.blockSize;
    // Both reserved areas are rounded up to whole blocks. With 512-byte blocks that is 3 blocks at
    // the start and 2 at the end; with 4096-byte blocks it is 1 block each.
    m_expected->markUsed(0, (1536 + bs - 1) / bs);
    m_expected->markUsed(m_header.totalBlocks - (1024 + bs - 1) / bs, (1024 + bs - 1) / bs);
}

// The extents of a fork, those of its own record and then those the extents overflow
// file adds; empty (with a problem) when one lies outside the volume.
std::vector<ExtentDescriptor> VolumeChecker::forkExtents(const ForkData& fork, uint32_t fileId, uint8_t forkType,
                                                         const std::string& name)
{
    return forkExtents(fork, m_overflow.find(fileId, forkType), name);
}

// The same, with the records that continue the fork's extents keyed by the fork-relative
// block they start at: an attribute's extents records, or the extents overflow file's.
std::vector<ExtentDescriptor>
VolumeChecker::forkExtents(const ForkData& fork, const std::map<uint32_t, ExtentRecord>* more, const std::string& name)
{
    std::vector<ExtentDescriptor> extents;
    uint64_t blocks = 0;
    bool outside = false;
    // Returns true only when every descriptor in the record is used, which is the only case where
    // a continuation record can follow. Start block 0 is refused, since the reserved area lies
    // there.
    auto take = [&](const ExtentRecord& record) {
        for (const ExtentDescriptor& e : record) {
            if (e.blockCount == 0)
                return false; // the rest of the record is unused
            if (e.startBlock == 0 || uint64_t{e.startBlock} + e.blockCount > m_header.totalBlocks) {
                outside = true;
                return false;
            }
            extents.push_back(e);
            blocks += e.blockCount;
        }
        return true;
    };
    bool full = take(fork.extents);
    // The next record is looked up by the number of blocks taken so far, clamped to fit the 32-bit
    // keys. For example, a first record covering 12 of 20 blocks leads to key 12. A missing key
    // ends the search, and the totals check below reports the shortfall.
    while (full && more && blocks < fork.totalBlocks) {
        const auto next = more->find(static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX)));
        if (next == more->end())
            break;
        full = take(next->second);
    }
    // An extent outside the volume empties the result, so nothing of that fork gets claimed.
    if (outside) {
        problem(name + ": extent outside the volume");
        return {};
    }
    if (blocks != fork.totalBlocks)
        problem(name + ": totalBlocks differs from the extents");
    if (fork.logicalSize > blocks * m_header.blockSize)
        problem(name + ": logical size larger than its blocks");
    return extents;
}

void VolumeChecker::claim(const std::vector<ExtentDescriptor>& extents, const std::string& name)
{
    // markUsed refuses a range that was already claimed or that lies outside the bitmap, and each
    // such extent adds one problem.
    for (const ExtentDescriptor& e : extents)
        if (!m_expected->markUsed(e.startBlock, e.blockCount))
            problem(name + ": overlapping or out-of-range extent");
}

std::vector<ExtentDescriptor> VolumeChecker::specialFork(const ForkData& fork, uint32_t fileId, const std::string& name)
{
    auto extents = forkExtents(fork, fileId, dataForkType, name);
    claim(extents, name);
    return extents;
}

// The fork's bytes up to its logical size (no more than its extents hold).
Result<std::vector<uint8_t>> VolumeChecker::readFork(const ForkData& fork, const std::vector<ExtentDescriptor>& extents,
                                                     const std::string& name)
{
    // The limit is checked before anything is allocated. The last extent is read only partly. For
    // example, with 4096-byte blocks, logicalSize 10000 and extents of 2 and 3 blocks, the reads
    // are 8192 and then 1808 bytes. If the extents are too short, the result is simply shorter.
    uint64_t remaining = fork.logicalSize;
    if (remaining > kMaxCheckedMetadataBytes)
        return fail(ErrorCode::unsupported,
                    "the " + name + " is too large to check (" + std::to_string(remaining) + " bytes)");
    std::vector<uint8_t> bytes;
    for (const ExtentDescriptor& e : extents) {
        const uint64_t length = std::min<uint64_t>(remaining, uint64_t{e.blockCount} * m_header.blockSize);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(length));
        VORLAP_TRY(m_volume.readAt(uint64_t{e.startBlock} * m_header.blockSize, bytes.data() + at,
                                   static_cast<size_t>(length)));
        remaining -= length;
    }
    return bytes;
}

Result<void> VolumeChecker::checkExtentsTree()
{
    // Its own fork never overflows: the index is still empty here.
    const auto extents = specialFork(m_header.extentsFile, extentsFileId, "extents file");
    VORLAP_TRY_LET(file, readFork(m_header.extentsFile, extents, "extents file"));
    const TreeRules rules{"extents tree",     extentsKeyLength, bigKeysAttribute,
                          m_header.blockSize, extentKeyOrder,   m_ours};
    // checkBTree adds its own problems to m_problems and returns the leaf records for decoding.
    const auto leaves = checkBTree(file, rules, m_problems);
    // Our writer never needs overflow extents, so any leaf here is a problem.
    if (m_ours && !leaves.empty())
        problem("extents tree is not empty");
    for (const RecordSpan& span : leaves) {
        if (auto record = decodeExtentLeaf(span))
            m_overflow.add(record->first, record->second);
        else
            problem("extents tree: " + record.error().message);
    }
    return {};
}

Result<void> VolumeChecker::checkAttributesTree(const std::vector<ExtentDescriptor>& extents)
{
    // Volumes without extended attributes may have no attributes file at all; ours always has one.
    if (!m_ours && m_header.attributesFile.totalBlocks == 0)
        return {};
    VORLAP_TRY_LET(file, readFork(m_header.attributesFile, extents, "attributes file"));
    const TreeRules rules{"attributes tree",  attributesMaxKeyLength, bigKeysAttribute | variableIndexKeysAttribute,
                          m_header.blockSize, attributeKeyOrder,      m_ours};
    checkAttributeRecords(checkBTree(file, rules, m_problems));
    return {};
}

// Inline values no larger than any reader takes (the Linux driver refuses larger ones),
// and the blocks of the values kept in forks, continued by their extents records, which
// follow them in key order.
void VolumeChecker::checkAttributeRecords(const std::vector<RecordSpan>& leaves)
{
    std::vector<AttributeLeafEntry> entries;
    // The first pass decodes all leaves and notes their owners. The second pass needs the entries
    // that follow each fork record.
    for (const RecordSpan& span : leaves) {
        auto entry = decodeAttributeLeaf(span);
        if (!entry) {
            problem("attributes tree: " + entry.error().message);
            continue;
        }
        if (m_attributeOwners.empty() || m_attributeOwners.back() != entry->key.fileId)
            m_attributeOwners.push_back(entry->key.fileId);
        entries.push_back(std::move(*entry));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const AttributeKey& key = entries[i].key;
        const std::string name = "attribute " + utf8FromUtf16(key.name) + " of " + std::to_string(key.fileId);
        // maxInlineAttributeBytes is the limit that keeps inline values readable by every reader,
        // as the comment above says.
        if (const auto* inlined = std::get_if<InlineAttribute>(&entries[i].record)) {
            if (inlined->value.size() > maxInlineAttributeBytes)
                problem(name + ": inline value larger than " + std::to_string(maxInlineAttributeBytes) + " bytes");
        } else if (const auto* fork = std::get_if<ForkAttribute>(&entries[i].record)) {
            std::map<uint32_t, ExtentRecord> more;
            // Collects the extents records that follow the fork record with the same owner and
            // name, keyed by their start block. The first entry with another key ends the search.
            for (size_t j = i + 1;
                 j < entries.size() && entries[j].key.fileId == key.fileId && entries[j].key.name == key.name; ++j)
                if (const auto* extents = std::get_if<AttributeExtents>(&entries[j].record))
                    more[entries[j].key.startBlock] = extents->extents;
            claim(forkExtents(fork->fork, &more, name), name);
        } else if (i == 0 || entries[i - 1].key.fileId != key.fileId || entries[i - 1].key.name != key.name) {
            problem(name + ": extents record without its fork");
        }
    }
}

// Every attribute belongs to an item; our records are flagged exactly where they have some.
void VolumeChecker::checkAttributeOwners()
{
    // m_flaggedOwners is sorted so it can be compared with the owners in key order.
    std::sort(m_flaggedOwners.begin(), m_flaggedOwners.end());
    for (const uint32_t owner : m_attributeOwners) {
        CatalogNode key;
        key.id = owner;
        // Binary search is possible here because checkCatalogLinks has already sorted m_items by
        // ID.
        if (!std::binary_search(m_items.begin(), m_items.end(), key, byId))
            problem("attributes of " + std::to_string(owner) + ", which does not exist");
    }
    if (m_ours && m_flaggedOwners != m_attributeOwners)
        problem("records flagged as having attributes differ from the attributes file");
}

Result<void> VolumeChecker::checkCatalog(const std::vector<ExtentDescriptor>& extents)
{
    VORLAP_TRY_LET(file, readFork(m_header.catalogFile, extents, "catalog file"));
    // This header-record byte tells whether names are compared in binary. A catalog shorter than
    // 512 bytes is treated as case-insensitive.
    const bool binaryNames = file.size() >= 512 && file[nodeDescriptorSize + 37] == binaryCompareType;
    // Within one parent of a binary-compared volume, names are ordered unit by unit; otherwise
    // compareCatalogKeys decides. Records that fail to decode are reported here, which is why
    // collectCatalogRecords skips them without a message.
    const auto order = [&](RecordSpan a, RecordSpan b) {
        auto ka = decodeCatalogLeaf(a), kb = decodeCatalogLeaf(b);
        if (!ka || !kb) {
            problem("undecodable catalog record");
            return -1;
        }
        if (!binaryNames || ka->key.parentId != kb->key.parentId)
            return compareCatalogKeys(ka->key, kb->key);
        return ka->key.name < kb->key.name ? -1 : ka->key.name == kb->key.name ? 0 : 1;
    };
    const TreeRules rules{
        "catalog", catalogTreeMaxKey, bigKeysAttribute | variableIndexKeysAttribute, m_header.blockSize, order, m_ours};
    // The order matters: checkCatalogLinks sorts m_items before checkAttributeOwners searches it.
    collectCatalogRecords(checkBTree(file, rules, m_problems));
    checkCatalogLinks();
    checkAttributeOwners();
    checkHardLinks();
    // The root folder is left out of m_folders, matching the header's folder count.
    if (m_header.fileCount != m_files || m_header.folderCount != m_folders)
        problem("volume file or folder count wrong");
    if (m_header.nextCatalogId <= m_maxId || m_header.nextCatalogId < firstUserId)
        problem("nextCatalogID not above every ID");
    return {};
}

void VolumeChecker::checkFolderRecord(const FolderRecord& folder, size_t dataSize)
{
    const uint16_t type = folder.bsd.fileMode & S_IFMT;
    // Volumes other than ours may leave the file type in the mode at 0.
    const bool sound = dataSize == folderRecordSize && (type == S_IFDIR || (!m_ours && type == 0));
    const bool ours = (folder.flags & ~ourFlags) == 0 && dateAddedConsistent(folder);
    if (!sound || (m_ours && !ours))
        problem("folder record size, flags or mode wrong");
    if (folder.flags & hasAttributesFlag)
        m_flaggedOwners.push_back(folder.folderId);
    if (folder.folderId != rootFolderId)
        ++m_folders;
}

void VolumeChecker::checkFileRecord(const FileRecord& file, size_t dataSize)
{
    const bool sound = dataSize == fileRecordSize && (file.bsd.fileMode & S_IFMT) != S_IFDIR;
    // Outside the bits in ourFlags, the flags must be exactly fileThreadExistsFlag.
    const bool ours = (file.flags & ~ourFlags) == fileThreadExistsFlag && dateAddedConsistent(file);
    if (!sound || (m_ours && !ours))
        problem("file record size, flags or mode wrong");
    if (file.flags & hasAttributesFlag)
        m_flaggedOwners.push_back(file.fileId);
    ++m_files;
    const std::string name = "data fork of " + std::to_string(file.fileId);
    // The data fork is always resolved, even when empty. The resource fork is resolved only when
    // it has blocks or a size.
    claim(forkExtents(file.dataFork, file.fileId, dataForkType, "data fork"), name);
    if (file.resourceFork.totalBlocks != 0 || file.resourceFork.logicalSize != 0)
        claim(forkExtents(file.resourceFork, file.fileId, resourceForkType, "resource fork"),
              "resource fork of " + std::to_string(file.fileId));
}

void VolumeChecker::collectCatalogRecords(const std::vector<RecordSpan>& leaves)
{
    for (const RecordSpan& span : leaves) {
        auto entry = decodeCatalogLeaf(span);
        if (!entry)
            continue; // reported by the key order check
        // Data size is the span less its 2-byte key length field and the key itself. For example,
        // a 100-byte span with key length 20 has 78 bytes of data.
        const size_t dataSize = span.size - 2 - loadBE16(span.data);
        CatalogNode node{0, entry->key.parentId, std::move(entry->key.name), false, 0};
        if (const auto* folder = std::get_if<FolderRecord>(&entry->record)) {
            checkFolderRecord(*folder, dataSize);
            node.id = folder->folderId;
            node.folder = true;
            node.valence = folder->valence;
        } else if (const auto* file = std::get_if<FileRecord>(&entry->record)) {
            checkFileRecord(*file, dataSize);
            node.id = file->fileId;
            noteHardLink(node, *file);
        } else {
            const auto& thread = std::get<ThreadRecord>(entry->record);
            // A thread's key must have an empty name, and its data must be 10 bytes plus 2 per
            // unit of the name it holds.
            if (!node.name.empty() || dataSize != 10 + 2 * thread.name.size())
                problem("thread key with a name or bloated thread");
            // A thread is stored under the ID that its key's parentId holds, together with the
            // parent and name it records, so that checkCatalogLinks can match it against the item
            // with that ID.
            m_threads.push_back({node.parentId, thread.parentId, thread.name, thread.isFolder, 0});
            continue;
        }
        // Only items raise m_maxId; threads do not.
        m_maxId = std::max(m_maxId, node.id);
        m_items.push_back(std::move(node));
    }
}

void VolumeChecker::noteHardLink(const CatalogNode& node, const FileRecord& file)
{
    // A link counts toward the number kept in bsd.special. A file whose name linkTargetNumber
    // accepts records that same field as its expected link count.
    if (file.fileType() == hardLinkFileType && file.creator() == hardLinkCreator)
        ++m_linksFound[file.bsd.special];
    if (const auto number = linkTargetNumber(node.name))
        m_linkTargets.push_back({node.parentId, *number, file.bsd.special});
}

// As fsck_hfs: each hard-linked file in the private folder counts the links that name it,
// and every link names one.
void VolumeChecker::checkHardLinks()
{
    // The private folder is looked for directly under the root by its name. Without it, no target
    // matches, and every link is reported as unmatched.
    const auto folder = std::find_if(m_items.begin(), m_items.end(), [&](const CatalogNode& node) {
        return node.folder && node.parentId == rootFolderId && node.name == privateDataFolderName;
    });
    // A copy, so that matched numbers can be erased and whatever is left over names no file.
    std::map<uint32_t, uint32_t> unmatched = m_linksFound;
    for (const LinkTarget& target : m_linkTargets) {
        if (folder == m_items.end() || target.parentId != folder->id)
            continue;
        const auto found = unmatched.find(target.number);
        const uint32_t links = found == unmatched.end() ? 0 : found->second;
        if (links != target.linkCount)
            problem("hard-linked file iNode" + std::to_string(target.number) + " counts " +
                    std::to_string(target.linkCount) + " links, " + std::to_string(links) + " found");
        // Erasing here means a second target with the same number finds 0 links.
        if (found != unmatched.end())
            unmatched.erase(found);
    }
    if (!unmatched.empty())
        problem("hard links to missing files, the first to iNode" + std::to_string(unmatched.begin()->first));
}

// IDs, threads and valences: every item has one thread that names it back, and each
// folder counts its children.
void VolumeChecker::checkCatalogLinks()
{
    // Stable sorting keeps equal IDs next to each other for the duplicate check. find then returns
    // the first of them.
    std::stable_sort(m_items.begin(), m_items.end(), byId);
    std::stable_sort(m_threads.begin(), m_threads.end(), byId);
    std::vector<uint32_t> children(m_items.size(), 0);
    const auto find = [](const std::vector<CatalogNode>& nodes, uint32_t id) {
        CatalogNode key;
        key.id = id;
        const auto it = std::lower_bound(nodes.begin(), nodes.end(), key, byId);
        return it != nodes.end() && it->id == id ? it : nodes.end();
    };
    for (size_t i = 0; i < m_items.size(); ++i) {
        const CatalogNode& item = m_items[i];
        if (i > 0 && m_items[i - 1].id == item.id)
            problem("duplicate ID");
        if (item.id != rootFolderId && item.id < firstUserId)
            problem("reserved ID used");
        // The root has no parent to check. Every other item adds one to the child count of its
        // parent's index.
        if (item.id != rootFolderId) {
            const auto parent = find(m_items, item.parentId);
            if (parent == m_items.end() || !parent->folder)
                problem("parent folder of " + std::to_string(item.id) + " is missing");
            else
                ++children[static_cast<size_t>(parent - m_items.begin())];
        }
        const auto thread = find(m_threads, item.id);
        if (thread == m_threads.end() || thread->parentId != item.parentId || thread->name != item.name ||
            thread->folder != item.folder)
            problem("missing or wrong thread for " + std::to_string(item.id));
    }
    // This catches threads that name no item, since the loop above only looks threads up from the
    // items.
    if (m_threads.size() != m_items.size())
        problem("thread count differs from item count");
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].folder && m_items[i].valence != children[i])
            problem("wrong valence of folder " + std::to_string(m_items[i].id));
}

Result<void> VolumeChecker::checkAllocationFile(const std::vector<ExtentDescriptor>& extents)
{
    VORLAP_TRY_LET(bitmap, readFork(m_header.allocationFile, extents, "allocation file"));
    // One bit per block, so the file needs at least totalBlocks / 8 bytes, rounded up.
    if (bitmap.size() * 8 < m_header.totalBlocks)
        problem("allocation file too small for the volume");
    // The comparison covers the whole file, including bits beyond the last block, against what
    // m_expected gives for that length.
    if (bitmap != m_expected->bytes(bitmap.size()))
        problem("allocation bitmap differs from the blocks in use");
    if (m_header.freeBlocks != m_header.totalBlocks - m_expected->usedCount())
        problem("free block count wrong");
    return {};
}

} // namespace

Result<std::vector<std::string>> checkVolume(ByteSource& volume, VolumeRules rules)
{
    // The check runs inside udif::orOutOfMemory. Beyond 100 problems, the list is cut and a
    // summary line is added; for example, 130 problems give 100 lines and then "and 30 more
    // problems".
    VORLAP_TRY_LET(problems, udif::orOutOfMemory([&] { return VolumeChecker(volume, rules).run(); }));
    if (problems.size() > maxProblemsListed) {
        const size_t more = problems.size() - maxProblemsListed;
        problems.resize(maxProblemsListed);
        problems.push_back("and " + std::to_string(more) + " more problems");
    }
    return problems;
}

} // namespace vorlap::diskimage::hfsplus
