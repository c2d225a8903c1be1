#pragma once
// Reading the block store that holds a Finder layout file: "Bud1", a buddy allocator whose
// root block lists every block's address and size, a directory of named blocks ("DSDB")
// and the free lists. Every address and size is checked against the file before use.
#include "common/Expected.h"
#include "dsstore/DSStoreError.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vorlap {

class BuddyFile {
public:
    static Expected<BuddyFile, DSStoreError> parse(const QByteArray& file);

    // The block the directory names `name` (e.g. "DSDB"); fails when there is none.
    Expected<uint32_t, DSStoreError> namedBlock(const QByteArray& name) const;
    // The bytes of block `number`; fails when the table has no such block.
    Expected<QByteArray, DSStoreError> block(uint32_t number) const;

private:
    QByteArray m_file;
    std::vector<uint32_t> m_addresses; // offset | log2(size), offsets counted from byte 4
    std::vector<std::pair<QByteArray, uint32_t>> m_directory;
};

} // namespace vorlap
