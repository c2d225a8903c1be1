/*
 * Builds an HFS+ volume image from a source folder, or an empty one. The source tree is scanned
 * and prepared: it either adopts recorded metadata or is clamped to a source date epoch. Then
 * catalog IDs are assigned and blocks are laid out in a fixed order: volume header, allocation
 * bitmap, extents tree, attributes tree, catalog, every fork, and a reserve at the end. Catalog
 * records are encoded once to size the catalog and again, with fork positions, once those are
 * known. Fork content is copied first, then the bitmap, the three trees and both headers, with an
 * optional UDIF trailer before the commit. planVolume repeats the preparation and ID assignment
 * only, to predict IDs and dates without writing.
 */
#include "diskimage/hfsplus/VolumeWriter.h"

#include "diskimage/Cancellation.h"
#include "diskimage/hfsplus/AllocationBitmap.h"
#include "diskimage/hfsplus/AttributeLeaves.h"
#include "diskimage/hfsplus/AttributeRecords.h"
#include "diskimage/hfsplus/BTreeWriter.h"
#include "diskimage/hfsplus/CatalogBuilder.h"
#include "diskimage/hfsplus/CatalogIds.h"
#include "diskimage/hfsplus/ExtentsOverflow.h"
#include "diskimage/hfsplus/HfsDate.h"
#include "diskimage/hfsplus/ImageFile.h"
#include "diskimage/hfsplus/ItemRecords.h"
#include "diskimage/hfsplus/RecordedMetadata.h"
#include "diskimage/hfsplus/SourceAttributes.h"
#include "diskimage/hfsplus/SourceTree.h"
#include "diskimage/hfsplus/UnicodeName.h"
#include "diskimage/hfsplus/VolumeHeader.h"
#include "diskimage/udif/UdifWriter.h"

#include <algorithm>
#include <ctime>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr uint16_t catalogNodeSize = 4096;

// Rounds the quotient up, e.g. 1024 bytes in 512-byte blocks is 2 and in 4096-byte blocks is 1.
uint64_t divideRoundingUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

std::string describeBytes(uint64_t bytes)
{
    // Rounds to the nearest tenth of a MiB by adding half a MiB before shifting, e.g. 1,572,864
    // bytes gives 15 tenths, shown as "1.5 MiB".
    const uint64_t tenths = (bytes * 10 + (1 << 19)) >> 20;
    return std::to_string(bytes) + " bytes (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           " MiB)";
}

// Picks the largest power of two, at most 4096, that divides the size. Because the size is a
// multiple of 512, halving stops at 512 at the latest. For example, 10,240 bytes fails at 4096 and
// takes 2048.
Result<uint32_t> chooseBlockSize(uint64_t size)
{
    if (size == 0 || size % 512 != 0)
        return fail(ErrorCode::invalidArgument,
                    "the image size must be a positive multiple of 512 bytes, not " + std::to_string(size));
    uint32_t blockSize = 4096;
    while (size % blockSize != 0)
        blockSize /= 2;
    // The block count must fit Layout's 32-bit totalBlocks.
    if (size / blockSize > 0xFFFFFFFFull)
        return fail(ErrorCode::invalidArgument,
                    "the image size " + std::to_string(size) + " is larger than an HFS+ volume can be");
    return blockSize;
}

// What a reproducible volume keeps of each item: dates no later than the epoch, and
// no trace of who built it or when it was last read.
void clampToEpoch(SourceTree& tree, int64_t epoch)
{
    // Every item gets this same owner and group, so the builder's own IDs never reach the volume.
    constexpr uint32_t unknownOwner = 99;
    for (SourceItem& item : tree.items) {
        // An item dated later than the epoch takes the epoch; earlier dates are kept.
        for (int64_t* time : {&item.createTime, &item.modifyTime, &item.changeTime})
            *time = std::min(*time, epoch);
        // Reading an item (this build's own copy does) moves its access time: not an input.
        item.accessTime = item.modifyTime;
        item.ownerId = item.groupId = unknownOwner;
    }
}

// A reproducible volume never takes IDs from the source's item numbers, since those differ between
// builds.
bool usesItemNumbers(const VolumeOptions& options) { return options.useItemNumbersAsIds && !options.sourceDateEpoch; }

// What an attachment recorded of the volume and its unchanged items, except in a
// reproducible volume, which follows its content alone.
bool usesRecords(const VolumeOptions& options) { return options.records && !options.sourceDateEpoch; }

// The items as the volume will hold them: their recorded metadata, or clamped to the epoch.
void prepareTree(SourceTree& tree, const VolumeOptions& options)
{
    // usesRecords is false whenever an epoch is set, so at most one of these two steps runs.
    if (usesRecords(options))
        adoptRecordedMetadata(tree);
    if (options.sourceDateEpoch)
        clampToEpoch(tree, *options.sourceDateEpoch);
}

// The root's creation date, or the volume's as recorded while the root is unchanged
// (macOS keeps it in local time, unlike every other date).
uint32_t volumeCreateDate(const SourceTree& tree, const VolumeOptions& options)
{
    // Item 0 is treated as the root here.
    if (usesRecords(options) && tree.items[0].recorded)
        return options.records->volume().createDate;
    return hfsDateFromUnix(tree.items[0].createTime);
}

// A 64-bit FNV-1a hash: the volume's Finder identifier of a reproducible volume.
uint64_t fingerprint(const std::vector<uint8_t>& bytes)
{
    // The same catalog bytes always give the same identifier, so two builds of equal content
    // agree.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

// Start and length fields count allocation blocks. endReserved is the run kept free at the end of
// the volume for the alternate header.
struct Layout {
    uint32_t blockSize = 0;
    uint32_t totalBlocks = 0;
    uint32_t bitmapStart = 0, bitmapBlocks = 0;
    uint32_t extentsStart = 0, extentsBlocks = 0;
    uint32_t attributesStart = 0, attributesBlocks = 0;
    uint32_t catalogStart = 0, catalogBlocks = 0;
    uint32_t dataStart = 0;
    uint32_t endReserved = 0;
};

uint32_t clampClump(uint64_t bytes, const Layout& layout)
{
    // A clump is at most a quarter of the volume, rounded down to whole blocks and never below one
    // block. For example, with 4096-byte blocks and 100 blocks, 200,000 bytes gives 102,400, and
    // 100 bytes gives 4096.
    const uint64_t quarter = uint64_t{layout.totalBlocks / 4} * layout.blockSize;
    uint64_t clump = std::min(bytes, quarter);
    clump = clump / layout.blockSize * layout.blockSize;
    return static_cast<uint32_t>(std::max<uint64_t>(clump, layout.blockSize));
}

Result<Layout> startLayout(uint64_t sizeBytes)
{
    VORLAP_TRY_LET(blockSize, chooseBlockSize(sizeBytes));
    Layout layout;
    layout.blockSize = blockSize;
    layout.totalBlocks = static_cast<uint32_t>(sizeBytes / blockSize);
    // Eight blocks is the smallest volume accepted.
    if (layout.totalBlocks < 8)
        return fail(ErrorCode::invalidArgument,
                    "the image size " + std::to_string(sizeBytes) + " is too small for an HFS+ volume");
    return layout;
}

BTreeShape catalogTreeShape(uint32_t blockSize)
{
    BTreeShape shape;
    shape.nodeSize = catalogNodeSize;
    shape.maxKeyLength = catalogMaxKeyLength;
    shape.attributes = bigKeysAttribute | variableIndexKeysAttribute;
    shape.keyCompareType = 0xCF;
    // chooseBlockSize never exceeds 4096, so with its block sizes this is always 1.
    shape.nodesPerBlockMultiple = blockSize > catalogNodeSize ? blockSize / catalogNodeSize : 1;
    return shape;
}

// Places, after the volume header, the allocation bitmap, the (empty) extents tree and
// the attributes tree.
void placeFixedFiles(Layout& layout, const BTreeShape& extentsShape, const BTreeShape& attributesShape,
                     const std::vector<LeafRecord>& attributeRecords)
{
    const uint32_t bs = layout.blockSize;
    const std::vector<LeafRecord> none;
    // The last 1024 bytes hold the alternate header: 2 blocks at 512 bytes, 1 block at 4096.
    layout.endReserved = static_cast<uint32_t>(divideRoundingUp(1024, bs));
    // The bitmap begins in the first block wholly after the volume header.
    layout.bitmapStart = static_cast<uint32_t>(divideRoundingUp(volumeHeaderOffset + volumeHeaderSize, bs));
    layout.bitmapBlocks = static_cast<uint32_t>(allocationFileBytes(layout.totalBlocks, bs) / bs);
    layout.extentsStart = layout.bitmapStart + layout.bitmapBlocks;
    // The extents tree gets no records, so its size comes from an empty tree.
    layout.extentsBlocks = static_cast<uint32_t>(
        divideRoundingUp(uint64_t{countBTreeNodes(extentsShape, none)} * extentsShape.nodeSize, bs));
    layout.attributesStart = layout.extentsStart + layout.extentsBlocks;
    layout.attributesBlocks = static_cast<uint32_t>(
        divideRoundingUp(uint64_t{countBTreeNodes(attributesShape, attributeRecords)} * attributesShape.nodeSize, bs));
}

// Sizes the catalog from a first encoding (unplaced forks take as much room as placed
// ones), then places it and every fork after it; fails when the content does not fit.
Result<std::vector<LeafRecord>> placeCatalogAndForks(Layout& layout, const Catalog& catalog, const BTreeShape& shape,
                                                     ForkPlacement& forks)
{
    std::vector<LeafRecord> records(catalog.entries.size());
    for (size_t e = 0; e < catalog.entries.size(); ++e)
        records[e].bytes = catalog.encode(e, nullptr);
    const uint32_t bs = layout.blockSize;
    // The catalog can only be placed once the attributes tree's size is known, and the forks only
    // once the catalog's is.
    layout.catalogStart = layout.attributesStart + layout.attributesBlocks;
    layout.catalogBlocks =
        static_cast<uint32_t>(divideRoundingUp(uint64_t{countBTreeNodes(shape, records)} * shape.nodeSize, bs));
    layout.dataStart = layout.catalogStart + layout.catalogBlocks;

    forks = placeForks(catalog.tree, bs, layout.dataStart);
    // The sum is taken in 64 bits and includes the end reserve, which must stay free of content.
    const uint64_t usedBlocks = uint64_t{layout.dataStart} + forks.blocks + layout.endReserved;
    if (usedBlocks > layout.totalBlocks)
        return fail(ErrorCode::noSpace, "not enough space: the content needs " + describeBytes(usedBlocks * bs) +
                                            " but the volume holds " +
                                            describeBytes(uint64_t{layout.totalBlocks} * bs));
    return records;
}

// TN1150: bit n for every text encoding n below 64 that a name was converted from;
// MacUkrainian (152) and MacFarsi (140) take bits 48 and 49. MacRoman is always in.
uint64_t encodingsBitmap(const SourceTree& tree)
{
    uint64_t bitmap = 1;
    for (const SourceItem& item : tree.items) {
        const uint32_t encoding = item.textEncoding;
        // For example, encoding 152 sets bit 48, and an encoding of 64 or more other than 140 and
        // 152 sets nothing.
        const uint32_t bit = encoding == 152 ? 48 : encoding == 140 ? 49 : encoding;
        if (bit < 64)
            bitmap |= uint64_t{1} << bit;
    }
    return bitmap;
}

// The volume's Finder info as recorded: its identifier, and the folders it names (the
// blessed one, the one the Finder opens) where those are still folders of the volume.
std::array<uint32_t, 8> recordedVolumeFinderInfo(const Catalog& catalog, const VolumeRecord& volume)
{
    std::array<uint32_t, 8> info = volume.finderInfo;
    // Only these words are checked. A recorded ID whose item is gone or is no longer a folder
    // becomes 0, and the other words keep their recorded values.
    for (size_t word : {0, 1, 2, 3, 5}) {
        const auto folder = std::find(catalog.ids.begin(), catalog.ids.end(), info[word]);
        if (folder == catalog.ids.end() || catalog.tree.items[folder - catalog.ids.begin()].kind != ItemKind::Folder)
            info[word] = 0;
    }
    return info;
}

VolumeHeader makeHeader(const Layout& layout, const Catalog& catalog, const AllocationBitmap& bitmap,
                        uint32_t nextAllocation, const VolumeOptions& options)
{
    const uint32_t bs = layout.blockSize;
    // A reproducible volume uses the epoch for its modify and checked dates, so rebuilding does
    // not change them.
    const uint32_t now = hfsDateFromUnix(options.sourceDateEpoch.value_or(static_cast<int64_t>(std::time(nullptr))));
    uint32_t maxId = rootFolderId;
    for (uint32_t id : catalog.ids)
        maxId = std::max(maxId, id);

    VolumeHeader header;
    header.blockSize = bs;
    header.totalBlocks = layout.totalBlocks;
    // The bitmap has already marked the metadata, the forks and the end reserve.
    header.freeBlocks = static_cast<uint32_t>(layout.totalBlocks - bitmap.usedCount());
    header.nextAllocation = nextAllocation;
    header.createDate = volumeCreateDate(catalog.tree, options);
    header.encodingsBitmap = encodingsBitmap(catalog.tree);
    if (usesRecords(options))
        header.finderInfo = recordedVolumeFinderInfo(catalog, options.records->volume());
    header.modifyDate = now;
    header.checkedDate = now;
    header.fileCount = catalog.fileCount;
    header.folderCount = catalog.folderCount;
    header.rsrcClumpSize = header.dataClumpSize = 16 * bs;
    // The next ID lies past every assigned ID and is never below firstUserId.
    header.nextCatalogId = std::max<uint32_t>(maxId + 1, firstUserId);
    // Each special file is one contiguous run whose clump comes from clampClump.
    const auto contiguousFile = [&](uint32_t start, uint32_t blocks) {
        const uint64_t bytes = uint64_t{blocks} * bs;
        return ForkData::contiguous(bytes, start, blocks, clampClump(bytes, layout));
    };
    header.allocationFile = contiguousFile(layout.bitmapStart, layout.bitmapBlocks);
    header.extentsFile = contiguousFile(layout.extentsStart, layout.extentsBlocks);
    header.attributesFile = contiguousFile(layout.attributesStart, layout.attributesBlocks);
    header.catalogFile = contiguousFile(layout.catalogStart, layout.catalogBlocks);
    return header;
}

// Every fork's bytes at its blocks: files and link targets, resource forks and large
// attribute values.
Result<void> copyContent(ImageFile& image, const SourceTree& tree, const std::string& sourceFolder,
                         const ForkPlacement& forks, uint32_t blockSize, const ItemRecords* records)
{
    // Index i addresses forks.data, forks.resource and forks.attributes alike.
    for (uint32_t i = 0; i < tree.items.size(); ++i) {
        const SourceItem& item = tree.items[i];
        uint64_t at = forks.data[i].start * blockSize;
        // Each chunk advances `at`, so a value read in pieces lands in consecutive bytes of its
        // fork.
        const auto toImage = [&](const uint8_t* data, size_t size) -> Result<void> {
            VORLAP_TRY(image.writeAt(at, data, size));
            at += size;
            return {};
        };
        VORLAP_TRY(stopIfRequested()); // the in-kernel copy of a file bypasses writeAt
        // A file's bytes come from the path of contentItem(tree, i), not necessarily of item i
        // itself.
        if (item.kind == ItemKind::File && item.size > 0)
            VORLAP_TRY(image.copyFileAt(tree.pathOf(contentItem(tree, i), sourceFolder), item.size, at));
        else if (item.kind == ItemKind::Symlink && item.size > 0)
            VORLAP_TRY(image.writeAt(at, item.linkTarget.data(), item.linkTarget.size()));
        if (item.resourceForkSize == 0 && item.attributes.empty())
            continue;
        const std::string path = tree.pathOf(contentItem(tree, i), sourceFolder);
        // The resource fork and each attribute start again at their own placed blocks.
        at = forks.resource[i].start * blockSize;
        if (item.resourceForkSize > 0)
            VORLAP_TRY(readSourceValue(path, item.resourceFork, item.resourceForkSize, records, toImage));
        for (size_t a = 0; a < item.attributes.size(); ++a) {
            const SourceAttribute& attribute = item.attributes[a];
            // Values not stored in a fork are written into the attributes tree instead, so they
            // are skipped here.
            if (!storedInFork(attribute))
                continue;
            at = forks.attributes[i][a].start * blockSize;
            VORLAP_TRY(readSourceValue(path, attribute.source, attribute.size, records, toImage));
        }
    }
    return {};
}

struct Piece {
    uint64_t offset;
    const uint8_t* data;
    size_t size;
};

Result<void> writePieces(ImageFile& image, std::initializer_list<Piece> pieces, uint32_t blockSize)
{
    // Each piece goes through writeSparseAt with the volume's block size.
    for (const Piece& piece : pieces)
        VORLAP_TRY(image.writeSparseAt(piece.offset, piece.data, piece.size, blockSize));
    return {};
}

Result<VolumeSummary> writeTree(SourceTree& tree, const std::string& sourceFolder, const std::string& imagePath,
                                const VolumeOptions& options)
{
    auto volumeName = hfsNameFromUtf8(options.volumeName);
    if (!volumeName)
        return failWithin("invalid volume name: ", volumeName.error());
    VORLAP_TRY_LET(layout, startLayout(options.sizeBytes));
    // Preparation runs before ID assignment, because assignment can draw on recorded metadata.
    prepareTree(tree, options);
    const uint32_t bs = layout.blockSize;

    // Allocation: header, bitmap, extents tree, attributes tree, catalog, then every fork
    // in one run.
    const CatalogIds ids = assignCatalogIds(tree, usesItemNumbers(options), usesRecords(options));
    const Catalog catalog(tree, std::move(*volumeName), ids.ids);
    const BTreeShape extentsShape = extentsTreeShape(bs);
    const BTreeShape attributesShape = attributesTreeShape(bs);
    const BTreeShape catalogShape = catalogTreeShape(bs);
    placeFixedFiles(layout, extentsShape, attributesShape, attributeLeaves(tree, catalog.ids, nullptr));
    ForkPlacement forks;
    VORLAP_TRY_LET(records, placeCatalogAndForks(layout, catalog, catalogShape, forks));
    // Folders have no forks, so their first encoding stays. Files and links are re-encoded with
    // their fork extents, which the earlier encoding left out.
    for (uint32_t i = 0; i < tree.items.size(); ++i)
        if (tree.items[i].kind != ItemKind::Folder)
            records[catalog.recordOfItem[i]].bytes = catalog.encode(catalog.recordOfItem[i], &forks);

    const uint64_t dataEnd = uint64_t{layout.dataStart} + forks.blocks;
    AllocationBitmap bitmap(layout.totalBlocks);
    // Everything from the volume header to the last fork is in use. For example, with 1000 blocks
    // and endReserved 1, block 999 is also marked.
    bitmap.markUsed(0, dataEnd);
    bitmap.markUsed(layout.totalBlocks - layout.endReserved, layout.endReserved);
    // nextAllocation points just past the last fork.
    VolumeHeader header = makeHeader(layout, catalog, bitmap, static_cast<uint32_t>(dataEnd), options);

    const std::vector<LeafRecord> none;
    // The trees take their clump sizes from the header, so the header is made before them.
    const BuiltBTree extentsTree = buildBTree(extentsShape, none, header.extentsFile.clumpSize);
    const BuiltBTree attributesTree =
        buildBTree(attributesShape, attributeLeaves(tree, catalog.ids, &forks), header.attributesFile.clumpSize);
    const BuiltBTree catalogTree = buildBTree(catalogShape, records, header.catalogFile.clumpSize);
    // The leaf records are already in catalogTree.bytes, so their memory is released before
    // content is copied.
    records.clear();
    records.shrink_to_fit();
    std::optional<uint64_t> contentId;
    // The identifier hashes the final catalog, so it can only be computed after the catalog is
    // built. Finder info words 6 and 7 hold its high and low halves, and the same value is passed
    // to the UDIF trailer.
    if (options.sourceDateEpoch) {
        contentId = fingerprint(catalogTree.bytes);
        header.finderInfo[6] = static_cast<uint32_t>(*contentId >> 32);
        header.finderInfo[7] = static_cast<uint32_t>(*contentId);
    }

    // Every write goes to an image made beside imagePath, and commit is called only after all of
    // them succeed.
    VORLAP_TRY_LET(image, ImageFile::createBeside(imagePath, options.sizeBytes));
    VORLAP_TRY(copyContent(image, tree, sourceFolder, forks, bs, options.records.get()));
    const std::vector<uint8_t> bitmapData = bitmap.bytes(uint64_t{layout.bitmapBlocks} * bs);
    const auto headerBytes = header.encode();
    const auto piece = [](uint64_t offset, const auto& bytes) { return Piece{offset, bytes.data(), bytes.size()}; };
    VORLAP_TRY(writePieces(image,
                           {piece(uint64_t{layout.bitmapStart} * bs, bitmapData),
                            piece(uint64_t{layout.extentsStart} * bs, extentsTree.bytes),
                            piece(uint64_t{layout.attributesStart} * bs, attributesTree.bytes),
                            piece(uint64_t{layout.catalogStart} * bs, catalogTree.bytes),
                            piece(volumeHeaderOffset, headerBytes),
                            piece(options.sizeBytes - 1024, headerBytes)}, // the alternate header
                           bs));
    // The trailer goes right after the volume's last byte. Its layout counts sizeBytes /
    // udif::kSectorSize sectors.
    if (options.udrwImage) {
        VORLAP_TRY_LET(
            trailer, udif::udrwTrailer(udif::wholeDiskLayout(options.sizeBytes / udif::kSectorSize, false), contentId));
        VORLAP_TRY(image.writeAt(options.sizeBytes, trailer.data(), trailer.size()));
    }
    VORLAP_TRY(image.commit());

    VolumeSummary summary;
    summary.fileCount = catalog.fileCount;
    summary.folderCount = catalog.folderCount;
    summary.usedItemNumbers = ids.usedItemNumbers;
    summary.blockSize = bs;
    // Used bytes include the metadata and the end reserve, not only the content.
    summary.usedBytes = bitmap.usedCount() * bs;
    summary.sizeBytes = options.sizeBytes;
    return summary;
}

} // namespace

Result<VolumeSummary> writeVolume(const std::string& sourceFolder, const std::string& imagePath,
                                  const VolumeOptions& options)
{
    VORLAP_TRY_LET(tree, scanSourceTree(sourceFolder, options.records.get()));
    return writeTree(tree, sourceFolder, imagePath, options);
}

// Item numbers are requested here, but usesItemNumbers ignores that whenever an epoch is given.
VolumeOptions attachedFolderOptions(std::string volumeName, uint64_t sizeBytes, std::optional<int64_t> sourceDateEpoch)
{
    VolumeOptions options;
    options.volumeName = std::move(volumeName);
    options.sizeBytes = sizeBytes;
    options.useItemNumbersAsIds = true;
    options.sourceDateEpoch = sourceDateEpoch;
    return options;
}

// Runs the same preparation and ID assignment as writeTree but writes nothing. With the same
// source and options, the IDs and create dates match those of a volume written with them.
Result<VolumePlan> planVolume(const std::string& sourceFolder, const std::vector<std::string>& paths,
                              const VolumeOptions& options)
{
    VORLAP_TRY_LET(tree, scanSourceTree(sourceFolder, options.records.get()));
    prepareTree(tree, options);
    const std::vector<uint32_t> ids = assignCatalogIds(tree, usesItemNumbers(options), usesRecords(options)).ids;
    VolumePlan plan;
    plan.createDate = volumeCreateDate(tree, options);
    for (const std::string& path : paths) {
        VORLAP_TRY_LET(item, tree.find(path));
        // A hard link is known by its file's ID, as macOS and Linux report it.
        const uint32_t owner = tree.items[item].role == ItemRole::HardLink ? tree.items[item].peer : item;
        // The create date comes from the owner too, so every link to a file reports the same date.
        plan.items.push_back({ids[owner], hfsDateFromUnix(tree.items[owner].createTime)});
    }
    return plan;
}

Result<VolumeSummary> writeEmptyVolume(const std::string& imagePath, const VolumeOptions& options)
{
    // The empty tree is dated at the epoch, or at the current time when no epoch is given.
    SourceTree tree = emptySourceTree(options.sourceDateEpoch.value_or(static_cast<int64_t>(std::time(nullptr))));
    return writeTree(tree, std::string(), imagePath, options);
}

} // namespace vorlap::diskimage::hfsplus
