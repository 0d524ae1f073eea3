/*
 * Implements the same calls with the Microsoft C runtime: paths become wide strings for _wopen,
 * files open in binary mode, positioned writes are emulated by seeking, and the SIGPIPE calls do
 * nothing.
 */
#include "video/output_file.h"

#include "imagefile/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

int createOutputFile(const std::string& path) {
    std::wstring wide;
    // A path that cannot be converted fails with EINVAL, so errno is set as for any other failure.
    if (!toWide(path, wide)) {
        errno = EINVAL;
        return -1;
    }
    return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

long long writeOutput(int fd, const void* bytes, size_t size) {
    // _write takes an unsigned count, so one call sends at most INT_MAX bytes; callers loop over
    // partial writes.
    return _write(fd, bytes, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

long long writeOutputAt(int fd, const void* bytes, size_t size, uint64_t offset) {
    // Saves the current position, writes at the offset, then seeks back so later sequential writes
    // continue where they were.
    const long long at = _telli64(fd);
    if (at < 0 || _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    const long long written = writeOutput(fd, bytes, size);
    if (_lseeki64(fd, at, SEEK_SET) < 0) return -1;
    return written;
}

int closeOutput(int fd) { return _close(fd); }

bool createTemporaryFile(const std::string& prefix, const std::string& suffix, std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        path = prefix + suffix;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char unique[32];
        // The name is the process id in eight hex digits plus four hex digits of the tick count
        // shifted by the attempt number, so each retry tries a different name.
        std::snprintf(unique, sizeof unique, "%08lx%04x", GetCurrentProcessId(),
                      unsigned(GetTickCount() + attempt) & 0xFFFF);
        const std::filesystem::path file = folder / (prefix + unique + suffix);
        path = file.string();
        // _O_EXCL fails with EEXIST on a taken name, which retries; any other error ends the
        // search with path left at the candidate that failed.
        const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            path = fromWide(file.wstring());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Windows has no SIGPIPE: such a write fails with EPIPE or EINVAL by itself.
void holdBrokenPipeSignals() {}

void dropBrokenPipeSignals() {}
