// Fuzz target: attaching, as hdiutil does it. The bytes are opened as a disk image (UDIF
// or raw), the HFS+ volume in it found and unpacked into a fresh temporary folder, which
// is removed after each input. Unpacking must end with the tree or a clear error; never a
// crash, a hang, an entry outside the folder, or more space than the volume's listed
// files take (inputs that list more than the budget are only listed).
#include "FuzzSupport.h"

#include "diskimage/hfsplus/VolumeReader.h"
#include "diskimage/udif/DiskImage.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vorlap::diskimage;
using namespace vorlap::fuzz;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSpaceBudget = uint64_t{64} << 20;

// Unpacked folders may be closed to their owner (mode 0); opened up, they can go.
void removeTree(const fs::path& top)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->symlink_status(error).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(top, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto image = udif::DiskImage::open(std::make_unique<MemorySource>(data, size), "fuzz");
    if (!image)
        return 0;
    auto reader = hfsplus::VolumeReader::open(**image);
    if (!reader)
        return 0;
    auto listed = (*reader)->list();
    if (!listed)
        return 0;
    uint64_t bytes = 0;
    for (const hfsplus::VolumeEntry& entry : *listed)
        bytes += entry.size;
    if (bytes > kSpaceBudget)
        return 0;

    std::string pattern = (fs::temp_directory_path() / "vorlap-fuzz-attach-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path scratch = pattern, volume = scratch / "volume";
    fs::create_directory(volume);
    (void)(*reader)->extractTo(volume.string());
    // Whatever the names in the volume, everything lands inside the folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
        if (entry.path() != volume)
            std::abort();
    removeTree(scratch);
    return 0;
}
