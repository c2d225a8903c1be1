// hdiutil verify: every checksum the image carries (data fork, each block table, master)
// computed again, and the structure of each HFS+ volume inside checked.
#include "diskimage/hfsplus/VolumeCheck.h"
#include "diskimage/hfsplus/VolumeLocator.h"
#include "diskimage/udif/DiskImage.h"
#include "diskimage/udif/VolumeLocator.h"
#include "hdiutil/CommandLine.h"
#include "hdiutil/Commands.h"
#include "hdiutil/ImageDescription.h"

#include <algorithm>

namespace vorlap::hdiutil {

namespace {

using diskimage::ErrorCode;
using diskimage::Partition;
using diskimage::Result;

// The HFS+ volumes to check: the partitions typed so, or the one the disk's layout holds.
std::vector<Partition> volumesOf(diskimage::udif::DiskImage& image)
{
    std::vector<Partition> volumes;
    for (const Partition& p : image.partitions()) {
        const auto signature = diskimage::hfsplus::volumeSignature(image, p);
        if (signature == diskimage::hfsplus::VolumeSignature::HfsPlus ||
            signature == diskimage::hfsplus::VolumeSignature::Hfsx)
            volumes.push_back(p);
    }
    if (volumes.empty())
        if (auto located = diskimage::udif::locateHfsVolume(image))
            volumes.push_back(*located);
    return volumes;
}

// One line per checksum; the failures collected in `failures`.
std::string checkChecksums(const std::vector<diskimage::udif::ChecksumVerdict>& verdicts,
                           std::vector<std::string>& failures)
{
    std::string out;
    for (const auto& verdict : verdicts) {
        if (!verdict.failure.empty()) {
            failures.push_back("checksum of \"" + verdict.subject + "\" cannot be computed: " + verdict.failure);
        } else if (!verdict.present()) {
            continue;
        } else if (!verdict.valid()) {
            failures.push_back("checksum of \"" + verdict.subject + "\" is INVALID (stored " +
                               checksumText(verdict.stored) + ", computed $" + hex32(*verdict.computed) + ")");
        } else {
            out += verdict.subject + ": verified   CRC32 $" + hex32(*verdict.computed) + "\n";
        }
    }
    return out;
}

// One line per volume; its problems collected in `failures`. `checked` counts the volumes.
Result<std::string> checkVolumes(diskimage::udif::DiskImage& image, std::vector<std::string>& failures, size_t& checked)
{
    const std::vector<Partition> volumes = volumesOf(image);
    checked = volumes.size();
    if (volumes.empty())
        return std::string("no HFS+ volume to check\n");
    std::string out;
    for (const Partition& p : volumes) {
        VORLAP_TRY_LET(slice, diskimage::SliceByteSource::make(image, p.offset(), p.length()));
        auto problems = diskimage::hfsplus::checkVolume(*slice);
        if (!problems) {
            failures.push_back("volume in \"" + p.name + "\" cannot be checked: " + problems.error().message);
            continue;
        }
        if (problems->empty()) {
            out += p.name + ": HFS+ volume structure is consistent\n";
            continue;
        }
        std::string joined;
        for (const std::string& problem : *problems)
            joined += (joined.empty() ? "" : "; ") + problem;
        failures.push_back("the HFS+ volume in \"" + p.name + "\" is damaged: " + joined);
    }
    return out;
}

} // namespace

Result<CommandResult> verifyImage(const std::vector<std::string>& arguments)
{
    const VerbSyntax syntax{{}, {"-quiet"}, 1};
    VORLAP_TRY_LET(parsed, parseArguments(arguments, syntax));
    const std::string& path = parsed.positionals[0];
    // Checksums that do not match are reported with the rest, not as a failure to open.
    VORLAP_TRY_LET(image, diskimage::udif::DiskImage::open(path, true));
    VORLAP_TRY_LET(verdicts, image->checksums());

    std::vector<std::string> failures;
    std::string out = checkChecksums(verdicts, failures);
    size_t volumeCount = 0;
    VORLAP_TRY_LET(volumes, checkVolumes(*image, failures, volumeCount));
    out += volumes;
    const bool anyChecksum = std::any_of(verdicts.begin(), verdicts.end(), [](const auto& v) { return v.present(); });
    // Saying VALID about a file of which nothing could be checked would mislead.
    if (!anyChecksum && volumeCount == 0)
        failures.push_back("nothing to verify: the image carries no checksums and no HFS+ volume");
    if (!failures.empty()) {
        std::string reason;
        for (const std::string& failure : failures)
            reason += (reason.empty() ? "" : "; ") + failure;
        return diskimage::fail(ErrorCode::corrupt, reason);
    }
    CommandResult result{out, parsed.has("-quiet"), ""};
    if (!anyChecksum)
        result.warning = "\"" + path + "\" carries no checksums: only its volume's structure was checked";
    result.output += "hdiutil: verify: checksum of \"" + path + "\" is VALID\n";
    return result;
}

} // namespace vorlap::hdiutil
