#include "diskimage/hfsplus/CatalogIds.h"

#include "diskimage/hfsplus/VolumeHeader.h"

#include <unordered_set>

namespace vorlap::diskimage::hfsplus {

namespace {

void assignTreeOrderIds(const SourceTree& tree, std::vector<uint32_t>& ids)
{
    uint32_t next = firstUserId;
    std::vector<uint32_t> pending(tree.items[0].children.rbegin(), tree.items[0].children.rend());
    while (!pending.empty()) {
        const uint32_t item = pending.back();
        pending.pop_back();
        ids[item] = next++;
        const auto& children = tree.items[item].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// A hard link's file takes the number its names share; the names' link records and the
// private folder, which the folder has no numbers for, take the lowest IDs left free.
bool assignItemNumbers(const SourceTree& tree, std::vector<uint32_t>& ids)
{
    std::unordered_set<uint64_t> seen;
    seen.reserve(tree.items.size());
    std::vector<size_t> unnumbered;
    for (size_t i = 1; i < tree.items.size(); ++i) {
        const SourceItem& item = tree.items[i];
        if (item.role == ItemRole::HardLink || item.role == ItemRole::PrivateFolder) {
            unnumbered.push_back(i);
            continue;
        }
        const uint64_t n = item.itemNumber;
        if (n < firstUserId || n > 0xFFFFFFFEull || !seen.insert(n).second)
            return false;
        ids[i] = static_cast<uint32_t>(n);
    }
    uint64_t next = firstUserId;
    for (const size_t i : unnumbered) {
        while (seen.count(next))
            ++next;
        if (next > 0xFFFFFFFEull)
            return false;
        ids[i] = static_cast<uint32_t>(next++);
    }
    return true;
}

} // namespace

CatalogIds assignCatalogIds(const SourceTree& tree, bool useItemNumbers)
{
    CatalogIds result;
    result.ids.assign(tree.items.size(), 0);
    result.ids[0] = rootFolderId;
    result.usedItemNumbers = useItemNumbers && assignItemNumbers(tree, result.ids);
    if (!result.usedItemNumbers)
        assignTreeOrderIds(tree, result.ids);
    return result;
}

} // namespace vorlap::diskimage::hfsplus
