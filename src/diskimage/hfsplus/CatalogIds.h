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

// IDs never repeat. With `useRecordedIds`, unchanged items keep the IDs the attachment
// recorded (RecordedMetadata.h). The others take, with `useItemNumbers`, their inode
// numbers when these are usable (distinct, within 16..2^32-2, none taken already; a hard
// link's file takes the number its names share); else, and for the items the folder has
// no numbers for (link records, the private folder), the lowest IDs from 16 not taken,
// depth first with each folder's items in catalog order, so an item's ID depends only on
// the items before it.
CatalogIds assignCatalogIds(const SourceTree& tree, bool useItemNumbers, bool useRecordedIds);

} // namespace vorlap::diskimage::hfsplus
