#include "imagefile/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// "512 bytes", "3.2 MB", "20.0 GB" (binary units).
std::string sizeText(uint64_t bytes) {
    char text[48];
    if (bytes >= 1024 * kMegabyte)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(1024 * kMegabyte));
    else if (bytes >= kMegabyte)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(kMegabyte));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string tooLarge(uint64_t bytes, const FileSizeLimit& limit) {
    return sizeText(bytes) + ", more than the " + std::to_string(limit.maxBytes / kMegabyte) +
           " MB " + limit.kind + " may hold";
}

// Whether `status` is of a regular file within the limit; else why not.
bool acceptable(const struct stat& status, const FileSizeLimit& limit, std::string& reason) {
    const mode_t mode = status.st_mode;
    if (S_ISREG(mode)) {
        if (static_cast<uint64_t>(status.st_size) <= limit.maxBytes) return true;
        reason = tooLarge(static_cast<uint64_t>(status.st_size), limit);
    } else if (S_ISDIR(mode)) {
        reason = "a folder, not a file";
    } else if (S_ISFIFO(mode)) {
        reason = "a FIFO (named pipe), not a file";
    } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
        reason = "a device, not a file";
    } else if (S_ISSOCK(mode)) {
        reason = "a socket, not a file";
    } else {
        reason = "not a regular file";
    }
    return false;
}

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the checked file; the check is repeated on what was opened, in case the path was
// replaced in between. Non-blocking, so that even then a FIFO cannot hold the open.
bool openChecked(const std::string& path, const FileSizeLimit& limit, Descriptor& file,
                 uint64_t& size, std::string& reason) {
    if (!checkRegularFile(path, limit, reason)) return false;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
        reason = systemReason("cannot open");
        return false;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        reason = systemReason("cannot read");
        return false;
    }
    if (!acceptable(status, limit, reason)) return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

template <typename Bytes>
bool readChecked(const std::string& path, const FileSizeLimit& limit, Bytes& data,
                 std::string& reason) {
    Descriptor file;
    uint64_t size = 0;
    data.clear();
    if (!openChecked(path, limit, file, size, reason)) return false;
    data.resize(static_cast<size_t>(size));
    // The size found is read straight into place; more than that arrives through `extra`.
    char extra[65536];
    size_t filled = 0;
    for (;;) {
        const bool room = filled < data.size();
        const ssize_t got = room ? ::read(file.fd, data.data() + filled, data.size() - filled)
                                 : ::read(file.fd, extra, sizeof extra);
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = systemReason("cannot read");
            data.clear();
            return false;
        }
        if (got == 0) break;
        if (!room) data.insert(data.end(), extra, extra + got);
        filled += static_cast<size_t>(got);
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
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        reason = systemReason("cannot open");
        return false;
    }
    return acceptable(status, limit, reason);
}

bool readRegularFile(const std::string& path, const FileSizeLimit& limit, std::string& data,
                     std::string& reason) {
    return readChecked(path, limit, data, reason);
}

bool readRegularFile(const std::string& path, const FileSizeLimit& limit,
                     std::vector<uint8_t>& data, std::string& reason) {
    return readChecked(path, limit, data, reason);
}
