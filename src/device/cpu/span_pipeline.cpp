// The per-pixel program of a draw built from its steps (pixel_steps-inl.h, and
// layer_step-inl.h for layers), compiled once for each instruction set that
// Highway's dynamic dispatch chooses from: SSE4 (the file's baseline, see CMakeLists.txt),
// AVX2 and AVX-512; the program of a draw is built from the best set the processor runs.
// Other sets are left out to keep the build short: a portable fallback cannot split 32-bit
// lanes into 16-bit ones, and every x86-64 machine of the last fifteen years has SSE4.
// Colour arithmetic rounds x * y / 255 to nearest, as the OpenGL device's 8-bit blending
// does (results may differ from it by one step where it rounds otherwise).
#include "device/cpu/span_pipeline.h"

#include "device/device.h"

#include <array>
#include <utility>

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "device/cpu/span_pipeline.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "device/cpu/colour_simd-inl.h"
#include "device/cpu/layer_step-inl.h"
#include "device/cpu/pixel_steps-inl.h"
#include "device/cpu/texture_simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The blend factors (Blend::) index the tables below; anything else counts as One.
constexpr uint32_t kBlendFactors = 5;
constexpr uint32_t factorIndex(uint32_t blend) {
    return blend < kBlendFactors ? blend : Blend::One;
}

// Tables of a step for each source (rows) and destination factor (columns).
using BlendSteps = std::array<std::array<PixelStep, kBlendFactors>, kBlendFactors>;

template <uint32_t Src, size_t... Dest>
constexpr std::array<PixelStep, kBlendFactors> layerRow(std::index_sequence<Dest...>) {
    return {&stepLayer<Src, uint32_t(Dest)>...};
}
template <size_t... Src>
constexpr BlendSteps layerTable(std::index_sequence<Src...> factors) {
    return {layerRow<uint32_t(Src)>(factors)...};
}
constexpr BlendSteps kLayerSteps = layerTable(std::make_index_sequence<kBlendFactors>());

template <uint32_t Src, size_t... Dest>
constexpr std::array<PixelStep, kBlendFactors> blendRow(std::index_sequence<Dest...>) {
    return {&stepBlendStore<Src, uint32_t(Dest)>...};
}
template <size_t... Src>
constexpr BlendSteps blendTable(std::index_sequence<Src...> factors) {
    return {blendRow<uint32_t(Src)>(factors)...};
}
constexpr BlendSteps kBlendSteps = blendTable(std::make_index_sequence<kBlendFactors>());

PixelStep layerStep(uint32_t src, uint32_t dest) {
    return kLayerSteps[factorIndex(src)][factorIndex(dest)];
}

PixelStep blendStep(uint32_t src, uint32_t dest) {
    return kBlendSteps[factorIndex(src)][factorIndex(dest)];
}

// The alpha test for each Compare:: function but Always, which needs none.
template <size_t... Function>
constexpr std::array<PixelStep, sizeof...(Function)>
alphaTestTable(std::index_sequence<Function...>) {
    return {&stepAlphaTest<uint32_t(Function)>...};
}
constexpr auto kAlphaTestSteps = alphaTestTable(std::make_index_sequence<Compare::Always>());

PixelStep alphaTestStep(uint32_t function) {
    return function < kAlphaTestSteps.size() ? kAlphaTestSteps[function] : nullptr;
}

bool usesDiffuse(const StageCombiner& s) {
    return s.x[1] || (s.multiply && s.y[1]) || s.x[2] || (s.multiply && s.y[2]);
}
bool usesTexel(const StageCombiner& s) { return s.x[0] || (s.multiply && s.y[0]); }

template <bool Perspective>
void buildColourSteps(DrawCommand& d) {
    auto add = [&d](PixelStep s) { d.steps[d.stepCount++] = s; };
    const bool second = d.stageEnabled[0] && d.stageEnabled[1];
    bool diffuse = !d.stageEnabled[0] || usesDiffuse(d.combiners[0]) ||
                   (second && usesDiffuse(d.combiners[1]));
    if (diffuse) add(d.flatDiffuse ? &stepFlatDiffuse : &stepGouraud<Perspective>);
    if (d.stageEnabled[0] && usesTexel(d.combiners[0])) add(&stepSample<Perspective, 0>);
    add(&stepCombine<0>);
    if (second) {
        if (usesTexel(d.combiners[1])) add(&stepSample<Perspective, 1>);
        add(&stepCombine<1>);
    }
}

void BuildProgram(DrawCommand& d) {
    d.stepCount = 0;
    auto add = [&d](PixelStep s) { d.steps[d.stepCount++] = s; };
    const bool secondStage = d.stageEnabled[0] && d.stageEnabled[1];
    if (!d.perspective && !d.depthTest && !d.alphaTest && !d.fog && d.flatDiffuse &&
        d.stageEnabled[0] && !secondStage && d.stageReadsTexture[0]) {
        add(layerStep(d.srcBlend, d.destBlend));
        return;
    }
    const bool depth = d.depthTest && d.depth.values;
    const bool writeLater = depth && d.depthWrite && d.alphaTest;
    if (depth)
        add(d.depthWrite && !d.alphaTest ? &stepDepthTest<true> : &stepDepthTest<false>);
    else
        add(&stepPositions);
    if (d.perspective) add(&stepPerspective);
    if (d.perspective)
        buildColourSteps<true>(d);
    else
        buildColourSteps<false>(d);
    if (d.alphaTest)
        if (PixelStep s = alphaTestStep(d.alphaFunc)) add(s);
    if (writeLater) add(&stepDepthWrite);
    if (d.fog) {
        if (d.flatFog)
            add(&stepFog<true, false>);
        else
            add(d.perspective ? &stepFog<false, true> : &stepFog<false, false>);
    }
    add(blendStep(d.srcBlend, d.destBlend));
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

void FillWords(uint32_t* to, int count, uint32_t value) {
    const DU du;
    const int n = int(hn::Lanes(du));
    const VU v = hn::Set(du, value);
    int i = 0;
    for (; i + n <= count; i += n) hn::StoreU(v, du, to + i);
    if (i < count) hn::BlendedStore(v, hn::FirstN(du, size_t(count - i)), du, to + i);
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace raster {

HWY_EXPORT(BuildProgram);

HWY_EXPORT(TargetName);
HWY_EXPORT(FillWords);

void fillWords(uint32_t* to, int count, uint32_t value) {
    HWY_DYNAMIC_DISPATCH(FillWords)(to, count, value);
}

void buildSpanProgram(DrawCommand& draw) { HWY_DYNAMIC_DISPATCH(BuildProgram)(draw); }

const char* simdSetName() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

void drawSpans(ChunkScratch& k, const SpanSource& source) {
    if (k.segmentCount == 0) return;
    const DrawCommand& d = *source.draw;
    const SpanContext context{&source};
    k.blocks = blocksOf(k);
    k.masked = k.dead = false;
    for (int i = 0; i < d.stepCount && !k.dead; ++i) d.steps[i](context, k);
    k.segmentCount = 0;
    k.used = 0;
}

StageCombiner stageCombiner(uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                            uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
    constexpr uint32_t kRgb = 0x00FFFFFFu, kAlpha = 0xFF000000u;
    StageCombiner s;
    auto argument = [](uint32_t arg) { return arg == StageArg::Texture ? 0 : 1; };
    s.x[argument(colourArg1)] |= kRgb;
    if (colourOp >= StageOp::Modulate)
        s.y[argument(colourArg2)] |= kRgb;
    else
        s.y[3] |= kRgb;
    if (alphaOp == StageOp::Disable) {
        s.x[2] |= kAlpha;
        s.y[3] |= kAlpha;
    } else {
        s.x[argument(alphaArg1)] |= kAlpha;
        if (alphaOp >= StageOp::Modulate)
            s.y[argument(alphaArg2)] |= kAlpha;
        else
            s.y[3] |= kAlpha;
    }
    s.multiply = s.y[3] != ~0u;
    return s;
}

} // namespace raster
#endif
