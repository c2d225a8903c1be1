/*
 * Encodes and decodes attribute leaf records: a big-endian key of file ID, start block and UTF-16
 * name, followed by one of three bodies (an inline value, fork data or an extents record), each
 * tagged by a 32-bit type. The key length excludes its own two bytes. Decoding checks every length
 * read from the record against the span before reading past it.
 */
#include "diskimage/hfsplus/AttributeRecords.h"

#include "common/BigEndian.h"

#include <cstring>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr size_t keyHeaderBytes = 14;    // keyLength, pad, fileID, startBlock, nameLength
constexpr size_t inlineHeaderBytes = 16; // type, 8 reserved bytes, size
constexpr size_t forkRecordBytes = 8 + forkDataSize;
constexpr size_t extentsRecordBytes = 8 + extentRecordSize;

void appendKey(std::vector<uint8_t>& out, const AttributeKey& key)
{
    // The vector starts empty, so resize zero-fills the pad bytes; a two-unit name makes an
    // 18-byte key whose length field holds 16.
    out.resize(keyHeaderBytes + 2 * key.name.size(), 0);
    storeBE16(out.data(), static_cast<uint16_t>(keyHeaderBytes - 2 + 2 * key.name.size()));
    storeBE32(out.data() + 4, key.fileId);
    storeBE32(out.data() + 8, key.startBlock);
    storeBE16(out.data() + 12, static_cast<uint16_t>(key.name.size()));
    for (size_t i = 0; i < key.name.size(); ++i)
        storeBE16(out.data() + keyHeaderBytes + 2 * i, static_cast<uint16_t>(key.name[i]));
}

} // namespace

int compareAttributeKeys(const AttributeKey& a, const AttributeKey& b)
{
    if (a.fileId != b.fileId)
        return a.fileId < b.fileId ? -1 : 1;
    // u16string compare goes unit by unit, so a name that is a prefix of another orders first; the
    // start block breaks ties only between keys of the same file and name.
    if (const int byName = a.name.compare(b.name); byName != 0)
        return byName < 0 ? -1 : 1;
    if (a.startBlock != b.startBlock)
        return a.startBlock < b.startBlock ? -1 : 1;
    return 0;
}

BTreeShape attributesTreeShape(uint32_t blockSize)
{
    BTreeShape shape;
    shape.nodeSize = 8192;
    shape.maxKeyLength = attributesMaxKeyLength;
    shape.attributes = bigKeysAttribute | variableIndexKeysAttribute;
    // Nodes fill whole blocks: a 16 KiB block holds two 8 KiB nodes, and blocks of 8 KiB or less
    // give a multiple of 1.
    shape.nodesPerBlockMultiple = blockSize > shape.nodeSize ? blockSize / shape.nodeSize : 1;
    return shape;
}

std::vector<uint8_t> encodeAttributeLeaf(const AttributeKey& key, const AttributeRecord& record)
{
    std::vector<uint8_t> out;
    appendKey(out, key);
    const size_t at = out.size();
    if (const auto* inlined = std::get_if<InlineAttribute>(&record)) {
        // Records start on even offsets: an odd value is followed by a pad byte.
        const size_t size = inlined->value.size();
        // A 5-byte value takes 16 + 5 + 1 = 22 bytes after the key.
        out.resize(at + inlineHeaderBytes + size + (size & 1), 0);
        storeBE32(out.data() + at, inlineAttributeType);
        storeBE32(out.data() + at + 12, static_cast<uint32_t>(size));
        if (size > 0)
            std::memcpy(out.data() + at + inlineHeaderBytes, inlined->value.data(), size);
    } else if (const auto* fork = std::get_if<ForkAttribute>(&record)) {
        out.resize(at + forkRecordBytes, 0);
        storeBE32(out.data() + at, forkAttributeType);
        // Fork and extents bodies start 8 bytes in: the type, then 4 zero bytes.
        fork->fork.encode(out.data() + at + 8);
    } else {
        out.resize(at + extentsRecordBytes, 0);
        storeBE32(out.data() + at, extentsAttributeType);
        encodeExtentRecord(std::get<AttributeExtents>(record).extents, out.data() + at + 8);
    }
    return out;
}

Result<AttributeLeafEntry> decodeAttributeLeaf(RecordSpan span)
{
    if (span.size < keyHeaderBytes)
        return fail(ErrorCode::corrupt, "an attribute record is too short for its key");
    const size_t keyLength = loadBE16(span.data);
    const size_t nameLength = loadBE16(span.data + 12);
    // The key length must equal 12 plus two bytes per name unit, and the key with its length field
    // must fit the span: a 3-unit name needs a key length of 18 and at least 20 bytes.
    if (nameLength > maxAttributeNameUnits || keyLength != keyHeaderBytes - 2 + 2 * nameLength ||
        keyLength + 2 > span.size)
        return fail(ErrorCode::corrupt, "an attribute key has an invalid length");
    AttributeLeafEntry entry;
    entry.key.fileId = loadBE32(span.data + 4);
    entry.key.startBlock = loadBE32(span.data + 8);
    entry.key.name.resize(nameLength);
    for (size_t i = 0; i < nameLength; ++i)
        entry.key.name[i] = static_cast<char16_t>(loadBE16(span.data + keyHeaderBytes + 2 * i));

    const uint8_t* p = span.data + keyLength + 2;
    const size_t size = span.size - keyLength - 2;
    // A body shorter than 4 bytes reads as type 0, which matches no type and is reported as
    // corrupt.
    const uint32_t type = size >= 4 ? loadBE32(p) : 0;
    if (type == inlineAttributeType && size >= inlineHeaderBytes) {
        const uint32_t valueSize = loadBE32(p + 12);
        // The body is at least 16 bytes here, so the subtraction cannot wrap; a 20-byte body
        // allows a value of at most 4 bytes.
        if (valueSize > size - inlineHeaderBytes)
            return fail(ErrorCode::corrupt, "an inline attribute is larger than its record");
        entry.record = InlineAttribute{std::vector<uint8_t>(p + inlineHeaderBytes, p + inlineHeaderBytes + valueSize)};
    } else if (type == forkAttributeType && size >= forkRecordBytes) {
        entry.record = ForkAttribute{ForkData::decode(p + 8)};
    } else if (type == extentsAttributeType && size >= extentsRecordBytes) {
        entry.record = AttributeExtents{decodeExtentRecord(p + 8)};
    } else {
        return fail(ErrorCode::corrupt, "an attribute record has the unknown type or length " + std::to_string(type) +
                                            "/" + std::to_string(size));
    }
    return entry;
}

} // namespace vorlap::diskimage::hfsplus
