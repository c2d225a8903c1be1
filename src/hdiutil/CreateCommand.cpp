// hdiutil create: an empty HFS+ volume in a new read/write (UDRW) image.
#include "diskimage/hfsplus/VolumeWriter.h"
#include "diskimage/udif/BlockTable.h"
#include "hdiutil/CommandLine.h"
#include "hdiutil/Commands.h"
#include "hdiutil/ImagePaths.h"
#include "hdiutil/SizeArgument.h"

#include <algorithm>
#include <cctype>

namespace vorlap::hdiutil {

namespace {

// Returns a lowercased copy, so the -type and -layout checks below accept any case: "UDIF", "Udif"
// and "udif" all pass.
std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower needs a value representable as unsigned
    // char; a negative plain char would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Every argument is checked before anything touches the disk. Only writeEmptyVolume writes, and
// only after the size, file system, type, layout, name and path have all passed.
diskimage::Result<CommandResult> createImage(const std::vector<std::string>& arguments)
{
    // Options in the first list take a value and are read with value(). Those in the second are
    // bare flags read with has(). The single positional is the image path.
    const VerbSyntax syntax{{"-size", "-fs", "-volname", "-type", "-layout"}, {"-ov", "-quiet", "-nospotlight"}, 1};
    VORLAP_TRY_LET(parsed, parseArguments(arguments, syntax));

    const std::string* size = parsed.value("-size");
    if (!size)
        return diskimage::fail(diskimage::ErrorCode::invalidArgument, "-size is required");
    VORLAP_TRY_LET(bytes, parseSize(*size));
    // Whole 4 KiB allocation blocks.
    const uint64_t volumeBytes = (bytes + 4095) / 4096 * 4096;
    // The bound is checked on the rounded size in sectors. Its error is prefixed with the -size
    // text as typed, so the user sees which argument was refused.
    if (auto bounded = diskimage::udif::checkDiskSectors(volumeBytes / diskimage::udif::kSectorSize); !bounded)
        return diskimage::failWithin("-size " + *size + ": ", bounded.error());

    const std::string* fsName = parsed.value("-fs");
    if (!fsName)
        return diskimage::fail(diskimage::ErrorCode::invalidArgument, "-fs is required (HFS+)");
    // The file system name must match exactly, with no case folding, unlike -type and -layout.
    if (*fsName != "HFS+")
        return diskimage::fail(diskimage::ErrorCode::unsupported,
                               "unsupported file system \"" + *fsName + "\" (only HFS+ is supported)");
    // -type and -layout are optional; when absent, nothing is checked.
    if (const std::string* type = parsed.value("-type"); type && lower(*type) != "udif")
        return diskimage::fail(diskimage::ErrorCode::unsupported,
                               "unsupported image type \"" + *type + "\" (only UDIF)");
    if (const std::string* layout = parsed.value("-layout"); layout && lower(*layout) != "none")
        return diskimage::fail(diskimage::ErrorCode::unsupported, "unsupported layout \"" + *layout + "\" (only NONE)");

    // A missing -volname and an empty one both end up as "untitled".
    std::string volumeName = parsed.value("-volname") ? *parsed.value("-volname") : std::string();
    if (volumeName.empty())
        volumeName = "untitled";

    // The existence check runs on the name with the extension added, which is the file that would
    // be written. -ov skips it, so an existing file is overwritten.
    const std::string path = withImageExtension(parsed.positionals[0]);
    if (!parsed.has("-ov") && pathExists(path))
        return diskimage::fail(diskimage::ErrorCode::exists, path + ": File exists");

    diskimage::hfsplus::VolumeOptions options;
    options.volumeName = volumeName;
    options.sizeBytes = volumeBytes;
    // If the epoch cannot be obtained, the verb returns before writeEmptyVolume is called.
    VORLAP_TRY_LET(epoch, sourceDateEpoch());
    options.sourceDateEpoch = epoch;
    options.udrwImage = true;
    VORLAP_TRY(diskimage::hfsplus::writeEmptyVolume(path, options));
    // Quietness is only recorded in the result here; the caller decides whether to print the
    // output.
    return CommandResult{"created: " + path + "\n", parsed.has("-quiet")};
}

} // namespace vorlap::hdiutil
