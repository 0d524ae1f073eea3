#include "app/profiling_device.h"

#include "platform/frame_profile.h"

#include <chrono>

namespace {

int64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
}

} // namespace

void ProfilingDevice::present() {
    const ZoneScope zone(ProfileZone::DeviceWait);
    const auto start = std::chrono::steady_clock::now();
    device_.present();
    waitNs_ += nanosecondsSince(start);
}

void ProfilingDevice::finish() {
    const ZoneScope zone(ProfileZone::DeviceWait);
    const auto start = std::chrono::steady_clock::now();
    device_.finish();
    waitNs_ += nanosecondsSince(start);
}

// Every other call is submission.
DisplayMode ProfilingDevice::displayMode() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.displayMode();
}

DeviceCaps ProfilingDevice::caps() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.caps();
}

uint64_t ProfilingDevice::availableTextureMemory() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.availableTextureMemory();
}

bool ProfilingDevice::supportsTextureFormat(PixelFormat format) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.supportsTextureFormat(format);
}

PixelFormat ProfilingDevice::depthFormat() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.depthFormat();
}

void ProfilingDevice::beginScene() {
    const ZoneScope zone(ProfileZone::Submission);
    device_.beginScene();
}

void ProfilingDevice::endScene() {
    const ZoneScope zone(ProfileZone::Submission);
    device_.endScene();
}

void ProfilingDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.clear(target, depth, colour, depthValue);
}

void ProfilingDevice::setRenderState(RenderState state, uint32_t value) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.setRenderState(state, value);
}

uint32_t ProfilingDevice::renderState(RenderState state) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.renderState(state);
}

void ProfilingDevice::setStageState(int stage, StageState state, uint32_t value) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.setStageState(stage, state, value);
}

uint32_t ProfilingDevice::stageState(int stage, StageState state) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.stageState(stage, state);
}

void ProfilingDevice::setTexture(int stage, TextureId texture) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.setTexture(stage, texture);
}

TextureId ProfilingDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                         PixelFormat format, MemoryPool pool) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.createTexture(width, height, levels, usage, format, pool);
}

int ProfilingDevice::textureLevelCount(TextureId texture) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.textureLevelCount(texture);
}

SurfaceDesc ProfilingDevice::textureLevelDesc(TextureId texture, int level) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.textureLevelDesc(texture, level);
}

bool ProfilingDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.lockTexture(texture, level, out);
}

void ProfilingDevice::unlockTexture(TextureId texture, int level) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.unlockTexture(texture, level);
}

SurfaceId ProfilingDevice::textureSurface(TextureId texture, int level) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.textureSurface(texture, level);
}

SurfaceId ProfilingDevice::createDepthSurface(int width, int height, PixelFormat format) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.createDepthSurface(width, height, format);
}

SurfaceId ProfilingDevice::createImageSurface(int width, int height, PixelFormat format) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.createImageSurface(width, height, format);
}

SurfaceDesc ProfilingDevice::surfaceDesc(SurfaceId surface) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.surfaceDesc(surface);
}

bool ProfilingDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.lockSurface(surface, out);
}

void ProfilingDevice::unlockSurface(SurfaceId surface) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.unlockSurface(surface);
}

SurfaceId ProfilingDevice::backBuffer() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.backBuffer();
}

SurfaceId ProfilingDevice::renderTarget() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.renderTarget();
}

SurfaceId ProfilingDevice::depthSurface() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.depthSurface();
}

bool ProfilingDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.setRenderTarget(colour, depth);
}

bool ProfilingDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                                const PixelPoint* points) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.copyRects(source, rects, count, dest, points);
}

BufferId ProfilingDevice::createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.createVertexBuffer(bytes, format, dynamic);
}

void* ProfilingDevice::lockVertexBuffer(BufferId buffer, bool discard) {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.lockVertexBuffer(buffer, discard);
}

void ProfilingDevice::unlockVertexBuffer(BufferId buffer) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.unlockVertexBuffer(buffer);
}

void ProfilingDevice::releaseVertexBuffer(BufferId buffer) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.releaseVertexBuffer(buffer);
}

void ProfilingDevice::setVertexFormat(VertexFormat format) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.setVertexFormat(format);
}

void ProfilingDevice::setStreamSource(BufferId buffer, uint32_t stride) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.setStreamSource(buffer, stride);
}

void ProfilingDevice::drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.drawPrimitive(type, startVertex, primitiveCount);
}

void ProfilingDevice::beginStateBlock() {
    const ZoneScope zone(ProfileZone::Submission);
    device_.beginStateBlock();
}

StateBlockId ProfilingDevice::endStateBlock() {
    const ZoneScope zone(ProfileZone::Submission);
    return device_.endStateBlock();
}

void ProfilingDevice::captureStateBlock(StateBlockId block) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.captureStateBlock(block);
}

void ProfilingDevice::applyStateBlock(StateBlockId block) {
    const ZoneScope zone(ProfileZone::Submission);
    device_.applyStateBlock(block);
}
