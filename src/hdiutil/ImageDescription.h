#pragma once
// What imageinfo reports of an image, as one tree of keys and values, and the two ways
// it is printed: indented "Key: value" lines, or an XML property list with the same keys.
#include "diskimage/udif/Checksum.h"
#include "diskimage/udif/DiskImage.h"
#include "diskimage/udif/PropertyList.h"

#include <cstdint>
#include <string>

namespace vorlap::hdiutil {

// "0BADF00D": a CRC-32 as the tools print it (after a "$").
std::string hex32(uint32_t value);
// "$0BADF00D" for a CRC-32, "none" when nothing is stored, else the type number.
std::string checksumText(const diskimage::udif::UdifChecksum& checksum);

// The format, its description, checksum types and values, sizes, properties and the
// partitions (block tables, or the partition map of a raw disk) of an opened image.
diskimage::udif::PlistValue describeImage(const diskimage::udif::DiskImage& image);

// "Key: value" lines, nested dictionaries and arrays indented by a tab.
std::string renderText(const diskimage::udif::PlistValue& tree);
// An XML property list document holding `tree`.
std::string renderXmlPlist(const diskimage::udif::PlistValue& tree);

} // namespace vorlap::hdiutil
