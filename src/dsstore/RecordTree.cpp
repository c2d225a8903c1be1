/*
 * Walks the B-tree of a Finder layout file and decodes every record into a DSStoreEntry.
 * readDSStore bounds the file size and reads the DSDB header block. It then hands the root block
 * to TreeWalk, which recurses depth-first and appends records as it goes. readEntry decodes a
 * record's name, code and type, and readValue reads the value whose size that type dictates. A
 * node's cursor is passed down these calls, so each read must consume exactly its record's bytes
 * or the next record is misread.
 */
#include "dsstore/RecordTree.h"

#include "dsstore/BuddyFile.h"
#include "dsstore/ByteCursor.h"

#include <set>

namespace vorlap {

namespace {

// Caps the header's level count, which also bounds the recursion depth of TreeWalk::visit.
constexpr uint32_t maxLevels = 32;

Expected<DSStoreEntry, DSStoreError> readValue(ByteCursor& in, DSStoreEntry entry)
{
    const QByteArray& type = entry.type;
    if (type == "long" || type == "shor" || type == "type") {
        if (!in.has(4))
            return damagedLayoutFile(QStringLiteral("a record's value is cut short"));
        if (type == "type")
            entry.bytes = in.take(4);
        else
            entry.number = in.u32();
    } else if (type == "bool") {
        if (!in.has(1))
            return damagedLayoutFile(QStringLiteral("a record's value is cut short"));
        entry.number = in.take(1)[0] != 0;
    } else if (type == "comp" || type == "dutc") {
        if (!in.has(8))
            return damagedLayoutFile(QStringLiteral("a record's value is cut short"));
        const uint64_t high = in.u32();
        // The first u32 is the high half: high 1 and low 2 give 0x100000002.
        entry.number = static_cast<int64_t>((high << 32) | in.u32());
    } else if (type == "blob" || type == "ustr") {
        if (!in.has(4))
            return damagedLayoutFile(QStringLiteral("a record's value is cut short"));
        const uint64_t length = in.u32();
        // ustr lengths count UTF-16 units: a length of 3 takes 6 bytes and yields 3 QChars.
        const uint64_t bytes = type == "ustr" ? 2 * length : length;
        if (!in.has(bytes))
            return damagedLayoutFile(QStringLiteral("a record's value is cut short"));
        const QByteArray raw = in.take(static_cast<qsizetype>(bytes));
        if (type == "blob") {
            entry.bytes = raw;
        } else {
            for (qsizetype i = 0; i < raw.size(); i += 2)
                entry.text.append(QChar(loadBE16(reinterpret_cast<const uint8_t*>(raw.constData() + i))));
        }
    } else {
        // A value of unknown type has no known size, so the records after it could not be located;
        // the record is refused.
        return damagedLayoutFile(
            QStringLiteral("a record has the unknown type \"%1\"").arg(QString::fromLatin1(type.toHex())));
    }
    return entry;
}

Expected<DSStoreEntry, DSStoreError> readEntry(ByteCursor& in)
{
    if (!in.has(4))
        return damagedLayoutFile(QStringLiteral("a record is cut short"));
    const uint64_t units = in.u32();
    // Covers the name at two bytes per unit plus the four-byte code and the four-byte type, so the
    // takes below cannot run short.
    if (!in.has(2 * units + 8))
        return damagedLayoutFile(QStringLiteral("a record is cut short"));
    DSStoreEntry entry;
    const QByteArray name = in.take(static_cast<qsizetype>(2 * units));
    for (qsizetype i = 0; i < name.size(); i += 2)
        entry.name.append(QChar(loadBE16(reinterpret_cast<const uint8_t*>(name.constData() + i))));
    entry.code = in.take(4);
    entry.type = in.take(4);
    return readValue(in, std::move(entry));
}

struct TreeWalk {
    const BuddyFile& buddy;
    uint32_t levels = 0;
    // Blocks already entered; reaching one again means a cycle or a shared child, and the walk
    // stops.
    std::set<uint32_t> visited;
    QList<DSStoreEntry> entries;

    // In key order: each child's records before the record that follows it.
    Expected<void, DSStoreError> visit(uint32_t block, uint32_t depth)
    {
        if (depth > levels)
            return damagedLayoutFile(QStringLiteral("the tree is deeper than its header says"));
        if (!visited.insert(block).second)
            return damagedLayoutFile(QStringLiteral("a node is reached twice"));
        VORLAP_TRY_LET(node, buddy.block(block));
        ByteCursor in(node);
        if (!in.has(8))
            return damagedLayoutFile(QStringLiteral("a node is cut short"));
        const uint32_t lastChild = in.u32();
        const uint32_t count = in.u32();
        // A node with lastChild 0 is a leaf and must sit exactly at depth levels, and every node
        // above that depth must be internal. With levels 0 the root itself is a leaf.
        if ((lastChild == 0) != (depth == levels))
            return damagedLayoutFile(QStringLiteral("a node's kind does not match its depth"));
        for (uint32_t i = 0; i < count; ++i) {
            // In an internal node each record is preceded by a child block number, visited first
            // so that child's records come before this one.
            if (lastChild != 0) {
                if (!in.has(4))
                    return damagedLayoutFile(QStringLiteral("a node is cut short"));
                VORLAP_TRY(visit(in.u32(), depth + 1));
            }
            VORLAP_TRY_LET(entry, readEntry(in));
            entries.append(std::move(entry));
        }
        // The rightmost child's records come after every record in this node.
        if (lastChild != 0)
            VORLAP_TRY(visit(lastChild, depth + 1));
        return {};
    }
};

} // namespace

Expected<QList<DSStoreEntry>, DSStoreError> readDSStore(const QByteArray& file)
{
    // Refused before any parsing, so an oversized input is never walked.
    if (file.size() > maxDSStoreBytes)
        return unexpected(DSStoreError{QStringLiteral("The .DS_Store file is too large (%1 bytes)").arg(file.size())});
    VORLAP_TRY_LET(buddy, BuddyFile::parse(file));
    VORLAP_TRY_LET(headerBlock, buddy.namedBlock("DSDB"));
    VORLAP_TRY_LET(header, buddy.block(headerBlock));
    if (header.size() < 20)
        return damagedLayoutFile(QStringLiteral("the record tree's header is cut short"));
    const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
    // The first three big-endian words of the header: the root block, the level count and the
    // record count. Any later header bytes are not read here.
    const uint32_t root = loadBE32(h), levels = loadBE32(h + 4), records = loadBE32(h + 8);
    if (levels > maxLevels)
        return damagedLayoutFile(QStringLiteral("the record tree claims %1 levels").arg(levels));
    TreeWalk walk{buddy, levels, {}, {}};
    VORLAP_TRY(walk.visit(root, 0));
    // A mismatch means the tree and its header disagree, so the whole file is treated as damaged.
    if (uint64_t(walk.entries.size()) != records)
        return damagedLayoutFile(
            QStringLiteral("the tree holds %1 records, its header says %2").arg(walk.entries.size()).arg(records));
    return walk.entries;
}

} // namespace vorlap
