/*
 * Implements two byte sources. FileByteSource opens a regular file or block device read-only and
 * reads it in pread loops. SliceByteSource maps offsets into a range of a parent source and hands
 * every read and zero query on to that parent. Both check the requested range with rangeInside
 * before touching any data, so a read past the end fails as corrupt instead of returning short
 * data.
 */
#include "diskimage/ByteSource.h"

#include "diskimage/Cancellation.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlap::diskimage {

Result<std::unique_ptr<FileByteSource>> FileByteSource::open(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor from leaking into any child process started while the source
    // is open.
    posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return failWithErrno(path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failWithErrno(path);
    // Directories, pipes and sockets are refused; only regular files and block devices are
    // accepted.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return fail(ErrorCode::invalidArgument, path + ": not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    return std::unique_ptr<FileByteSource>(new FileByteSource(std::move(fd), size, path));
}

FileByteSource::FileByteSource(posix::UniqueFd fd, uint64_t size, std::string path)
    : m_fd(std::move(fd)), m_size(size), m_path(std::move(path))
{
}

Result<void> FileByteSource::readAt(uint64_t offset, void* buffer, size_t length)
{
    // Bounds are checked before the stop request, so an out-of-range read reports corrupt even
    // after a stop was asked for.
    if (!rangeInside(offset, length, m_size))
        return fail(ErrorCode::corrupt, m_path + ": read past the end of the image");
    VORLAP_TRY(stopIfRequested());
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop advances the offset and buffer and
        // asks again for the rest.
        const ssize_t got = ::pread(m_fd.get(), out, length, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failWithErrno(m_path);
        }
        // A zero return inside the size recorded at open means the file shrank since then.
        if (got == 0)
            return fail(ErrorCode::corrupt, m_path + ": the file ended early");
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return {};
}

// The slice keeps a reference to the parent, so the parent has to outlive it.
Result<std::unique_ptr<SliceByteSource>> SliceByteSource::make(ByteSource& parent, uint64_t offset, uint64_t length)
{
    if (!rangeInside(offset, length, parent.size()))
        return fail(ErrorCode::corrupt, "the partition lies outside the disk");
    return std::unique_ptr<SliceByteSource>(new SliceByteSource(parent, offset, length));
}

uint64_t SliceByteSource::knownZeroBytesAt(uint64_t offset, uint64_t limit)
{
    if (offset >= m_length)
        return 0;
    // The query is translated into parent coordinates and capped at the slice's end. With offset
    // 100 and length 50, a query at 40 with limit 1000 asks the parent at 140 with limit 10.
    return m_parent.knownZeroBytesAt(m_offset + offset, std::min(limit, m_length - offset));
}

Result<void> SliceByteSource::readAt(uint64_t offset, void* buffer, size_t length)
{
    if (!rangeInside(offset, length, m_length))
        return fail(ErrorCode::corrupt, "read past the end of the partition");
    return m_parent.readAt(m_offset + offset, buffer, length);
}

} // namespace vorlap::diskimage
