#include "platform/FinderInfo.h"

#include "platform/ExtendedAttributes.h"

#include <array>
#include <cstdint>

namespace vorlap::platform {

namespace {

constexpr size_t finderInfoBytes = 32;
constexpr size_t finderFlagsOffset = 8;
constexpr uint16_t hasCustomIcon = 0x0400;

} // namespace

int setCustomIconFlag(const std::string& path)
{
    std::vector<uint8_t> info;
    // No Finder info yet is the usual case; one of another size is not the Finder's and is
    // replaced whole.
    if (readAttribute(path, finderInfoAttribute, info) != 0 || info.size() != finderInfoBytes)
        info.assign(finderInfoBytes, 0);
    info[finderFlagsOffset] |= hasCustomIcon >> 8;
    info[finderFlagsOffset + 1] |= hasCustomIcon & 0xff;
    return writeAttribute(path, finderInfoAttribute, info.data(), info.size());
}

} // namespace vorlap::platform
