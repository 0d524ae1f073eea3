// Small scenes for the pipeline tests: a camera at the origin looking down +z with
// zoom 3.23 on a 640 x 480 target (so the image-plane distance is 640 pixels), a
// recording device and the two batches.
#pragma once

#include "backend/vertex_batch.h"
#include "pipeline/render_pass.h"
#include "pipeline/renderers.h"
#include "pipeline/transform.h"
#include "support/recording_device.h"
#include "scene/model.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

struct PipelineFixture : ::testing::Test {
    RecordingDevice device{640, 480};
    VertexBatch triangleBatch;
    VertexBatch lineBatch;
    FrameTarget target{device, triangleBatch, lineBatch, 640, 480, 0};
    Camera camera;
    LightList lights;
    VertexLight ambient{0, 0, 0};
    double fogDistance = 0.0;
    bool hideTranspInFog = true;

    // What a renderer sees: the fixture's target, lights, ambient and fog.
    DrawContext context() const { return {target, lights, ambient, fogDistance, hideTranspInFog}; }

    void SetUp() override {
        triangleBatch.capacity = kBatchCapacity;
        lineBatch.capacity = kBatchCapacity;
        ASSERT_TRUE(triangleBatch.create(device));
        ASSERT_TRUE(lineBatch.create(device));
        camera.projection = 640.0;
        device.clearLog();
    }

    // An object whose points are given in camera space (identity transform), projected,
    // with one polygon per index triple.
    std::unique_ptr<SceneObject> object(std::initializer_list<Vec3> points,
                                        std::initializer_list<std::vector<int>> polygons,
                                        uint32_t colour = 0xFFFFFF) {
        auto o = std::make_unique<SceneObject>();
        o->resizeMesh(static_cast<int>(points.size()), static_cast<int>(polygons.size()));
        int i = 0;
        for (const Vec3& p : points) o->points[i++] = p;
        i = 0;
        for (const auto& index : polygons) {
            Polygon& polygon = o->polygons[i++];
            for (int k = 0; k < 3; ++k)
                polygon.index[k] = k < static_cast<int>(index.size()) ? index[k] : -1;
            polygon.colour = colour;
        }
        buildObjectTransform(*o, camera, o->rotation, 1.0, target.width, target.height);
        transformPoints(*o);
        projectPoints(*o);
        return o;
    }

    // Flushes a batch as the render pass would and returns the vertices drawn.
    std::vector<TLVertex> flushed(VertexBatch& batch, bool lines = false) {
        const size_t before = device.draws().size();
        lines ? batch.flushLines(device) : batch.flushTriangles(device);
        batch.count = 0;
        auto draws = device.draws();
        return draws.size() > before ? draws.back()->vertices : std::vector<TLVertex>{};
    }
    size_t trianglesDrawn() { return flushed(triangleBatch).size() / 3; }
    size_t segmentsDrawn(VertexBatch& batch) { return flushed(batch, true).size() / 2; }
};

// A scene drawn into the fixture's target, its camera at the origin with zoom 3.23.
struct SceneFixture : PipelineFixture {
    Scene scene;

    void SetUp() override {
        PipelineFixture::SetUp();
        scene.zoom = 3.23;
    }

    void render(double time) { renderScene(scene, target, time); }
};

inline std::unique_ptr<Light> makeLight(const Camera& camera, Vec3 position, VertexLight colour,
                                        double range = 0) {
    auto light = std::make_unique<Light>();
    light->position = position;
    light->colour = colour;
    light->range = range;
    updateLightView(*light, camera);
    return light;
}
