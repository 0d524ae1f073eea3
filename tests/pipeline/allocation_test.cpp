// The per-frame path allocates nothing: a whole scene is rendered under a counting
// global operator new.
#include "backend/vertex_batch.h"
#include "pipeline/render_pass.h"
#include "support/recording_device.h"
#include "scene/lens_flare.h"
#include "scene/model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
bool countingAllocations = false;
long allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (countingAllocations) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The other forms come to the same malloc and free, so whatever one of them allocates
// (the GL driver in this program uses the array and nothrow forms) is freed by its own kind.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// The recording back end logs every call, which allocates; this one answers the calls of
// a frame without keeping anything.
class QuietBackEnd : public RecordingBackEnd {
public:
    int drawCalls = 0;

    void clear(bool, bool, uint32_t, float) override {}
    DisplayMode displayMode() override { return mode; }
    SurfaceId renderTarget() override { return 1; }
    SurfaceDesc surfaceDesc(SurfaceId) override { return {1, 1, PixelFormat::X8R8G8B8}; }
    bool copyRects(SurfaceId, const PixelRect*, int, SurfaceId, const PixelPoint*) override {
        return true;
    }
    bool lockSurface(SurfaceId, LockedRect& out) override {
        out.bits = pixel_;
        out.pitch = 4;
        return true;
    }
    void unlockSurface(SurfaceId) override {}
    void draw(const DrawState&, const DrawVertices&) override { ++drawCalls; }

private:
    uint8_t pixel_[4] = {};
};

TEST(PerFrameAllocation, RenderingAWholeSceneAllocatesNothing) {
    QuietBackEnd quiet;
    GraphicsDevice device(quiet);
    VertexBatch triangles, lines;
    triangles.capacity = lines.capacity = kBatchCapacity;
    ASSERT_TRUE(triangles.create(device));
    ASSERT_TRUE(lines.create(device));
    Texture texture;
    texture.texture = 3;

    const FrameTarget target{device, triangles, lines, 640, 480, 0};
    Scene scene;
    scene.zoom = 3.23;
    scene.fogDistance = 5000;
    scene.slowFlares = true;
    scene.ambient = {0.2, 0.2, 0.2};
    scene.loopLength = 100;

    MotionKey a, b;
    b.frame = 100;
    b.channels[MotionKey::Z] = 1;
    for (MotionKey* k : {&a, &b})
        k->channels[MotionKey::ScaleX] = k->channels[MotionKey::ScaleY] =
            k->channels[MotionKey::ScaleZ] = 1;
    Motion motion;
    motion.keys = std::make_shared<const std::vector<MotionKey>>(std::vector<MotionKey>{a, b});

    // A mesh in every list, textured and not, with a polygon across the near plane.
    RenderList* lists[] = {&scene.plainList, &scene.smoothList, &scene.outlineList,
                           &scene.transparentList, &scene.transparentOutlineList};
    for (RenderList* list : lists) {
        for (bool textured : {false, true}) {
            auto o = std::make_unique<SceneObject>();
            o->resizeMesh(5, 3);
            o->points = {{0, 0, 10}, {0, 20, 10}, {20, 0, 10}, {0, 0, -20}, {5, 5, 30}};
            const int polygons[3][3] = {{0, 1, 2}, {3, 1, 2}, {4, 0, -1}};
            for (int p = 0; p < 3; ++p)
                for (int k = 0; k < 3; ++k) o->polygons[p].index[k] = polygons[p][k];
            o->texture = textured ? &texture : nullptr;
            o->motion = motion;
            list->appendObject(std::move(o));
        }
    }
    auto light = std::make_unique<Light>();
    light->colour = {1, 1, 1};
    light->motion = motion;
    scene.lights.push_back(std::move(light));
    auto flare = std::make_unique<LensFlare>(100, &texture);
    flare->position = {0, 0, 1000};
    scene.plainList.appendObject(std::move(flare));

    countingAllocations = true;
    for (double time : {10.0, 150.0, 260.0}) renderScene(scene, target, time);
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(quiet.drawCalls, 10);
}

} // namespace
