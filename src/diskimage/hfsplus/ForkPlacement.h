#pragma once
// Where the forks of a tree lie on the volume: every data fork, resource fork and
// attribute value too large to be stored inline, each in one run of blocks, all of them
// one after another, item by item.
#include "diskimage/hfsplus/SourceTree.h"

#include <cstdint>
#include <vector>

namespace vorlap::diskimage::hfsplus {

struct ForkRun {
    uint64_t start = 0;
    uint64_t blocks = 0;
};

struct ForkPlacement {
    std::vector<ForkRun> data;                    // per item
    std::vector<ForkRun> resource;                // per item
    std::vector<std::vector<ForkRun>> attributes; // per item and attribute; no blocks when inline
    uint64_t blocks = 0;                          // all of them
};

// The forks of `tree` from `firstBlock` on, in item order: its data fork, its resource
// fork, then its attributes' forks.
ForkPlacement placeForks(const SourceTree& tree, uint32_t blockSize, uint64_t firstBlock);

// Whether the attribute's value is stored in a fork of its own rather than inline.
bool storedInFork(const SourceAttribute& attribute);

} // namespace vorlap::diskimage::hfsplus
