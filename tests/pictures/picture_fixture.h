// A 640x480 recording device with the triangle batch and one 256x256 picture.
#pragma once

#include "backend/vertex_batch.h"
#include "pictures/picture.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct PictureFixture : ::testing::Test {
    RecordingDevice device{640, 480};
    VertexBatch batch;
    Picture picture;

    void SetUp() override {
        batch.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(device));
        picture.device = &device;
        picture.batch = &batch;
        picture.width = 640;
        picture.height = 480;
        picture.texture = device.createTexture(256, 256, 1, TextureUsage::Plain,
                                               PixelFormat::A8R8G8B8, MemoryPool::Managed);
        device.clearLog();
    }

    std::vector<TLVertex> drawnVertices() const;
};

// Every vertex of every draw, in order.
inline std::vector<TLVertex> drawnVertices(const RecordingDevice& device) {
    std::vector<TLVertex> out;
    for (const RecordedCall* draw : device.draws())
        out.insert(out.end(), draw->vertices.begin(), draw->vertices.end());
    return out;
}

inline std::vector<TLVertex> PictureFixture::drawnVertices() const {
    return ::drawnVertices(device);
}

// Bounding box of drawn vertices: min x, min y, max x, max y.
struct Box {
    float left, top, right, bottom;
};

inline Box boxOf(const std::vector<TLVertex>& vertices) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const TLVertex& v : vertices) {
        b.left = std::min(b.left, v.x);
        b.top = std::min(b.top, v.y);
        b.right = std::max(b.right, v.x);
        b.bottom = std::max(b.bottom, v.y);
    }
    return b;
}
