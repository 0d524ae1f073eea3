/*
 * Finds the running program's folder on Windows from its module file name and changes the working
 * folder through wide-character calls, giving the system's error text on failure; both '/' and '\'
 * separate folders.
 */
#include "script/program_location.h"

#include "imagefile/windows_text.h"

#include <windows.h>

#include <vector>

const char* const kFolderSeparators = "/\\";

bool programFolder(std::string& folder, std::string& error) {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // A length that reaches the buffer size means the file name was cut short, so it is refused
    // like a failed call.
    if (n == 0 || n >= buffer.size()) {
        error = "cannot find the program's own folder: " + windowsErrorText(GetLastError());
        return false;
    }
    const std::string path = fromWide(std::wstring(buffer.data(), n));
    const size_t cut = path.find_last_of(kFolderSeparators);
    folder = cut == std::string::npos ? "" : path.substr(0, cut);
    return true;
}

bool enterFolder(const std::string& folder, std::string& reason) {
    std::wstring wide;
    if (!toWide(folder, wide)) {
        reason = "the name is not valid UTF-8";
        return false;
    }
    // "C:" alone names the drive's current folder; its root is meant.
    if (wide.size() == 2 && wide[1] == L':') wide += L'\\';
    if (SetCurrentDirectoryW(wide.c_str())) return true;
    reason = windowsErrorText(GetLastError());
    return false;
}
