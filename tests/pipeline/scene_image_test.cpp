// Whole scenes rendered by each drawing device (OpenGL in headless mode, the CPU
// rasteriser) and compared with small reference images in golden/, made on OpenGL.
//
// Tolerance: each channel may differ by up to 8 everywhere but on 1% of the pixels (edge
// pixels can flip between rasterisers), and the mean difference over every channel of
// every pixel stays small, so that a shade that is a little off everywhere shows too.
//
// To make the references anew, run the OpenGL instances with DEMO_UPDATE_GOLDEN=1: they
// write the images and fail, naming them, so that nobody mistakes the run for a pass.
// Look at the images before committing them.
#include "app/application.h"
#include "backend/vertex_batch.h"
#include "device/cpu/cpu_device.h"
#include "device/gl/gl_device.h"
#include "imagefile/image.h"
#include "imagefile/png_file.h"
#include "pipeline/render_pass.h"
#include "scene/lens_flare.h"
#include "scene/model.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 120;

// A cube of side 2s with faces turned outwards, each face a quad of two triangles with
// texture coordinates over the whole image.
std::unique_ptr<SceneObject> cube(double s, uint32_t colour) {
    auto o = std::make_unique<SceneObject>();
    o->resizeMesh(8, 12);
    for (int i = 0; i < 8; ++i) o->points[i] = {i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s};
    const int faces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0},
                             {1, 3, 7, 5}, {2, 6, 7, 3}, {4, 0, 1, 5}};
    const TexCoord corner[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int f = 0; f < 6; ++f) {
        const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t) {
            Polygon& p = o->polygons[f * 2 + t];
            for (int k = 0; k < 3; ++k) {
                p.index[k] = faces[f][order[t][k]];
                p.uv[k] = corner[order[t][k]];
            }
            p.colour = colour;
        }
    }
    return o;
}

// A floor of n x n quads at height y from z = z0 to z1, crossing the near plane.
std::unique_ptr<SceneObject> floorGrid(int n, double y, double z0, double z1, uint32_t colour) {
    auto o = std::make_unique<SceneObject>();
    o->resizeMesh((n + 1) * (n + 1), n * n * 2);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            o->points[j * (n + 1) + i] = {-200 + 400.0 * i / n, y, z0 + (z1 - z0) * j / n};
    int p = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            // Seen from above: clockwise with +z up the screen.
            const int tris[2][3] = {{a, c, d}, {a, d, b}};
            for (const auto& t : tris) {
                for (int k = 0; k < 3; ++k) o->polygons[p].index[k] = t[k];
                o->polygons[p++].colour = colour;
            }
        }
    return o;
}

// Parameterised by the device: "gl" or "cpu".
class SceneImageTest : public ::testing::TestWithParam<std::string> {
protected:
    SceneImageTest() : device(isGl() ? static_cast<DeviceBackEnd&>(gl) : cpu) {}

    bool isGl() const { return GetParam() == "gl"; }

    void SetUp() override {
        std::string error;
        if (isGl()) {
            WindowSettings ws;
            ws.width = kWidth;
            ws.height = kHeight;
            ws.headless = true;
            ws.title = "scene test";
            ASSERT_TRUE(window.open(ws, error)) << error;
            ASSERT_TRUE(gl.create(window, {kWidth, kHeight, 32, false}, error)) << error;
        } else {
            ASSERT_TRUE(cpu.create({kWidth, kHeight, 32, false}, error)) << error;
        }
        initDeviceStates(device, triangleBatch, lineBatch);

        checker.texture = device.createTexture(8, 8, 1, TextureUsage::Plain, PixelFormat::X8R8G8B8,
                                               MemoryPool::Managed);
        LockedRect rect;
        ASSERT_TRUE(device.lockTexture(checker.texture, 0, rect));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t texel = (x + y) % 2 ? 0xFFE0C020 : 0xFF2040A0;
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &texel, 4);
            }
        device.unlockTexture(checker.texture, 0);

        scene.zoom = 3.23;
        scene.loopLength = 100;
        scene.ambient = {0.15, 0.15, 0.15};
        scene.fogColour = 0x102040;
        scene.camera.position = {0, 20, 0};
        scene.camera.rotation = {10, 0, 0}; // looking slightly down

        add(scene.plainList, cube(20, 0xFF8040), {-45, 10, 150}, {20, 30, 0});
        add(scene.plainList, cube(20, 0xFFFFFF), {45, 10, 150}, {-15, 40, 10})->texture = &checker;
        add(scene.smoothList, cube(15, 0x40FF80), {0, 40, 220}, {45, 45, 0});
        add(scene.outlineList, cube(25, 0xFFFFFF), {0, 10, 100}, {0, 20, 0});
        add(scene.transparentList, cube(30, 0x8080FF), {-20, 40, 300}, {0, 0, 0});
        add(scene.plainList, floorGrid(8, -10, 0.2, 600, 0x808080), {0, 0, 0}, {0, 0, 0});

        auto light = std::make_unique<Light>();
        light->position = {-100, 150, 50};
        light->colour = {1, 0.95, 0.9};
        scene.lights.push_back(std::move(light));
    }

    void TearDown() override {
        triangleBatch.release(device);
        lineBatch.release(device);
        if (isGl())
            gl.release();
        else
            cpu.release();
    }

    SceneObject* add(RenderList& list, std::unique_ptr<SceneObject> o, Vec3 position,
                     Angles rotation) {
        o->position = position;
        o->rotation = rotation;
        SceneObject* raw = o.get();
        list.appendObject(std::move(o));
        return raw;
    }

    std::vector<uint32_t> renderPixels() {
        device.beginScene();
        renderScene(scene, {device, triangleBatch, lineBatch, kWidth, kHeight, probeSurface}, 0);
        device.endScene();
        LockedRect rect;
        EXPECT_TRUE(device.lockSurface(device.backBuffer(), rect));
        std::vector<uint32_t> out(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t v;
                std::memcpy(&v, rect.bits + y * rect.pitch + x * 4, 4);
                out[y * kWidth + x] = v | 0xFF000000;
            }
        device.unlockSurface(device.backBuffer());
        return out;
    }

    void compareWithGolden(const std::vector<uint32_t>& pixels, const std::string& name) {
        const std::string path = std::string(DEMO_TEST_DIR) + "/pipeline/golden/" + name;
        std::string error;
        if (std::getenv("DEMO_UPDATE_GOLDEN")) {
            if (!isGl()) GTEST_SKIP() << "the references are made on OpenGL";
            ASSERT_TRUE(writePng(path, kWidth, kHeight, pixels.data(), error)) << error;
            FAIL() << "wrote the reference " << path
                   << "; look at it, then run again without DEMO_UPDATE_GOLDEN";
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readFileBytes(path, bytes, error)) << path << ": " << error;
        DecodedImage golden;
        ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), golden, error)) << error;
        ASSERT_EQ(golden.width, kWidth);
        ASSERT_EQ(golden.height, kHeight);
        int far = 0, worst = 0;
        int64_t sum = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            int diff = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int channel =
                    std::abs(int(pixels[i] >> shift & 0xFF) - int(golden.argb[i] >> shift & 0xFF));
                diff = std::max(diff, channel);
                sum += channel;
            }
            worst = std::max(worst, diff);
            if (diff > 8) ++far;
        }
        const double mean = double(sum) / (3.0 * double(pixels.size()));
        EXPECT_LE(far, kWidth * kHeight / 100) << name << ": worst channel difference " << worst;
        EXPECT_LE(mean, kMeanLimit) << name << ": mean channel difference";
        if (far > kWidth * kHeight / 100 || mean > kMeanLimit) {
            const std::string actual =
                std::string(DEMO_BINARY_DIR) + "/actual_" + GetParam() + "_" + name;
            writePng(actual, kWidth, kHeight, pixels.data(), error);
            ADD_FAILURE() << "this run's picture: " << actual;
        }
    }

    // The largest mean difference per channel (0-255) from a reference.
    static constexpr double kMeanLimit = 0.5;

    Window window;
    OpenGLDevice gl;
    CpuDevice cpu;
    GraphicsDevice device;
    VertexBatch triangleBatch, lineBatch;
    Texture checker;
    Scene scene;
    SurfaceId probeSurface = 0;
};

TEST_P(SceneImageTest, SceneWithEveryListMatchesItsReference) {
    compareWithGolden(renderPixels(), "scene_lists.png");
}

TEST_P(SceneImageTest, FoggedSceneMatchesItsReference) {
    scene.fogDistance = 450;
    compareWithGolden(renderPixels(), "scene_fog.png");
}

TEST_P(SceneImageTest, FlareShowsOnlyWhileItsCentreIsUncoveredAndLeavesNoDot) {
    Texture white;
    white.texture = device.createTexture(4, 4, 1, TextureUsage::Plain, PixelFormat::X8R8G8B8,
                                         MemoryPool::Managed);
    LockedRect rect;
    ASSERT_TRUE(device.lockTexture(white.texture, 0, rect));
    for (int y = 0; y < 4; ++y) std::memset(rect.bits + y * rect.pitch, 0xFF, 16);
    device.unlockTexture(white.texture, 0);
    probeSurface = device.createImageSurface(1, 1, device.displayMode().format);
    ASSERT_NE(probeSurface, 0u);

    auto owned = std::make_unique<LensFlare>(40, &white);
    LensFlare* flare = owned.get();
    scene.plainList.appendObject(std::move(owned));

    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    };
    flare->position = {0, 0, -100}; // behind the camera: neither probed nor drawn
    const std::vector<uint32_t> without = renderPixels();
    flare->position = {165, 80, 417}; // in the empty sky at the top right
    const std::vector<uint32_t> open = renderPixels();
    flare->position = {-135, -10, 450}; // straight behind the orange cube
    const std::vector<uint32_t> covered = renderPixels();

    EXPECT_GT(differing(open, without), 20);
    EXPECT_EQ(differing(covered, without), 0); // no flare and no probe dot
}

INSTANTIATE_TEST_SUITE_P(Devices, SceneImageTest, ::testing::Values("gl", "cpu"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

} // namespace
