// Textures, surfaces, copies, read-back, capabilities and state of each drawing device().
#include "device/device_test_fixture.h"

#include "support/recording_device.h"

namespace {

TEST_P(DeviceTest, EachFormatKeepsLockedTexelsAndSamplesThem) {
    // Drawn with the texture's alpha over black: alpha shows as darkening, so a format
    // without alpha that did not force it to 1 would come out black.
    struct Case {
        PixelFormat format;
        uint32_t texels[4];
        // A4R4G4B4 0x8F00 has alpha 8/15 and red 0xF, and 255 × 8/15 = 136 = 0x88. A8L8 0x40FF is
        // luminance 0xFF at alpha 0x40, giving 0x404040. R5G6B5 0xF81F has full red and blue and
        // no green. The X formats draw opaque despite their zero top bits.
        uint32_t expected; // texel 0 times its alpha
    } cases[] = {
        {PixelFormat::A8R8G8B8, {0x80FF8040, 1, 2, 0xFFFFFFFF}, 0x804020},
        {PixelFormat::X8R8G8B8, {0x00FF8040, 0x12345678, 0, 3}, 0xFF8040},
        {PixelFormat::R5G6B5, {0xF81F, 0x07E0, 0x1234, 0xFFFF}, 0xFF00FF},
        {PixelFormat::A1R5G5B5, {0xFC00, 0x7C00, 0x83E0, 0x001F}, 0xFF0000},
        {PixelFormat::X1R5G5B5, {0x7C00, 0xFC00, 0x03E0, 0x001F}, 0xFF0000},
        {PixelFormat::A4R4G4B4, {0x8F00, 0xF0F0, 0x000F, 0x1234}, 0x880000},
        {PixelFormat::L8, {0x80, 0x00, 0xFF, 0x12}, 0x808080},
        {PixelFormat::A8L8, {0x40FF, 0xFF00, 0x8080, 0x1234}, 0x404040},
    };
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device().setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    for (const Case& c : cases) {
        const char* name = pixelFormatName(c.format);
        ASSERT_TRUE(device().supportsTextureFormat(c.format)) << name;
        TextureId t = texture(2, 2, c.format, {c.texels[0], c.texels[1], c.texels[2], c.texels[3]});
        LockedRect rect;
        ASSERT_TRUE(device().lockTexture(t, 0, rect)) << name;
        int bpp = bytesPerPixel(c.format);
        for (int i = 0; i < 4; ++i) {
            uint32_t v = 0;
            // Texel i sits in row i / 2 and column i % 2. Only bpp bytes are copied into a zeroed
            // word, so 8- and 16-bit texels compare with their table values unchanged.
            std::memcpy(&v, rect.bits + (i / 2) * rect.pitch + (i % 2) * bpp, bpp);
            EXPECT_EQ(v, c.texels[i]) << name << " texel " << i;
        }
        device().unlockTexture(t, 0);
        device().clear(true, true, 0, 1.0f);
        selectTexture(t);
        // All four texture coordinates are 0.25, so every pixel samples texel 0 alone.
        quad(0, 0, 16, 16, 0xFFFFFFFF, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f);
        EXPECT_TRUE(nearColour(pixel(3, 3), c.expected, 3)) << name;
    }
    // D16 is a depth format and is not offered for textures.
    EXPECT_FALSE(device().supportsTextureFormat(PixelFormat::D16));
}

// The quad spans -0.5 to 15.5, so pixel x samples u = (x + 0.5) / 16 × u1. With u1 = 1, pixel 7
// gives texel coordinate 0.9375, the first texel, and pixel 8 gives 1.0625, the second. For linear
// at pixel 5, 0.6875 - 0.5 = 0.1875 of the way to white gives about 48 = 0x30. With u1 = 2, pixel
// 9 gives u = 1.1875: wrap keeps 0.1875, the black texel, while clamp holds the white edge.
TEST_P(DeviceTest, FiltersAndAddressing) {
    // A black and a white texel side by side, stretched over the 16 pixels of a row.
    struct Case {
        const char* name;
        uint32_t filter, address;
        float u1;
        int x;
        uint32_t expected;
    } cases[] = {
        {"point: first texel", Filter::Point, Address::Wrap, 1, 7, 0x000000},
        {"point: second texel", Filter::Point, Address::Wrap, 1, 8, 0xFFFFFF},
        {"linear: a three to one blend", Filter::Linear, Address::Clamp, 1, 5, 0x303030},
        {"wrap repeats", Filter::Point, Address::Wrap, 2, 9, 0x000000},
        {"clamp holds the edge texel", Filter::Point, Address::Clamp, 2, 9, 0xFFFFFF},
        {"clamp at the far end", Filter::Linear, Address::Clamp, 2, 15, 0xFFFFFF},
    };
    TextureId t = texture(2, 1, PixelFormat::X8R8G8B8, {0x000000, 0xFFFFFF});
    selectTexture(t);
    for (const Case& c : cases) {
        // The grey clear would show through if a case left the pixel undrawn, since neither texel
        // is grey.
        device().clear(true, true, 0x808080, 1.0f);
        for (StageState s : {StageState::MinFilter, StageState::MagFilter})
            device().setStageState(0, s, c.filter);
        device().setStageState(0, StageState::AddressU, c.address);
        device().setStageState(0, StageState::AddressV, c.address);
        quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF, 0.5f, 0, 0, c.u1, 1);
        EXPECT_TRUE(nearColour(pixel(c.x, 5), c.expected, 3)) << c.name;
    }
}

TEST_P(DeviceTest, MagnifiedLayersAddTheirTexelsTintedAtAnOpacity) {
    // Two texels stretched over a row, added with source alpha over grey: pixel 3 samples
    // the first texel alone, pixel 12 the second, pixel 7 blends them 9 to 7.
    struct Case {
        const char* name;
        uint32_t diffuse, alphaOp, alphaArg1;
        // At pixel 3, 0x406080 × 0.5 + 0x202020 = 0x405060. At pixel 12, 0xFF0000 × 0.5 + 0x202020
        // = 0xA02020. At pixel 7, red is (0x40 × 9 + 0xFF × 7) / 16, about 148, halved to 74, plus
        // 32 gives 0x6A. In the tinted case, diffuse 0xFF8040 first scales green and blue by about
        // 1/2 and 1/4.
        uint32_t expected[3]; // pixels 3, 7, 12
    } cases[] = {
        {"white at half opacity", 0x80FFFFFF, StageOp::SelectArg1, StageArg::Diffuse,
         {0x405060, 0x6A3B44, 0xA02020}},
        {"tinted at half opacity", 0x80FF8040, StageOp::SelectArg1, StageArg::Diffuse,
         {0x403830, 0x6A2E29, 0xA02020}},
        {"the texture's opaque alpha times the diffuse", 0x80FFFFFF, StageOp::Modulate, StageArg::Texture,
         {0x405060, 0x6A3B44, 0xA02020}},
    };
    TextureId t = texture(2, 1, PixelFormat::X8R8G8B8, {0x406080, 0xFF0000});
    device().setTexture(0, t);
    device().setStageState(0, StageState::ColourOp, StageOp::Modulate);
    device().setStageState(0, StageState::ColourArg1, StageArg::Texture);
    device().setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
    // The alpha stage's second argument is the diffuse colour, so the Modulate case multiplies the
    // texture's alpha by the vertex alpha 0x80. The X8R8G8B8 texture reads as opaque, which makes
    // that case equal the first.
    device().setStageState(0, StageState::AlphaArg2, StageArg::Diffuse);
    // Only the magnification filter is set, because two texels stretched over 16 pixels are
    // magnified.
    device().setStageState(0, StageState::MagFilter, Filter::Linear);
    device().setStageState(0, StageState::AddressU, Address::Clamp);
    device().setStageState(0, StageState::AddressV, Address::Clamp);
    device().setRenderState(RenderState::DepthTest, 0);
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device().setRenderState(RenderState::DestBlend, Blend::One);
    for (const Case& c : cases) {
        device().clear(true, true, 0x202020, 1.0f);
        device().setStageState(0, StageState::AlphaOp, c.alphaOp);
        device().setStageState(0, StageState::AlphaArg1, c.alphaArg1);
        quad(-0.5f, -0.5f, 15.5f, 15.5f, c.diffuse);
        const int xs[3] = {3, 7, 12};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(nearColour(pixel(xs[i], 5), c.expected[i], 3)) << c.name << ", pixel " << xs[i];
    }
}

// A level count of 0 builds the full chain of 8, 4, 2 and 1, four levels. Each level is filled
// with its own colour, so the sampled level shows in the pixel.
TEST_P(DeviceTest, MipFilterNoneSamplesLevelZeroOnly) {
    TextureId t = device().createTexture(8, 8, 0, TextureUsage::Plain, PixelFormat::X8R8G8B8,
                                       MemoryPool::Managed);
    ASSERT_EQ(device().textureLevelCount(t), 4);
    EXPECT_EQ(device().textureLevelDesc(t, 2).width, 2);
    const uint32_t colours[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int level = 0; level < 4; ++level) {
        LockedRect rect;
        ASSERT_TRUE(device().lockTexture(t, level, rect));
        int size = 8 >> level;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &colours[level], 4);
        device().unlockTexture(t, level);
    }
    selectTexture(t);
    // The whole 8x8 texture on one pixel: a mip filter would pick the 1x1 level.
    struct Case {
        uint32_t mip, expected;
    } cases[] = {{Filter::None, 0xFFFFFF}, {Filter::Point, 0x0000FF}};
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        device().setStageState(0, StageState::MipFilter, c.mip);
        quad(3.5f, 3.5f, 4.5f, 4.5f, 0xFFFFFFFF);
        EXPECT_EQ(pixel(4, 4), c.expected) << "mip filter " << c.mip;
    }
}

// Shrink ratios between powers of two, where the nearest level and the level below
// differ: 8x8 texels wrapped k times over 16 pixels shrink by k/2, level log2(k/2).
TEST_P(DeviceTest, MipFilterPicksTheNearestLevel) {
    TextureId t = device().createTexture(8, 8, 0, TextureUsage::Plain, PixelFormat::X8R8G8B8,
                                         MemoryPool::Managed);
    ASSERT_EQ(device().textureLevelCount(t), 4);
    const uint32_t colours[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int level = 0; level < 4; ++level) {
        LockedRect rect;
        ASSERT_TRUE(device().lockTexture(t, level, rect));
        const int size = 8 >> level;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &colours[level], 4);
        device().unlockTexture(t, level);
    }
    selectTexture(t);
    device().setStageState(0, StageState::MipFilter, Filter::Point);
    struct Case {
        float repeats;
        uint32_t expected;
    } cases[] = {
        {3, 0xFF0000},  // 1.5: level 0.58, nearest 1 (the level below: 0)
        {6, 0x00FF00},  // 3: level 1.58, nearest 2
        {12, 0x0000FF}, // 6: level 2.58, nearest 3
    };
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF, 0.5f, 0, 0, c.repeats, c.repeats);
        EXPECT_EQ(pixel(8, 8), c.expected) << c.repeats << " repeats";
    }
}

// Drawing switches to the texture's level-0 surface with its own 8x8 depth surface. The back
// buffer and its depth surface are saved first, so they can be restored before the texture is
// drawn.
TEST_P(DeviceTest, RenderIntoATextureThenDrawIt) {
    TextureId target = device().createTexture(8, 8, 1, TextureUsage::RenderTarget,
                                            PixelFormat::X8R8G8B8, MemoryPool::Default);
    SurfaceId depth = device().createDepthSurface(8, 8, PixelFormat::D24S8);
    ASSERT_NE(target, 0u);
    ASSERT_NE(depth, 0u);
    SurfaceId back = device().renderTarget(), backDepth = device().depthSurface();
    ASSERT_TRUE(device().setRenderTarget(device().textureSurface(target, 0), depth));
    EXPECT_EQ(device().renderTarget(), device().textureSurface(target, 0));
    device().clear(true, true, 0x00FF00, 1.0f);
    quad(0, 0, 4, 4, 0xFFFF0000); // the top-left quarter
    ASSERT_TRUE(device().setRenderTarget(back, backDepth));

    device().clear(true, true, 0, 1.0f);
    selectTexture(target);
    // Stretched over 16 pixels, each texel covers 2x2 pixels. Pixel (2, 2) samples texel (1, 1),
    // which is red, while (12, 2) and (2, 12) sample texels outside the red quarter.
    quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    EXPECT_EQ(pixel(2, 2), 0xFF0000u);
    EXPECT_EQ(pixel(12, 2), 0x00FF00u);
    EXPECT_EQ(pixel(2, 12), 0x00FF00u);

    // Locking a render target reads what was drawn, row 0 at the top.
    LockedRect rect;
    ASSERT_TRUE(device().lockTexture(target, 0, rect));
    uint32_t topLeft, bottomLeft;
    std::memcpy(&topLeft, rect.bits, 4);
    std::memcpy(&bottomLeft, rect.bits + 7 * rect.pitch, 4);
    device().unlockTexture(target, 0);
    // The top byte is masked off, because X8R8G8B8 does not use it.
    EXPECT_EQ(topLeft & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bottomLeft & 0xFFFFFF, 0x00FF00u);
    // A plain texture is no render target.
    TextureId plain = texture(1, 1, PixelFormat::X8R8G8B8, {0});
    EXPECT_FALSE(device().setRenderTarget(device().textureSurface(plain, 0), 0));
}

// The red quad from 1 to 3 covers pixels 1 and 2 in each direction over blue. The rectangle {0, 0,
// 4, 4} has exclusive right and bottom edges and lands at (4, 4). So texel (5, 5) receives pixel
// (1, 1), which is red, and texels (4, 4) and (7, 7) receive the blue pixels (0, 0) and (3, 3).
TEST_P(DeviceTest, CopyRectsAndOnePixelReadBack) {
    device().clear(true, true, 0x0000FF, 1.0f);
    quad(1, 1, 3, 3, 0xFFFF0000);
    TextureId t = device().createTexture(8, 8, 1, TextureUsage::Plain, PixelFormat::X8R8G8B8,
                                       MemoryPool::Managed);
    PixelRect rect{0, 0, 4, 4};
    PixelPoint at{4, 4};
    ASSERT_TRUE(device().copyRects(device().backBuffer(), &rect, 1, device().textureSurface(t, 0), &at));
    LockedRect locked;
    ASSERT_TRUE(device().lockTexture(t, 0, locked));
    auto texel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, locked.bits + y * locked.pitch + x * 4, 4);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(texel(5, 5), 0xFF0000u);
    EXPECT_EQ(texel(4, 4), 0x0000FFu);
    EXPECT_EQ(texel(7, 7), 0x0000FFu);
    EXPECT_EQ(texel(1, 1), 0u); // outside the copy
    device().unlockTexture(t, 0);

    // The probe: one pixel into a 1x1 image surface, then read.
    SurfaceId probe = device().createImageSurface(1, 1, PixelFormat::X8R8G8B8);
    // The rectangle {2, 1, 3, 2} is the single pixel (2, 1), inside the red quad.
    PixelRect one{2, 1, 3, 2};
    PixelPoint origin{0, 0};
    ASSERT_TRUE(device().copyRects(device().backBuffer(), &one, 1, probe, &origin));
    ASSERT_TRUE(device().lockSurface(probe, locked));
    uint32_t v;
    std::memcpy(&v, locked.bits, 4);
    device().unlockSurface(probe);
    EXPECT_EQ(v & 0xFFFFFF, 0xFF0000u);

    // Refused: other format, a rectangle outside either surface, the same surface.
    SurfaceId other = device().createImageSurface(4, 4, PixelFormat::R5G6B5);
    PixelRect outside{14, 14, 18, 18}, big{0, 0, 2, 2};
    PixelPoint corner{0, 0};
    EXPECT_FALSE(device().copyRects(device().backBuffer(), &rect, 1, other, &corner));
    EXPECT_FALSE(device().copyRects(device().backBuffer(), &outside, 1, probe, &corner));
    // big is 2x2, more than the 1x1 probe can take.
    EXPECT_FALSE(device().copyRects(device().backBuffer(), &big, 1, probe, &corner));
    EXPECT_FALSE(device().copyRects(device().backBuffer(), &rect, 1, device().backBuffer(), &at));
}

// release and create give a fresh device for the 16x16, 32-bit windowed settings. With 32 bits it
// picks D24S8 depth and an X8R8G8B8 display. Stage 0 modulates colour and selects alpha argument
// 1, and stage 1 starts disabled.
TEST_P(DeviceTest, DefaultStates) {
    release();
    create({16, 16, 32, false});
    GraphicsDevice& fresh = device();
    const std::pair<RenderState, uint32_t> render[] = {
        {RenderState::DepthTest, 1},
        {RenderState::DepthWrite, 1},
        {RenderState::CullMode, Cull::CounterClockwise},
        {RenderState::BlendEnable, 0},
        {RenderState::SrcBlend, Blend::One},
        {RenderState::DestBlend, Blend::Zero},
        {RenderState::AlphaTestEnable, 0},
        {RenderState::AlphaFunc, Compare::Always},
        {RenderState::FogEnable, 0},
        {RenderState::FillMode, Fill::Solid}};
    for (auto [state, value] : render)
        EXPECT_EQ(fresh.renderState(state), value) << renderStateName(state);
    EXPECT_EQ(fresh.stageState(0, StageState::ColourOp), StageOp::Modulate);
    EXPECT_EQ(fresh.stageState(0, StageState::AlphaOp), StageOp::SelectArg1);
    EXPECT_EQ(fresh.stageState(0, StageState::MinFilter), Filter::Point);
    EXPECT_EQ(fresh.stageState(0, StageState::MipFilter), Filter::None);
    EXPECT_EQ(fresh.stageState(1, StageState::ColourOp), StageOp::Disable);
    EXPECT_EQ(fresh.depthFormat(), PixelFormat::D24S8);
    EXPECT_EQ(fresh.displayMode().format, PixelFormat::X8R8G8B8);
}

TEST_P(DeviceTest, SixteenBitFullScreenBackBuffer) {
    // Reopening with 16 bits and full screen picks R5G6B5 colour and D16 depth.
    reopen({16, 16, 16, true});
    EXPECT_EQ(device().displayMode().format, PixelFormat::R5G6B5);
    EXPECT_EQ(device().depthFormat(), PixelFormat::D16);
    // The clear colour 0xFF0000 becomes 0xF800 in R5G6B5, with red in the top five bits.
    device().clear(true, true, 0x00FF0000, 1.0f);
    quad(0, 0, 4, 4, 0xFF0000FF, 0.5f);
    quad(0, 0, 8, 8, 0xFF00FF00, 0.7f); // behind the blue quad where they overlap
    LockedRect rect;
    ASSERT_TRUE(device().lockSurface(device().backBuffer(), rect));
    uint16_t blue, green, red;
    // At two bytes per pixel, pixel (x, y) sits at y × pitch + x × 2. Pixel (2, 2) lies in both
    // quads and must show the nearer blue, (6, 6) lies only in the green one, and (12, 12) in
    // neither.
    std::memcpy(&blue, rect.bits + 2 * rect.pitch + 2 * 2, 2);
    std::memcpy(&green, rect.bits + 6 * rect.pitch + 6 * 2, 2);
    std::memcpy(&red, rect.bits + 12 * rect.pitch + 12 * 2, 2);
    device().unlockSurface(device().backBuffer());
    EXPECT_EQ(blue, 0x001F);
    EXPECT_EQ(green, 0x07E0);
    EXPECT_EQ(red, 0xF800);
}

// The device starts with 256 MiB of texture memory and render-to-texture. It is then released, its
// window closed, and it is opened again with narrowed settings.
TEST_P(DeviceTest, CapabilitiesFollowTheSettingsOverrides) {
    EXPECT_EQ(device().availableTextureMemory(), 256ull << 20);
    EXPECT_GE(device().caps().maxTextureWidth, 2048);
    EXPECT_TRUE(device().caps().renderToTexture);
    release();
    window.close();
    windowOpen = false;
    DeviceSettings narrow{16, 16, 32, false};
    // 2000000 is not a power of two, so reading it back exactly shows the value is reported
    // unchanged.
    narrow.textureMemory = 2000000;
    narrow.maxTextureSize = 64;
    narrow.powerOfTwoOnly = true;
    narrow.squareOnly = true;
    narrow.renderToTexture = false;
    open(narrow);
    DeviceCaps caps = device().caps();
    EXPECT_EQ(device().availableTextureMemory(), 2000000u);
    EXPECT_EQ(caps.maxTextureWidth, 64);
    EXPECT_TRUE(caps.powerOfTwoOnly);
    EXPECT_TRUE(caps.squareOnly);
    EXPECT_FALSE(caps.renderToTexture);
    auto make = [&](int w, int h, TextureUsage usage) {
        return device().createTexture(w, h, 1, usage, PixelFormat::X8R8G8B8, MemoryPool::Managed);
    };
    // Creation returns 0 when refused. 128 exceeds the limit of 64, 48 is not a power of two,
    // 64x32 is not square, and any render target is refused once renderToTexture is off.
    EXPECT_NE(make(64, 64, TextureUsage::Plain), 0u);
    EXPECT_EQ(make(128, 128, TextureUsage::Plain), 0u);
    EXPECT_EQ(make(48, 48, TextureUsage::Plain), 0u);
    EXPECT_EQ(make(64, 32, TextureUsage::Plain), 0u);
    EXPECT_EQ(make(32, 32, TextureUsage::RenderTarget), 0u);
}

TEST_P(DeviceTest, StateBlocksRecordCaptureAndApply) {
    // Between begin and end the set calls go into the block, and endStateBlock returns its nonzero
    // id.
    device().beginStateBlock();
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setStageState(0, StageState::ColourOp, StageOp::SelectArg1);
    device().setTexture(0, 7);
    device().setVertexFormat(VertexFormat::Text);
    StateBlockId block = device().endStateBlock();
    ASSERT_NE(block, 0u);
    // Recording applied nothing.
    EXPECT_EQ(device().renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device().stageState(0, StageState::ColourOp), StageOp::Modulate);

    device().applyStateBlock(block);
    EXPECT_EQ(device().renderState(RenderState::BlendEnable), 1u);
    EXPECT_EQ(device().stageState(0, StageState::ColourOp), StageOp::SelectArg1);

    // Capture takes the current values of the states the block holds, and no others.
    device().setRenderState(RenderState::BlendEnable, 0);
    device().setRenderState(RenderState::FogEnable, 1);
    // Capture refreshes BlendEnable to 0 and ColourOp to its current SelectArg1. FogEnable was
    // never recorded, so applying the block leaves the 0 set afterwards.
    device().captureStateBlock(block);
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setRenderState(RenderState::FogEnable, 0);
    device().applyStateBlock(block);
    EXPECT_EQ(device().renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device().renderState(RenderState::FogEnable), 0u);
    EXPECT_EQ(device().stageState(0, StageState::ColourOp), StageOp::SelectArg1);
}

} // namespace

namespace {

// The visibility probe: read a pixel through a 1x1 image surface, draw a depth-tested
// point there, read again, then put the old pixel back through the image surface.
TEST_P(DeviceTest, OnePixelProbeSeesDepthAndRestoresThePixel) {
    // Depth is cleared to 1.0 and the left half gets 0.3. A probe point at 0.5 therefore fails at
    // x 4 and passes at x 12.
    device().clear(true, true, 0x102030, 1.0f);
    quad(0, 0, 8, 16, 0xFF405060, 0.3f); // covers the left half, nearer than the probe
    // The probe takes the display format because copyRects refuses a format mismatch, as the copy
    // test shows.
    SurfaceId probe = device().createImageSurface(1, 1, device().displayMode().format);
    auto read = [&](int x, int y) {
        PixelRect r{x, y, x + 1, y + 1};
        PixelPoint origin{0, 0};
        EXPECT_TRUE(device().copyRects(device().renderTarget(), &r, 1, probe, &origin));
        LockedRect locked;
        EXPECT_TRUE(device().lockSurface(probe, locked));
        uint32_t v;
        std::memcpy(&v, locked.bits, 4);
        device().unlockSurface(probe);
        return v;
    };
    struct Case {
        int x;
        bool visible;
    } cases[] = {{4, false}, {12, true}};
    for (const Case& c : cases) {
        uint32_t before = read(c.x, 7);
        device().setRenderState(RenderState::DepthWrite, 0);
        // The point's colour differs from what was read: black over a non-black pixel and white
        // otherwise, so a drawn point changes the value. Depth writes are off so the probe leaves
        // the depth buffer as it was.
        draw(Primitive::PointList, {vertex(float(c.x), 7, before ? 0xFF000000 : 0xFFFFFFFF, 0.5f)});
        device().setRenderState(RenderState::DepthWrite, 1);
        uint32_t after = read(c.x, 7);
        EXPECT_EQ(after != before, c.visible) << "x " << c.x;

        LockedRect locked;
        ASSERT_TRUE(device().lockSurface(probe, locked));
        // To restore the pixel, the saved value goes back into the probe, then a copy the other
        // way puts it into the render target. pixel() must then match it without the top byte.
        std::memcpy(locked.bits, &before, 4);
        device().unlockSurface(probe);
        PixelRect one{0, 0, 1, 1};
        PixelPoint at{c.x, 7};
        ASSERT_TRUE(device().copyRects(probe, &one, 1, device().renderTarget(), &at));
        EXPECT_EQ(pixel(c.x, 7), before & 0xFFFFFF) << "x " << c.x;
    }
}

} // namespace
