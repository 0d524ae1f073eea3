// Windows only: names as the wide (UTF-16) API takes them, and its error codes as text.
// The program keeps every path in UTF-8.
#pragma once

#include <string>

// False when `text` is not valid UTF-8.
bool toWide(const std::string& text, std::wstring& wide);
std::string fromWide(const std::wstring& wide);
// A Windows error code (GetLastError) in the words the POSIX build uses where they mean
// the same ("No such file or directory"), else in the system's own words.
std::string windowsErrorText(unsigned long code);
// Whether the last part of `path` is a name Windows opens as a device wherever it is and
// whatever its extension (NUL, CON, COM1, NUL.txt, ...), or the path is in the device
// namespace (\\.\...).
bool isWindowsDeviceName(const std::string& path);
