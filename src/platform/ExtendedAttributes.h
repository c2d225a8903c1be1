#pragma once
// An item's extended attributes, under the names macOS gives them: com.apple.FinderInfo
// (the Finder's 32 bytes), com.apple.ResourceFork (the resource fork) and any other. On
// macOS they are the item's own; on Linux they live in the user namespace
// ("user.com.apple.FinderInfo"), where our hdiutil and the build keep them. Symbolic
// links are never followed. Every call returns 0 or the errno.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlap::platform {

inline constexpr const char* finderInfoAttribute = "com.apple.FinderInfo";
inline constexpr const char* resourceForkAttribute = "com.apple.ResourceFork";

// The item's attribute names in that namespace, sorted byte by byte; none where the
// file system keeps no attributes.
int listAttributes(const std::string& path, std::vector<std::string>& names);

// The whole value of one attribute.
int readAttribute(const std::string& path, const std::string& name, std::vector<uint8_t>& value);

// Sets one attribute, replacing a value it had.
int writeAttribute(const std::string& path, const std::string& name, const uint8_t* value, size_t size);
// The same on an open file or folder.
int writeAttribute(int fd, const std::string& name, const uint8_t* value, size_t size);

// The largest value the system takes in one attribute (64 KiB on Linux).
size_t largestAttributeValue();

// True when `err` says that the file system cannot hold that attribute on that item:
// it keeps none, none on this kind of item (a symbolic link on Linux), or not of that
// size or that many. Other errors are failures.
bool cannotHoldAttribute(int err);

} // namespace vorlap::platform
