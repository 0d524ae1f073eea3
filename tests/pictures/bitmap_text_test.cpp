/*
 * These tests check how KeyMap::drawText lays out glyphs from a glyph-sheet picture. Each glyph
 * keeps its texel proportions at the requested text height. Glyphs starting past the right edge
 * end the text, and glyphs wholly off the left edge are skipped but still advance. During the draw
 * the magnification filter is point, and linear is found again afterwards. Tests count draws that
 * bind a texture in stage 0 and measure the drawn vertices.
 */
#include "pictures/key_map.h"

#include "pictures/layers.h"

#include "picture_fixture.h"

namespace {

// A 256x256 glyph sheet: cells 32 pixels high, 'A' and 'B' 16 pixels wide.
struct BitmapTextTest : PictureFixture {
    KeyMap keys;
    void SetUp() override {
        PictureFixture::SetUp();
        keys.textureWidth = 256;
        keys.textureHeight = 256;
        // 0.125 of 256 is a 32-texel cell; an advance of 0.0625 of 256 is a 16-texel glyph.
        keys.cellHeight = 0.125;
        keys.glyphs['A'] = {0.25, 0.5};
        keys.advance['A'] = 0.0625;
        keys.glyphs['B'] = {0.5, 0.5};
        keys.advance['B'] = 0.0625;
        keys.picture = &picture;
    }
    // Glyph quads drawn with the sheet bound.
    size_t glyphsDrawn() const {
        size_t n = 0;
        // Only draws with a texture bound in stage 0 count as glyphs.
        for (const RecordedCall* c : device.draws()) n += c->texture(0) != 0;
        return n;
    }
};

TEST_F(BitmapTextTest, GlyphKeepsItsPixelProportionsOnAFourToThreeScreen) {
    uint32_t filterAtDraw = 0;
    device.onDraw = [&](RecordingBackEnd&, const RecordedCall& draw) {
        filterAtDraw = draw.stageState(0, StageState::MagFilter);
    };
    keys.drawText(0.25, 0.5, 0.1, 1.0, "A");
    // x 0.25 of 640 gives 160 and y 0.5 of 480 gives 240. 48 pixels of height over 32 texels is a
    // scale of 1.5, so 16 texels become 24 pixels.
    Box box = boxOf(drawnVertices());
    // 16 x 32 texels at a height of 0.1 x 480 = 48 pixels: 24 pixels wide.
    EXPECT_NEAR(box.left, 160.0, 1e-3);
    EXPECT_NEAR(box.right - box.left, 24.0, 1e-3);
    EXPECT_NEAR(box.top, 240.0, 1e-3);
    EXPECT_NEAR(box.bottom - box.top, 48.0, 1e-3);
    // A's rectangle: left 0.25, top 0.5, right 0.25 + 0.0625 = 0.3125, bottom 0.5 + 0.125 = 0.625.
    EXPECT_EQ(picture.texRect[0], 0.25);
    EXPECT_EQ(picture.texRect[1], 0.5);
    EXPECT_EQ(picture.texRect[2], 0.3125);
    EXPECT_EQ(picture.texRect[3], 0.625);
    EXPECT_EQ(filterAtDraw, Filter::Point);
    EXPECT_EQ(device.stageState(0, StageState::MinFilter), Filter::Linear);
    EXPECT_EQ(device.stageState(0, StageState::MagFilter), Filter::Linear);
}

TEST_F(BitmapTextTest, TextEndsAtTheFirstGlyphStartingRightOfTheScreen) {
    const struct {
        double x;
        const char* text;
        size_t drawn;
    } cases[] = {{1.0, "A", 1}, {1.01, "AB", 0}, {0.99, "AB", 1}, {0.9, "AB", 2}};
    for (const auto& c : cases) {
        device.clearLog();
        keys.drawText(c.x, 0.5, 0.1, 1.0, c.text);
        EXPECT_EQ(glyphsDrawn(), c.drawn) << "x = " << c.x << " " << c.text;
    }
}

TEST_F(BitmapTextTest, GlyphsLeftOfTheScreenAreSkippedButAdvance) {
    // 'A' spans -0.05 .. -0.0125 of the screen width, 'B' -0.0125 .. 0.025.
    keys.drawText(-0.05, 0.5, 0.1, 1.0, "AB");
    EXPECT_EQ(glyphsDrawn(), 1u);
    EXPECT_EQ(picture.texRect[0], 0.5); // B's rectangle
    Box box = boxOf(drawnVertices());
    EXPECT_NEAR(box.left, 0.0, 1e-3);
    // B runs from -0.0125 x 640 = -8 to 0.025 x 640 = 16 pixels; the expected box starts at 0.
    EXPECT_NEAR(box.right, 16.0, 1e-3);
}

TEST_F(BitmapTextTest, NothingToDrawWithoutAGlyphPicture) {
    keys.picture = nullptr;
    const DrawState standing = device.drawState();
    keys.drawText(0.1, 0.1, 0.1, 1.0, "AB");
    // Without a picture, drawText makes no device call at all and leaves the draw state exactly as
    // it was.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(device.drawState() == standing);

    keys.picture = &picture;
    keys.drawText(0.1, 0.1, 0.1, 1.0, "");
    EXPECT_TRUE(device.draws().empty());
    // Empty text draws nothing, and the filter is still found linear.
    EXPECT_EQ(device.stageState(0, StageState::MagFilter), Filter::Linear);
}

} // namespace
