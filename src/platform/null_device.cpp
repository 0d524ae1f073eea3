/*
 * Stands in for a rendering device by keeping every surface, texture level and vertex buffer as
 * plain memory, storing render and stage states, and counting draw calls and primitives instead of
 * drawing. Each id is a 1-based index into its vector, so 0 always means none or failure. A
 * texture is a list of surface ids, one per mip level, so texture queries and locks pass through
 * the surface lookups. State writes are dropped while a state block is being recorded.
 */
#include "platform/null_device.h"

#include <algorithm>

NullDevice::NullDevice(int width, int height) {
    mode.width = width;
    mode.height = height;
    mode.format = PixelFormat::X8R8G8B8;
    // The back buffer starts out as the current target; setRenderTarget later moves only target_
    // and targetDepth_.
    backBuffer_ = target_ = newSurface(width, height, mode.format);
    backDepth_ = targetDepth_ = newSurface(width, height, PixelFormat::D24S8);
    setDefaultDeviceStates(renderStates_, stageStates_);
}

void NullDevice::resetCounts() {
    drawCalls = 0;
    std::fill(std::begin(primitives), std::end(primitives), 0);
}

bool NullDevice::supportsTextureFormat(PixelFormat format) {
    return bytesPerPixel(format) != 0;
}

void NullDevice::setRenderState(RenderState state, uint32_t value) {
    const auto i = static_cast<int>(state);
    // Writes made while recording, or with an out-of-range state, are ignored, and reads of an
    // out-of-range state return 0.
    if (!recording_ && i >= 0 && i < kRenderStateCount) renderStates_[i] = value;
}

uint32_t NullDevice::renderState(RenderState state) {
    const auto i = static_cast<int>(state);
    return i >= 0 && i < kRenderStateCount ? renderStates_[i] : 0;
}

void NullDevice::setStageState(int stage, StageState state, uint32_t value) {
    const auto i = static_cast<int>(state);
    if (!recording_ && stage >= 0 && stage < kTextureStages && i >= 0 &&
        i < kStageStateCount)
        stageStates_[stage][i] = value;
}

uint32_t NullDevice::stageState(int stage, StageState state) {
    const auto i = static_cast<int>(state);
    if (stage < 0 || stage >= kTextureStages || i < 0 || i >= kStageStateCount)
        return 0;
    return stageStates_[stage][i];
}

SurfaceId NullDevice::newSurface(int width, int height, PixelFormat format) {
    Surface s;
    s.desc = {width, height, format};
    s.pitch = width * bytesPerPixel(format);
    // The memory is zero-filled and rows are packed with no padding, since the pitch is width
    // times bytes per pixel.
    s.memory.assign(static_cast<size_t>(s.pitch) * static_cast<size_t>(height), 0);
    surfaces_.push_back(std::move(s));
    // The id is the vector's new size, which makes it one past the surface's index.
    return static_cast<SurfaceId>(surfaces_.size());
}

NullDevice::Surface* NullDevice::surface(SurfaceId id) {
    if (id == 0 || id > surfaces_.size()) return nullptr;
    return &surfaces_[id - 1];
}

TextureId NullDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                    PixelFormat format, MemoryPool) {
    if (width <= 0 || height <= 0 || width > deviceCaps.maxTextureWidth ||
        height > deviceCaps.maxTextureHeight || bytesPerPixel(format) == 0)
        return 0;
    if (usage == TextureUsage::RenderTarget && !deviceCaps.renderToTexture) return 0;
    int full = 1;
    // Counts the full mip chain down to 1x1; for 8x2 the sizes are 8x2, 4x1, 2x1 and 1x1, giving
    // four levels.
    for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
        ++full;
    // A level count of zero or less, or one beyond the full chain, is taken to mean the full
    // chain.
    if (levels <= 0 || levels > full) levels = full;
    std::vector<SurfaceId> chain;
    for (int i = 0, w = width, h = height; i < levels; ++i) {
        chain.push_back(newSurface(w, h, format));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    textures_.push_back(std::move(chain));
    return static_cast<TextureId>(textures_.size());
}

int NullDevice::textureLevelCount(TextureId texture) {
    if (texture == 0 || texture > textures_.size()) return 0;
    return static_cast<int>(textures_[texture - 1].size());
}

SurfaceId NullDevice::textureSurface(TextureId texture, int level) {
    // textureLevelCount returns 0 for a bad texture id, so this single check also rejects the id
    // before it is indexed.
    if (level < 0 || level >= textureLevelCount(texture)) return 0;
    return textures_[texture - 1][static_cast<size_t>(level)];
}

SurfaceDesc NullDevice::textureLevelDesc(TextureId texture, int level) {
    return surfaceDesc(textureSurface(texture, level));
}

bool NullDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    return lockSurface(textureSurface(texture, level), out);
}

SurfaceId NullDevice::createDepthSurface(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || bytesPerPixel(format) == 0) return 0;
    return newSurface(width, height, format);
}

SurfaceId NullDevice::createImageSurface(int width, int height, PixelFormat format) {
    // Image surfaces go through the same validation and allocation as depth surfaces.
    return createDepthSurface(width, height, format);
}

SurfaceDesc NullDevice::surfaceDesc(SurfaceId id) {
    const Surface* s = surface(id);
    return s ? s->desc : SurfaceDesc{};
}

bool NullDevice::lockSurface(SurfaceId id, LockedRect& out) {
    Surface* s = surface(id);
    if (s == nullptr) return false;
    out.bits = s->memory.data();
    out.pitch = s->pitch;
    return true;
}

bool NullDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    // A depth id of 0 is accepted and leaves the target with no depth surface.
    if (surface(colour) == nullptr || (depth != 0 && surface(depth) == nullptr)) return false;
    target_ = colour;
    targetDepth_ = depth;
    return true;
}

bool NullDevice::copyRects(SurfaceId source, const PixelRect*, int, SurfaceId dest,
                           const PixelPoint*) {
    // No pixels move; the call only reports whether both surfaces exist and differ.
    return source != dest && surface(source) != nullptr && surface(dest) != nullptr;
}

BufferId NullDevice::createVertexBuffer(uint32_t bytes, VertexFormat, bool) {
    if (bytes == 0) return 0;
    buffers_.emplace_back(bytes);
    return static_cast<BufferId>(buffers_.size());
}

void* NullDevice::lockVertexBuffer(BufferId buffer, bool) {
    // A released buffer is left empty, so locking it returns null.
    if (buffer == 0 || buffer > buffers_.size() || buffers_[buffer - 1].empty()) return nullptr;
    return buffers_[buffer - 1].data();
}

void NullDevice::releaseVertexBuffer(BufferId buffer) {
    if (buffer == 0 || buffer > buffers_.size()) return;
    // The slot is emptied rather than removed, so later buffer ids keep their indices.
    buffers_[buffer - 1] = {};
}

void NullDevice::drawPrimitive(Primitive type, uint32_t, uint32_t primitiveCount) {
    ++drawCalls;
    const auto i = static_cast<size_t>(type);
    // Every call counts as a draw, but primitives are tallied only for the first three primitive
    // types.
    if (i < 3) primitives[i] += primitiveCount;
}

StateBlockId NullDevice::endStateBlock() {
    recording_ = false;
    // Ids start at 1 and rise with each block.
    return ++blocks_;
}
