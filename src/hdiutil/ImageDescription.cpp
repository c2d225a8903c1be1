/*
 * Builds one PlistValue tree describing an opened disk image and renders it as tab-indented text
 * or as an XML property list. A dictionary keeps its keys and items in two parallel vectors; an
 * array uses items only. Every scalar is stored as already formatted text, so both renderers only
 * lay it out. An image that is not UDIF but reports "UDRW" is treated as raw throughout: it gets
 * "RAW*", no trailer checksums or UUID, and its partition map instead of block tables. Sizes and
 * properties are derived by summing or scanning the block tables.
 */
#include "hdiutil/ImageDescription.h"

#include "diskimage/udif/BlockTable.h"

#include <cstdio>

namespace vorlap::hdiutil {

namespace {

using diskimage::udif::ChunkType;
using diskimage::udif::DiskImage;
using diskimage::udif::PlistValue;

// The value's kind tells the XML renderer which tag to use; its text is what both renderers print.
PlistValue scalar(PlistValue::Kind kind, std::string text)
{
    PlistValue value;
    value.kind = kind;
    value.text = std::move(text);
    return value;
}

PlistValue string(std::string text) { return scalar(PlistValue::Kind::String, std::move(text)); }
PlistValue integer(uint64_t number) { return scalar(PlistValue::Kind::Integer, std::to_string(number)); }
// Stored as "true" or "false"; renderXmlInto compares against "true" to choose the tag.
PlistValue boolean(bool flag) { return scalar(PlistValue::Kind::Boolean, flag ? "true" : "false"); }

// Six decimals: a ratio of 0.25 becomes "0.250000".
PlistValue real(double number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", number);
    return scalar(PlistValue::Kind::Real, text);
}

PlistValue container(PlistValue::Kind kind)
{
    PlistValue value;
    value.kind = kind;
    return value;
}

// Keys and items are pushed together, so keys[i] names items[i]. Both renderers depend on that
// pairing for dictionaries.
void add(PlistValue& dict, std::string key, PlistValue value)
{
    dict.keys.push_back(std::move(key));
    dict.items.push_back(std::move(value));
}

std::string formatDescription(const DiskImage& image)
{
    // The raw case is tested first because a non-UDIF image also reports "UDRW", which would
    // otherwise be described as UDIF read/write.
    if (!image.isUdif() && image.formatName() == "UDRW")
        return "raw read/write";
    const std::string& format = image.formatName();
    if (format == "UDZO")
        return "UDIF read-only compressed (zlib)";
    if (format == "UDBZ")
        return "UDIF read-only compressed (bzip2)";
    if (format == "ULMO")
        return "UDIF read-only compressed (lzma)";
    if (format == "UDCO")
        return "UDIF read-only compressed (ADC)";
    if (format == "UDRW")
        return "UDIF read/write";
    // Any format name not listed above falls here.
    return "UDIF read-only";
}

std::string checksumType(const diskimage::udif::UdifChecksum& checksum)
{
    if (checksum.isCrc32())
        return "CRC32";
    // A stored type other than CRC-32 or none is shown by number, for example "type 3".
    return checksum.type == diskimage::udif::kChecksumNone ? "none" : "type " + std::to_string(checksum.type);
}

// With prefix "Data Fork " the keys become "Data Fork Checksum Type" and "Data Fork Checksum
// Value". The value is added only for a CRC-32.
void addChecksum(PlistValue& dict, const std::string& prefix, const diskimage::udif::UdifChecksum& checksum)
{
    add(dict, prefix + "Checksum Type", string(checksumType(checksum)));
    if (checksum.isCrc32())
        add(dict, prefix + "Checksum Value", string(checksumText(checksum)));
}

PlistValue describePartition(const diskimage::udif::BlockTableSummary& table)
{
    PlistValue entry = container(PlistValue::Kind::Dict);
    add(entry, "Name", string(table.partition.name));
    add(entry, "ID", string(table.partition.id));
    add(entry, "Start Sector", integer(table.partition.firstSector));
    add(entry, "Sector Count", integer(table.partition.sectorCount));
    addChecksum(entry, "", table.checksum);
    PlistValue chunks = container(PlistValue::Kind::Dict);
    // Maps each chunk type name to how many chunks of that type the table holds.
    for (const auto& [type, count] : table.chunks)
        add(chunks, diskimage::udif::chunkTypeName(type), integer(count));
    add(entry, "Chunks", std::move(chunks));
    add(entry, "Stored Bytes", integer(table.storedBytes));
    return entry;
}

// Example: size 1000000, empty 600000, stored 100000 gives non-empty 400000 and a ratio of
// 0.250000. A non-UDIF image counts its whole size as stored.
PlistValue describeSizes(const DiskImage& image)
{
    uint64_t stored = 0, empty = 0;
    for (const auto& table : image.blockTables()) {
        stored += table.storedBytes;
        empty += table.emptySectors * diskimage::udif::kSectorSize;
    }
    if (!image.isUdif())
        stored = image.size();
    PlistValue sizes = container(PlistValue::Kind::Dict);
    add(sizes, "Total Bytes", integer(image.size()));
    add(sizes, "Sector Count", integer(image.size() / diskimage::udif::kSectorSize));
    add(sizes, "Total Empty Bytes", integer(empty));
    add(sizes, "Total Non-Empty Bytes", integer(image.size() - empty));
    add(sizes, "Compressed Bytes", integer(stored));
    const uint64_t nonEmpty = image.size() - empty;
    // An image with no non-empty bytes gets a ratio of 1.0 instead of a division by zero.
    add(sizes, "Compressed Ratio", real(nonEmpty == 0 ? 1.0 : double(stored) / double(nonEmpty)));
    add(sizes, "File Size", integer(image.fileSize()));
    return sizes;
}

PlistValue describeProperties(const DiskImage& image)
{
    bool compressed = false;
    for (const auto& table : image.blockTables())
        for (const auto& [type, count] : table.chunks)
            compressed = compressed || (diskimage::udif::chunkHasData(type) && type != ChunkType::Raw);
    // The image is checksummed if the master, the data fork or any block table holds a CRC-32.
    bool checksummed = image.trailer().masterChecksum.isCrc32() || image.trailer().dataForkChecksum.isCrc32();
    for (const auto& table : image.blockTables())
        checksummed = checksummed || table.checksum.isCrc32();
    PlistValue properties = container(PlistValue::Kind::Dict);
    add(properties, "Checksummed", boolean(checksummed));
    add(properties, "Compressed", boolean(compressed));
    // Partitioned means more than one partition. Encrypted is always reported false.
    add(properties, "Partitioned", boolean(image.partitions().size() > 1));
    add(properties, "Encrypted", boolean(false));
    return properties;
}

// Sixteen bytes in uppercase hex, with a hyphen after bytes 3, 5, 7 and 9. That gives groups of
// 8-4-4-4-12 digits, 36 characters in all.
std::string uuidText(const std::array<uint8_t, 16>& id)
{
    std::string text;
    for (size_t i = 0; i < id.size(); ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", id[i]);
        text += hex;
        if (i == 3 || i == 5 || i == 7 || i == 9)
            text += '-';
    }
    return text;
}

// The node passed in prints no line of its own, only its children. Array items are keyed by index
// ("0:", "1:"); containers print "key:" and then their children one tab deeper.
void renderTextInto(std::string& out, const PlistValue& node, int depth)
{
    const std::string indent(static_cast<size_t>(depth), '\t');
    for (size_t i = 0; i < node.items.size(); ++i) {
        const PlistValue& item = node.items[i];
        const std::string key = node.kind == PlistValue::Kind::Dict ? node.keys[i] : std::to_string(i);
        if (item.kind == PlistValue::Kind::Dict || item.kind == PlistValue::Kind::Array) {
            out += indent + key + ":\n";
            renderTextInto(out, item, depth + 1);
        } else {
            out += indent + key + ": " + item.text + "\n";
        }
    }
}

void renderXmlInto(std::string& out, const PlistValue& node, int depth)
{
    const std::string indent(static_cast<size_t>(depth), '\t');
    switch (node.kind) {
    case PlistValue::Kind::Dict:
    case PlistValue::Kind::Array: {
        const char* tag = node.kind == PlistValue::Kind::Dict ? "dict" : "array";
        out += indent + "<" + tag + ">\n";
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (node.kind == PlistValue::Kind::Dict)
                out += indent + "\t<key>" + diskimage::udif::xmlEscape(node.keys[i]) + "</key>\n";
            renderXmlInto(out, node.items[i], depth + 1);
        }
        out += indent + "</" + tag + ">\n";
        return;
    }
    case PlistValue::Kind::Boolean: out += indent + (node.text == "true" ? "<true/>\n" : "<false/>\n"); return;
    case PlistValue::Kind::Integer: out += indent + "<integer>" + node.text + "</integer>\n"; return;
    case PlistValue::Kind::Real: out += indent + "<real>" + node.text + "</real>\n"; return;
    // Strings and any other kind are escaped. Integer and real text comes from number formatting,
    // so it is inserted as is.
    default: out += indent + "<string>" + diskimage::udif::xmlEscape(node.text) + "</string>\n"; return;
    }
}

} // namespace

std::string hex32(uint32_t value)
{
    char text[9];
    // Eight hex digits plus the terminating NUL fill the nine bytes.
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string checksumText(const diskimage::udif::UdifChecksum& checksum)
{
    // Only a CRC-32 gets the "$" and hex form; any other type prints as checksumType would.
    if (checksum.isCrc32())
        return "$" + hex32(checksum.crc32Value());
    return checksumType(checksum);
}

PlistValue describeImage(const DiskImage& image)
{
    PlistValue info = container(PlistValue::Kind::Dict);
    // Uses the same test as formatDescription, so "RAW*" and "raw read/write" always appear
    // together.
    const bool raw = !image.isUdif() && image.formatName() == "UDRW";
    add(info, "Format", string(raw ? "RAW*" : image.formatName()));
    add(info, "Format Description", string(formatDescription(image)));
    if (!raw) {
        addChecksum(info, "", image.trailer().masterChecksum);
        addChecksum(info, "Data Fork ", image.trailer().dataForkChecksum);
        add(info, "UUID", string(uuidText(image.trailer().segmentId)));
    }
    add(info, "Size Information", describeSizes(image));
    add(info, "Properties", describeProperties(image));
    PlistValue partitions = container(PlistValue::Kind::Array);
    // Block tables are preferred because they carry checksums and chunk counts. Without them, only
    // each partition's place is listed.
    if (!image.blockTables().empty()) {
        for (const auto& table : image.blockTables())
            partitions.items.push_back(describePartition(table));
    } else {
        for (const diskimage::Partition& p : image.partitions()) {
            PlistValue entry = container(PlistValue::Kind::Dict);
            add(entry, "Name", string(p.name));
            add(entry, "ID", string(p.id));
            add(entry, "Start Sector", integer(p.firstSector));
            add(entry, "Sector Count", integer(p.sectorCount));
            partitions.items.push_back(std::move(entry));
        }
    }
    add(info, "Partitions", std::move(partitions));
    return info;
}

std::string renderText(const PlistValue& tree)
{
    std::string out;
    renderTextInto(out, tree, 0);
    return out;
}

std::string renderXmlPlist(const PlistValue& tree)
{
    // Fixed header; the tree's root is rendered directly inside <plist>.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    renderXmlInto(out, tree, 0);
    out += "</plist>\n";
    return out;
}

} // namespace vorlap::hdiutil
