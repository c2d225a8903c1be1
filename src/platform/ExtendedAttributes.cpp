#include "platform/ExtendedAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/xattr.h>
#ifdef __linux__
#include <linux/limits.h>
#endif

namespace vorlap::platform {

namespace {

#ifdef __APPLE__
const std::string prefix;
ssize_t listNames(const char* path, char* buffer, size_t size)
{
    return ::listxattr(path, buffer, size, XATTR_NOFOLLOW);
}
ssize_t getValue(const char* path, const char* name, void* value, size_t size)
{
    return ::getxattr(path, name, value, size, 0, XATTR_NOFOLLOW);
}
int setValue(const char* path, const char* name, const void* value, size_t size)
{
    return ::setxattr(path, name, value, size, 0, XATTR_NOFOLLOW);
}
int setValue(int fd, const char* name, const void* value, size_t size)
{
    return ::fsetxattr(fd, name, value, size, 0, 0);
}
#else
// Linux keeps other systems' attributes in the user namespace, as its own hfsplus driver
// and Samba do.
const std::string prefix = "user.";
ssize_t listNames(const char* path, char* buffer, size_t size) { return ::llistxattr(path, buffer, size); }
ssize_t getValue(const char* path, const char* name, void* value, size_t size)
{
    return ::lgetxattr(path, name, value, size);
}
int setValue(const char* path, const char* name, const void* value, size_t size)
{
    return ::lsetxattr(path, name, value, size, 0);
}
int setValue(int fd, const char* name, const void* value, size_t size) { return ::fsetxattr(fd, name, value, size, 0); }
#endif

bool noAttributesHere(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

} // namespace

int listAttributes(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> buffer;
    for (;;) { // the list may grow between asking its size and reading it
        const ssize_t size = listNames(path.c_str(), nullptr, 0);
        if (size < 0)
            return noAttributesHere(errno) ? 0 : errno;
        buffer.resize(static_cast<size_t>(size));
        const ssize_t read = size == 0 ? 0 : listNames(path.c_str(), buffer.data(), buffer.size());
        if (read >= 0) {
            buffer.resize(static_cast<size_t>(read));
            break;
        }
        if (errno != ERANGE)
            return noAttributesHere(errno) ? 0 : errno;
    }
    for (size_t at = 0; at < buffer.size();) {
        const size_t length = strnlen(buffer.data() + at, buffer.size() - at);
        const std::string name(buffer.data() + at, length);
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name.substr(prefix.size()));
        at += length + 1;
    }
    std::sort(names.begin(), names.end());
    return 0;
}

int readAttribute(const std::string& path, const std::string& name, std::vector<uint8_t>& value)
{
    const std::string fullName = prefix + name;
    for (;;) {
        const ssize_t size = getValue(path.c_str(), fullName.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(static_cast<size_t>(size));
        const ssize_t read = size == 0 ? 0 : getValue(path.c_str(), fullName.c_str(), value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<size_t>(read));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

int writeAttribute(const std::string& path, const std::string& name, const uint8_t* value, size_t size)
{
    return setValue(path.c_str(), (prefix + name).c_str(), value, size) == 0 ? 0 : errno;
}

int writeAttribute(int fd, const std::string& name, const uint8_t* value, size_t size)
{
    return setValue(fd, (prefix + name).c_str(), value, size) == 0 ? 0 : errno;
}

size_t largestAttributeValue()
{
#ifdef __APPLE__
    return INT32_MAX; // HFS+ on macOS: any attribute its volume has room for
#else
    return XATTR_SIZE_MAX;
#endif
}

bool cannotHoldAttribute(int err)
{
    // E2BIG: larger than the system's limit for one value (64 KiB on Linux); ENOSPC: more
    // than the item's room (ext4 keeps one block of them); ERANGE: a name too long;
    // EPERM: user attributes on a symbolic link (Linux).
    return noAttributesHere(err) || err == E2BIG || err == ENOSPC || err == ERANGE || err == EPERM;
}

} // namespace vorlap::platform
