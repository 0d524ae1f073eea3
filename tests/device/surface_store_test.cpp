// The in-memory surface store behind the recording and blank devices.
#include "device/surface_store.h"

#include "device/null_device.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(SurfaceStore, TextureCreationChecks) {
    // Default caps impose no rule the cases hit: "any" accepts 300x200, which is neither square
    // nor a power of two.
    DeviceCaps any, pow2, square, small, noTargets;
    pow2.powerOfTwoOnly = true;
    square.squareOnly = true;
    small.maxTextureWidth = 64;
    small.maxTextureHeight = 32;
    noTargets.renderToTexture = false;
    constexpr auto A8R8G8B8 = PixelFormat::A8R8G8B8;
    struct Case {
        const char* what;
        DeviceCaps caps;
        int width, height;
        TextureUsage usage;
        PixelFormat format;
        bool made;
    } cases[] = {
        {"any size", any, 300, 200, TextureUsage::Plain, A8R8G8B8, true},
        {"zero width", any, 0, 4, TextureUsage::Plain, A8R8G8B8, false},
        {"negative height", any, 4, -1, TextureUsage::Plain, A8R8G8B8, false},
        {"no memory layout", any, 4, 4, TextureUsage::Plain, PixelFormat::Unknown, false},
        {"power of two", pow2, 256, 64, TextureUsage::Plain, A8R8G8B8, true},
        {"not a power of two", pow2, 256, 48, TextureUsage::Plain, A8R8G8B8, false},
        {"square", square, 48, 48, TextureUsage::Plain, A8R8G8B8, true},
        {"not square", square, 64, 32, TextureUsage::Plain, A8R8G8B8, false},
        {"at the limits", small, 64, 32, TextureUsage::Plain, A8R8G8B8, true},
        {"too wide", small, 65, 32, TextureUsage::Plain, A8R8G8B8, false},
        {"too high", small, 64, 33, TextureUsage::Plain, A8R8G8B8, false},
        {"render target", any, 64, 64, TextureUsage::RenderTarget, A8R8G8B8, true},
        {"render target refused", noTargets, 64, 64, TextureUsage::RenderTarget, A8R8G8B8, false},
        {"plain where targets are refused", noTargets, 64, 64, TextureUsage::Plain, A8R8G8B8, true},
    };
    for (const Case& c : cases) {
        // A fresh store for each case keeps ids and memory from earlier cases out of the result.
        SurfaceStore store;
        TextureId t = store.createTexture(c.width, c.height, 1, c.usage, c.format,
                                          MemoryPool::Managed, c.caps);
        EXPECT_EQ(t != 0, c.made) << c.what;
        // textureAllowed must apply the same rules as createTexture without creating anything.
        EXPECT_EQ(textureAllowed(c.width, c.height, c.usage, c.format, c.caps), c.made) << c.what;
    }
}

TEST(SurfaceStore, MipChainsHalveEachLevelDownToOnePixel) {
    struct Case {
        int width, height, levels;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {8, 2, 0, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {5, 3, 0, {{5, 3}, {2, 1}, {1, 1}}},
        {1, 1, 0, {{1, 1}}},
        {16, 16, 2, {{16, 16}, {8, 8}}},
        {4, 4, 9, {{4, 4}, {2, 2}, {1, 1}}}, // more than the chain: the full chain
        {4, 4, -1, {{4, 4}, {2, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SurfaceStore store;
        // Empty caps ({}) allow every size here. A level count of 0, -1, or more than the chain
        // holds gives the full chain. Sizes halve by integer division and an axis that reaches 1
        // stays at 1, so 8x2 goes 4x1, 2x1, 1x1 and 5x3 goes 2x1, 1x1.
        TextureId t = store.createTexture(c.width, c.height, c.levels, TextureUsage::RenderTarget,
                                          PixelFormat::R5G6B5, MemoryPool::Default, {});
        ASSERT_NE(t, 0u);
        const StoredTexture* texture = store.texture(t);
        ASSERT_EQ(texture->levels.size(), c.sizes.size()) << c.width << "x" << c.height;
        EXPECT_EQ(texture->usage, TextureUsage::RenderTarget);
        EXPECT_EQ(texture->pool, MemoryPool::Default);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const StoredSurface* level = store.surface(store.textureLevel(t, int(i)));
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->desc.width, c.sizes[i].first) << "level " << i;
            EXPECT_EQ(level->desc.height, c.sizes[i].second) << "level " << i;
            EXPECT_EQ(level->desc.format, PixelFormat::R5G6B5);
            // Each level is a surface owned by the texture and inherits its render-target usage.
            EXPECT_EQ(level->owner, t);
            EXPECT_TRUE(level->renderTarget);
        }
        // One past the last level, and -1, both find no surface.
        EXPECT_EQ(store.textureLevel(t, int(c.sizes.size())), 0u);
        EXPECT_EQ(store.textureLevel(t, -1), 0u);
    }
}

TEST(SurfaceStore, IdsCountFromOneAndBadIdsFindNothing) {
    SurfaceStore store;
    // Surfaces are numbered from 1. Failed creations take no id, so the D16 surface after two
    // refusals gets 2.
    EXPECT_EQ(store.createSurface(2, 2, PixelFormat::X8R8G8B8, true), 1u);
    EXPECT_EQ(store.createSurface(0, 2, PixelFormat::X8R8G8B8), 0u);
    EXPECT_EQ(store.createSurface(2, 2, PixelFormat::Unknown), 0u);
    EXPECT_EQ(store.createSurface(2, 2, PixelFormat::D16), 2u);
    TextureId t =
        store.createTexture(2, 2, 0, TextureUsage::Plain, PixelFormat::L8, MemoryPool::Managed, {});
    // Texture ids count separately from surface ids, but a texture's levels are surfaces, so the
    // 2x2 chain's levels take surface ids 3 and 4.
    EXPECT_EQ(t, 1u);
    EXPECT_EQ(store.textureLevel(t, 0), 3u);
    EXPECT_EQ(store.textureLevel(t, 1), 4u);
    EXPECT_FALSE(store.surface(2)->renderTarget);
    // Owner 0 marks a surface that is not a texture level; created without the fourth argument, it
    // is not a render target.
    EXPECT_EQ(store.surface(2)->owner, 0u);
    // Id 5 is one past the last surface made, and 0xFFFFFFFF is far out of range. Each must find
    // nothing, fail to lock, leave the lock's bits null and read as pixel 0.
    for (uint32_t bad : {0u, 5u, 0xFFFFFFFFu}) {
        EXPECT_EQ(store.surface(bad), nullptr) << bad;
        LockedRect locked;
        EXPECT_FALSE(store.lock(bad, locked)) << bad;
        EXPECT_EQ(locked.bits, nullptr);
        EXPECT_EQ(store.pixel(bad, 0, 0), 0u);
    }
    EXPECT_EQ(store.texture(0), nullptr);
    // Only one texture was made, so texture id 2 does not exist.
    EXPECT_EQ(store.texture(2), nullptr);
    EXPECT_EQ(store.textureLevel(2, 0), 0u);
}

TEST(SurfaceStore, LockedRowsAreAlignedAndSteppedByPitch) {
    struct Case {
        int width, height;
        PixelFormat format;
    } cases[] = {
        {1, 1, PixelFormat::L8},        {3, 5, PixelFormat::R5G6B5}, {16, 2, PixelFormat::A8R8G8B8},
        {17, 3, PixelFormat::X8R8G8B8}, {7, 4, PixelFormat::D24S8},
    };
    for (const Case& c : cases) {
        SurfaceStore store;
        SurfaceId s = store.createSurface(c.width, c.height, c.format);
        const int bpp = bytesPerPixel(c.format);
        LockedRect locked;
        ASSERT_TRUE(store.lock(s, locked));
        EXPECT_GE(locked.pitch, c.width * bpp);
        // A pitch that is a multiple of the alignment, together with aligned bits, starts every
        // row on an aligned address.
        EXPECT_EQ(locked.pitch % kSurfaceRowAlignment, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(locked.bits) % kSurfaceRowAlignment, 0u);
        // Memory starts zeroed; the last pixel of each row, written through the lock, reads
        // back at its place.
        EXPECT_EQ(store.pixel(s, c.width - 1, c.height - 1), 0u);
        // The mask keeps the low 8*bpp bits, so a 2-byte format gets 0xFFFF. Four bytes is handled
        // apart because shifting 1u by 32 is undefined.
        const uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
        for (int y = 0; y < c.height; ++y) {
            const uint32_t value = (0xA5C3E1F0u + uint32_t(y)) & mask;
            // Each row's value is written at its pitch offset, so a store that stepped rows by any
            // other amount would read the wrong value back.
            std::memcpy(locked.bits + y * locked.pitch + (c.width - 1) * bpp, &value, size_t(bpp));
        }
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(store.pixel(s, c.width - 1, y), (0xA5C3E1F0u + uint32_t(y)) & mask)
                << pixelFormatName(c.format) << " row " << y;
        // x equal to the width and y of -1 are outside the surface and read as 0.
        EXPECT_EQ(store.pixel(s, c.width, 0), 0u);
        EXPECT_EQ(store.pixel(s, 0, -1), 0u);
    }
}

// A 4x3 source whose pixel (x, y) holds 0x100 * y + x + 1, and a zeroed 4x4 destination.
struct CopyFixture {
    CopyFixture() {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) store.setPixel(source, x, y, 0x100u * y + x + 1);
    }
    std::vector<uint32_t> destPixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) out.push_back(store.pixel(dest, x, y));
        return out;
    }
    SurfaceStore store;
    // store is declared before source and dest, so it exists before they are created; the
    // constructor body then fills source through their ids.
    SurfaceId source = store.createSurface(4, 3, PixelFormat::A8R8G8B8);
    SurfaceId dest = store.createSurface(4, 4, PixelFormat::A8R8G8B8);
};

TEST(SurfaceStoreCopy, PlacesRectanglesAtTheirPointsOrTheirOwnPosition) {
    // The rectangles are left, top, right, bottom with right and bottom exclusive. For example,
    // {1,1,3,2} is pixels (1,1) and (2,1), which hold 0x102 and 0x103.
    const PixelRect rects[] = {{1, 1, 3, 2}, {0, 0, 1, 2}};
    const PixelPoint points[] = {{2, 3}, {3, 0}};
    struct Case {
        const char* what;
        const PixelRect* rects;
        int count;
        const PixelPoint* points;
        std::vector<uint32_t> dest;
    } cases[] = {
        {"the whole source to the corner",
         nullptr,
         0,
         nullptr,
         {0x001, 0x002, 0x003, 0x004, 0x101, 0x102, 0x103, 0x104, 0x201, 0x202, 0x203, 0x204, 0, 0,
          0, 0}},
        {"rectangles at their own position",
         rects,
         2,
         nullptr,
         {0x001, 0, 0, 0, 0x101, 0x102, 0x103, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rectangles at their points",
         rects,
         2,
         points,
         {0, 0, 0, 0x001, 0, 0, 0, 0x101, 0, 0, 0, 0, 0, 0, 0x102, 0x103}},
    };
    for (const Case& c : cases) {
        CopyFixture f;
        // With no rectangles the whole 4x3 source lands at (0,0), leaving row 3 zero. With points,
        // rectangle {1,1,3,2} lands at (2,3), which is indices 14 and 15, and {0,0,1,2} lands at
        // (3,0), which is indices 3 and 7.
        ASSERT_TRUE(f.store.copyRects(f.source, c.rects, c.count, f.dest, c.points)) << c.what;
        EXPECT_EQ(f.destPixels(), c.dest) << c.what;
    }
}

TEST(SurfaceStoreCopy, RefusalsMoveNoPixel) {
    CopyFixture f;
    const SurfaceId other = f.store.createSurface(4, 4, PixelFormat::X8R8G8B8);
    // outside reaches x = 5 on a 4-wide source, and empty has zero width. A 2x2 copy at tooFar
    // would need to reach (5,5) in the 4x4 destination.
    const PixelRect fits{0, 0, 2, 2}, outside{3, 2, 5, 3}, empty{1, 1, 1, 2};
    const PixelPoint corner{0, 0}, tooFar{3, 3};
    // The first rectangle fits, yet nothing may be copied: the whole request must be refused
    // before any pixel moves.
    const PixelRect twoRects[] = {fits, outside};
    const PixelPoint twoPoints[] = {corner, corner};
    struct Case {
        const char* what;
        SurfaceId from, to;
        const PixelRect* rects;
        int count;
        const PixelPoint* points;
    } cases[] = {
        {"other format", f.source, other, &fits, 1, &corner},
        {"same surface", f.dest, f.dest, &fits, 1, &tooFar},
        {"bad source", 99, f.dest, &fits, 1, &corner},
        {"bad destination", f.source, 0, &fits, 1, &corner},
        {"outside the source", f.source, f.dest, &outside, 1, &corner},
        {"outside the destination", f.source, f.dest, &fits, 1, &tooFar},
        {"empty rectangle", f.source, f.dest, &empty, 1, &corner},
        {"second of two does not fit", f.source, f.dest, twoRects, 2, twoPoints},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(f.store.copyRects(c.from, c.rects, c.count, c.to, c.points)) << c.what;
        // All cases share one fixture, so the destination must still be all zero after each
        // refusal.
        EXPECT_EQ(f.destPixels(), std::vector<uint32_t>(16, 0u)) << c.what;
    }
}

TEST(SurfaceStore, TextureBytesCountEveryLevelWhileTheReportedBudgetStays) {
    SurfaceStore store;
    EXPECT_EQ(store.textureBytes(), 0u);
    store.createSurface(64, 64, PixelFormat::A8R8G8B8); // not a texture
    store.createTexture(4, 2, 0, TextureUsage::Plain, PixelFormat::A8R8G8B8, MemoryPool::Managed,
                        {}); // 4x2 + 2x1 + 1x1 pixels of 4 bytes
    store.createTexture(3, 3, 1, TextureUsage::Plain, PixelFormat::A8L8, MemoryPool::Managed,
                        {}); // 3x3 of 2 bytes
    // Only texture levels count. The 4x2 chain is 8 + 2 + 1 = 11 pixels at 4 bytes, giving 44, and
    // the 3x3 A8L8 is 9 pixels at 2 bytes, giving 18; the plain 64x64 surface adds nothing.
    EXPECT_EQ(store.textureBytes(), 44u + 18u);

    RecordingDevice recording;
    // 3u << 20 is 3 MiB, the figure the recording device must report back unchanged.
    recording.textureMemory = 3u << 20;
    NullDevice blank;
    for (GraphicsDevice* device :
         {static_cast<GraphicsDevice*>(&recording), static_cast<GraphicsDevice*>(&blank)}) {
        const uint64_t budget = device->availableTextureMemory();
        ASSERT_NE(device->createTexture(1024, 1024, 0, TextureUsage::Plain, PixelFormat::A8R8G8B8,
                                        MemoryPool::Managed),
                  0u);
        // Creating a full 1024x1024 chain must not lower the reported budget on either device.
        EXPECT_EQ(device->availableTextureMemory(), budget);
    }
    EXPECT_EQ(recording.availableTextureMemory(), 3u << 20);
}

} // namespace
