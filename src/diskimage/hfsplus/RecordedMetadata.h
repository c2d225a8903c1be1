#pragma once
// What writing an attached folder back keeps of each item the attachment recorded and
// that is unchanged since (ItemRecords.h): what a Linux folder cannot hold.
#include "diskimage/hfsplus/SourceTree.h"

namespace vorlap::diskimage::hfsplus {

// Gives every unchanged item its recorded dates (the creation date above all: Linux
// cannot set a birth time), owner, group, full mode (set-ID bits included), BSD flags,
// the record flags the writer does not derive, and its name's text encoding. A record
// of another kind of item (a number reused) is not used.
void adoptRecordedMetadata(SourceTree& tree);

// The catalog node ID recorded for an unchanged item, 0 when there is none: a hard link
// takes the ID its link record had, its file and any other item their own.
uint32_t recordedId(const SourceTree& tree, uint32_t index);

} // namespace vorlap::diskimage::hfsplus
