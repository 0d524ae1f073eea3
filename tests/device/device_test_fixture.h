// Each drawing device on a small back buffer, with helpers to draw and read pixels: the
// tests are parameterised by the device ("gl": OpenGL on a headless window, "cpu": the CPU
// rasteriser with the best SIMD code the processor runs; "cpu_avx2" and "cpu_sse4": the
// same held to narrower instruction sets, as on older processors), so all pass one table
// of pixel tests. A context that cannot be created fails the test: the machines that run
// these have Mesa.
#pragma once

#include "device/cpu/cpu_device.h"
#include "device/device.h"
#include "device/vertex.h"
#include "device/gl/gl_device.h"
#include "window/window.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

inline TLVertex vertex(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f, float u = 0,
                       float v = 0, float rhw = 1, uint32_t specular = 0xFF000000) {
    return TLVertex{x, y, z, rhw, diffuse, specular, u, v};
}

class DeviceTest : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int kSize = 16;

    void SetUp() override {
        if (GetParam() == "cpu_avx2") hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL);
        if (GetParam() == "cpu_sse4") hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL | HWY_AVX2);
        open({kSize, kSize, 32, false});
    }
    void TearDown() override {
        release();
        hwy::DisableTargets(0);
    }

    bool isGl() const { return GetParam() == "gl"; }

    void release() {
        if (isGl())
            gl.release();
        else
            cpu.release();
    }

    // Releases the device and its window and opens them again with other settings.
    void reopen(const DeviceSettings& settings) {
        release();
        window.close();
        windowOpen = false;
        open(settings);
    }

    // Creates the device under test in its default state (its window first for OpenGL,
    // unless one is open).
    void create(const DeviceSettings& settings) {
        std::string error;
        if (isGl()) {
            WindowSettings ws;
            ws.width = settings.width;
            ws.height = settings.height;
            ws.headless = true;
            ws.title = "test";
            if (!windowOpen) {
                ASSERT_TRUE(window.open(ws, error)) << error;
                windowOpen = true;
            }
            ASSERT_TRUE(gl.create(window, settings, error)) << error;
        } else {
            ASSERT_TRUE(cpu.create(settings, error)) << error;
        }
        frontEnd = std::make_unique<GraphicsDevice>(isGl() ? static_cast<DeviceBackEnd&>(gl) : cpu);
    }

    // The front end over the device under test, new with each create().
    GraphicsDevice& device() { return *frontEnd; }

    // The device as the tests draw with it: culling off and a vertex buffer.
    void open(const DeviceSettings& settings) {
        create(settings);
        if (HasFatalFailure()) return;
        device().setRenderState(RenderState::CullMode, Cull::None);
        buffer = device().createVertexBuffer(4096 * sizeof(TLVertex), VertexFormat::Screen, false);
        ASSERT_NE(buffer, 0u);
    }

    void draw(Primitive type, const std::vector<TLVertex>& vertices) {
        void* memory = device().lockVertexBuffer(buffer, true);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, vertices.data(), vertices.size() * sizeof(TLVertex));
        device().unlockVertexBuffer(buffer);
        device().setVertexFormat(VertexFormat::Screen);
        device().setStreamSource(buffer, sizeof(TLVertex));
        uint32_t per = type == Primitive::TriangleList ? 3 : type == Primitive::LineList ? 2 : 1;
        device().drawPrimitive(type, 0, uint32_t(vertices.size()) / per);
        device().setStreamSource(0, sizeof(TLVertex));
    }

    // A rectangle whose corners lie on pixel centres: it covers the pixels
    // [x0, x1) x [y0, y1) by the top-left rule.
    void quad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
              uint32_t specular = 0xFF000000) {
        TLVertex a = vertex(x0, y0, diffuse, z, u0, v0, 1, specular);
        TLVertex b = vertex(x1, y0, diffuse, z, u1, v0, 1, specular);
        TLVertex c = vertex(x1, y1, diffuse, z, u1, v1, 1, specular);
        TLVertex d = vertex(x0, y1, diffuse, z, u0, v1, 1, specular);
        draw(Primitive::TriangleList, {a, b, c, a, c, d});
    }

    // The whole back buffer as 0x00RRGGBB values, row 0 at the top.
    std::vector<uint32_t> backPixels() {
        LockedRect rect;
        EXPECT_TRUE(device().lockSurface(device().backBuffer(), rect));
        std::vector<uint32_t> out(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                uint32_t v;
                std::memcpy(&v, rect.bits + y * rect.pitch + x * 4, 4);
                out[y * kSize + x] = v & 0xFFFFFF;
            }
        device().unlockSurface(device().backBuffer());
        return out;
    }
    uint32_t pixel(int x, int y) { return backPixels()[y * kSize + x]; }

    TextureId texture(int w, int h, PixelFormat format, const std::vector<uint32_t>& texels,
                      int levels = 1) {
        TextureId t =
            device().createTexture(w, h, levels, TextureUsage::Plain, format, MemoryPool::Managed);
        EXPECT_NE(t, 0u);
        LockedRect rect;
        EXPECT_TRUE(device().lockTexture(t, 0, rect));
        int bpp = bytesPerPixel(format);
        for (int i = 0; i < w * h; ++i)
            std::memcpy(rect.bits + (i / w) * rect.pitch + (i % w) * bpp, &texels[i], bpp);
        device().unlockTexture(t, 0);
        return t;
    }

    // Colour and alpha straight from the texture, point sampling.
    void selectTexture(TextureId t) {
        device().setTexture(0, t);
        device().setStageState(0, StageState::ColourOp, StageOp::SelectArg1);
        device().setStageState(0, StageState::ColourArg1, StageArg::Texture);
        device().setStageState(0, StageState::AlphaOp, StageOp::SelectArg1);
        device().setStageState(0, StageState::AlphaArg1, StageArg::Texture);
    }

    Window window;
    bool windowOpen = false;
    OpenGLDevice gl;
    CpuDevice cpu;
    std::unique_ptr<GraphicsDevice> frontEnd;
    BufferId buffer = 0;
};

inline std::string deviceParamName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

// Channel-wise comparison of 0x00RRGGBB values with a tolerance.
inline ::testing::AssertionResult nearColour(uint32_t actual, uint32_t expected,
                                             int tolerance = 2) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}
