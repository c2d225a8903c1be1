/*
 * Lays every fork of a tree end to end from a first block, each rounded up to whole blocks, so
 * where a fork lands depends only on the sizes and order of the items before it.
 */
#include "diskimage/hfsplus/ForkPlacement.h"

#include "diskimage/hfsplus/AttributeRecords.h"

namespace vorlap::diskimage::hfsplus {

bool storedInFork(const SourceAttribute& attribute) { return attribute.size > maxInlineAttributeBytes; }

ForkPlacement placeForks(const SourceTree& tree, uint32_t blockSize, uint64_t firstBlock)
{
    ForkPlacement placement;
    const size_t count = tree.items.size();
    placement.data.resize(count);
    placement.resource.resize(count);
    placement.attributes.resize(count);
    uint64_t next = firstBlock;
    const auto place = [&](uint64_t bytes) {
        // Rounds up: 5000 bytes in 4096-byte blocks take 2 blocks; 0 bytes give a zero-block run
        // at the current position.
        const ForkRun run{next, (bytes + blockSize - 1) / blockSize};
        next += run.blocks;
        return run;
    };
    for (size_t i = 0; i < count; ++i) {
        const SourceItem& item = tree.items[i];
        // A folder's data entry stays at the default run of 0 blocks at block 0.
        if (item.kind != ItemKind::Folder)
            placement.data[i] = place(item.size);
        placement.resource[i] = place(item.resourceForkSize);
        for (const SourceAttribute& attribute : item.attributes)
            placement.attributes[i].push_back(place(storedInFork(attribute) ? attribute.size : 0));
    }
    placement.blocks = next - firstBlock;
    return placement;
}

} // namespace vorlap::diskimage::hfsplus
