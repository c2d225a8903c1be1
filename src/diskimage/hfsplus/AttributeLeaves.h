#pragma once
// The leaf records of a tree's attributes file.
#include "diskimage/hfsplus/BTreeWriter.h"
#include "diskimage/hfsplus/ForkPlacement.h"
#include "diskimage/hfsplus/SourceTree.h"

#include <cstdint>
#include <vector>

namespace vorlap::diskimage::hfsplus {

// In key order: each item's attributes under its catalog node ID (`ids`), inline up to
// 3,802 bytes and as a fork beyond, at the blocks `placement` gives (none yet when it
// is null: the records are as large either way).
std::vector<LeafRecord> attributeLeaves(const SourceTree& tree, const std::vector<uint32_t>& ids,
                                        const ForkPlacement* placement);

} // namespace vorlap::diskimage::hfsplus
