// Throughput of the screen-space clippers on three kinds of triangles: wholly inside the
// 640x480 target, crossing its edges, and a random mix that includes some wholly outside.
#include "app/application.h"
#include "backend/clip.h"
#include "backend/vertex_batch.h"
#include "device/null_device.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Inside keeps centres within 40..600 by 40..440 with radius 30, so every corner lands within
// 10..630 by 10..470, inside the 640x480 target.
enum Layout { Inside, Crossing, Mixed };

// The three attributes the clip context points at for one corner, kept together so one vector
// element supplies all of a corner's pointers.
struct Corner {
    ScreenVertex position;
    VertexLight light;
    TexCoord texCoord;
};

// `count` triangles of corners placed by `layout`, the same for every run.
std::vector<Corner> makeTriangles(Layout layout, int count) {
    // A fixed seed gives every run and both clippers the same triangles, so their figures compare.
    std::mt19937 random(1234);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<Corner> corners;
    for (int t = 0; t < count; ++t) {
        double cx = uniform(40, 600), cy = uniform(40, 440), radius = 30;
        if (layout == Crossing) {
            // Centred on an edge or a corner of the target, reaching well past it.
            cx = uniform(0, 1) < 0.5 ? (uniform(0, 1) < 0.5 ? 0 : 640) : uniform(0, 640);
            cy = cx == 0 || cx == 640 ? uniform(0, 480) : (uniform(0, 1) < 0.5 ? 0 : 480);
            radius = 120;
        } else if (layout == Mixed) {
            // Centres reach half a target past each side, and radii reach 300, so some triangles
            // miss the target entirely.
            cx = uniform(-320, 960);
            cy = uniform(-240, 720);
            radius = uniform(10, 300);
        }
        for (int k = 0; k < 3; ++k) {
            Corner c;
            c.position = {cx + uniform(-radius, radius), cy + uniform(-radius, radius),
                          uniform(10, 2000)};
            c.light = {uniform(0, 1), uniform(0, 1), uniform(0, 1)};
            c.texCoord = {uniform(0, 1), uniform(0, 1)};
            corners.push_back(c);
        }
    }
    return corners;
}

void clipBenchmark(benchmark::State& state, bool textured, Layout layout) {
    constexpr int kTriangles = 4096;
    // The triangles are built before the timed loop, so only clipping and the flush are measured.
    std::vector<Corner> corners = makeTriangles(layout, kTriangles);

    NullDevice device;
    VertexBatch triangles, lines;
    initDeviceStates(device, triangles, lines);
    ClipContext context;
    context.width = 640;
    context.height = 480;
    context.fogDistance = 3000;
    context.surfaceColour = 0xC08040;
    context.device = &device;
    context.batch = &triangles;

    for (auto _ : state) {
        for (int t = 0; t < kTriangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                // Corners are stored three per triangle, so triangle t uses elements 3t to 3t+2.
                Corner& c = corners[static_cast<size_t>(3 * t + k)];
                context.position[k] = &c.position;
                context.light[k] = &c.light;
                context.texCoord[k] = &c.texCoord;
            }
            if (textured)
                clipTexturedTriangle(context);
            else
                clipTriangle(context);
        }
        // Resetting count after the flush starts each iteration with an empty batch.
        triangles.flushTriangles(device);
        triangles.count = 0;
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    // device.primitives[0] accumulates over every iteration, and kAvgIterations divides by the
    // iteration count. For example, 5324 primitives for 4096 inputs reads as 1.3.
    state.counters["out_per_in"] = benchmark::Counter(
        static_cast<double>(device.primitives[0]) / kTriangles, benchmark::Counter::kAvgIterations);
}

void BM_clipTriangle(benchmark::State& state, Layout layout) {
    clipBenchmark(state, false, layout);
}
void BM_clipTexturedTriangle(benchmark::State& state, Layout layout) {
    clipBenchmark(state, true, layout);
}

// Each capture registers a variant such as BM_clipTriangle/inside, with the layout passed as the
// extra argument.
BENCHMARK_CAPTURE(BM_clipTriangle, inside, Inside);
BENCHMARK_CAPTURE(BM_clipTriangle, crossing, Crossing);
BENCHMARK_CAPTURE(BM_clipTriangle, mixed, Mixed);
BENCHMARK_CAPTURE(BM_clipTexturedTriangle, inside, Inside);
BENCHMARK_CAPTURE(BM_clipTexturedTriangle, crossing, Crossing);
BENCHMARK_CAPTURE(BM_clipTexturedTriangle, mixed, Mixed);

} // namespace
