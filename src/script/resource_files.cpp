// Key map file:
//
//   label textureWidth label textureHeight label cellHeightPixels
//   A 0 0 14
//   B 14 0 13
//   ...
//
// Six header tokens separated by white space, then one line per glyph: the line's first
// byte is the character itself (so a line starting with a blank defines the blank),
// then white space and three reals: left x, top y and width in pixels of the glyph
// picture. The rest of a glyph line up to its LF is ignored. Integers read like atoi and
// reals like atof: a token that is not a number reads as 0.
#include "script/resource_files.h"
#include "scene/file_read.h"
#include "script/text_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Skips white space from p, then takes the following run of other characters.
std::string nextToken(const char*& p) {
    std::string token;
    textscan::readWord(p, token); // empty at the end of the text
    return token;
}

} // namespace

bool readKeyMap(KeyMap& keyMap, const std::string& path, std::string& error) {
    if (!readWholeFile(path, kKeyMapFileLimit, keyMap.fileText, error)) return false;
    if (!parseKeyMap(keyMap, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool parseKeyMap(KeyMap& keyMap, std::string& error) {
    // c_str() ends the text at its first NUL, as a NUL-terminated reading would.
    const char* p = keyMap.fileText.c_str();
    std::string header[6];
    for (auto& token : header) token = nextToken(p);
    keyMap.textureWidth = std::atoi(header[1].c_str());
    keyMap.textureHeight = std::atoi(header[3].c_str());
    if (keyMap.textureWidth <= 0 || keyMap.textureHeight <= 0) {
        error = "key map texture width and height must be positive (read " +
                std::to_string(keyMap.textureWidth) + " x " + std::to_string(keyMap.textureHeight) +
                ")";
        return false;
    }
    const double width = keyMap.textureWidth;
    const double height = keyMap.textureHeight;
    keyMap.cellHeight = std::atof(header[5].c_str()) / height;
    if (keyMap.cellHeight == 1.0) keyMap.cellHeight = 0.999;

    textscan::skipSpace(p);
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        ++p;
        const double x = std::atof(nextToken(p).c_str());
        const double y = std::atof(nextToken(p).c_str());
        const double w = std::atof(nextToken(p).c_str());
        keyMap.glyphs[c].u = x / width;
        keyMap.glyphs[c].v = y / height;
        keyMap.advance[c] = w / width;
        const char* lf = std::strchr(p, '\n');
        if (lf == nullptr) break;
        p = lf + 1;
    }
    return true;
}
