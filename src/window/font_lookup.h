// The font file for a family name, weight and slant: one implementation per system
// (font_lookup_posix.cpp through fontconfig, font_lookup_windows.cpp from the files that
// travel with the program).
#pragma once

#include <string>

// The file and face index for the family, weight and slant; false with `error` when none.
bool resolveFont(const std::string& family, bool bold, bool italic, std::string& path, int& index,
                 std::string& error);
