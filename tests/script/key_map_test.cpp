// Reading key map files of bitmap fonts.
#include "script/resource_files.h"

#include <gtest/gtest.h>

namespace {

KeyMap parse(const std::string& text) {
    KeyMap keyMap;
    keyMap.fileText = text;
    std::string error;
    EXPECT_TRUE(parseKeyMap(keyMap, error)) << error;
    return keyMap;
}

TEST(KeyMapTest, HeaderGivesTextureSizeAndCellHeight) {
    const KeyMap keyMap = parse("width 256 height 64 cell 16\r\nA 0 0 8\r\n");
    EXPECT_EQ(keyMap.textureWidth, 256);
    EXPECT_EQ(keyMap.textureHeight, 64);
    EXPECT_EQ(keyMap.cellHeight, 0.25);
    EXPECT_EQ(keyMap.advance['A'], 8.0 / 256);
    // A cell as high as the texture is kept just below it.
    EXPECT_EQ(parse("w 64 h 16 c 16\nA 0 0 8\n").cellHeight, 0.999);
}

TEST(KeyMapTest, GlyphLinesTakeTheirCharacterFromTheFirstByte) {
    const KeyMap keyMap =
        parse("w 256 h 64 c 16\n"
              "\n   A 16 32 8 anything after the numbers\r\n" // white space before the first line
              " 24 0 4\n"                                     // a blank line defines the blank
              "\xE9 32 16 10\n"                               // codes above 127
              "A 40 48 12\n"                                  // a later line overwrites
              "x abc 0 2"); // not a number reads 0; no LF at the end
    EXPECT_EQ(keyMap.glyphs['A'].u, 40.0 / 256);
    EXPECT_EQ(keyMap.glyphs['A'].v, 48.0 / 64);
    EXPECT_EQ(keyMap.advance['A'], 12.0 / 256);
    EXPECT_EQ(keyMap.glyphs[' '].u, 24.0 / 256);
    EXPECT_EQ(keyMap.advance[' '], 4.0 / 256);
    EXPECT_EQ(keyMap.glyphs[0xE9].v, 16.0 / 64);
    EXPECT_EQ(keyMap.advance[0xE9], 10.0 / 256);
    EXPECT_EQ(keyMap.glyphs['x'].u, 0.0);
    EXPECT_EQ(keyMap.advance['x'], 2.0 / 256);
    // Characters without a line keep advance 0 and a zero glyph position.
    EXPECT_EQ(keyMap.advance['B'], 0.0);
    EXPECT_EQ(keyMap.glyphs['B'].u, 0.0);
    EXPECT_EQ(keyMap.glyphs['\n'].v, 0.0);
}

TEST(KeyMapTest, HeaderOnlyAndBadSizes) {
    const KeyMap empty = parse("w 8 h 8 c 4\r\n\r\n");
    for (double a : empty.advance) EXPECT_EQ(a, 0.0);

    for (const char* text : {"", "w 0 h 8 c 4\nA 0 0 1\n", "w 8 h x c 4\n"}) {
        KeyMap keyMap;
        keyMap.fileText = text;
        std::string error;
        EXPECT_FALSE(parseKeyMap(keyMap, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
