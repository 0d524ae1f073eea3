// The two file formats the script reads itself: text files (loadtext) and the key maps of
// bitmap fonts (loadkeymap).
#pragma once

#include "pictures/key_map.h"

#include <string>

// Fills `keyMap` from the key map file at `path`: its fileText, texture size, cell height,
// and the glyph position and advance of every character that has a line.
bool readKeyMap(KeyMap& keyMap, const std::string& path, std::string& error);

// The same from a key map text already in keyMap.fileText. False (with the reason) when
// the texture width or height is not positive.
bool parseKeyMap(KeyMap& keyMap, std::string& error);
