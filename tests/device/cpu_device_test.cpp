// What the shared pixel tests do not reach on the CPU device: targets cut into many bands of
// rows, drawn by several workers, with draws queued in batches.
#include "device/cpu/cpu_device.h"
#include "device/cpu/triangle_setup.h"
#include "device/device.h"
#include "device/vertex.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

class CpuDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 96, kHeight = 80; // five bands of rows and more

    void open(int workers) {
        std::string error;
        ASSERT_TRUE(cpu.create({kWidth, kHeight, 32, false}, error, workers)) << error;
        device.setRenderState(RenderState::CullMode, Cull::None);
        buffer = device.createVertexBuffer(8192 * sizeof(TLVertex), VertexFormat::Screen, true);
    }

    void draw(const std::vector<TLVertex>& v) {
        std::memcpy(device.lockVertexBuffer(buffer, true), v.data(), v.size() * sizeof(TLVertex));
        device.unlockVertexBuffer(buffer);
        device.setStreamSource(buffer, sizeof(TLVertex));
        device.drawPrimitive(Primitive::TriangleList, 0, uint32_t(v.size() / 3));
    }

    void additive() {
        device.setRenderState(RenderState::DepthTest, 0);
        device.setRenderState(RenderState::BlendEnable, 1);
        device.setRenderState(RenderState::SrcBlend, Blend::One);
        device.setRenderState(RenderState::DestBlend, Blend::One);
    }

    uint32_t pixel(int x, int y) {
        const FrameView view = cpu.backBufferView();
        uint32_t v;
        std::memcpy(&v, view.pixels + y * view.pitch + x * 4, 4);
        return v & 0xFFFFFF;
    }

    // A texture of random texels (the same for the same seed), bound to stage 0.
    void bindNoiseTexture(TextureId t, int width, int height, unsigned seed) {
        LockedRect rect;
        ASSERT_TRUE(device.lockTexture(t, 0, rect));
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t texel = random();
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &texel, 4);
            }
        device.unlockTexture(t, 0);
        device.setTexture(0, t);
    }

    // A bilinear layer blended and addressed as a case names it.
    void layerStates(uint32_t src, uint32_t dest, uint32_t address) {
        device.setRenderState(RenderState::BlendEnable, 1);
        for (StageState s : {StageState::MinFilter, StageState::MagFilter})
            device.setStageState(0, s, Filter::Linear);
        device.setRenderState(RenderState::SrcBlend, src);
        device.setRenderState(RenderState::DestBlend, dest);
        device.setStageState(0, StageState::AddressU, address);
        device.setStageState(0, StageState::AddressV, address);
    }

    std::vector<uint8_t> frameBytes() {
        const FrameView view = cpu.backBufferView();
        return {view.pixels, view.pixels + size_t(view.pitch) * view.height};
    }

    // The frames `triangles` draw on a cleared screen through the fused layer path (no
    // depth test) and through the general pixel program (a depth test that always passes).
    std::array<std::vector<uint8_t>, 2>
    layerAndGeneralFrames(const std::vector<TLVertex>& triangles) {
        std::array<std::vector<uint8_t>, 2> frames;
        for (int general = 0; general < 2; ++general) {
            device.setRenderState(RenderState::DepthTest, general);
            device.setRenderState(RenderState::DepthWrite, 0);
            device.clear(true, true, 0x80406080, 1.0f);
            draw(triangles);
            frames[general] = frameBytes();
        }
        return frames;
    }

    // Runs `test` on a fresh two-worker device with each instruction set the pixel code
    // dispatches to (vectors of 16, 8 and 4 pixels), passing the targets left out.
    template <class Test>
    void onEachInstructionSet(Test test) {
        const uint32_t narrower[] = {0, HWY_AVX3 | HWY_AVX3_DL, HWY_AVX3 | HWY_AVX3_DL | HWY_AVX2};
        for (uint32_t disabled : narrower) {
            hwy::DisableTargets(disabled);
            cpu.release();
            open(2);
            test(disabled);
        }
        hwy::DisableTargets(0);
    }

    CpuDevice cpu;
    GraphicsDevice device{cpu};
    BufferId buffer = 0;
};

TLVertex at(float x, float y, uint32_t colour, float z = 0.5f) {
    return TLVertex{x, y, z, 1, colour, 0xFF000000, x / 64, y / 64};
}

int largestByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(CpuDeviceTest, AJitteredMeshAcrossBandsCoversEveryPixelOnce) {
    open(2);
    additive();
    device.clear(true, true, 0, 1.0f);
    // A grid of cells over the whole target, corners moved off the pixel grid, two
    // triangles per cell alternating their diagonal: every pixel lies in exactly one.
    constexpr int kCells = 7;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-3.4f, 3.4f);
    float gx[kCells + 1][kCells + 1], gy[kCells + 1][kCells + 1];
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const bool edgeX = i == 0 || i == kCells, edgeY = j == 0 || j == kCells;
            gx[j][i] = -0.5f + float(i) * kWidth / kCells + (edgeX ? 0 : jitter(random));
            gy[j][i] = -0.5f + float(j) * kHeight / kCells + (edgeY ? 0 : jitter(random));
        }
    std::vector<TLVertex> v;
    const uint32_t step = 0xFF101010;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            TLVertex a = at(gx[j][i], gy[j][i], step), b = at(gx[j][i + 1], gy[j][i + 1], step);
            TLVertex c = at(gx[j + 1][i + 1], gy[j + 1][i + 1], step),
                     d = at(gx[j + 1][i], gy[j + 1][i], step);
            if ((i + j) % 2)
                v.insert(v.end(), {a, b, c, a, c, d});
            else
                v.insert(v.end(), {a, b, d, b, c, d});
        }
    draw(v);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(pixel(x, y), 0x101010u) << x << "," << y;
}

TEST_F(CpuDeviceTest, QueuedDrawsKeepTheirOrderOverManyBatches) {
    open(2);
    additive();
    // Each round paints the whole target opaque, then adds one step in many small draws;
    // so only the last round shows, and only if nothing ran out of order.
    for (int round = 0; round < 3; ++round) {
        device.setRenderState(RenderState::BlendEnable, 0);
        draw({at(-0.5f, -0.5f, 0xFF000000u | uint32_t(round)),
              at(kWidth, -0.5f, 0xFF000000u | uint32_t(round)),
              at(-0.5f, kHeight, 0xFF000000u | uint32_t(round))});
        draw({at(kWidth, -0.5f, 0xFF000000u | uint32_t(round)),
              at(kWidth, kHeight, 0xFF000000u | uint32_t(round)),
              at(-0.5f, kHeight, 0xFF000000u | uint32_t(round))});
        device.setRenderState(RenderState::BlendEnable, 1);
        for (int i = 0; i < 600; ++i)
            draw({at(-0.5f, -0.5f, 0xFF000100), at(kWidth, -0.5f, 0xFF000100),
                  at(-0.5f, kHeight, 0xFF000100), at(kWidth, -0.5f, 0xFF000100),
                  at(kWidth, kHeight, 0xFF000100), at(-0.5f, kHeight, 0xFF000100)});
    }
    // Green saturates at 255 after 600 steps; blue holds the last round.
    EXPECT_EQ(pixel(0, 0), 0x00FF02u);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), 0x00FF02u);
}

TEST_F(CpuDeviceTest, ARenderTargetIsSampledOnlyWhenItsDrawingIsDone) {
    open(2);
    TextureId texture = device.createTexture(64, 64, 1, TextureUsage::RenderTarget,
                                             PixelFormat::X8R8G8B8, MemoryPool::Default);
    ASSERT_NE(texture, 0u);
    const SurfaceId back = device.renderTarget(), backDepth = device.depthSurface();
    for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
        // Drawn into and sampled in one go: no lock or finish between.
        ASSERT_TRUE(device.setRenderTarget(device.textureSurface(texture, 0), 0));
        device.setTexture(0, 0);
        device.setRenderState(RenderState::DepthTest, 0);
        device.clear(true, false, 0xFF00FF00, 1.0f);
        draw({at(-0.5f, -0.5f, colour), at(63.5f, -0.5f, colour), at(-0.5f, 63.5f, colour)});
        ASSERT_TRUE(device.setRenderTarget(back, backDepth));
        device.setTexture(0, texture);
        // Upside down, so each band of the frame reads rows of other bands of the texture.
        auto flipped = [](TLVertex v) {
            v.v = 1 - v.v;
            return v;
        };
        const TLVertex a = flipped(at(-0.5f, -0.5f, ~0u)), b = flipped(at(63.5f, -0.5f, ~0u));
        const TLVertex c = flipped(at(63.5f, 63.5f, ~0u)), d = flipped(at(-0.5f, 63.5f, ~0u));
        draw({a, b, c, a, c, d});
        EXPECT_EQ(pixel(2, 60), colour & 0xFFFFFF);
        EXPECT_EQ(pixel(2, 2), 0x00FF00u);
    }
}

TEST_F(CpuDeviceTest, ARenderTargetIsRedrawnOnlyWhenItsSamplingIsDone) {
    open(2);
    TextureId texture = device.createTexture(64, 64, 1, TextureUsage::RenderTarget,
                                             PixelFormat::X8R8G8B8, MemoryPool::Default);
    ASSERT_NE(texture, 0u);
    const SurfaceId back = device.renderTarget(), backDepth = device.depthSurface();
    device.setRenderState(RenderState::DepthTest, 0);
    // The texture is drawn, then sampled upside down into one half of the frame many times
    // over, then drawn again and sampled into the other half, with no wait between: the
    // second drawing of the texture must not reach the first half's sampling.
    const uint32_t colours[2] = {0xFFFF0000u, 0xFF0000FFu};
    for (int half = 0; half < 2; ++half) {
        ASSERT_TRUE(device.setRenderTarget(device.textureSurface(texture, 0), 0));
        device.setTexture(0, 0);
        device.setRenderState(RenderState::BlendEnable, 0);
        device.clear(true, false, 0xFF000000u | colours[half], 1.0f);
        ASSERT_TRUE(device.setRenderTarget(back, backDepth));
        device.setTexture(0, texture);
        const float x0 = float(half * kWidth / 2) - 0.5f, x1 = x0 + kWidth / 2;
        auto corner = [](float x, float y, float u, float v) {
            return TLVertex{x, y, 0.5f, 1, ~0u, 0xFF000000, u, v};
        };
        const TLVertex a = corner(x0, -0.5f, 0, 1), b = corner(x1, -0.5f, 1, 1);
        const TLVertex c = corner(x1, kHeight - 0.5f, 1, 0), d = corner(x0, kHeight - 0.5f, 0, 0);
        for (int i = 0; i < 200; ++i) draw({a, b, c, a, c, d});
    }
    for (int y : {0, kHeight / 2, kHeight - 1}) {
        EXPECT_EQ(pixel(1, y), colours[0] & 0xFFFFFF) << y;
        EXPECT_EQ(pixel(kWidth - 2, y), colours[1] & 0xFFFFFF) << y;
    }
}

TEST_F(CpuDeviceTest, APixelCopiedOutHoldsEveryDrawQueuedBeforeTheCopy) {
    open(2);
    additive();
    device.clear(true, true, 0, 1.0f);
    const SurfaceId probe = device.createImageSurface(1, 1, PixelFormat::X8R8G8B8);
    // Rows far from the probed one keep work queued while it is read.
    const uint32_t step = 0xFF010101;
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 80; ++i)
            draw({at(-0.5f, -0.5f, step), at(kWidth, -0.5f, step), at(-0.5f, kHeight, step),
                  at(kWidth, -0.5f, step), at(kWidth, kHeight, step), at(-0.5f, kHeight, step)});
        const PixelRect r{5, 40, 6, 41};
        const PixelPoint origin{0, 0};
        ASSERT_TRUE(device.copyRects(device.backBuffer(), &r, 1, probe, &origin));
        LockedRect locked;
        ASSERT_TRUE(device.lockSurface(probe, locked));
        uint32_t v;
        std::memcpy(&v, locked.bits, 4);
        device.unlockSurface(probe);
        const uint32_t expected = uint32_t(round * 80);
        EXPECT_EQ(v & 0xFFFFFF, expected * 0x010101u) << round;
    }
    EXPECT_EQ(pixel(0, 0), 240 * 0x010101u);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), 240 * 0x010101u);
}

TEST_F(CpuDeviceTest, ThreadCountDoesNotChangeAPixel) {
    // Depth-tested, fogged, textured and blended triangles at random: the frame must be
    // the same byte for byte whether one worker draws it or three.
    std::vector<uint8_t> frames[2];
    const int workers[2] = {1, 3};
    for (int run = 0; run < 2; ++run) {
        cpu.release();
        open(workers[run]);
        const uint32_t texels[4] = {0xFFFFFFFF, 0x80FF0000, 0x4000FF00, 0xFF0000FF};
        TextureId t = device.createTexture(2, 2, 1, TextureUsage::Plain, PixelFormat::A8R8G8B8,
                                           MemoryPool::Managed);
        LockedRect rect;
        ASSERT_TRUE(device.lockTexture(t, 0, rect));
        for (int i = 0; i < 4; ++i)
            std::memcpy(rect.bits + (i / 2) * rect.pitch + (i % 2) * 4, &texels[i], 4);
        device.unlockTexture(t, 0);
        device.setTexture(0, t);
        device.setStageState(0, StageState::MagFilter, Filter::Linear);
        device.setRenderState(RenderState::FogEnable, 1);
        device.setRenderState(RenderState::FogColour, 0x204060);
        device.clear(true, true, 0x000000, 1.0f);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-10, kWidth + 10), y(-10, kHeight + 10), unit(0, 1);
        for (int i = 0; i < 300; ++i) {
            device.setRenderState(RenderState::BlendEnable, i % 3 == 0);
            device.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
            device.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
            std::vector<TLVertex> v;
            for (int k = 0; k < 3; ++k) {
                TLVertex p = at(x(random), y(random), random() | 0x40000000u, unit(random));
                p.rhw = 0.2f + unit(random);
                p.specular = random();
                v.push_back(p);
            }
            draw(v);
        }
        frames[run] = frameBytes();
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

TEST_F(CpuDeviceTest, UprightLayersDrawAsTheGeneralPixelProgramDoes) {
    // An upright textured quad without depth test takes a fused path; with a depth test
    // that always passes it takes the general one. Both must give the same bytes.
    struct Case {
        const char* name;
        uint32_t src, dest, address;
        float u0, u1; // texture coordinates across the quad: magnified, minified, mirrored
    } cases[] = {
        {"opaque, magnified, wrap", Blend::One, Blend::Zero, Address::Wrap, -0.3f, 0.9f},
        {"alpha blend, minified, wrap", Blend::SrcAlpha, Blend::InvSrcAlpha, Address::Wrap, 0.1f,
         5.7f},
        {"additive, mirrored, clamp", Blend::One, Blend::One, Address::Clamp, 1.4f, -0.6f},
        {"source alpha added, clamp", Blend::SrcAlpha, Blend::One, Address::Clamp, -0.2f, 1.3f},
        {"source colour added, wrap", Blend::SrcColour, Blend::One, Address::Wrap, 2.0f, 2.5f},
    };
    open(2);
    TextureId t = device.createTexture(24, 16, 1, TextureUsage::Plain, PixelFormat::A8R8G8B8,
                                       MemoryPool::Managed);
    ASSERT_NO_FATAL_FAILURE(bindNoiseTexture(t, 24, 16, 5));
    for (const Case& c : cases) {
        layerStates(c.src, c.dest, c.address);
        auto corner = [&](float x, float y, float u, float v) {
            return TLVertex{x, y, 0.5f, 1, 0xC0F08040, 0xFF000000, u, v};
        };
        const TLVertex a = corner(3.2f, 1.7f, c.u0, c.u0), b = corner(90.6f, 1.7f, c.u1, c.u0);
        const TLVertex e = corner(90.6f, 77.1f, c.u1, c.u1), d = corner(3.2f, 77.1f, c.u0, c.u1);
        const auto frames = layerAndGeneralFrames({a, b, e, a, e, d});
        EXPECT_TRUE(frames[0] == frames[1]) << c.name;
    }
}

TEST_F(CpuDeviceTest, TurnedLayersDrawAsTheGeneralPixelProgramDoes) {
    // A turned textured quad without depth test takes the fused layer path, which reads a
    // vector's four neighbours from two or three texel rows where they fit and scales what
    // an additive layer adds in one step; with a depth test that always passes it takes
    // the general program. On every instruction set (vectors of 4, 8 and 16 pixels) they
    // must agree: byte for byte, or within one step where an additive layer's tint is
    // rounded once instead of twice.
    struct Case {
        const char* name;
        uint32_t src, dest, address;
        PixelFormat format;
        uint32_t colour;
        float degrees, u0, u1; // turn; texture coordinates across the quad
        int tolerance;
    } cases[] = {
        {"opaque, magnified, wrap", Blend::One, Blend::Zero, Address::Wrap, PixelFormat::A8R8G8B8,
         0xC0F08040, 7, -0.3f, 0.9f, 0},
        {"alpha blend, minified, wrap", Blend::SrcAlpha, Blend::InvSrcAlpha, Address::Wrap,
         PixelFormat::A8R8G8B8, 0xC0F08040, -25, 0.1f, 5.7f, 0},
        {"glow, slightly turned, clamp", Blend::SrcAlpha, Blend::One, Address::Clamp,
         PixelFormat::X8R8G8B8, 0x38FFFFFF, -2, -0.2f, 1.3f, 0},
        {"tinted glow, wrap", Blend::SrcAlpha, Blend::One, Address::Wrap, PixelFormat::X8R8G8B8,
         0x60C08040, 20, 1.4f, -0.6f, 1},
        {"source alpha added from the texel", Blend::SrcAlpha, Blend::One, Address::Wrap,
         PixelFormat::A8R8G8B8, 0xC0F08040, 45, 0.2f, 0.7f, 0},
        {"glow far out along the wrap", Blend::SrcAlpha, Blend::One, Address::Wrap,
         PixelFormat::X8R8G8B8, 0x38FFFFFF, 3, 700.2f, 700.9f, 0},
    };
    onEachInstructionSet([&](uint32_t disabled) {
        for (const Case& c : cases) {
            TextureId t =
                device.createTexture(24, 16, 1, TextureUsage::Plain, c.format, MemoryPool::Managed);
            ASSERT_NO_FATAL_FAILURE(bindNoiseTexture(t, 24, 16, 5));
            layerStates(c.src, c.dest, c.address);
            const float turn = c.degrees * 3.14159265f / 180, cx = 47.3f, cy = 39.6f;
            auto corner = [&](float x, float y, float u, float v) {
                const float dx = x - cx, dy = y - cy;
                return TLVertex{cx + dx * std::cos(turn) + dy * std::sin(turn),
                                cy - dx * std::sin(turn) + dy * std::cos(turn), 0.5f, 1,
                                c.colour, 0xFF000000, u, v};
            };
            const TLVertex a = corner(3.2f, 1.7f, c.u0, c.u0), b = corner(90.6f, 1.7f, c.u1, c.u0);
            const TLVertex e = corner(90.6f, 77.1f, c.u1, c.u1),
                           d = corner(3.2f, 77.1f, c.u0, c.u1);
            const auto frames = layerAndGeneralFrames({a, b, e, a, e, d});
            EXPECT_LE(largestByteDifference(frames[0], frames[1]), c.tolerance)
                << c.name << ", targets left out " << disabled;
            device.releaseTexture(t);
        }
    });
}

TEST_F(CpuDeviceTest, LayerRowsFilledInPartsGiveWhatWholeRowsGive) {
    // An upright layer blends its two texel rows once per target row, only over the texels
    // the row's segment reads, and adds to them for the next segment of the row. A quad cut
    // into a fan of triangles crosses each row several times, each time reading another part
    // of the texture. Reference: the same fan with v leaning by a hair along the rows, so it
    // samples each pixel alone (rounding in another order: within a step or two).
    struct Case {
        const char* name;
        uint32_t src, dest, address;
        PixelFormat format;
        uint32_t colour;
        float u0, u1;
    } cases[] = {
        {"glow, zoomed in", Blend::SrcAlpha, Blend::One, Address::Clamp, PixelFormat::X8R8G8B8,
         0x60FFFFFF, 0.3f, 0.7f},
        {"alpha blend, zoomed in", Blend::SrcAlpha, Blend::InvSrcAlpha, Address::Wrap,
         PixelFormat::A8R8G8B8, 0xC0F08040, 0.35f, 0.6f},
        {"glow across the wrap", Blend::SrcAlpha, Blend::One, Address::Wrap, PixelFormat::X8R8G8B8,
         0x60C08040, 0.8f, 1.6f},
    };
    onEachInstructionSet([&](uint32_t disabled) {
        for (const Case& c : cases) {
            TextureId t =
                device.createTexture(64, 16, 1, TextureUsage::Plain, c.format, MemoryPool::Managed);
            ASSERT_NO_FATAL_FAILURE(bindNoiseTexture(t, 64, 16, 7));
            device.setRenderState(RenderState::DepthTest, 0);
            layerStates(c.src, c.dest, c.address);
            const float x0 = 3.2f, x1 = 90.6f, y0 = 1.7f, y1 = 77.1f;
            std::vector<uint8_t> frames[2];
            for (int leaning = 0; leaning < 2; ++leaning) {
                auto point = [&](float fx, float fy) { // fractions of the quad
                    const float u = c.u0 + (c.u1 - c.u0) * fx, v = 0.1f + 0.8f * fy;
                    return TLVertex{x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy, 0.5f, 1,
                                    c.colour, 0xFF000000, u, v + (leaning ? 2e-5f * fx : 0.0f)};
                };
                // A fan of eight triangles about a point off the centre.
                const float rim[9][2] = {{0, 0},    {0.5f, 0}, {1, 0},    {1, 0.5f}, {1, 1},
                                         {0.5f, 1}, {0, 1},    {0, 0.5f}, {0, 0}};
                std::vector<TLVertex> fan;
                for (int i = 0; i < 8; ++i) {
                    fan.push_back(point(0.43f, 0.57f));
                    fan.push_back(point(rim[i][0], rim[i][1]));
                    fan.push_back(point(rim[i + 1][0], rim[i + 1][1]));
                }
                device.clear(true, true, 0x80406080, 1.0f);
                draw(fan);
                frames[leaning] = frameBytes();
            }
            EXPECT_LE(largestByteDifference(frames[0], frames[1]), 2)
                << c.name << ", targets left out " << disabled;
            device.releaseTexture(t);
        }
    });
}

TEST_F(CpuDeviceTest, ASixteenBitFrameKeepsProbedAndRestoredPixels) {
    // A 16-bit frame is drawn as 32-bit words and copied out to its own format where it is
    // read; pixels copied in must survive later drawing, and drawing must survive copies.
    std::string error;
    ASSERT_TRUE(cpu.create({kWidth, kHeight, 16, true}, error, 2)) << error;
    device.setRenderState(RenderState::CullMode, Cull::None);
    buffer = device.createVertexBuffer(64 * sizeof(TLVertex), VertexFormat::Screen, true);
    device.setRenderState(RenderState::DepthTest, 0);
    device.clear(true, true, 0x0000FF, 1.0f);
    const uint32_t red = 0xFFFF0000;
    draw({at(-0.5f, -0.5f, red), at(40, -0.5f, red), at(-0.5f, 40, red)});
    const SurfaceId probe = device.createImageSurface(1, 1, PixelFormat::R5G6B5);
    auto probeAt = [&](int x, int y) {
        PixelRect r{x, y, x + 1, y + 1};
        PixelPoint origin{0, 0};
        EXPECT_TRUE(device.copyRects(device.backBuffer(), &r, 1, probe, &origin));
        LockedRect locked;
        EXPECT_TRUE(device.lockSurface(probe, locked));
        uint16_t v;
        std::memcpy(&v, locked.bits, 2);
        device.unlockSurface(probe);
        return v;
    };
    EXPECT_EQ(probeAt(2, 2), 0xF800);
    EXPECT_EQ(probeAt(60, 2), 0x001F);
    LockedRect locked;
    ASSERT_TRUE(device.lockSurface(probe, locked));
    const uint16_t green = 0x07E0;
    std::memcpy(locked.bits, &green, 2);
    device.unlockSurface(probe);
    PixelRect one{0, 0, 1, 1};
    PixelPoint to{60, 2};
    ASSERT_TRUE(device.copyRects(probe, &one, 1, device.backBuffer(), &to));
    const uint32_t white = 0xFFFFFFFF;
    draw({at(50, 50, white), at(90, 50, white), at(50, 79, white)});
    const FrameView view = cpu.backBufferView();
    ASSERT_EQ(view.format, PixelFormat::R5G6B5);
    auto at16 = [&](int x, int y) {
        uint16_t v;
        std::memcpy(&v, view.pixels + y * view.pitch + x * 2, 2);
        return v;
    };
    EXPECT_EQ(at16(60, 2), 0x07E0);
    EXPECT_EQ(at16(2, 2), 0xF800);
    EXPECT_EQ(at16(61, 2), 0x001F);
    EXPECT_EQ(at16(55, 52), 0xFFFF);
}

} // namespace

// A released texture is drawn with first by the draws queued before it, then unbound:
// later draws read the opaque white of no texture.
TEST_F(CpuDeviceTest, AReleasedTextureServesTheDrawsQueuedBeforeItThenIsGone) {
    open(2);
    device.setRenderState(RenderState::DepthTest, 0);
    const TextureId texture = device.createTexture(4, 4, 1, TextureUsage::Plain,
                                                   PixelFormat::X8R8G8B8, MemoryPool::Managed);
    ASSERT_NE(texture, 0u);
    LockedRect rect;
    ASSERT_TRUE(device.lockTexture(texture, 0, rect));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(rect.bits + y * rect.pitch + x * 4, "\x00\x00\xFF\x00", 4);
    device.unlockTexture(texture, 0);
    device.clear(true, true, 0, 1.0f);
    device.setTexture(0, texture);
    const auto quad = [](float x0, float x1) {
        return std::vector<TLVertex>{at(x0, 0, 0xFFFFFFFF),  at(x1, 0, 0xFFFFFFFF),
                                     at(x1, 40, 0xFFFFFFFF), at(x0, 0, 0xFFFFFFFF),
                                     at(x1, 40, 0xFFFFFFFF), at(x0, 40, 0xFFFFFFFF)};
    };
    draw(quad(0, 40));
    device.releaseTexture(texture);
    EXPECT_EQ(device.textureSurface(texture, 0), 0u);
    draw(quad(50, 90));
    EXPECT_EQ(pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(pixel(60, 10), 0xFFFFFFu);
}

// Rows longer than a chunk, and the rows of one triangle hidden wholly, partly or not at
// all by a nearer one: each pixel shows the nearer colour exactly where it lies.
TEST(CpuDeviceRows, DepthTestedRowsOfAWideTriangleKeepEachVisiblePixel) {
    constexpr int kWidth = 600, kHeight = 40;
    CpuDevice cpu;
    GraphicsDevice device(cpu);
    std::string error;
    ASSERT_TRUE(cpu.create({kWidth, kHeight, 32, false}, error, 2)) << error;
    device.setRenderState(RenderState::CullMode, Cull::None);
    device.setRenderState(RenderState::DepthTest, 1);
    device.setRenderState(RenderState::DepthWrite, 1);
    const BufferId buffer =
        device.createVertexBuffer(64 * sizeof(TLVertex), VertexFormat::Screen, true);
    const auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        const TLVertex v[6] = {at(x0, y0, colour, z), at(x1, y0, colour, z), at(x1, y1, colour, z),
                               at(x0, y0, colour, z), at(x1, y1, colour, z), at(x0, y1, colour, z)};
        std::memcpy(device.lockVertexBuffer(buffer, true), v, sizeof v);
        device.unlockVertexBuffer(buffer);
        device.setStreamSource(buffer, sizeof(TLVertex));
        device.drawPrimitive(Primitive::TriangleList, 0, 2);
    };
    device.clear(true, true, 0, 1.0f);
    quad(299.5f, 9.5f, 599.5f, 29.5f, 0.3f, 0xFF0000FF); // near: the right half of rows 10..29
    quad(-0.5f, -0.5f, 599.5f, 39.5f, 0.5f, 0xFF00FF00); // far: everything
    const FrameView view = cpu.backBufferView();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t v;
            std::memcpy(&v, view.pixels + y * view.pitch + x * 4, 4);
            const bool near = x >= 300 && y >= 10 && y < 30;
            ASSERT_EQ(v & 0xFFFFFF, near ? 0x0000FFu : 0x00FF00u) << x << "," << y;
        }
}

// Each band walks only its own stretch of a long line; together the bands leave every
// pixel of the line once, as one walk over all rows does.
TEST(CpuLineRuns, BandsTogetherLeaveEachPixelOfALineOnce) {
    constexpr int kWidth = 300, kHeight = 200, kBand = 16;
    const struct {
        float x0, y0, x1, y1;
    } lines[] = {
        {2.3f, 1.7f, 297.6f, 190.2f},     // rising across every band
        {290.1f, 3.4f, 5.9f, 170.8f},     // drawn right to left
        {10.2f, 180.6f, 280.4f, 20.1f},   // falling
        {0.5f, 47.5f, 299.5f, 48.4f},     // nearly flat, on a band's edge
        {-80.7f, -30.2f, 380.3f, 230.9f}, // beyond the target on all sides
        {20.0f, 20.0f, 180.0f, 180.0f},   // diagonal
        {40.2f, 100.0f, 260.8f, 100.0f},  // flat
    };
    for (const auto& l : lines) {
        raster::SetupVertex a{l.x0, l.y0, 0, 1, 0, 255, 0, 0}, b{l.x1, l.y1, 0, 1, 0, 255, 0, 0};
        raster::LineShape shape;
        raster::PrimitivePlanes planes;
        ASSERT_TRUE(raster::setupLine(a, b, raster::PlaneOptions{}, shape, planes));
        std::map<std::pair<int, int>, int> whole, banded;
        raster::forEachLineRun(shape, 0, kHeight, kWidth, [&](int y, int x0, int x1) {
            for (int x = x0; x < x1; ++x) ++whole[{x, y}];
        });
        for (int y0 = 0; y0 < kHeight; y0 += kBand)
            raster::forEachLineRun(shape, y0, y0 + kBand, kWidth, [&](int y, int x0, int x1) {
                EXPECT_TRUE(y >= y0 && y < y0 + kBand);
                for (int x = x0; x < x1; ++x) ++banded[{x, y}];
            });
        EXPECT_EQ(banded, whole) << l.x0 << "," << l.y0;
        for (const auto& [at, count] : whole) EXPECT_EQ(count, 1);
        // The columns of the line inside the target, each with one pixel.
        const int first = std::max(std::min(shape.first, shape.last), 0);
        const int last = std::min(std::max(shape.first, shape.last), kWidth - 1);
        if (l.y0 >= 0 && l.y1 < kHeight) {
            EXPECT_EQ(int(whole.size()), last - first + 1);
        }
    }
}
