/*
 * Tests the bold Arial loader font on a recording device, from sizing and filling its glyph
 * texture to drawing text with it. The texture size follows the point size and is halved, with the
 * glyphs drawn at double size, when the device's maximum width is too small. Glyph cells are laid
 * out in character order, one texel apart, and each texel is compared with a reference
 * rasterisation. The drawing tests check one draw for a short figure, restored states, skipped
 * bytes, the fifty-character limit per draw, and that a font without a texture or a lockable
 * buffer draws nothing.
 */
#include "pictures/loader_font.h"

#include "window/font_rasteriser.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// glyphCoords starts at the space character, 32. The tests use each entry's four values as left,
// top, right and bottom in texture fractions, scaled by 256 to texels.
const float* glyph(const LoaderFont& font, char c) { return font.glyphCoords[c - 32]; }

struct LoaderFontTest : ::testing::Test {
    RecordingDevice device{640, 480};

    // The loader's font: bold Arial at the given size, texture and draw state made.
    std::unique_ptr<LoaderFont> makeFont(int pointSize) {
        auto font = std::make_unique<LoaderFont>("Arial", pointSize, LoaderFont::kBold);
        EXPECT_TRUE(font->createTexture(device)) << font->lastError;
        EXPECT_TRUE(font->createDrawState()) << font->lastError;
        // Texture and state creation are cleared from the log, so each test sees only its own
        // calls.
        device.clearLog();
        return font;
    }

    std::vector<TextVertex> drawn() const {
        std::vector<TextVertex> out;
        for (const RecordedCall* d : device.draws())
            out.insert(out.end(), d->textVertices.begin(), d->textVertices.end());
        return out;
    }
};

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
    const struct {
        int a, b, c, expected;
    } cases[] = {{12, 96, 72, 16}, {13, 96, 72, 17}, {30, 48, 72, 20}, {1, 3, 2, 2},
                 {-1, 3, 2, -2},   {1, 5, 4, 1},     {7, 1, 0, -1}};
    // 13*96/72 is 17.33 and gives 17; 1*3/2 = 1.5 gives 2 and -1.5 gives -2. A zero divisor gives
    // -1.
    for (const auto& c : cases)
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(LoaderFontTest, TextureSizeFollowsThePointSize) {
    const struct {
        int pointSize, size;
    } cases[] = {{12, 256}, {20, 256}, {21, 512}, {40, 512}, {41, 1024}};
    for (const auto& c : cases) {
        LoaderFont font("Arial", c.pointSize, LoaderFont::kBold);
        device.clearLog();
        ASSERT_TRUE(font.createTexture(device)) << font.lastError;
        auto created = device.callsNamed("createTexture");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0]->text, "createTexture(" + std::to_string(c.size) + ", " +
                                        std::to_string(c.size) + ", 1, Plain, A4R4G4B4, 0)")
            << c.pointSize;
        EXPECT_EQ(font.textureWidth, static_cast<uint32_t>(c.size));
        EXPECT_EQ(font.textScale, 1.0f);
    }
}

TEST_F(LoaderFontTest, SmallMaximumTextureHalvesTheFontAndDoublesTheGlyphs) {
    device.deviceCaps.maxTextureWidth = 256;
    // 30 points is 40 pixels and would need 512, over the 256 allowed, so the font is rendered at
    // 20 pixels and textScale becomes 0.5.
    auto font = makeFont(30);
    EXPECT_EQ(font->textureWidth, 256u);
    EXPECT_EQ(font->textScale, 0.5f);
    // Rendered at 20 pixels instead of 40: the same cell height as a 20-pixel font.
    FontRasteriser reference;
    std::string error;
    ASSERT_TRUE(reference.open("Arial", true, false, 20, error)) << error;
    int cx = 0, cy = 0;
    ASSERT_TRUE(reference.extent('H', cx, cy));
    const float* h = glyph(*font, 'H');
    // Cell sizes in texels equal the 20-pixel reference extent of 'H'.
    EXPECT_FLOAT_EQ((h[3] - h[1]) * 256.0f, static_cast<float>(cy));
    EXPECT_FLOAT_EQ((h[2] - h[0]) * 256.0f, static_cast<float>(cx));

    ASSERT_TRUE(font->drawText(0, 0, 0xFFFFFFFF, "H\nH", 0));
    auto v = drawn();
    // Two glyphs of six vertices each; the newline adds no vertices.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, 2.0f * cy); // bottom - top: twice the texel height
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 2.0f * cx);
    // The second line starts one drawn line lower, not overlapping the first.
    EXPECT_FLOAT_EQ(v[7].y - v[1].y,
                    2.0f * ((glyph(*font, ' ')[3] - glyph(*font, ' ')[1]) * 256.0f));
}

TEST_F(LoaderFontTest, ArialResolvesToABoldSansFace) {
    FontRasteriser font;
    std::string error;
    ASSERT_TRUE(font.open("Arial", true, false, 16, error)) << error;
    EXPECT_NE(font.fileName().find("LiberationSans-Bold"), std::string::npos) << font.fileName();
}

TEST_F(LoaderFontTest, GlyphsAreLaidOutInCodeOrderAndCopiedTexelForTexel) {
    auto font = makeFont(12); // 16 pixels
    FontRasteriser reference;
    std::string error;
    ASSERT_TRUE(reference.open("Arial", true, false, 16, error)) << error;

    // One pixel of gap between neighbours, and between rows.
    int rows = 0;
    for (char c = '!'; c <= '~'; ++c) {
        const float* prev = glyph(*font, static_cast<char>(c - 1));
        const float* g = glyph(*font, c);
        // The same top means the same row, so this glyph starts one texel right of the previous
        // glyph's right edge.
        if (g[1] == prev[1]) {
            EXPECT_FLOAT_EQ(g[0] * 256.0f, prev[2] * 256.0f + 1.0f) << c;
        } else {
            ++rows;
            // A new row starts at the left edge, one texel below the previous glyph's bottom.
            EXPECT_EQ(g[0], 0.0f) << c;
            EXPECT_FLOAT_EQ(g[1] * 256.0f, prev[3] * 256.0f + 1.0f) << c;
        }
    }
    EXPECT_GT(rows, 0);

    // Every texel of a glyph's cell is the reference rendering's coverage, white with
    // four bits of alpha.
    const SurfaceId level0 = device.textureSurface(font->texture, 0);
    for (char c : {'A', 'g', '@'}) {
        const float* g = glyph(*font, c);
        const int x0 = static_cast<int>(g[0] * 256), y0 = static_cast<int>(g[1] * 256);
        const int x1 = static_cast<int>(g[2] * 256), y1 = static_cast<int>(g[3] * 256);
        CoverageCanvas canvas(x1 - x0, y1 - y0);
        reference.draw(static_cast<unsigned char>(c), 0, 0, canvas);
        int inked = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The 8-bit coverage is cut to 4 bits. A nonzero value goes in the alpha nibble
                // over white 0xFFF, so 0xFF coverage gives 0xFFFF, and zero coverage leaves the
                // texel 0.
                const uint32_t a = canvas.at(x - x0, y - y0) >> 4;
                const uint32_t expected = a ? (a << 12) | 0x0FFF : 0;
                ASSERT_EQ(device.pixel(level0, x, y), expected) << c << " at " << x << "," << y;
                inked += a > 0;
            }
        EXPECT_GT(inked, 10) << c;
    }

    // Drawn with point filtering at whole pixels: each texel lands on one pixel.
    ASSERT_TRUE(font->drawText(10, 20, 0xFFFFFFFF, "A", 0));
    auto v = drawn();
    ASSERT_EQ(v.size(), 6u);
    const float* a = glyph(*font, 'A');
    // v[1] is the top left, v[0] the bottom left and v[2] the top right. Drawn at (10, 20), the
    // corner is moved back half a pixel so texel centres meet pixel centres.
    EXPECT_FLOAT_EQ(v[1].x, 9.5f);
    EXPECT_FLOAT_EQ(v[1].y, 19.5f);
    EXPECT_FLOAT_EQ(v[2].x - v[1].x, (a[2] - a[0]) * 256.0f);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, (a[3] - a[1]) * 256.0f);
    for (const TextVertex& t : v) {
        EXPECT_FLOAT_EQ(t.z, 0.9f);
        EXPECT_FLOAT_EQ(t.rhw, 1.0f);
    }
}

TEST_F(LoaderFontTest, ProgressFigureIsOneDrawAndTheStateComesBack) {
    auto font = makeFont(12);
    struct {
        uint32_t blend, alphaTest, minFilter;
        TextureId texture;
    } atDraw{};
    device.onDraw = [&](RecordingBackEnd&, const RecordedCall& draw) {
        atDraw = {draw.renderState(RenderState::BlendEnable),
                  draw.renderState(RenderState::AlphaTestEnable),
                  draw.stageState(0, StageState::MinFilter), draw.texture(0)};
    };
    // Linear is set beforehand: the draw must use Point and then restore Linear.
    device.setStageState(0, StageState::MinFilter, Filter::Linear);
    ASSERT_TRUE(font->drawText(32, 120, 0x19FFFFFF, "0.10", 0));
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 1u);
    // "0.10" is four glyphs, eight triangles, sent in one draw.
    EXPECT_EQ(draws[0]->primitiveCount, 8u);
    EXPECT_EQ(draws[0]->textVertices[0].colour, 0x19FFFFFFu);
    EXPECT_EQ(atDraw.blend, 1u);
    EXPECT_EQ(atDraw.alphaTest, 1u);
    EXPECT_EQ(atDraw.minFilter, Filter::Point);
    EXPECT_EQ(atDraw.texture, font->texture);

    EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device.renderState(RenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(device.renderState(RenderState::DepthTest), 1u);
    EXPECT_EQ(device.stageState(0, StageState::MinFilter), Filter::Linear);
    EXPECT_EQ(device.boundTexture(0), 0u);
    // Vertex format and stream source stay as the font set them and are not restored.
    EXPECT_EQ(device.vertexFormat(), VertexFormat::Text);
    EXPECT_EQ(device.streamSource(), font->vertexBuffer);

    device.clearLog();
    font->drawText(0, 0, 0xFFFFFFFF, "1", LoaderFont::kLinearFilter);
    // With kLinearFilter the draw keeps the linear min filter.
    EXPECT_EQ(atDraw.minFilter, Filter::Linear);
}

TEST_F(LoaderFontTest, SkippedCharactersDoNotAdvance) {
    auto font = makeFont(12);
    // The six bytes are '1', 0x01, '2', 0xFF, tab and '3'. Only the three digits draw, giving 18
    // vertices. The literal is split so the hex escapes do not take in the digit after them.
    ASSERT_TRUE(font->drawText(0, 0, 0xFFFFFFFF,
                               std::string("1\x01"
                                           "2\xff\t3",
                                           6),
                               0));
    auto v = drawn();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[7].x, v[2].x); // '2' starts where '1' ends
    EXPECT_FLOAT_EQ(v[13].x, v[8].x);
}

TEST_F(LoaderFontTest, AtMostFiftyCharactersPerDraw) {
    auto font = makeFont(12);
    ASSERT_TRUE(font->drawText(0, 0, 0xFFFFFFFF, std::string(120, 'i'), 0));
    std::vector<uint64_t> counts;
    for (const RecordedCall* d : device.draws()) counts.push_back(d->primitiveCount);
    // 120 characters go out as 50, 50 and 20, at two triangles each.
    EXPECT_EQ(counts, (std::vector<uint64_t>{100, 100, 40}));
    // Each draw holds its own characters, written after the last draw: each starts right
    // of where the last ended.
    const auto draws = device.draws();
    for (size_t i = 1; i < draws.size(); ++i)
        EXPECT_GT(draws[i]->textVertices.front().x, draws[i - 1]->textVertices.back().x) << i;
}

TEST_F(LoaderFontTest, WithoutDeviceOrBufferNothingIsDrawn) {
    LoaderFont font("Arial", 12, LoaderFont::kBold);
    // Without createTexture the font cannot draw and returns false.
    EXPECT_FALSE(font.drawText(0, 0, 0xFFFFFFFF, "1", 0));
    auto ready = makeFont(12);
    device.failVertexBufferLocks = true;
    // A failed buffer lock still returns true, but nothing is drawn and blending is left off.
    EXPECT_TRUE(ready->drawText(0, 0, 0xFFFFFFFF, "12", 0));
    EXPECT_TRUE(device.draws().empty());
    EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
}

} // namespace
