// The production on the blank device: its load, each scene's render pass and the
// timeline player over stretches of the show. Counters per frame: triangles and lines
// handed to the device, draw calls and the main thread's allocations.
#include "app/allocation_counter.h"
#include "blank_demo.h"

#include "pipeline/render_pass.h"
#include "script/music.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The main thread's allocations and the device's counts over the measured calls only.
struct FrameTally {
    uint64_t allocations = 0;
    uint64_t frames = 0;

    template <typename Draw>
    void measure(Draw&& draw) {
        const uint64_t before = threadAllocations().calls;
        draw();
        allocations += threadAllocations().calls - before;
        ++frames;
    }

    void report(benchmark::State& state, const NullDevice& device) const {
        if (frames == 0) return;
        const double n = static_cast<double>(frames);
        state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
        state.counters["tris_per_frame"] =
            static_cast<double>(device.primitives[static_cast<int>(Primitive::TriangleList)]) / n;
        state.counters["lines_per_frame"] =
            static_cast<double>(device.primitives[static_cast<int>(Primitive::LineList)]) / n;
        state.counters["draws_per_frame"] = static_cast<double>(device.drawCalls) / n;
        state.SetItemsProcessed(static_cast<int64_t>(frames)); // items/s = frames per second
    }
};

BlankDemo* demoOrSkip(benchmark::State& state) {
    std::string error;
    BlankDemo* blank = sharedDemo(error);
    if (blank == nullptr) state.SkipWithError(error.c_str());
    return blank;
}

void renderOneScene(benchmark::State& state, int sceneIndex, double time) {
    BlankDemo* blank = demoOrSkip(state);
    if (blank == nullptr) return;
    Scene& scene = *blank->demo.scenes.at(sceneIndex);
    const Demo& d = blank->demo;
    const FrameTarget target{blank->device, blank->triangles, blank->lines,
                             d.screenWidth, d.screenHeight,   d.probeSurface};
    blank->device.resetCounts();
    FrameTally tally;
    for (auto _ : state) {
        tally.measure([&] {
            blank->device.beginScene();
            renderScene(scene, target, time);
            blank->device.endScene();
        });
    }
    tally.report(state, blank->device);
}

// Plays ticks [from, to) every `step` ticks, as a run at 1 frame per `step` ticks would.
void playStretch(benchmark::State& state, int from, int to, int step) {
    BlankDemo* blank = demoOrSkip(state);
    if (blank == nullptr) return;
    blank->device.resetCounts();
    FrameTally tally;
    for (auto _ : state) {
        for (int tick = from; tick < to; tick += step)
            tally.measure([&] { blank->demo.playFrame(tick); });
    }
    tally.report(state, blank->device);
    if (blank->exits != 0) state.SkipWithError("the demo asked to end the process");
}

// A whole load into a fresh device and Demo; what is left of it is torn down untimed.
void loadProduction(benchmark::State& state) {
    uint64_t allocations = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto blank = std::make_unique<BlankDemo>();
        state.ResumeTiming();
        const AllocationCount before = threadAllocations();
        std::string error;
        const bool loaded = blank->load(error);
        allocations += threadAllocations().calls - before.calls;
        bytes += threadAllocations().bytes - before.bytes;
        state.PauseTiming();
        blank.reset();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (state.iterations() == 0) return;
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocations) / n;
    state.counters["MB_allocated"] = static_cast<double>(bytes) / n / (1 << 20);
}

// Keys-only scenes (loadkeys) are never drawn and are left out.
bool drawsSomething(const Scene& scene) {
    if (scene.keysOnly) return false;
    for (const RenderList* list : {&scene.plainList, &scene.smoothList, &scene.outlineList,
                                   &scene.transparentList, &scene.transparentOutlineList})
        if (!list->objects.empty()) return true;
    return false;
}

struct Section {
    const char* name;
    int from, to;
};

// The sections of the built-in script, in ticks.
constexpr Section kSections[] = {
    {"intro", 0, 640},       {"tunnel", 640, 1600},   {"knot", 1600, 2560},
    {"city", 2560, 3520},    {"crystal", 3520, 4480}, {"planets", 4480, 5440},
    {"terrain", 5440, 6400}, {"outro", 6400, 7200},
};

} // namespace

// Registers every benchmark of the production; loads it once to learn its scenes.
void registerProductionBenchmarks() {
    std::string error;
    if (BlankDemo* blank = sharedDemo(error)) {
        const SceneList& scenes = blank->demo.scenes;
        for (int i = 0; i < scenes.count(); ++i) {
            const Scene& scene = *scenes.at(i);
            if (!drawsSomething(scene)) continue;
            const double length = scene.loopLength > 0 ? scene.loopLength : 300;
            for (double share : {0.1, 0.45, 0.8}) {
                const double time = static_cast<int>(length * share);
                char name[96];
                std::snprintf(name, sizeof name, "render/%s/time:%g", scene.name.c_str(), time);
                benchmark::RegisterBenchmark(name, renderOneScene, i, time);
            }
        }
    } else {
        std::fprintf(stderr, "demo_bench: %s; the production's benchmarks are skipped\n",
                     error.c_str());
        benchmark::RegisterBenchmark("render", [](benchmark::State& state) { demoOrSkip(state); });
    }
    for (const Section& s : kSections) {
        benchmark::RegisterBenchmark((std::string("playFrame/") + s.name).c_str(), playStretch,
                                     s.from, s.to, 5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("playFrame/show_step20", playStretch, 0, kShowEndTick, 20)
        ->Unit(benchmark::kMillisecond);
    // Last: it releases the audio layer that the shared demo's music lives in.
    benchmark::RegisterBenchmark("load", loadProduction)->Unit(benchmark::kMillisecond);
}
