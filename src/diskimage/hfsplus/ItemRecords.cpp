/*
 * Stores and reads a file of per-item metadata records together with kept byte values. The writer
 * puts the magic first, then each value appended between beginValue and endValue, and at finish an
 * index holding the volume record and every item, followed by a trailer of index offset, index
 * size and the magic again. ItemRecords::open checks both magics and that the index ends exactly
 * at the trailer, parses it through the bounded reader In, then looks items up by inode number and
 * change time and streams kept values in chunks.
 */
#include "diskimage/hfsplus/ItemRecords.h"

#include "common/BigEndian.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vorlap::diskimage::hfsplus {

namespace {

constexpr char magic[8] = {'V', 'L', 'I', 'R', '0', '0', '0', '1'};
// Twenty-four bytes: two 8-byte big-endian fields, then the 8-byte magic.
constexpr size_t trailerSize = 16 + sizeof magic; // index offset, index size, magic
// read streams a kept value through a buffer of at most 1 MiB.
constexpr size_t chunkSize = 1 << 20;

class Out {
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    std::vector<uint8_t>& data() { return m_bytes; }

private:
    void put(uint64_t v, int size)
    {
        // Most significant byte first: u32(0x01020304) appends 01 02 03 04.
        for (int i = size - 1; i >= 0; --i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_bytes;
};

// Reads big-endian fields; once a read would leave the bytes, every later one gives 0
// and `ok` is false.
class In {
public:
    explicit In(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    size_t left() const { return m_bytes.size() - m_at; }
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    void bytes(void* out, size_t size)
    {
        if (!take(size))
            return;
        std::memcpy(out, m_bytes.data() + m_at - size, size);
    }

private:
    bool take(size_t size)
    {
        // Once false, ok stays false, so every later read takes nothing and gives 0.
        m_ok = m_ok && size <= left();
        if (m_ok)
            m_at += size;
        return m_ok;
    }
    uint64_t get(int size)
    {
        if (!take(static_cast<size_t>(size)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | m_bytes[m_at - static_cast<size_t>(size) + static_cast<size_t>(i)];
        return v;
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

// Field for field the layout readItem expects; changing one requires changing the other.
void writeItem(Out& out, const ItemRecord& item)
{
    out.u64(item.itemNumber);
    out.u64(static_cast<uint64_t>(item.changeSeconds));
    out.u32(item.changeNanoseconds);
    out.u8(item.folder ? 1 : 0);
    // A zero padding byte that readItem reads and drops.
    out.u8(0);
    out.u16(item.flags);
    out.u32(item.id);
    for (uint32_t date : {item.dates.create, item.dates.contentModify, item.dates.attributeModify, item.dates.access,
                          item.dates.backup})
        out.u32(date);
    out.u32(item.bsd.ownerId);
    out.u32(item.bsd.groupId);
    out.u8(item.bsd.adminFlags);
    out.u8(item.bsd.ownerFlags);
    out.u16(item.bsd.fileMode);
    out.u32(item.bsd.special);
    out.bytes(item.finderInfo.data(), item.finderInfo.size());
    out.u32(item.textEncoding);
    out.u32(static_cast<uint32_t>(item.linkIds.size()));
    for (uint32_t id : item.linkIds)
        out.u32(id);
    out.u32(static_cast<uint32_t>(item.kept.size()));
    for (const KeptValue& value : item.kept) {
        // A kept value's entry is a 2-byte name length, the name bytes, then offset and size: at
        // least 18 bytes, the minimum readItem checks.
        out.u16(static_cast<uint16_t>(value.name.size()));
        out.bytes(value.name.data(), value.name.size());
        out.u64(value.offset);
        out.u64(value.size);
    }
}

// Counts read from the file are checked against the bytes left before anything is sized
// by them: each element takes at least `minimum` bytes.
bool plausibleCount(const In& in, uint64_t count, size_t minimum) { return count <= in.left() / minimum; }

bool readItem(In& in, ItemRecord& item, uint64_t valuesEnd)
{
    item.itemNumber = in.u64();
    item.changeSeconds = static_cast<int64_t>(in.u64());
    item.changeNanoseconds = in.u32();
    item.folder = in.u8() != 0;
    in.u8();
    item.flags = in.u16();
    item.id = in.u32();
    for (uint32_t* date : {&item.dates.create, &item.dates.contentModify, &item.dates.attributeModify,
                           &item.dates.access, &item.dates.backup})
        *date = in.u32();
    item.bsd.ownerId = in.u32();
    item.bsd.groupId = in.u32();
    item.bsd.adminFlags = in.u8();
    item.bsd.ownerFlags = in.u8();
    item.bsd.fileMode = in.u16();
    item.bsd.special = in.u32();
    in.bytes(item.finderInfo.data(), item.finderInfo.size());
    item.textEncoding = in.u32();
    const uint32_t links = in.u32();
    if (!plausibleCount(in, links, 4))
        return false;
    item.linkIds.resize(links);
    for (uint32_t& id : item.linkIds)
        id = in.u32();
    const uint32_t kept = in.u32();
    if (!plausibleCount(in, kept, 18))
        return false;
    item.kept.resize(kept);
    for (KeptValue& value : item.kept) {
        value.name.resize(in.u16());
        in.bytes(value.name.data(), value.name.size());
        value.offset = in.u64();
        value.size = in.u64();
        // A value must start after the leading magic and end by valuesEnd, the index's offset;
        // comparing size with valuesEnd - offset avoids overflowing the sum.
        if (value.offset < sizeof magic || value.offset > valuesEnd || value.size > valuesEnd - value.offset)
            return false;
    }
    // A short read anywhere above only shows here, through ok; the fields it left are 0.
    return in.ok();
}

} // namespace

Result<ItemRecordWriter> ItemRecordWriter::create(const std::string& path)
{
    // O_EXCL makes creation fail if the path exists, so the writer always starts a new file,
    // readable only by its owner.
    posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.isOpen())
        return failWithErrno(path);
    VORLAP_TRY(writeAllAt(fd.get(), 0, magic, sizeof magic, path));
    ItemRecordWriter writer(std::move(fd), path);
    // Values begin right after the magic, which every offset check relies on.
    writer.m_end = sizeof magic;
    return writer;
}

// Starts a value at the current end; append grows it and endValue returns its name, offset and
// size, so values are written one at a time.
void ItemRecordWriter::beginValue(const std::string& name) { m_value = {name, m_end, 0}; }

Result<void> ItemRecordWriter::append(const uint8_t* data, size_t size)
{
    VORLAP_TRY(writeAllAt(m_fd.get(), m_end, data, size, m_path));
    m_end += size;
    m_value.size += size;
    return {};
}

KeptValue ItemRecordWriter::endValue() { return m_value; }

Result<void> ItemRecordWriter::finish(const VolumeRecord& volume, const std::vector<ItemRecord>& items)
{
    Out out;
    out.u32(volume.createDate);
    for (uint32_t word : volume.finderInfo)
        out.u32(word);
    out.u64(items.size());
    for (const ItemRecord& item : items)
        writeItem(out, item);
    // Measured before the trailer is added, so it counts the index alone.
    const uint64_t indexSize = out.data().size();
    // The index is written at m_end, so that is the offset the trailer records.
    out.u64(m_end);
    out.u64(indexSize);
    out.bytes(magic, sizeof magic);
    VORLAP_TRY(writeAllAt(m_fd.get(), m_end, out.data().data(), out.data().size(), m_path));
    // Flushes to disk before success is reported.
    if (::fsync(m_fd.get()) != 0)
        return failWithErrno(m_path);
    return {};
}

Result<std::shared_ptr<const ItemRecords>> ItemRecords::open(const std::string& path)
{
    VORLAP_TRY_LET(file, FileByteSource::open(path));
    const uint64_t size = file->size();
    const std::string damaged = path + ": the record of the attached items is damaged";
    uint8_t head[sizeof magic], trailer[trailerSize];
    // The smallest file: the magic and a trailer around an empty index.
    if (size < sizeof magic + trailerSize)
        return fail(ErrorCode::corrupt, damaged);
    VORLAP_TRY(file->readAt(0, head, sizeof head));
    VORLAP_TRY(file->readAt(size - trailerSize, trailer, sizeof trailer));
    const uint64_t indexAt = loadBE64(trailer), indexSize = loadBE64(trailer + 8);
    // The index must fill the space between the values and the trailer exactly: for a 100-byte
    // file the trailer starts at 76, so an index at 8 must be 68 bytes.
    if (std::memcmp(head, magic, sizeof magic) != 0 || std::memcmp(trailer + 16, magic, sizeof magic) != 0 ||
        indexAt < sizeof magic || indexAt > size - trailerSize || indexSize != size - trailerSize - indexAt)
        return fail(ErrorCode::corrupt, damaged);
    std::vector<uint8_t> index(static_cast<size_t>(indexSize));
    VORLAP_TRY(file->readAt(indexAt, index.data(), index.size()));
    std::shared_ptr<ItemRecords> records(new ItemRecords(std::move(file)));
    // The index offset is where the values end, which bounds each kept value.
    if (!records->parseIndex(index, indexAt))
        return fail(ErrorCode::corrupt, damaged);
    return std::shared_ptr<const ItemRecords>(std::move(records));
}

Result<void> ItemRecords::parseIndex(const std::vector<uint8_t>& index, uint64_t valuesEnd)
{
    In in(index);
    m_volume.createDate = in.u32();
    for (uint32_t& word : m_volume.finderInfo)
        word = in.u32();
    const uint64_t count = in.u64();
    // Each item takes at least 100 bytes of index.
    if (!plausibleCount(in, count, 100))
        return fail(ErrorCode::corrupt, "too many records");
    for (uint64_t i = 0; i < count; ++i) {
        ItemRecord item;
        if (!readItem(in, item, valuesEnd))
            return fail(ErrorCode::corrupt, "a damaged record");
        // A later record with the same item number replaces an earlier one.
        m_items[item.itemNumber] = std::move(item);
    }
    // Leftover bytes after the last item reject the whole index.
    if (!in.ok() || in.left() != 0)
        return fail(ErrorCode::corrupt, "a damaged index");
    return {};
}

const ItemRecord* ItemRecords::find(uint64_t itemNumber, int64_t changeSeconds, uint32_t changeNanoseconds) const
{
    const auto found = m_items.find(itemNumber);
    // The change time must match to the nanosecond, so an item changed since it was recorded gets
    // null.
    if (found == m_items.end() || found->second.changeSeconds != changeSeconds ||
        found->second.changeNanoseconds != changeNanoseconds)
        return nullptr;
    return &found->second;
}

Result<void> ItemRecords::read(const KeptValue& value,
                               const std::function<Result<void>(const uint8_t*, size_t)>& sink) const
{
    // The buffer is no larger than the value, and empty for an empty value, when the loop does not
    // run.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(value.size, chunkSize)));
    for (uint64_t done = 0; done < value.size;) {
        // The last piece is the remainder: a 2.5 MiB value is read as 1, 1 and 0.5 MiB.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), value.size - done));
        VORLAP_TRY(m_file->readAt(value.offset + done, buffer.data(), piece));
        VORLAP_TRY(sink(buffer.data(), piece));
        done += piece;
    }
    return {};
}

} // namespace vorlap::diskimage::hfsplus
