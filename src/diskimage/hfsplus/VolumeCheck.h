#pragma once
// Checks the structure of an HFS+ volume as fsck_hfs does: the volume header and its
// alternate, each B-tree (extents overflow, catalog, attributes), the catalog's threads,
// valences, IDs and counts, the attributes' records and owners, every fork's extents
// (attribute values' too), and the allocation file against the blocks the forks and the
// reserved areas really use.
//
// It decodes with our own decoders (VolumeHeader, BTreeNode, CatalogRecords,
// AllocationBitmap), so a field that our writer and our decoder both get wrong the same
// way passes it. What it cannot catch is left to readers that are not ours: 7-Zip,
// libfshfs and the Linux kernel's hfsplus driver.
//
// The volume is read through a ByteSource, so it may lie in a bare file, a partition or a
// compressed image. Every number is checked before use; the metadata read is bounded
// (kMaxCheckedMetadataBytes per file), and so are the work and memory that follow it.
#include "diskimage/ByteSource.h"
#include "diskimage/DiskImageError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlap::diskimage::hfsplus {

inline constexpr uint64_t kMaxCheckedMetadataBytes = uint64_t{256} << 20;

enum class VolumeRules {
    // What any sound HFS+ volume satisfies, whoever wrote it.
    consistency,
    // That, and the layout our writer promises: zero boot blocks, an identical alternate
    // header, the volume filling its source, no journal, one extent per fork, our clump
    // sizes, record flags and "date added", records flagged as having attributes exactly
    // where the attributes file has some, unused tree nodes erased.
    ourLayout,
};

// The problems found in the volume that `volume` holds from its byte 0; empty when it is
// consistent. Fails only when the volume cannot be read (or is too large to check).
Result<std::vector<std::string>> checkVolume(ByteSource& volume, VolumeRules rules = VolumeRules::consistency);

} // namespace vorlap::diskimage::hfsplus
