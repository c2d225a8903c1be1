// hdiutil imageinfo: what an image is made of, without decoding its chunks.
#include "diskimage/udif/DiskImage.h"
#include "hdiutil/CommandLine.h"
#include "hdiutil/Commands.h"
#include "hdiutil/ImageDescription.h"

namespace vorlap::hdiutil {

diskimage::Result<CommandResult> imageInfo(const std::vector<std::string>& arguments)
{
    const VerbSyntax syntax{{}, {"-plist", "-quiet"}, 1};
    VORLAP_TRY_LET(parsed, parseArguments(arguments, syntax));
    // The checksums are listed as stored; checking them is verify's work.
    VORLAP_TRY_LET(image, diskimage::udif::DiskImage::open(parsed.positionals[0], true));
    const diskimage::udif::PlistValue tree = describeImage(*image);
    return CommandResult{parsed.has("-plist") ? renderXmlPlist(tree) : renderText(tree), parsed.has("-quiet"), ""};
}

} // namespace vorlap::hdiutil
