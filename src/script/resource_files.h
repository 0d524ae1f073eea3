// The two file formats the script reads itself: text files (loadtext) and the key maps of
// bitmap fonts (loadkeymap).
#pragma once

#include "pictures/key_map.h"
#include "scene/file_read.h"

#include <string>

// Texts (loadtext) are shown on screen, key maps hold one line per character: both far
// below these.
inline constexpr FileSizeLimit kTextFileLimit{"a text file", 4 * kMegabyte};
inline constexpr FileSizeLimit kKeyMapFileLimit{"a key map file", 1 * kMegabyte};

// Fills `keyMap` from the key map file at `path`: its fileText, texture size, cell height,
// and the glyph position and advance of every character that has a line.
bool readKeyMap(KeyMap& keyMap, const std::string& path, std::string& error);

// The same from a key map text already in keyMap.fileText. False (with the reason) when
// the texture width or height is not positive.
bool parseKeyMap(KeyMap& keyMap, std::string& error);
