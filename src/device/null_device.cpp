#include "device/null_device.h"

#include <algorithm>

NullDevice::NullDevice(int width, int height) {
    mode.width = width;
    mode.height = height;
    mode.format = PixelFormat::X8R8G8B8;
    backBuffer_ = target_ = store_.createSurface(width, height, mode.format, true);
    backDepth_ = targetDepth_ = store_.createSurface(width, height, PixelFormat::D24S8);
    setDefaultDeviceStates(renderStates_, stageStates_);
}

void NullDevice::resetCounts() {
    drawCalls = 0;
    std::fill(std::begin(primitives), std::end(primitives), 0);
}

bool NullDevice::supportsTextureFormat(PixelFormat format) { return bytesPerPixel(format) != 0; }

void NullDevice::setRenderState(RenderState state, uint32_t value) {
    const auto i = static_cast<int>(state);
    if (!recording_ && i >= 0 && i < kRenderStateCount) renderStates_[i] = value;
}

uint32_t NullDevice::renderState(RenderState state) {
    const auto i = static_cast<int>(state);
    return i >= 0 && i < kRenderStateCount ? renderStates_[i] : 0;
}

void NullDevice::setStageState(int stage, StageState state, uint32_t value) {
    const auto i = static_cast<int>(state);
    if (!recording_ && stage >= 0 && stage < kTextureStages && i >= 0 && i < kStageStateCount)
        stageStates_[stage][i] = value;
}

uint32_t NullDevice::stageState(int stage, StageState state) {
    const auto i = static_cast<int>(state);
    if (stage < 0 || stage >= kTextureStages || i < 0 || i >= kStageStateCount) return 0;
    return stageStates_[stage][i];
}

TextureId NullDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                    PixelFormat format, MemoryPool pool) {
    return store_.createTexture(width, height, levels, usage, format, pool, deviceCaps);
}

int NullDevice::textureLevelCount(TextureId texture) {
    const StoredTexture* t = store_.texture(texture);
    return t ? static_cast<int>(t->levels.size()) : 0;
}

SurfaceId NullDevice::textureSurface(TextureId texture, int level) {
    return store_.textureLevel(texture, level);
}

SurfaceDesc NullDevice::textureLevelDesc(TextureId texture, int level) {
    return surfaceDesc(textureSurface(texture, level));
}

bool NullDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    return store_.lock(textureSurface(texture, level), out);
}

SurfaceId NullDevice::createDepthSurface(int width, int height, PixelFormat format) {
    return store_.createSurface(width, height, format);
}

SurfaceId NullDevice::createImageSurface(int width, int height, PixelFormat format) {
    return store_.createSurface(width, height, format);
}

SurfaceDesc NullDevice::surfaceDesc(SurfaceId id) {
    const StoredSurface* s = store_.surface(id);
    return s ? s->desc : SurfaceDesc{};
}

bool NullDevice::lockSurface(SurfaceId id, LockedRect& out) { return store_.lock(id, out); }

bool NullDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    if (!store_.surface(colour) || (depth != 0 && !store_.surface(depth))) return false;
    target_ = colour;
    targetDepth_ = depth;
    return true;
}

bool NullDevice::copyRects(SurfaceId source, const PixelRect*, int, SurfaceId dest,
                           const PixelPoint*) {
    return source != dest && store_.surface(source) && store_.surface(dest);
}

BufferId NullDevice::createVertexBuffer(uint32_t bytes, VertexFormat, bool) {
    if (bytes == 0) return 0;
    buffers_.emplace_back(bytes);
    return static_cast<BufferId>(buffers_.size());
}

void* NullDevice::lockVertexBuffer(BufferId buffer, bool) {
    if (buffer == 0 || buffer > buffers_.size() || buffers_[buffer - 1].empty()) return nullptr;
    return buffers_[buffer - 1].data();
}

void NullDevice::releaseVertexBuffer(BufferId buffer) {
    if (buffer == 0 || buffer > buffers_.size()) return;
    buffers_[buffer - 1] = {};
}

void NullDevice::drawPrimitive(Primitive type, uint32_t, uint32_t primitiveCount) {
    ++drawCalls;
    const auto i = static_cast<size_t>(type);
    if (i < 3) primitives[i] += primitiveCount;
}

StateBlockId NullDevice::endStateBlock() {
    recording_ = false;
    return ++blocks_;
}
