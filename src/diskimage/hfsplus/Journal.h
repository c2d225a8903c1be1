#pragma once
// The journal of a journaled volume (TN1150 "Journal"): only as far as needed to tell
// whether it holds transactions that were never applied to the volume's structures.
#include "diskimage/ByteSource.h"
#include "diskimage/DiskImageError.h"
#include "diskimage/hfsplus/VolumeHeader.h"

namespace vorlap::diskimage::hfsplus {

// Succeeds when the journal of `volume` (whose header is `header`) lies inside it and is
// empty; fails when it cannot be found, lives on another device, is damaged, or holds
// changes that a Mac would replay first.
Result<void> checkJournalIsEmpty(ByteSource& volume, const VolumeHeader& header);

} // namespace vorlap::diskimage::hfsplus
