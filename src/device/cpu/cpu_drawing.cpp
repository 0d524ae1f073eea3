// The CPU device's drawing calls: the state of a draw captured into a command, primitives
// set up and binned, batches handed to the workers.
#include "device/cpu/cpu_device_impl.h"

#include "device/cpu/pixel_formats.h"
#include "device/cpu/span_pipeline.h"
#include "device/vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using raster::Batch;
using raster::ColourPlane;
using raster::DepthPlane;
using raster::DrawCommand;
using raster::SetupVertex;

namespace {

// A batch is handed to the workers once it holds kWorthPrimitives primitives or covers
// the pixels of kWorthScreens back buffers (at least kWorthPixels), and their queue has
// room, so they seldom run out of work; and in any case (waiting for room) when it is
// full: kFullPrimitives, or the pixels of kFullScreens back buffers (at least
// kFullPixels). Bigger batches keep a band's pixels in cache from one draw to the next:
// the several full-screen layers of a glow, drawn one over another, share a batch rather
// than each streaming the whole frame through memory. A clear counts for a sixteenth of
// its pixels: it is cheap per pixel, and the draws after it should find its rows still
// in cache.
constexpr uint64_t kWorthScreens = 4;
constexpr uint64_t kWorthPixels = 16 * 1024;
constexpr size_t kWorthPrimitives = 128;
constexpr uint64_t kFullScreens = 8;
constexpr uint64_t kFullPixels = 1024 * 1024;
constexpr size_t kFullPrimitives = 8192;
// A long draw checks after every kPartPrimitives whether to hand over what it has queued.
constexpr size_t kPartPrimitives = 64;

uint32_t rs(const DrawState& state, RenderState s) { return state.renderState(s); }
uint32_t ss(const DrawState& state, int stage, StageState s) { return state.stageState(stage, s); }

bool stageReadsTexture(const DrawState& state, int stage) {
    const uint32_t op = ss(state, stage, StageState::ColourOp),
                   aop = ss(state, stage, StageState::AlphaOp);
    auto reads = [](uint32_t arg) { return arg == StageArg::Texture; };
    return reads(ss(state, stage, StageState::ColourArg1)) ||
           (op >= StageOp::Modulate && reads(ss(state, stage, StageState::ColourArg2))) ||
           (aop != StageOp::Disable &&
            (reads(ss(state, stage, StageState::AlphaArg1)) ||
             (aop >= StageOp::Modulate && reads(ss(state, stage, StageState::AlphaArg2)))));
}

// Converts the draw's vertices for setting up.
void readVertices(CpuDevice::Impl& d, const DrawVertices& in) {
    d.vertices.resize(in.count);
    const bool screen = in.format == VertexFormat::Screen;
    for (uint32_t i = 0; i < in.count; ++i) {
        const uint8_t* at = in.first + size_t(i) * in.stride;
        SetupVertex& v = d.vertices[i];
        if (screen) {
            TLVertex t;
            std::memcpy(&t, at, sizeof t);
            v = {t.x, t.y, t.z, t.rhw, t.diffuse, t.specular >> 24, t.u, t.v};
        } else {
            TextVertex t;
            std::memcpy(&t, at, sizeof t);
            v = {t.x, t.y, t.z, t.rhw, t.colour, 255, t.u, t.v};
        }
    }
}

// Blending that keeps the frame as it is where the source alpha is 0.
bool alphaZeroKeepsFrame(uint32_t src, uint32_t dest) {
    return src == Blend::SrcAlpha && (dest == Blend::One || dest == Blend::InvSrcAlpha);
}

} // namespace

void CpuDevice::Impl::flush() {
    if (batch().empty()) return;
    workers->start(batch());
    filling = (filling + 1) % int(std::size(batches));
    batch().reset();
}

bool CpuDevice::Impl::worthHanding() {
    const Batch& b = batch();
    const uint64_t worthPixels =
        std::max(kWorthPixels, kWorthScreens * uint64_t(width) * uint64_t(height));
    return (b.pixelEstimate >= worthPixels || b.itemCount() >= kWorthPrimitives) &&
           workers->queued() < raster::BandWorkers::kQueued;
}

void CpuDevice::Impl::maybeFlush() {
    const Batch& b = batch();
    const uint64_t fullPixels =
        std::max(kFullPixels, kFullScreens * uint64_t(width) * uint64_t(height));
    const bool full = b.pixelEstimate >= fullPixels || b.itemCount() >= kFullPrimitives;
    if (full || worthHanding()) flush();
}

void CpuDevice::Impl::waitIdle() {
    if (!workers) return;
    flush();
    workers->wait();
}

void CpuDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    Impl& d = *impl_;
    if (!d.created) return;
    raster::ClearCommand c;
    c.target = d.colourPlane(d.target, true);
    c.colour = target;
    c.colourValue = colour;
    if (depth && d.targetDepth) {
        c.depth = d.depthPlane(d.targetDepth, c.target);
        const float z = std::min(std::max(depthValue, 0.0f), 1.0f);
        c.depthValue = uint32_t(std::lround(z * c.depth.depthMax));
    }
    if (!c.colour && !c.depth.values) return;
    // Bands run apart: rows sampled by a draw before must not be cleared under it.
    if (d.batch().reads(c.target.pixels)) d.flush();
    Batch& b = d.batch();
    b.clears.push_back(c);
    b.bin(raster::kClearItem, 0, c.target.height);
    if (target && (b.writtenTargets.empty() || b.writtenTargets.back() != c.target.pixels))
        b.writtenTargets.push_back(c.target.pixels);
    b.pixelEstimate += uint64_t(c.target.width) * uint64_t(c.target.height) / 16;
    d.maybeFlush();
}

namespace {

// The level and filter a stage samples for a primitive whose texture coordinates change by
// `derivatives` (du/dx, dv/dx, du/dy, dv/dy) per pixel; null derivatives: magnified.
raster::TextureSource chooseSource(CpuDevice::Impl& d, const DrawState& state, int stage,
                                   const float* derivatives) {
    raster::TextureSource t;
    const StoredTexture* texture = d.store.texture(state.textures[stage]);
    const StoredSurface* first = texture ? d.store.surface(texture->levels[0]) : nullptr;
    int level = 0;
    bool minified = false;
    if (derivatives && first) {
        const float w = float(first->desc.width), h = float(first->desc.height);
        const float rho = std::max(std::hypot(derivatives[0] * w, derivatives[1] * h),
                                   std::hypot(derivatives[2] * w, derivatives[3] * h));
        minified = rho > 1.0f;
        if (minified && ss(state, stage, StageState::MipFilter) != Filter::None) {
            const int nearest = int(std::floor(std::log2(rho) + 0.5f));
            level = std::clamp(nearest, 0, int(texture->levels.size()) - 1);
        }
    }
    const uint32_t filter =
        ss(state, stage, minified ? StageState::MinFilter : StageState::MagFilter);
    t.linear = filter == Filter::Linear;
    t.clampU = ss(state, stage, StageState::AddressU) == Address::Clamp;
    t.clampV = ss(state, stage, StageState::AddressV) == Address::Clamp;
    if (!texture) return t;
    const SurfaceId id = texture->levels[size_t(level)];
    const raster::ColourPlane plane = d.colourPlane(id, false);
    const PixelFormat format = d.store.surface(id)->desc.format;
    t.texels = plane.pixels;
    t.width = plane.width;
    t.height = plane.height;
    t.pitch = plane.pitch;
    t.alphaOr = raster::hasAlpha(format) ? 0 : 0xFF000000u;
    return t;
}

} // namespace

namespace {

// What a draw's state makes of its command: everything but the planes it draws into,
// with the per-pixel program for it.
DrawCommand deriveCommand(const DrawState& state, const bool (&readable)[kTextureStages],
                          const VertexFlags& flags, bool depthBuffer) {
    DrawCommand c;
    c.depthTest = rs(state, RenderState::DepthTest) != 0;
    c.depthWrite = c.depthTest && rs(state, RenderState::DepthWrite) != 0;
    c.fog = rs(state, RenderState::FogEnable) != 0;
    c.fogColour = rs(state, RenderState::FogColour) & 0xFFFFFF;
    c.alphaTest = rs(state, RenderState::AlphaTestEnable) != 0 &&
                  rs(state, RenderState::AlphaFunc) != Compare::Always;
    c.alphaFunc = rs(state, RenderState::AlphaFunc);
    c.alphaRef = rs(state, RenderState::AlphaRef);
    if (rs(state, RenderState::BlendEnable)) {
        c.srcBlend = rs(state, RenderState::SrcBlend);
        c.destBlend = rs(state, RenderState::DestBlend);
    }
    c.stageEnabled[0] = ss(state, 0, StageState::ColourOp) != StageOp::Disable;
    c.stageEnabled[1] = c.stageEnabled[0] && ss(state, 1, StageState::ColourOp) != StageOp::Disable;
    for (int s = 0; s < kTextureStages; ++s) {
        c.stageReadsTexture[s] = readable[s];
        c.combiners[s] = raster::stageCombiner(
            ss(state, s, StageState::ColourOp), ss(state, s, StageState::ColourArg1),
            ss(state, s, StageState::ColourArg2), ss(state, s, StageState::AlphaOp),
            ss(state, s, StageState::AlphaArg1), ss(state, s, StageState::AlphaArg2));
    }
    if (!c.stageEnabled[0]) c.combiners[0] = {{0, ~0u, 0, 0}, {0, 0, 0, ~0u}, false};
    c.perspective = flags.perspective;
    c.flatDiffuse = flags.flatDiffuse;
    c.flatFog = flags.flatFog;
    // The program only asks whether there is a depth buffer, not which.
    static uint32_t someDepth;
    c.depth.values = depthBuffer ? &someDepth : nullptr;
    raster::buildSpanProgram(c);
    c.depth = {};
    return c;
}

} // namespace

DrawCommand CpuDevice::Impl::commandFor(const DrawState& state,
                                        const bool (&readable)[kTextureStages],
                                        const VertexFlags& flags, bool depthBuffer) {
    const CommandKey key{
        state,      {readable[0], readable[1]}, flags.perspective, flags.flatDiffuse, flags.flatFog,
        depthBuffer};
    for (const DerivedCommand& known : commands)
        if (known.key == key) return known.command;
    const DrawCommand c = deriveCommand(state, readable, flags, depthBuffer);
    if (commands.size() < kKeptCommands)
        commands.push_back({key, c});
    else
        commands[nextCommand++ % kKeptCommands] = {key, c};
    return c;
}

void CpuDevice::draw(const DrawState& state, const DrawVertices& vertices) {
    Impl& d = *impl_;
    if (!d.created || vertices.count == 0) return;
    readVertices(d, vertices);
    const Primitive type = vertices.type;
    const std::vector<SetupVertex>& v = d.vertices;

    // Textures the stages read; the texture being drawn into reads white, as on OpenGL.
    const StoredSurface* targetSurface = d.store.surface(d.target);
    bool readable[kTextureStages] = {};
    bool stageOn[kTextureStages] = {ss(state, 0, StageState::ColourOp) != StageOp::Disable, false};
    stageOn[1] = stageOn[0] && ss(state, 1, StageState::ColourOp) != StageOp::Disable;
    for (int s = 0; s < kTextureStages; ++s) {
        const StoredTexture* t = d.store.texture(state.textures[s]);
        readable[s] = stageOn[s] && t && state.textures[s] != targetSurface->owner &&
                      stageReadsTexture(state, s);
        if (!readable[s]) continue;
        // Sampling what this batch draws: let the workers finish it first.
        for (SurfaceId level : t->levels)
            if (d.batch().writes(d.colourPlane(level, false).pixels)) d.flush();
    }
    // Notes in a batch the texture memory this draw samples.
    auto noteReads = [&](Batch& batch) {
        for (int s = 0; s < kTextureStages; ++s) {
            if (!readable[s]) continue;
            for (SurfaceId level : d.store.texture(state.textures[s])->levels) {
                const uint32_t* pixels = d.colourPlane(level, false).pixels;
                if (!batch.reads(pixels)) batch.readTextures.push_back(pixels);
            }
        }
    };
    noteReads(d.batch());

    VertexFlags flags;
    for (const SetupVertex& x : v) {
        flags.perspective = flags.perspective || x.rhw != v[0].rhw;
        flags.flatDiffuse = flags.flatDiffuse && x.diffuse == v[0].diffuse;
        flags.flatFog = flags.flatFog && x.fog == v[0].fog;
        flags.alphaZero = flags.alphaZero && (x.diffuse >> 24) == 0;
    }
    const ColourPlane target = d.colourPlane(d.target, true);
    // Drawing over what this batch samples: the sampling draws go first.
    if (d.batch().reads(target.pixels)) d.flush();
    const DepthPlane depth = d.targetDepth ? d.depthPlane(d.targetDepth, target) : DepthPlane{};
    DrawCommand c = d.commandFor(state, readable, flags, depth.values != nullptr);
    c.target = target;
    c.depth = depth;
    // A draw that cannot change a pixel: blended by a source alpha that is 0 everywhere.
    const raster::StageCombiner& k0 = c.combiners[0];
    const bool alphaFromDiffuse =
        (k0.x[1] & 0xFF000000u) || (k0.multiply && (k0.y[1] & 0xFF000000u));
    if (flags.alphaZero && alphaFromDiffuse && !c.stageEnabled[1] &&
        alphaZeroKeepsFrame(c.srcBlend, c.destBlend) && !(c.depthWrite && c.depth.values))
        return;

    raster::PlaneOptions options;
    options.perspective = c.perspective;
    options.texture = readable[0] || readable[1];
    options.diffuse = !c.flatDiffuse;
    options.fog = c.fog && !c.flatFog;
    const bool exact = ss(state, 0, StageState::MipFilter) == Filter::None &&
                       ss(state, 0, StageState::MinFilter) == ss(state, 0, StageState::MagFilter) &&
                       ss(state, 1, StageState::MipFilter) == Filter::None &&
                       ss(state, 1, StageState::MinFilter) == ss(state, 1, StageState::MagFilter);
    raster::StageSources fixed;
    for (int s = 0; s < kTextureStages; ++s)
        if (readable[s]) fixed.stage[s] = chooseSource(d, state, s, nullptr);

    Batch* b = nullptr;
    uint32_t command = 0, sources = 0;
    auto start = [&] {
        b = &d.batch();
        b->draws.push_back(c);
        command = uint32_t(b->draws.size() - 1);
        b->sources.push_back(fixed);
        sources = uint32_t(b->sources.size() - 1);
    };
    start();
    auto noteTarget = [&] {
        if (b->writtenTargets.empty() || b->writtenTargets.back() != c.target.pixels)
            b->writtenTargets.push_back(c.target.pixels);
    };
    // A long draw is handed over in parts, so that the workers need not wait for its end
    // while this thread sets up the rest.
    auto handOverPart = [&] {
        if (!d.worthHanding()) return;
        noteTarget();
        d.flush();
        start();
        noteReads(*b);
    };
    auto line = [&](const SetupVertex& a, const SetupVertex& e) {
        raster::QueuedLine& p = b->lines.emplace_back();
        p.command = command;
        p.sources = sources;
        if (!raster::setupLine(a, e, options, p.line, p.planes)) {
            b->lines.pop_back();
            return;
        }
        const float top = std::min(a.y, e.y), bottom = std::max(a.y, e.y);
        b->bin(raster::kLineItem, std::max(0, int(std::floor(top)) - 1),
               std::min(c.target.height, int(std::ceil(bottom)) + 2));
        b->pixelEstimate += uint64_t(std::fabs(a.x - e.x) + std::fabs(a.y - e.y));
    };
    auto point = [&](const SetupVertex& a) {
        if (!(a.x > -1.0f && a.x < float(c.target.width) && a.y > -1.0f &&
              a.y < float(c.target.height)))
            return;
        const int x = int(std::floor(a.x + 0.5f)), y = int(std::floor(a.y + 0.5f));
        if (!(x >= 0 && x < c.target.width && y >= 0 && y < c.target.height)) return;
        raster::QueuedPoint& p = b->points.emplace_back();
        p.command = command;
        p.sources = sources;
        p.x = x;
        p.y = y;
        raster::setupPoint(a, options, p.planes);
        b->bin(raster::kPointItem, y, y + 1);
        b->pixelEstimate += 1;
    };

    const uint32_t fill = rs(state, RenderState::FillMode);
    const uint32_t cull = rs(state, RenderState::CullMode);
    if (type == Primitive::PointList) {
        for (const SetupVertex& a : v) point(a);
    } else if (type == Primitive::LineList) {
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            if (i % (2 * kPartPrimitives) == 0 && i) handOverPart();
            line(v[i], v[i + 1]);
        }
    } else {
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            if (i % (3 * kPartPrimitives) == 0 && i) handOverPart();
            const SetupVertex tri[3] = {v[i], v[i + 1], v[i + 2]};
            raster::QueuedTriangle& p = b->triangles.emplace_back();
            p.command = command;
            p.sources = sources;
            if (!raster::setupTriangle(tri, cull, c.target.width, c.target.height, options, p.rows,
                                       p.planes)) {
                b->triangles.pop_back();
                continue;
            }
            if (fill != Fill::Solid) {
                b->triangles.pop_back();
                if (fill == Fill::Point)
                    for (const SetupVertex& a : tri) point(a);
                else
                    for (int e = 0; e < 3; ++e) line(tri[e], tri[(e + 1) % 3]);
                continue;
            }
            if (options.texture && !exact) {
                float dv[4];
                const float cx = (tri[0].x + tri[1].x + tri[2].x) / 3,
                            cy = (tri[0].y + tri[1].y + tri[2].y) / 3;
                raster::textureDerivatives(p.planes, c.perspective, cx, cy, dv);
                raster::StageSources chosen;
                for (int s = 0; s < kTextureStages; ++s)
                    if (readable[s]) chosen.stage[s] = chooseSource(d, state, s, dv);
                b->sources.push_back(chosen);
                p.sources = uint32_t(b->sources.size() - 1);
            }
            b->bin(raster::kTriangleItem, p.rows.top, p.rows.bottom);
            b->pixelEstimate +=
                uint64_t(p.rows.bottom - p.rows.top) * uint64_t(p.rows.right - p.rows.left) / 2;
        }
    }
    noteTarget();
    d.maybeFlush();
}
