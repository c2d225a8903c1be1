#pragma once
// The Finder info, resource fork and attributes of one item of the folder a volume is
// written from: its extended attributes (platform/ExtendedAttributes.h), and what an
// attachment kept of it while it is unchanged.
#include "diskimage/hfsplus/SourceTree.h"

#include <functional>

namespace vorlap::diskimage::hfsplus {

// Fills `item`'s extras from the item at `path`, whose status is already in `item`.
// Fails, naming the path, on a Finder info of another size than 32 bytes, a resource
// fork on a folder, and attribute names HFS+ cannot hold.
Result<void> readSourceExtras(SourceItem& item, const std::string& path, const ItemRecords* records);

// Calls `sink` with the bytes of a value `size` bytes long, read from where `source`
// says; fails when it no longer has that size.
Result<void> readSourceValue(const std::string& path, const ValueSource& source, uint64_t size,
                             const ItemRecords* records,
                             const std::function<Result<void>(const uint8_t*, size_t)>& sink);

} // namespace vorlap::diskimage::hfsplus
