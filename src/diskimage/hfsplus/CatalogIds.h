#pragma once
// The catalog node IDs a tree's items get, for the writer and its planner alike.
#include "diskimage/hfsplus/SourceTree.h"

#include <cstdint>
#include <vector>

namespace vorlap::diskimage::hfsplus {

struct CatalogIds {
    std::vector<uint32_t> ids; // per item; the root's is 2
    bool usedItemNumbers = false;
};

// The items' inode numbers when `useItemNumbers` and they are usable (distinct, within
// 16..2^32-2), else 16, 17, ... depth first, each folder's items in catalog order, so an
// item's ID depends only on the items before it.
CatalogIds assignCatalogIds(const SourceTree& tree, bool useItemNumbers);

} // namespace vorlap::diskimage::hfsplus
