/*
 * Reads a whole file through stdio into bytes in 64 KiB chunks, with no size limit. The unique_ptr
 * deleter closes the FILE on every return.
 */
#include "imagefile/image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
} // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returning 0 means either end of file or an error, and ferror tells them apart. On
    // failure bytes keeps whatever was read.
    if (std::ferror(file.get())) {
        error = "read error";
        return false;
    }
    return true;
}
