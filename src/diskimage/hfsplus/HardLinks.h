#pragma once
// Hard links of the folder a volume is written from, laid out as macOS stores them
// (TN1150 "Hard Links"): the content in one file "iNode<ID>" of the private folder
// "\0\0\0\0HFS+ Private Data" at the root, and for each name a link record of type
// 'hlnk', creator 'hfs+', naming that file and chained to the other links.
#include "diskimage/hfsplus/SourceTree.h"

#include <optional>
#include <string>

namespace vorlap::diskimage::hfsplus {

// The private folder's name: four NULs sort it after everything else at the root.
extern const std::u16string privateDataFolderName;

// The number a hard-linked file's name "iNode<number>" gives it (its links name it by
// that number), if it is such a name.
std::optional<uint32_t> linkTargetNumber(const std::u16string& name);

// Regular files of `tree` that share an inode number become HardLink items, and each
// group gets a LinkTarget item (appended) that takes over their content, Finder info,
// resource fork and attributes, in the PrivateFolder item (appended once, as the root's
// last child). Groups are in item order and each one's links in the order of a
// depth-first walk in catalog order, so the result depends on the tree alone.
void gatherHardLinks(SourceTree& tree);

} // namespace vorlap::diskimage::hfsplus
