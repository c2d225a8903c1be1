/*
 * Gives each item of a source tree a catalog node ID in three passes that share one set of taken
 * IDs: recorded IDs first, then inode numbers if every remaining numbered item can take its own,
 * then the lowest free IDs in depth-first order. The root is fixed at rootFolderId, and every pass
 * starts at item 1 so it is never reassigned.
 */
#include "diskimage/hfsplus/CatalogIds.h"

#include "diskimage/hfsplus/RecordedMetadata.h"
#include "diskimage/hfsplus/VolumeHeader.h"

#include <unordered_set>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr uint64_t largestId = 0xFFFFFFFE;

// Takes a 64-bit value, so an inode number wider than 32 bits fails here before any narrowing
// cast.
bool usable(uint64_t id) { return id >= firstUserId && id <= largestId; }

// The items without an ID yet, depth first in catalog order.
std::vector<uint32_t> unassignedInTreeOrder(const SourceTree& tree, const std::vector<uint32_t>& ids)
{
    std::vector<uint32_t> order;
    // Seeds the stack with the root's children reversed, so the first child is popped first; the
    // root already has its ID.
    std::vector<uint32_t> pending(tree.items[0].children.rbegin(), tree.items[0].children.rend());
    while (!pending.empty()) {
        const uint32_t item = pending.back();
        pending.pop_back();
        // Items that already have an ID are still descended into, so their children are numbered
        // in walk order.
        if (ids[item] == 0)
            order.push_back(item);
        const auto& children = tree.items[item].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return order;
}

// Inode numbers for every item left that has one, or none at all.
bool assignItemNumbers(const SourceTree& tree, std::vector<uint32_t>& ids, std::unordered_set<uint64_t>& taken)
{
    // Choices are collected first and committed only after every item passes, so a failure leaves
    // ids and taken untouched.
    std::vector<std::pair<uint32_t, uint64_t>> chosen;
    std::unordered_set<uint64_t> seen;
    for (uint32_t i = 1; i < tree.items.size(); ++i) {
        const SourceItem& item = tree.items[i];
        if (ids[i] != 0 || item.role == ItemRole::HardLink || item.role == ItemRole::PrivateFolder)
            continue;
        const uint64_t n = item.itemNumber;
        // `seen` catches two items sharing a number within this pass; `taken` catches a clash with
        // a recorded ID.
        if (!usable(n) || taken.count(n) || !seen.insert(n).second)
            return false;
        chosen.emplace_back(i, n);
    }
    for (const auto& [i, n] : chosen) {
        ids[i] = static_cast<uint32_t>(n);
        taken.insert(n);
    }
    return true;
}

} // namespace

CatalogIds assignCatalogIds(const SourceTree& tree, bool useItemNumbers, bool useRecordedIds)
{
    CatalogIds result;
    std::vector<uint32_t>& ids = result.ids;
    ids.assign(tree.items.size(), 0);
    ids[0] = rootFolderId;
    std::unordered_set<uint64_t> taken;
    // When two items record the same ID, the one with the lower index keeps it and the other falls
    // to a later pass.
    for (uint32_t i = 1; useRecordedIds && i < tree.items.size(); ++i)
        if (const uint32_t id = recordedId(tree, i); usable(id) && taken.insert(id).second)
            ids[i] = id;
    result.usedItemNumbers = useItemNumbers && assignItemNumbers(tree, ids, taken);
    uint64_t next = firstUserId;
    for (const uint32_t i : unassignedInTreeOrder(tree, ids)) {
        // Skips IDs claimed by earlier passes: with 16 and 17 taken, the first unassigned item
        // gets 18 and next becomes 19.
        while (taken.count(next))
            ++next;
        ids[i] = static_cast<uint32_t>(next);
        taken.insert(next++);
    }
    return result;
}

} // namespace vorlap::diskimage::hfsplus
