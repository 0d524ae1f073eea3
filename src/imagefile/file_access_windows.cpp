/*
 * Implements the same FileStatus and ReadableFile calls with Win32. Paths are turned from UTF-8
 * into UTF-16 by toWide, and a name that fails the conversion is refused before any system call.
 * Device names are recognised by their name alone. handle_ holds the HANDLE as an integer, and -1
 * means none. Failure texts put Windows error text after "cannot open" or "cannot read".
 */
#include "imagefile/file_access.h"

#include "imagefile/windows_text.h"

#include <windows.h>

#include <algorithm>

namespace {

// The caller reads GetLastError right after the failing call, because later calls may overwrite
// it.
std::string systemReason(const char* what, DWORD code) {
    return std::string(what) + ": " + windowsErrorText(code);
}

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

bool pathStatus(const std::string& path, FileStatus& status, std::string& reason) {
    // The reset leaves size at 0 for every kind except Regular.
    status = FileStatus{};
    // A device name is known by its name alone; it is never opened to find out.
    if (isWindowsDeviceName(path)) {
        status.kind = FileKind::Device;
        return true;
    }
    std::wstring wide;
    if (!toWide(path, wide)) {
        reason = "cannot open: the name is not valid UTF-8";
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        reason = systemReason("cannot open", GetLastError());
        return false;
    }
    // The directory flag is tested first. Anything with neither flag counts as Regular, and its
    // size joins two 32-bit halves: high 1 and low 0 give 4294967296.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.kind = FileKind::Folder;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        status.kind = FileKind::Device;
    } else {
        status.kind = FileKind::Regular;
        status.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    return true;
}

ReadableFile::~ReadableFile() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
}

bool ReadableFile::open(const std::string& path, std::string& reason) {
    std::wstring wide;
    if (!toWide(path, wide)) {
        reason = "cannot open: the name is not valid UTF-8";
        return false;
    }
    // Others may go on reading, writing or renaming the file, as on Linux; a program that
    // holds it without sharing makes the open fail with its own reason.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason("cannot open", GetLastError());
        return false;
    }
    // Set only after a successful CreateFileW, so the destructor's test for -1 skips a file that
    // never opened.
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool ReadableFile::status(FileStatus& status, std::string& reason) {
    status = FileStatus{};
    const HANDLE file = handleOf(handle_);
    // Character devices and pipes return at once with size 0, and unknown types stay Other. Only
    // disk files go on to GetFileInformationByHandle.
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: status.kind = FileKind::Device; return true;
    case FILE_TYPE_PIPE: status.kind = FileKind::Fifo; return true;
    default: return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        reason = systemReason("cannot read", GetLastError());
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.kind = FileKind::Folder;
    } else {
        status.kind = FileKind::Regular;
        status.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    }
    return true;
}

bool ReadableFile::read(void* into, size_t size, size_t& got, std::string& reason) {
    // ReadFile takes a DWORD count, so one call asks for at most 2^30 bytes. Callers loop for the
    // rest.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handleOf(handle_), into, want, &n, nullptr)) {
        const DWORD code = GetLastError();
        // End of file and a pipe whose writer has closed both report got 0, the same end signal as
        // a zero-byte POSIX read.
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) {
            got = 0;
            return true;
        }
        reason = systemReason("cannot read", code);
        return false;
    }
    got = n;
    return true;
}
