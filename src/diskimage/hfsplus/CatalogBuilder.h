#pragma once
// The catalog of a tree: every item's record and thread in key order, encoded with the
// IDs the items get and, once the forks are placed, their extents.
#include "diskimage/hfsplus/CatalogRecords.h"
#include "diskimage/hfsplus/ForkPlacement.h"
#include "diskimage/hfsplus/SourceTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlap::diskimage::hfsplus {

struct CatalogEntry {
    CatalogKey key;
    uint32_t item = 0;
    bool thread = false;
};

struct Catalog {
    const SourceTree& tree;
    std::u16string volumeName;
    std::vector<uint32_t> ids;
    std::vector<CatalogEntry> entries;
    std::vector<uint32_t> recordOfItem; // the entry of each item's own record
    uint32_t fileCount = 0, folderCount = 0;

    Catalog(const SourceTree& sourceTree, std::u16string name, std::vector<uint32_t> itemIds);

    // The leaf record of entries[e]; file records get their forks' extents once
    // `placement` is known, and carry only their sizes before (as many bytes either way).
    std::vector<uint8_t> encode(size_t e, const ForkPlacement* placement) const;

private:
    // The item's name in the catalog: a hard link's file is "iNode<its ID>".
    std::u16string nameOf(uint32_t item) const;
    FileRecord fileRecordOf(uint32_t item, const ForkPlacement* placement) const;
    FileRecord hardLinkRecordOf(uint32_t item) const;
};

} // namespace vorlap::diskimage::hfsplus
