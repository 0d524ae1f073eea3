// Fonts on Windows: Liberation Sans, the metric-compatible stand-in for Arial that
// fontconfig picks on Linux, travels with the program in its fonts folder, so that texts
// look the same on both. Every family resolves to it, as fontconfig's default sans would.
#include "window/font_lookup.h"

#include "imagefile/windows_text.h"

#include <windows.h>

#include <vector>

bool resolveFont(const std::string& family, bool bold, bool italic, std::string& path, int& index,
                 std::string& error) {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0 || n >= buffer.size()) {
        error = "no font found for \"" + family + "\": cannot find the program's folder";
        return false;
    }
    const std::string program = fromWide(std::wstring(buffer.data(), n));
    const std::string style = bold ? (italic ? "BoldItalic" : "Bold") : italic ? "Italic" : "Regular";
    path = program.substr(0, program.find_last_of("/\\") + 1) + "fonts\\LiberationSans-" + style +
           ".ttf";
    index = 0;
    std::wstring wide;
    if (!toWide(path, wide) || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = "no font found for \"" + family + "\": " + path + " is missing";
        return false;
    }
    return true;
}
