#pragma once
// Checks one B-tree file as fsck_hfs does (TN1150 "B-Trees"): the header node and its
// record, the map nodes and the node bitmap, every node reached from the root (kind,
// height, sibling links, record offsets, key lengths), index keys against their
// children's first keys, the order of the leaf keys, and the header's counts.
//
// It decodes with our own node decoder, so a field that our writer and our decoder
// both get wrong the same way passes; readers that are not ours (7-Zip, libfshfs, the
// Linux kernel's driver) stay the judges of that. Every number read from the file is
// checked before use, and the work and memory follow the file's size.
#include "diskimage/hfsplus/BTreeNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlap::diskimage::hfsplus {

// Negative, zero or positive as the first key orders before, with or after the second.
// Both records' key lengths have been checked against the records.
using KeyOrder = std::function<int(RecordSpan, RecordSpan)>;

struct TreeRules {
    std::string name; // how problems name the tree: "catalog", "extents tree"
    uint16_t maxKeyLength = 0;
    uint32_t attributes = 0; // the header's attribute bits
    uint32_t blockSize = 0;  // of the volume; with ourLayout, the clump size is a multiple
    KeyOrder keyOrder;       // byte order of the keys when empty
    // Also what our writer promises beyond a sound tree: a clump size, unused nodes erased.
    bool ourLayout = false;
};

// Byte-by-byte key order, a shorter key first when it is the other's prefix.
int binaryKeyOrder(RecordSpan a, RecordSpan b);
// Extents overflow keys: file ID, fork type, start block.
int extentKeyOrder(RecordSpan a, RecordSpan b);
// Attribute keys: file ID, name (UTF-16 units, binary), start block.
int attributeKeyOrder(RecordSpan a, RecordSpan b);

// Appends what is wrong with the tree to `problems` ("<name>: <what>") and returns its
// leaf records in order, pointing into `file`: those whose key lengths are sound.
std::vector<RecordSpan> checkBTree(const std::vector<uint8_t>& file, const TreeRules& rules,
                                   std::vector<std::string>& problems);

} // namespace vorlap::diskimage::hfsplus
