/*
 * Reads a named file only when it is a regular file within a size limit. checkRegularFile takes
 * the path's status without opening anything. The readers check by path, open the file, check the
 * opened file's own status again, and then read to end of file, refusing the file once the bytes
 * read pass the limit. acceptable turns a status into a yes or a reason, and tooLarge and sizeText
 * word the size refusal.
 */
#include "imagefile/regular_file.h"

#include "imagefile/file_access.h"

#include <cstdio>

namespace {

// "512 bytes", "3.2 MB", "20.0 GB" (binary units).
std::string sizeText(uint64_t bytes) {
    char text[48];
    // Binary units: 1572864 bytes is 1.5 x 1048576 and reads "1.5 MB", while 1000000 bytes is
    // below one megabyte and reads "1000000 bytes".
    if (bytes >= 1024 * kMegabyte)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(1024 * kMegabyte));
    else if (bytes >= kMegabyte)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(kMegabyte));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string tooLarge(uint64_t bytes, const FileSizeLimit& limit) {
    // The limit is shown in whole megabytes, rounded down by the integer division.
    return sizeText(bytes) + ", more than the " + std::to_string(limit.maxBytes / kMegabyte) +
           " MB " + limit.kind + " may hold";
}

// Whether `status` is of a regular file within the limit; else why not.
bool acceptable(const FileStatus& status, const FileSizeLimit& limit, std::string& reason) {
    switch (status.kind) {
    case FileKind::Regular:
        if (status.size <= limit.maxBytes) return true;
        reason = tooLarge(status.size, limit);
        break;
    case FileKind::Folder: reason = "a folder, not a file"; break;
    case FileKind::Fifo: reason = "a FIFO (named pipe), not a file"; break;
    case FileKind::Device: reason = "a device, not a file"; break;
    case FileKind::Socket: reason = "a socket, not a file"; break;
    case FileKind::Other: reason = "not a regular file"; break;
    }
    return false;
}

// Opens the checked file; the check is repeated on what was opened, in case the path was
// replaced in between.
bool openChecked(const std::string& path, const FileSizeLimit& limit, ReadableFile& file,
                 uint64_t& size, std::string& reason) {
    // The path is checked first so that a FIFO or a device is refused before open, which could
    // block on it.
    if (!checkRegularFile(path, limit, reason)) return false;
    FileStatus status;
    if (!file.open(path, reason) || !file.status(status, reason)) return false;
    if (!acceptable(status, limit, reason)) return false;
    size = status.size;
    return true;
}

template <typename Bytes>
bool readChecked(const std::string& path, const FileSizeLimit& limit, Bytes& data,
                 std::string& reason) {
    ReadableFile file;
    uint64_t size = 0;
    data.clear();
    if (!openChecked(path, limit, file, size, reason)) return false;
    data.resize(static_cast<size_t>(size));
    // The size found is read straight into place; more than that arrives through `extra`.
    char extra[65536];
    size_t filled = 0;
    for (;;) {
        // While `data` is shorter than the size found, reads fill it in place. Once it is full,
        // each read goes to `extra` and is appended, which keeps data.size() equal to `filled`.
        const bool room = filled < data.size();
        size_t got = 0;
        const bool ok = room ? file.read(data.data() + filled, data.size() - filled, got, reason)
                             : file.read(extra, sizeof extra, got, reason);
        if (!ok) {
            data.clear();
            return false;
        }
        // A read of zero bytes ends the loop. If the file shrank after its status was taken, this
        // comes early and the final resize cuts `data` to the bytes read.
        if (got == 0) break;
        if (!room) data.insert(data.end(), extra, extra + got);
        filled += got;
        // With a 1 MB limit, a file that grows to 1048577 bytes is refused as soon as the chunk
        // that passes the limit arrives.
        if (filled > limit.maxBytes) {
            reason = tooLarge(filled, limit);
            data.clear();
            return false;
        }
    }
    data.resize(filled);
    return true;
}

} // namespace

bool checkRegularFile(const std::string& path, const FileSizeLimit& limit, std::string& reason) {
    FileStatus status;
    return pathStatus(path, status, reason) && acceptable(status, limit, reason);
}

bool readRegularFile(const std::string& path, const FileSizeLimit& limit, std::string& data,
                     std::string& reason) {
    return readChecked(path, limit, data, reason);
}

bool readRegularFile(const std::string& path, const FileSizeLimit& limit,
                     std::vector<uint8_t>& data, std::string& reason) {
    return readChecked(path, limit, data, reason);
}
