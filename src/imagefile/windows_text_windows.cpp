/*
 * Converts between UTF-8 and UTF-16 with the Win32 conversion calls, turns Windows error codes
 * into text, and recognises device names. Each conversion calls the API twice: first without a
 * buffer to learn the length, then into a buffer of that length.
 */
#include "imagefile/windows_text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

bool toWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    // Empty input is answered here because the conversion call fails on an input of length zero.
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    // With MB_ERR_INVALID_CHARS, an invalid UTF-8 sequence makes the call return 0, which becomes
    // the false result.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                                           nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return true;
}

std::string fromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    // A failed length query gives an empty string rather than a negative size.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::string windowsErrorText(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION: return "the file is open in another program that does not share it";
    case ERROR_LOCK_VIOLATION: return "the file is locked by another program";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return "not a valid file name on Windows";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    default: break;
    }
    char* text = nullptr;
    // The system allocates the buffer, so it is freed with LocalFree. US English text is
    // requested.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, so "The handle is invalid.\r\n" becomes
    // "The handle is invalid".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    if (result.empty()) result = "Windows error " + std::to_string(code);
    return result;
}

bool isWindowsDeviceName(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    // The name is the part after the last slash, backslash or colon. For example,
    // "C:\temp\nul.txt" gives "nul.txt", which becomes "nul" and then "NUL", a device.
    const size_t cut = path.find_last_of("/\\:");
    std::string name = path.substr(cut == std::string::npos ? 0 : cut + 1);
    // The extension and trailing spaces do not count: "NUL.txt" and "con " are devices.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
        name == "CONOUT$")
        return true;
    // COM and LPT count only with a single digit from 1 to 9: "COM1" is a device, while "COM0" and
    // "COM10" are not.
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}
