/*
 * Checks VertexBatch against a RecordingDevice that logs each device call. The fixture creates a
 * batch of kBatchCapacity vertices and clears the log, so each test sees only its own calls. A
 * flush draws only the whole primitives in count and leaves count for the caller to zero. It also
 * unbinds the stream and relocks the buffer for further writes.
 */
#include "backend/vertex_batch.h"
#include "support/recording_device.h"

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
            // Flushing leaves count as it was (the case test checks this), so the writer zeroes it
            // itself.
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
    // The room check flushes once count reaches 11997, after 3999 triangles, and the last triangle
    // waits for the closing flush.
    EXPECT_EQ(draws[0]->primitiveCount, 3999u);
    EXPECT_EQ(draws[1]->primitiveCount, 1u);
}

TEST_F(BatchFixture, FlushDrawsWholePrimitivesLeavesCountAndUnbindsStream) {
    struct Case {
        int count;
        const char* flush;
        const char* draw;
    };
    // Seven vertices hold two whole triangles with one vertex over, and five hold two lines;
    // leftover vertices are not drawn.
    const Case cases[] = {
        {7, "triangles", "draw(TriangleList, 2)"},
        {5, "lines", "draw(LineList, 2)"},
        {1, "points", "draw(PointList, 1)"},
    };
    for (const Case& c : cases) {
        device.clearLog();
        batch.count = c.count;
        std::string which = c.flush;
        if (which == "triangles") batch.flushTriangles(device);
        if (which == "lines") batch.flushLines(device);
        if (which == "points") batch.flushPoints(device);
        EXPECT_EQ(batch.count, c.count) << which;
        EXPECT_EQ(device.log(), std::vector<std::string>{c.draw}) << which;
        ASSERT_EQ(device.draws().size(), 1u);
        EXPECT_EQ(device.draws()[0]->stride, 32u); // from buffer 1, in Screen vertices
        EXPECT_EQ(device.draws()[0]->format, VertexFormat::Screen);
        EXPECT_EQ(device.streamSource(), 0u);
        EXPECT_TRUE(batch.writable()); // locked again for the next writes
    }
}

TEST_F(BatchFixture, FailedRelockLeavesBatchUnwritable) {
    batch.count = 3;
    device.failVertexBufferLocks = true;
    // When the relock fails, flush returns false and the batch stays unwritable until a later
    // flush relocks it.
    EXPECT_FALSE(batch.flushTriangles(device));
    EXPECT_FALSE(batch.writable());
    device.failVertexBufferLocks = false;
    batch.count = 3; // a writer that skipped still leaves a count the next flush clears
    EXPECT_TRUE(batch.flushTriangles(device));
    EXPECT_TRUE(batch.writable());
}

} // namespace
