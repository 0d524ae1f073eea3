/*
 * Implements the FileStatus and ReadableFile calls with POSIX stat, open, fstat and read.
 * pathStatus looks at the path without opening it. open keeps a descriptor in handle_, and status
 * and read then act on that descriptor. So a file replaced after the open is still judged by what
 * was opened. Every failure text comes from errno and starts "cannot open" or "cannot read".
 */
#include "imagefile/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Must run straight after the failing call, before anything else can change errno.
std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A mode matched by none of the tests stays Other. Only a regular file gets a size; every other
// kind keeps 0.
FileStatus statusOf(const struct stat& status) {
    const mode_t mode = status.st_mode;
    FileStatus result;
    if (S_ISREG(mode)) {
        result.kind = FileKind::Regular;
        result.size = static_cast<uint64_t>(status.st_size);
    } else if (S_ISDIR(mode)) {
        result.kind = FileKind::Folder;
    } else if (S_ISFIFO(mode)) {
        result.kind = FileKind::Fifo;
    } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
        result.kind = FileKind::Device;
    } else if (S_ISSOCK(mode)) {
        result.kind = FileKind::Socket;
    }
    return result;
}

} // namespace

bool pathStatus(const std::string& path, FileStatus& status, std::string& reason) {
    struct stat found {};
    // stat follows symbolic links, so a link reports the kind of its target.
    if (::stat(path.c_str(), &found) != 0) {
        reason = systemReason("cannot open");
        return false;
    }
    status = statusOf(found);
    return true;
}

ReadableFile::~ReadableFile() {
    // handle_ is set only by a successful open, so -1 means there is nothing to close.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ReadableFile::open(const std::string& path, std::string& reason) {
    // Non-blocking, so that even a FIFO put in place of the file cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason("cannot open");
        return false;
    }
    handle_ = fd;
    return true;
}

bool ReadableFile::status(FileStatus& status, std::string& reason) {
    struct stat found {};
    // Needs a successful open first.
    if (::fstat(static_cast<int>(handle_), &found) != 0) {
        reason = systemReason("cannot read");
        return false;
    }
    status = statusOf(found);
    return true;
}

bool ReadableFile::read(void* into, size_t size, size_t& got, std::string& reason) {
    for (;;) {
        // A short count is returned as it is, so callers loop until got is 0. On a FIFO opened
        // non-blocking, an empty pipe that still has a writer fails with EAGAIN instead of
        // waiting.
        const ssize_t n = ::read(static_cast<int>(handle_), into, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return true;
        }
        // A signal that interrupts the read before any data arrives retries the read. Any other
        // error ends it.
        if (errno != EINTR) break;
    }
    reason = systemReason("cannot read");
    return false;
}
