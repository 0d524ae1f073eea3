/*
 * Finds the running program's folder on POSIX by reading the /proc/self/exe link, and changes the
 * working folder with chdir; each failure gives strerror's text.
 */
#include "script/program_location.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

const char* const kFolderSeparators = "/";

bool programFolder(std::string& folder, std::string& error) {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        error = std::string("cannot find the program's own folder: ") + std::strerror(errno);
        return false;
    }
    const std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // A program at the root keeps "/" as its folder, so "/app" gives "/" rather than an empty
    // name.
    folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

bool enterFolder(const std::string& folder, std::string& reason) {
    if (chdir(folder.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}
