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

bool assignItemNumbers(const SourceTree& tree, std::vector<uint32_t>& ids)
{
    std::unordered_set<uint64_t> seen;
    seen.reserve(tree.items.size());
    for (size_t i = 1; i < tree.items.size(); ++i) {
        const uint64_t n = tree.items[i].itemNumber;
        if (n < firstUserId || n > 0xFFFFFFFEull || !seen.insert(n).second)
            return false;
        ids[i] = static_cast<uint32_t>(n);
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
