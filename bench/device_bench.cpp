// The drawing devices alone, on the kinds of work the show gives them: full-screen
// textured layers in each blend mode, a batch of Gouraud depth-tested triangles and a
// 512x512 render-target pass. Each benchmark runs on the CPU device ("cpu") and on the
// OpenGL device through a headless window ("gl", llvmpipe on machines without a GPU), and
// waits for the drawing (finish) in every iteration.
#include "app/allocation_counter.h"
#include "device/cpu/cpu_device.h"
#include "device/device.h"
#include "device/gl/gl_device.h"
#include "device/vertex.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One device of either kind on a back buffer of the given size.
struct BenchDevice {
    Window window;
    OpenGLDevice gl;
    CpuDevice cpu;
    std::unique_ptr<GraphicsDevice> frontEnd;
    GraphicsDevice* device = nullptr;
    BufferId buffer = 0;
    int width = 0, height = 0;

    bool open(const std::string& kind, int w, int h, std::string& error) {
        width = w;
        height = h;
        const DeviceSettings settings{w, h, 32, false};
        if (kind == "gl") {
            WindowSettings ws;
            ws.width = w;
            ws.height = h;
            ws.headless = true;
            ws.title = "bench";
            if (!window.open(ws, error) || !gl.create(window, settings, error)) return false;
            frontEnd = std::make_unique<GraphicsDevice>(gl);
        } else {
            if (!cpu.create(settings, error)) return false;
            frontEnd = std::make_unique<GraphicsDevice>(cpu);
        }
        device = frontEnd.get();
        device->setRenderState(RenderState::CullMode, Cull::None);
        buffer = device->createVertexBuffer(4096 * sizeof(TLVertex), VertexFormat::Screen, true);
        return true;
    }
    ~BenchDevice() {
        if (device && &device->backEnd() == &gl) gl.release();
    }

    void draw(const TLVertex* v, size_t count) {
        std::memcpy(device->lockVertexBuffer(buffer, true), v, count * sizeof(TLVertex));
        device->unlockVertexBuffer(buffer);
        device->setVertexFormat(VertexFormat::Screen);
        device->setStreamSource(buffer, sizeof(TLVertex));
        device->drawPrimitive(Primitive::TriangleList, 0, uint32_t(count / 3));
    }

    // A 256x256 texture of soft noise, alpha varying too where the format has it.
    TextureId noiseTexture(PixelFormat format = PixelFormat::A8R8G8B8) {
        TextureId t =
            device->createTexture(256, 256, 1, TextureUsage::Plain, format, MemoryPool::Managed);
        LockedRect rect;
        if (!device->lockTexture(t, 0, rect)) return 0;
        std::mt19937 random(3);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint32_t v = random();
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &v, 4);
            }
        device->unlockTexture(t, 0);
        return t;
    }

    // A textured quad over the whole target, bilinear; turned by `degrees` about the
    // target's centre and grown by `scale` (a turned picture, as the show's glows are).
    void layer(TextureId texture, int w, int h, uint32_t colour, float degrees = 0,
               float scale = 1) {
        device->setTexture(0, texture);
        for (StageState s : {StageState::MinFilter, StageState::MagFilter})
            device->setStageState(0, s, Filter::Linear);
        const float turn = degrees * 3.14159265f / 180.0f;
        const float cs = std::cos(turn) * scale, sn = std::sin(turn) * scale;
        const float cx = float(w) / 2 - 0.5f, cy = float(h) / 2 - 0.5f;
        auto corner = [&](float x, float y, float u, float v) {
            const float dx = x - cx - 0.5f, dy = y - cy - 0.5f;
            return TLVertex{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, 0.5f, 1, colour,
                            0xFF000000, u, v};
        };
        const TLVertex a = corner(0, 0, 0, 0), b = corner(float(w), 0, 1, 0),
                       c = corner(float(w), float(h), 1, 1), d = corner(0, float(h), 0, 1);
        const TLVertex v[] = {a, b, c, a, c, d};
        draw(v, 6);
    }
};

std::unique_ptr<BenchDevice> openOrSkip(benchmark::State& state, const std::string& kind, int w,
                                        int h) {
    auto d = std::make_unique<BenchDevice>();
    std::string error;
    if (!d->open(kind, w, h, error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return d;
}

// CPU time of the whole process (every worker and driver thread), in milliseconds: on a
// shared machine the wall time shows the other load too, this shows the device's own work.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Reports the process CPU time per unit of work since `startMs`, and the calling thread's
// allocations per iteration since `startAllocations` (0 for the CPU device once warm).
void reportCpu(benchmark::State& state, double startMs, double unitsPerIteration, const char* name,
               uint64_t startAllocations) {
    if (state.iterations() == 0) return;
    const double n = double(state.iterations());
    state.counters[name] = (processCpuMs() - startMs) / (n * unitsPerIteration);
    state.counters["allocs"] = double(threadAllocations().calls - startAllocations) / n;
}

// A few rounds of the work before measuring, so the device's queues have grown to size.
template <typename Work>
void warmUp(Work&& work) {
    for (int i = 0; i < 3; ++i) work();
}

struct BlendMode {
    const char* name;
    bool enable;
    uint32_t src, dest;
    PixelFormat texture = PixelFormat::A8R8G8B8;
    float degrees = 0; // the layers turned by this much, and grown to cover the target
};
constexpr BlendMode kBlends[] = {
    {"opaque", false, Blend::One, Blend::Zero},
    {"add", true, Blend::One, Blend::One},
    {"alpha_add", true, Blend::SrcAlpha, Blend::One},
    {"alpha_blend", true, Blend::SrcAlpha, Blend::InvSrcAlpha},
    {"colour_add", true, Blend::SrcColour, Blend::One},
    // The show's glow: a picture without alpha added at an opacity.
    {"glow", true, Blend::SrcAlpha, Blend::One, PixelFormat::X8R8G8B8},
    // The same turned by two degrees, as the knot's glow is at its ends.
    {"glow_turned", true, Blend::SrcAlpha, Blend::One, PixelFormat::X8R8G8B8, 2},
};

// Ten full-screen layers per iteration; the counter gives the time of one.
void layers(benchmark::State& state, std::string kind, BlendMode blend, int w, int h) {
    auto d = openOrSkip(state, kind, w, h);
    if (!d) return;
    GraphicsDevice& device = *d->device;
    const TextureId texture = d->noiseTexture(blend.texture);
    device.setRenderState(RenderState::DepthTest, 0);
    device.setRenderState(RenderState::BlendEnable, blend.enable);
    device.setRenderState(RenderState::SrcBlend, blend.src);
    device.setRenderState(RenderState::DestBlend, blend.dest);
    constexpr int kLayers = 10;
    auto work = [&] {
        for (int i = 0; i < kLayers; ++i)
            d->layer(texture, w, h, 0x80FFFFFF, blend.degrees, blend.degrees != 0 ? 1.1f : 1.0f);
        device.finish();
    };
    warmUp(work);
    const double start = processCpuMs();
    const uint64_t allocations = threadAllocations().calls;
    for (auto _ : state) work();
    reportCpu(state, start, kLayers, "cpu_ms_per_layer", allocations);
    state.counters["layer"] = benchmark::Counter(
        kLayers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 2000 Gouraud, depth-tested, fogged triangles of about 150 pixels each, in draws of 200,
// with perspective; plus the clear that starts a frame.
void triangles(benchmark::State& state, std::string kind) {
    auto d = openOrSkip(state, kind, 640, 480);
    if (!d) return;
    GraphicsDevice& device = *d->device;
    device.setRenderState(RenderState::FogEnable, 1);
    device.setRenderState(RenderState::FogColour, 0x102030);
    std::vector<TLVertex> v;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(0, 640), y(0, 480), unit(0, 1), offset(-12, 12);
    for (int i = 0; i < 2000; ++i) {
        const float cx = x(random), cy = y(random);
        for (int k = 0; k < 3; ++k) {
            const float rhw = 0.1f + unit(random) * 0.05f;
            v.push_back(TLVertex{cx + offset(random), cy + offset(random), unit(random), rhw,
                                 uint32_t(random()) | 0xFF000000u, uint32_t(random()), 0, 0});
        }
    }
    auto work = [&] {
        device.clear(true, true, 0, 1.0f);
        for (size_t i = 0; i < v.size(); i += 600) d->draw(v.data() + i, 600);
        device.finish();
    };
    warmUp(work);
    const double start = processCpuMs();
    const uint64_t allocations = threadAllocations().calls;
    for (auto _ : state) work();
    reportCpu(state, start, 1, "cpu_ms", allocations);
    state.counters["triangles"] =
        benchmark::Counter(2000, benchmark::Counter::kIsIterationInvariantRate);
}

// A 512x512 target: cleared, 500 triangles and an additive layer drawn into it, then shown
// as a layer of the 640x480 frame.
void targetPass(benchmark::State& state, std::string kind) {
    auto d = openOrSkip(state, kind, 640, 480);
    if (!d) return;
    GraphicsDevice& device = *d->device;
    const TextureId noise = d->noiseTexture();
    const TextureId target = device.createTexture(512, 512, 1, TextureUsage::RenderTarget,
                                                  PixelFormat::X8R8G8B8, MemoryPool::Default);
    const SurfaceId depth = device.createDepthSurface(512, 512, PixelFormat::D24S8);
    const SurfaceId back = device.renderTarget(), backDepth = device.depthSurface();
    std::vector<TLVertex> v;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> x(0, 512), unit(0, 1), offset(-20, 20);
    for (int i = 0; i < 500; ++i) {
        const float cx = x(random), cy = x(random);
        for (int k = 0; k < 3; ++k)
            v.push_back(TLVertex{cx + offset(random), cy + offset(random), unit(random), 1,
                                 uint32_t(random()) | 0xFF000000u, 0xFF000000, 0, 0});
    }
    auto work = [&] {
        device.setRenderTarget(device.textureSurface(target, 0), depth);
        device.clear(true, true, 0, 1.0f);
        device.setTexture(0, 0);
        device.setRenderState(RenderState::DepthTest, 1);
        device.setRenderState(RenderState::BlendEnable, 0);
        d->draw(v.data(), v.size());
        device.setRenderState(RenderState::DepthTest, 0);
        device.setRenderState(RenderState::BlendEnable, 1);
        device.setRenderState(RenderState::SrcBlend, Blend::One);
        device.setRenderState(RenderState::DestBlend, Blend::One);
        d->layer(noise, 512, 512, 0xFF404040);
        device.setRenderTarget(back, backDepth);
        d->layer(target, 640, 480, 0xFFFFFFFF);
        device.finish();
    };
    warmUp(work);
    const double start = processCpuMs();
    const uint64_t allocations = threadAllocations().calls;
    for (auto _ : state) work();
    reportCpu(state, start, 1, "cpu_ms", allocations);
}

void registerDeviceBenchmarks() {
    for (const char* kind : {"cpu", "gl"}) {
        const std::string k = kind;
        for (const BlendMode& blend : kBlends)
            for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
                const std::string name = "device/" + k + "/layer/" + blend.name + "/" +
                                         std::to_string(w) + "x" + std::to_string(h);
                benchmark::RegisterBenchmark(name.c_str(), layers, k, blend, w, h)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        benchmark::RegisterBenchmark(("device/" + k + "/triangles2000").c_str(), triangles, k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("device/" + k + "/target512").c_str(), targetPass, k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const bool registered = (registerDeviceBenchmarks(), true);

} // namespace
