#pragma once
// The alias record's layout as the writer and the reader share it: a fixed part of 150
// bytes, then tagged fields (tag, length, data padded to even), ending with endTag.
#include <cstdint>

namespace vorlap::aliasfields {

constexpr int fixedPartSize = 150;

enum Tag : uint16_t {
    folderNameTag = 0,
    folderIdTag = 1,
    carbonPathTag = 2,
    fileNameUnicodeTag = 14,
    volumeNameUnicodeTag = 15,
    volumeDateTag = 16,
    fileDateTag = 17,
    posixPathTag = 18,
    mountPathTag = 19,
    diskImageAliasTag = 20, // the Finder's records name the disk image the volume came from
    endTag = 0xFFFF,
};

} // namespace vorlap::aliasfields
