#pragma once
// The attributes file: extended attributes of catalog items, keyed by file ID, name
// and the fork-relative block where an extents record starts (TN1150 "Attributes
// File"). Small values are stored inline in the record; larger ones in a fork of their
// own, whose extents beyond the first eight follow in extents records.
#include "diskimage/DiskImageError.h"
#include "diskimage/hfsplus/BTreeNode.h"
#include "diskimage/hfsplus/BTreeWriter.h"
#include "diskimage/hfsplus/ForkData.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vorlap::diskimage::hfsplus {

constexpr uint32_t attributesFileId = 8;
constexpr uint16_t attributesMaxKeyLength = 266;
constexpr size_t maxAttributeNameUnits = 127;
// The largest value macOS keeps inline in an 8 KiB node: half a node, less the
// descriptor, three offsets, a key of the longest name and the record's own header.
constexpr size_t maxInlineAttributeBytes = 3802;

constexpr uint32_t inlineAttributeType = 0x10;
constexpr uint32_t forkAttributeType = 0x20;
constexpr uint32_t extentsAttributeType = 0x30;

struct AttributeKey {
    uint32_t fileId = 0;
    uint32_t startBlock = 0; // 0 except in extents records
    std::u16string name;     // UTF-16 as written, up to 127 units
};

// File ID, then the names unit by unit (a prefix first), then the start block.
int compareAttributeKeys(const AttributeKey& a, const AttributeKey& b);

struct InlineAttribute {
    std::vector<uint8_t> value;
};
struct ForkAttribute {
    ForkData fork;
};
struct AttributeExtents {
    ExtentRecord extents{};
};
using AttributeRecord = std::variant<InlineAttribute, ForkAttribute, AttributeExtents>;

struct AttributeLeafEntry {
    AttributeKey key;
    AttributeRecord record;
};

// 8 KiB nodes, keys of up to 266 bytes, BigKeys and variable-length index keys.
BTreeShape attributesTreeShape(uint32_t blockSize);

std::vector<uint8_t> encodeAttributeLeaf(const AttributeKey& key, const AttributeRecord& record);

// Parses one leaf record, checking the key's and the record's lengths exactly.
Result<AttributeLeafEntry> decodeAttributeLeaf(RecordSpan span);

} // namespace vorlap::diskimage::hfsplus
