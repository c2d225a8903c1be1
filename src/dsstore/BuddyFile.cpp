/*
 * Parses a "Bud1" block store. It checks the 36-byte header (a 1 in the first word, the magic, the
 * root offset and size, and a repeated offset), then reads the root block through a ByteCursor: a
 * block count, a skipped word, an address table padded to 256 entries, and a directory of named
 * block numbers. parse keeps a copy of the file, so namedBlock and block can later resolve names
 * and numbers against it. All offsets count from byte 4, hence the +4 wherever one is used.
 */
#include "dsstore/BuddyFile.h"

#include "dsstore/ByteCursor.h"

namespace vorlap {

namespace {

constexpr qsizetype headerSize = 36;     // the 4-byte prefix and the 32-byte "Bud1" header
// The cap keeps tableEntries * 4 small before it is passed to has().
constexpr uint32_t maxBlocks = 1u << 20; // far beyond any layout file, and bounded

} // namespace

Expected<BuddyFile, DSStoreError> BuddyFile::parse(const QByteArray& file)
{
    if (file.size() < headerSize || loadBE32(reinterpret_cast<const uint8_t*>(file.constData())) != 1 ||
        file.mid(4, 4) != "Bud1")
        return unexpected(DSStoreError{QStringLiteral("Not a .DS_Store file (no Bud1 header)")});
    const auto* header = reinterpret_cast<const uint8_t*>(file.constData()) + 8;
    const uint64_t rootOffset = loadBE32(header), rootSize = loadBE32(header + 4);
    // The third header word must repeat the root offset.
    if (loadBE32(header + 8) != rootOffset)
        return damagedLayoutFile(QStringLiteral("the two copies of the allocator's address differ"));
    // The arithmetic is done in 64 bits, so a large offset plus size cannot wrap past the check.
    if (rootOffset + 4 + rootSize > uint64_t(file.size()))
        return damagedLayoutFile(QStringLiteral("the allocator lies outside the file"));

    BuddyFile buddy;
    buddy.m_file = file;
    const auto start = static_cast<qsizetype>(rootOffset + 4);
    ByteCursor root(file, start, start + static_cast<qsizetype>(rootSize));
    if (!root.has(8))
        return damagedLayoutFile(QStringLiteral("the allocator is too short"));
    const uint32_t count = root.u32();
    // The second word is read only to move past it.
    root.u32();
    // The address table is padded to a multiple of 256 entries.
    const uint64_t tableEntries = (uint64_t{count} + 255) / 256 * 256;
    if (count > maxBlocks || !root.has(static_cast<qsizetype>(tableEntries * 4)))
        return damagedLayoutFile(QStringLiteral("the block table does not fit the allocator"));
    // Padding entries are read to move the cursor past the whole table, but only the first `count`
    // are kept.
    for (uint64_t i = 0; i < tableEntries; ++i) {
        const uint32_t entry = root.u32();
        if (i < count)
            buddy.m_addresses.push_back(entry);
    }
    if (!root.has(4))
        return damagedLayoutFile(QStringLiteral("the directory does not fit the allocator"));
    const uint32_t names = root.u32();
    for (uint32_t i = 0; i < names; ++i) {
        if (!root.has(1))
            return damagedLayoutFile(QStringLiteral("the directory does not fit the allocator"));
        const uint8_t length = root.u8();
        // Each entry holds the name's bytes and then a 4-byte block number.
        if (!root.has(length + 4))
            return damagedLayoutFile(QStringLiteral("the directory does not fit the allocator"));
        QByteArray name = root.take(length);
        buddy.m_directory.emplace_back(std::move(name), root.u32());
    }
    return buddy;
}

Expected<uint32_t, DSStoreError> BuddyFile::namedBlock(const QByteArray& name) const
{
    // The directory is searched in order, so the first entry with a matching name wins.
    for (const auto& [entryName, number] : m_directory)
        if (entryName == name)
            return number;
    return damagedLayoutFile(QStringLiteral("no \"%1\" entry in its directory").arg(QString::fromLatin1(name)));
}

Expected<QByteArray, DSStoreError> BuddyFile::block(uint32_t number) const
{
    if (number >= m_addresses.size())
        return damagedLayoutFile(QStringLiteral("block %1 is not in the block table").arg(number));
    const uint32_t entry = m_addresses[number];
    // The low 5 bits hold log2 of the size and the rest is the offset: 0x100C gives offset 0x1000
    // and size 2^12 = 4096.
    const uint64_t offset = entry & ~0x1Fu;
    const uint64_t size = uint64_t{1} << (entry & 0x1F);
    // The address is checked again here because the table's entries were never checked against the
    // file in parse.
    if (offset + 4 + size > uint64_t(m_file.size()))
        return damagedLayoutFile(QStringLiteral("block %1 lies outside the file").arg(number));
    return m_file.mid(static_cast<qsizetype>(offset + 4), static_cast<qsizetype>(size));
}

} // namespace vorlap
