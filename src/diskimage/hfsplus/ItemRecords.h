#pragma once
// What a folder unpacked from a volume cannot hold of its items, kept beside it so that
// writing the folder back loses nothing: of every item its catalog record's own fields
// (catalog node ID, the five dates, owner, group, full mode, BSD and record flags,
// Finder info, text encoding, the IDs of its hard links), and the values of extended
// attributes and resource forks that the folder's file system refused.
//
// Each record is keyed by the unpacked item's inode number and its status-change time
// (seconds and nanoseconds) at the end of the unpacking. Every change to an item moves
// that time, so an item whose number and time still match when the folder is written
// back is untouched and keeps what was recorded; any other is new to the writer.
//
// The file: a magic, the kept values one after another, then the index (volume fields,
// then one entry per item), then a trailer locating the index. The index is read whole
// (its size follows the item count); values are read only when written back.
#include "diskimage/ByteSource.h"
#include "diskimage/FileIo.h"
#include "diskimage/hfsplus/CatalogRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlap::diskimage::hfsplus {

// An attribute value kept in the file: `name` as HFS+ has it (com.apple.ResourceFork for
// the resource fork).
struct KeptValue {
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct ItemRecord {
    uint64_t itemNumber = 0;
    int64_t changeSeconds = 0;
    uint32_t changeNanoseconds = 0;
    bool folder = false;
    uint32_t id = 0;
    uint16_t flags = 0; // the catalog record's
    CatalogDates dates;
    BsdInfo bsd;
    std::array<uint8_t, 32> finderInfo{};
    uint32_t textEncoding = 0;
    std::vector<uint32_t> linkIds; // a hard-linked file's link records, in catalog order
    std::vector<KeptValue> kept;   // in name order
};

struct VolumeRecord {
    uint32_t createDate = 0;
    std::array<uint32_t, 8> finderInfo{};
};

// Writes the file while a volume is unpacked: values as they come, records at the end.
class ItemRecordWriter {
public:
    // Creates `path` (it must not exist).
    static Result<ItemRecordWriter> create(const std::string& path);

    // Starts a kept value; `append` then takes its bytes, and `endValue` returns it.
    void beginValue(const std::string& name);
    Result<void> append(const uint8_t* data, size_t size);
    KeptValue endValue();

    // Writes the index and the trailer, and flushes the file.
    Result<void> finish(const VolumeRecord& volume, const std::vector<ItemRecord>& items);

private:
    ItemRecordWriter(posix::UniqueFd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    posix::UniqueFd m_fd;
    std::string m_path;
    uint64_t m_end = 0;
    KeptValue m_value;
};

class ItemRecords {
public:
    // Reads and checks the index of the file at `path`.
    static Result<std::shared_ptr<const ItemRecords>> open(const std::string& path);

    const VolumeRecord& volume() const { return m_volume; }
    // The record of the item with this inode number and status-change time, if any.
    const ItemRecord* find(uint64_t itemNumber, int64_t changeSeconds, uint32_t changeNanoseconds) const;
    // The bytes of a kept value, in pieces of at most 1 MiB.
    Result<void> read(const KeptValue& value, const std::function<Result<void>(const uint8_t*, size_t)>& sink) const;

private:
    explicit ItemRecords(std::unique_ptr<FileByteSource> file) : m_file(std::move(file)) {}
    Result<void> parseIndex(const std::vector<uint8_t>& index, uint64_t valuesEnd);

    std::unique_ptr<FileByteSource> m_file;
    VolumeRecord m_volume;
    std::unordered_map<uint64_t, ItemRecord> m_items; // by inode number
};

} // namespace vorlap::diskimage::hfsplus
