/*
 * Builds the attributes tree's leaf records: items with attributes are visited in catalog ID
 * order, and each attribute, already in name order, becomes one record keyed by that ID with start
 * block 0, so the records come out in key order.
 */
#include "diskimage/hfsplus/AttributeLeaves.h"

#include "diskimage/hfsplus/AttributeRecords.h"

#include <algorithm>

namespace vorlap::diskimage::hfsplus {

std::vector<LeafRecord> attributeLeaves(const SourceTree& tree, const std::vector<uint32_t>& ids,
                                        const ForkPlacement* placement)
{
    std::vector<uint32_t> withAttributes;
    for (uint32_t i = 0; i < tree.items.size(); ++i)
        if (!tree.items[i].attributes.empty())
            withAttributes.push_back(i);
    // Sorting item indices by catalog ID rather than tree position orders the key's first field,
    // the file ID.
    std::sort(withAttributes.begin(), withAttributes.end(), [&](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });

    std::vector<LeafRecord> leaves;
    for (const uint32_t i : withAttributes) {
        const auto& attributes = tree.items[i].attributes; // in name order
        for (size_t a = 0; a < attributes.size(); ++a) {
            const SourceAttribute& attribute = attributes[a];
            const AttributeKey key{ids[i], 0, attribute.hfsName};
            if (!storedInFork(attribute)) {
                leaves.push_back({encodeAttributeLeaf(key, InlineAttribute{attribute.inlineValue})});
                continue;
            }
            ForkData fork;
            fork.logicalSize = attribute.size;
            // The placement is indexed by item, then by the attribute's position; without one the
            // fork carries only its logical size and zero extents.
            if (placement) {
                const ForkRun& run = placement->attributes[i][a];
                fork = ForkData::contiguous(attribute.size, static_cast<uint32_t>(run.start),
                                            static_cast<uint32_t>(run.blocks));
            }
            leaves.push_back({encodeAttributeLeaf(key, ForkAttribute{fork})});
        }
    }
    return leaves;
}

} // namespace vorlap::diskimage::hfsplus
