// The one way the program reads a file that the script or the command line names: only a
// regular file, and only up to a size its kind allows. A device or a FIFO never ends (or
// blocks the open) and a huge or sparse file fills memory; both are refused before a byte
// is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// The largest file of one kind, and how messages name that kind ("a script file").
struct FileSizeLimit {
    const char* kind;
    uint64_t maxBytes;
};

// Checks that `path` names a regular file of at most limit.maxBytes bytes, without opening
// anything else. On failure `reason` says what is wrong, without the path.
bool checkRegularFile(const std::string& path, const FileSizeLimit& limit, std::string& reason);

// Reads such a file whole, byte for byte, after the same check; a file that grows past the
// limit while it is read is refused too.
bool readRegularFile(const std::string& path, const FileSizeLimit& limit, std::string& data,
                     std::string& reason);
bool readRegularFile(const std::string& path, const FileSizeLimit& limit,
                     std::vector<uint8_t>& data, std::string& reason);
