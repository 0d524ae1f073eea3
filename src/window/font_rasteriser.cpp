/*
 * Opens a FreeType face for the file resolveFont picks and draws single characters of it into a
 * CoverageCanvas. open must succeed before extent or draw give anything: it fills the private
 * handles and caches ascent and descent in whole pixels, which fix every cell's height and where
 * the baseline lies. draw asks extent for the cell size, clears that cell to 0, then renders the
 * glyph and merges its coverage in.
 */
#include "window/font_rasteriser.h"

#include "window/font_lookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
} // namespace

// Keeps the FreeType types out of the header, behind the pointer FontRasteriser holds.
struct FontRasteriser::Handles {
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library;
    std::unique_ptr<FT_FaceRec_, FaceCloser> face; // declared last: closed first
};

FontRasteriser::FontRasteriser() : handles_(std::make_unique<Handles>()) {}
FontRasteriser::~FontRasteriser() = default;

bool FontRasteriser::open(const std::string& family, bool bold, bool italic, int pixelHeight,
                          std::string& error) {
    std::string path;
    int index = 0;
    if (!resolveFont(family, bold, italic, path, index, error)) return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot be initialised";
        return false;
    }
    // The old face is closed before its library is replaced, since a face must not outlive the
    // library it came from; a reopen therefore drops the previous font even when the new one fails
    // to load.
    handles_->face.reset();
    handles_->library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
        error = path + ": not a font FreeType can read";
        return false;
    }
    handles_->face.reset(face);
    // A height below 1 is raised to 1 for FreeType; the message still quotes the value asked for.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, pixelHeight))) != 0) {
        error = path + ": cannot be scaled to " + std::to_string(pixelHeight) + " pixels";
        handles_->face.reset();
        return false;
    }
    // Size metrics are 26.6 fixed point, already rounded outwards to whole pixels.
    ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    fileName_ = path;
    return true;
}

bool FontRasteriser::extent(unsigned char c, int& width, int& height) {
    FT_Face face = handles_->face.get();
    if (!face || FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return false;
    // The advance is 26.6 fixed point, rounded to the nearest pixel: 452 units (about 7.06 px)
    // gives (452 + 32) >> 6 = 7.
    width = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    height = ascent_ + descent_;
    return true;
}

void FontRasteriser::draw(unsigned char c, int x, int y, CoverageCanvas& canvas) {
    int cellWidth = 0, cellHeight = 0;
    if (!extent(c, cellWidth, cellHeight)) return;
    auto inside = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < canvas.width && py < canvas.height;
    };
    // The opaque cell first: a later character's cell covers an earlier one's overhang.
    for (int py = y; py < y + cellHeight; ++py)
        for (int px = x; px < x + cellWidth; ++px)
            if (inside(px, py)) canvas.pixels[static_cast<size_t>(py) * canvas.width + px] = 0;

    FT_Face face = handles_->face.get();
    // The glyph is loaded again, this time rendered; if that fails the cleared cell stays as it
    // is.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int left = x + face->glyph->bitmap_left;
    // The baseline lies ascent_ pixels below y, and bitmap_top counts upwards from the baseline.
    const int top = y + ascent_ - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
            if (!inside(px, py)) continue;
            uint8_t& dest = canvas.pixels[static_cast<size_t>(py) * canvas.width + px];
            // Taking the larger value lets this glyph's overhang beyond its own cell join what
            // neighbouring characters already drew instead of erasing it.
            dest = std::max(dest, source[col]);
        }
    }
}
