#include "backend/vertex_batch.h"
#include "device/recording_device.h"

#include <gtest/gtest.h>

namespace {

struct BatchFixture : ::testing::Test {
    RecordingDevice device;
    VertexBatch batch;
    void SetUp() override {
        batch.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(device));
        device.clearLog();
    }
    // Writes one triangle the way the clippers do: room check first.
    void writeTriangle() {
        if (batch.count >= batch.capacity - 3) {
            batch.flushTriangles(device);
            batch.count = 0;
        }
        for (int i = 0; i < 3; ++i) batch.vertices[batch.count++] = TLVertex{};
    }
};

TEST_F(BatchFixture, FlushOfNothingMakesNoDeviceCall) {
    EXPECT_TRUE(batch.flushTriangles(device));
    EXPECT_TRUE(batch.flushLines(device));
    EXPECT_TRUE(batch.flushPoints(device));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(BatchFixture, FourThousandTrianglesAreTwoDraws) {
    for (int i = 0; i < 4000; ++i) writeTriangle();
    batch.flushTriangles(device);
    batch.count = 0;
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args[2], 3999u);
    EXPECT_EQ(draws[1]->args[2], 1u);
}

TEST_F(BatchFixture, FlushDrawsWholePrimitivesLeavesCountAndUnbindsStream) {
    struct Case {
        int count;
        const char* flush;
        const char* draw;
    };
    const Case cases[] = {
        {7, "triangles", "drawPrimitive(TriangleList, 0, 2)"},
        {5, "lines", "drawPrimitive(LineList, 0, 2)"},
        {1, "points", "drawPrimitive(PointList, 0, 1)"},
    };
    for (const Case& c : cases) {
        device.clearLog();
        batch.count = c.count;
        std::string which = c.flush;
        if (which == "triangles") batch.flushTriangles(device);
        if (which == "lines") batch.flushLines(device);
        if (which == "points") batch.flushPoints(device);
        EXPECT_EQ(batch.count, c.count) << which;
        auto log = device.log();
        ASSERT_EQ(log.size(), 5u) << which;
        EXPECT_EQ(log[0], "setStreamSource(1, 32)");
        EXPECT_EQ(log[1], "unlockVertexBuffer(1)");
        EXPECT_EQ(log[2], c.draw);
        EXPECT_EQ(log[3], "setStreamSource(0, 32)");
        EXPECT_EQ(log[4], "lockVertexBuffer(1, keep)");
        EXPECT_EQ(device.streamSource(), 0u);
    }
}

TEST_F(BatchFixture, FailedRelockLeavesBatchUnwritable) {
    batch.count = 3;
    device.failVertexBufferLocks = true;
    EXPECT_FALSE(batch.flushTriangles(device));
    EXPECT_FALSE(batch.writable());
    device.failVertexBufferLocks = false;
    batch.count = 3; // a writer that skipped still leaves a count the next flush clears
    EXPECT_TRUE(batch.flushTriangles(device));
    EXPECT_TRUE(batch.writable());
}

} // namespace
