/*
 * Rasterises a TrueType font through FreeType in two ways: onto a square sheet with each printable
 * ASCII glyph in its own cell plus a text key map of positions, or into a coverage mask for one
 * line of text. Both entry points open the font with openFont, render each character with
 * loadGlyph and move the pen by roundedAdvance. The glyph slot that loadGlyph fills is read
 * straight after the call, so each load must come before the reads that use it. The FreeType
 * library and face sit in unique_ptr handles and are released when the Font goes out of scope, on
 * success or on any failure.
 */
#include "font_sheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace gen {
namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// The face is declared after the library, so it is destroyed first and FT_Done_Face always runs
// before FT_Done_FreeType.
struct Font {
    LibraryHandle library;
    FaceHandle face;
};

// Each handle is stored as soon as it exists, so an early return still frees whatever was created.
// The face is sized by pixel height only; the zero width lets FreeType choose it to match.
bool openFont(const std::string& path, int pixelHeight, Font& font, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot start the font rasteriser";
        return false;
    }
    font.library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = path + ": cannot open the font";
        return false;
    }
    font.face.reset(face);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        error = path + ": cannot set the glyph size";
        return false;
    }
    return true;
}

bool loadGlyph(FT_Face face, unsigned char c, const std::string& path, std::string& error) {
    // A glyph with an empty bitmap, such as the space, is accepted whatever its pixel mode. Any
    // other glyph must come out as 8-bit grey, because the copy loops read one byte per pixel.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0 ||
        (face->glyph->bitmap.width > 0 && face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)) {
        error =
            path + ": cannot render the character '" + std::string(1, static_cast<char>(c)) + "'";
        return false;
    }
    return true;
}

// Advances are 26.6 fixed point, and adding 32 before the shift rounds to the nearest pixel: 600
// (9.375 px) gives 9.
int roundedAdvance(FT_Face face) { return static_cast<int>((face->glyph->advance.x + 32) >> 6); }

} // namespace

bool makeFontSheet(const std::string& fontPath, int pixelHeight, int sheetSize, FontSheet& sheet,
                   std::string& error) {
    Font font;
    if (!openFont(fontPath, pixelHeight, font, error)) return false;
    FT_Face face = font.face.get();
    // Ascender and descender are rounded up by adding 63; 700 gives 11 pixels. FreeType's
    // descender is negative, so it is negated first, and the two together give the cell height.
    int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    int cell = ascender + descender;
    const int gap = 2;

    std::vector<uint8_t> coverage(size_t(sheetSize) * sheetSize, 0);
    std::string lines;
    int x = gap, y = gap;
    // The space goes last: only a line after the first may start with a blank.
    std::vector<unsigned char> order;
    for (int c = 33; c <= 126; ++c) order.push_back(static_cast<unsigned char>(c));
    order.push_back(' ');
    // Glyphs go left to right with a two-pixel gap and wrap to a new row when the next one would
    // cross the right edge. Running out of rows fails instead of clipping. An advance of zero is
    // raised to 1, so every key entry has a width.
    for (unsigned char c : order) {
        if (!loadGlyph(face, c, fontPath, error)) return false;
        FT_GlyphSlot g = face->glyph;
        int advance = std::max(1, roundedAdvance(face));
        if (x + advance + gap > sheetSize) {
            x = gap;
            y += cell + gap;
        }
        if (y + cell + gap > sheetSize) {
            error = fontPath + ": the glyphs do not fit on the sheet";
            return false;
        }
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                int px = x + g->bitmap_left + static_cast<int>(col);
                int py = y + ascender - g->bitmap_top + static_cast<int>(row);
                // Ink that falls outside the cell, such as a long overhang, is dropped so
                // neighbouring cells stay apart. Where pixels overlap inside a cell, the larger
                // coverage wins.
                if (px < x || px >= x + advance || py < y || py >= y + cell)
                    continue; // stay in the cell
                uint8_t v = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                uint8_t& dst = coverage[size_t(py) * sheetSize + px];
                dst = std::max(dst, v);
            }
        lines += std::string(1, static_cast<char>(c)) + " " + std::to_string(x) + " " +
                 std::to_string(y) + " " + std::to_string(advance) + "\n";
        x += advance + gap;
    }

    sheet.glyphs = Image(sheetSize, sheetSize, 0);
    sheet.alpha = Image(sheetSize, sheetSize);
    for (int py = 0; py < sheetSize; ++py) {
        // Each cell runs from white at the top to a pale ice blue at the bottom.
        double t = double((py - gap) % (cell + gap)) / cell;
        double r = 255 - 70 * t, g = 255 - 25 * t, b = 255;
        for (int px = 0; px < sheetSize; ++px) {
            uint8_t a = coverage[size_t(py) * sheetSize + px];
            sheet.glyphs.at(px, py) = argb(a, r, g, b);
            sheet.alpha.at(px, py) = argb(255, a, a, a);
        }
    }
    sheet.keyMap = "width " + std::to_string(sheetSize) + " height " + std::to_string(sheetSize) +
                   " cell " + std::to_string(cell) + "\n" + lines;
    return true;
}

bool renderTextMask(const std::string& fontPath, int pixelHeight, const std::string& text,
                    int margin, TextMask& mask, std::string& error) {
    Font font;
    if (!openFont(fontPath, pixelHeight, font, error)) return false;
    FT_Face face = font.face.get();
    int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    // The whole line is measured first so the mask can be sized before any glyph is drawn. The
    // second pass loads each glyph again and draws it at the pen, clipped to the mask.
    int width = 0;
    for (unsigned char c : text) {
        if (!loadGlyph(face, c, fontPath, error)) return false;
        width += roundedAdvance(face);
    }
    mask.width = width + 2 * margin;
    mask.height = ascender + descender + 2 * margin;
    mask.coverage.assign(size_t(mask.width) * mask.height, 0);
    int pen = margin;
    for (unsigned char c : text) {
        loadGlyph(face, c, fontPath, error);
        FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int px = pen + g->bitmap_left + static_cast<int>(col);
                int py = margin + ascender - g->bitmap_top + static_cast<int>(row);
                if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
                uint8_t v = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
                uint8_t& dst = mask.coverage[size_t(py) * mask.width + px];
                dst = std::max(dst, v);
            }
        pen += roundedAdvance(face);
    }
    return true;
}

} // namespace gen
