/*
 * Test helpers that make files, folders, links and modification times on the host with exact
 * modes, produce incompressible test data, and run the engine's structural checks on a volume file
 * or a single B-tree. Every file-system helper throws std::runtime_error on the first failing
 * call, so a test stops at the setup step that went wrong. The two check helpers return their
 * findings instead, and turn a failure to open or read into a one-item problem list so that an
 * empty list always means consistent.
 */
#include "HfsTestSupport.h"

#include "diskimage/hfsplus/BTreeCheck.h"
#include "diskimage/hfsplus/VolumeCheck.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlap::test::hfs {

using namespace vorlap::diskimage;
using namespace vorlap::diskimage::hfsplus;

// The mode is set with chmod after writing, so the file gets exactly `mode` whatever the umask is;
// a failed write or a failed chmod both throw.
void writeFile(const std::string& path, const std::string& content, unsigned mode)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string
    // rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void makeFolder(const std::string& path, unsigned mode)
{
    // mkdir's mode is masked by the umask, so the chmod that follows sets the exact mode; an
    // existing folder makes mkdir fail and throws.
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot make " + path);
}

void makeSymlink(const std::string& target, const std::string& path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot link " + path);
}

void setModificationTime(const std::string& path, int64_t seconds)
{
    // The access and modification times both get `seconds`, with no nanoseconds.
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    // AT_SYMLINK_NOFOLLOW changes a symbolic link's own times rather than those of its target.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

std::string patternBytes(size_t size, uint32_t seed)
{
    // Each step writes the next 8 bytes of the sequence in host byte order; a size of 10, for
    // example, takes one full 8-byte write and then the first 2 bytes of the next value.
    std::string out(size, '\0');
    // The seed changes the starting state, so two seeds give different bytes for the same size.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t i = 0; i < size; i += 8) {
        // An xorshift step, which keeps changing every 8 bytes, so the output does not compress to
        // almost nothing.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, std::min<size_t>(8, size - i));
    }
    return out;
}

BTreeCheck checkBTreeStructure(const std::vector<uint8_t>& file, uint16_t maxKeyLength, uint32_t attributes,
                               uint32_t blockSize)
{
    BTreeCheck check;
    // Keys are compared byte by byte; the check's name for the file in its messages is "tree".
    const TreeRules rules{"tree", maxKeyLength, attributes, blockSize, binaryKeyOrder, true};
    // The records returned are the leaf records reached from the root; only their count is kept,
    // next to the problems.
    check.leafRecords = checkBTree(file, rules, check.problems).size();
    return check;
}

std::vector<std::string> checkVolumeStructure(const std::string& imagePath)
{
    auto file = FileByteSource::open(imagePath);
    if (!file)
        return {file.error().message};
    auto problems = checkVolume(**file, VolumeRules::ourLayout);
    // A volume that cannot be read at all becomes a single problem carrying the error's message.
    return problems ? *problems : std::vector<std::string>{problems.error().message};
}

} // namespace vorlap::test::hfs
