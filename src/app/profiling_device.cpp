#include "app/profiling_device.h"

#include "window/frame_profile.h"

#include <chrono>

namespace {

// Puts the thread into a zone for one call and adds the call's wall time to a total: two
// clock reads (some 30 ns each), a few hundred times a frame.
class TimedCall {
public:
    TimedCall(ProfileZone zone, int64_t& total) : zone_(zone), total_(total) {}
    ~TimedCall() {
        total_ +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    ZoneScope zone_;
    int64_t& total_;
    Clock::time_point start_ = Clock::now();
};

} // namespace

void ProfilingDevice::present() {
    const TimedCall call(ProfileZone::DeviceWait, waitNs_);
    device_.present();
}

void ProfilingDevice::finish() {
    const TimedCall call(ProfileZone::DeviceWait, waitNs_);
    device_.finish();
}

// Every other call is submission.
DisplayMode ProfilingDevice::displayMode() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.displayMode();
}

DeviceCaps ProfilingDevice::caps() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.caps();
}

uint64_t ProfilingDevice::availableTextureMemory() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.availableTextureMemory();
}

bool ProfilingDevice::supportsTextureFormat(PixelFormat format) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.supportsTextureFormat(format);
}

PixelFormat ProfilingDevice::depthFormat() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.depthFormat();
}

void ProfilingDevice::beginScene() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.beginScene();
}

void ProfilingDevice::endScene() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.endScene();
}

void ProfilingDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.clear(target, depth, colour, depthValue);
}

void ProfilingDevice::setRenderState(RenderState state, uint32_t value) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.setRenderState(state, value);
}

uint32_t ProfilingDevice::renderState(RenderState state) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.renderState(state);
}

void ProfilingDevice::setStageState(int stage, StageState state, uint32_t value) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.setStageState(stage, state, value);
}

uint32_t ProfilingDevice::stageState(int stage, StageState state) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.stageState(stage, state);
}

void ProfilingDevice::setTexture(int stage, TextureId texture) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.setTexture(stage, texture);
}

TextureId ProfilingDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                         PixelFormat format, MemoryPool pool) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.createTexture(width, height, levels, usage, format, pool);
}

int ProfilingDevice::textureLevelCount(TextureId texture) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.textureLevelCount(texture);
}

SurfaceDesc ProfilingDevice::textureLevelDesc(TextureId texture, int level) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.textureLevelDesc(texture, level);
}

bool ProfilingDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.lockTexture(texture, level, out);
}

void ProfilingDevice::unlockTexture(TextureId texture, int level) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.unlockTexture(texture, level);
}

SurfaceId ProfilingDevice::textureSurface(TextureId texture, int level) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.textureSurface(texture, level);
}

SurfaceId ProfilingDevice::createDepthSurface(int width, int height, PixelFormat format) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.createDepthSurface(width, height, format);
}

SurfaceId ProfilingDevice::createImageSurface(int width, int height, PixelFormat format) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.createImageSurface(width, height, format);
}

SurfaceDesc ProfilingDevice::surfaceDesc(SurfaceId surface) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.surfaceDesc(surface);
}

bool ProfilingDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.lockSurface(surface, out);
}

void ProfilingDevice::unlockSurface(SurfaceId surface) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.unlockSurface(surface);
}

SurfaceId ProfilingDevice::backBuffer() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.backBuffer();
}

SurfaceId ProfilingDevice::renderTarget() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.renderTarget();
}

SurfaceId ProfilingDevice::depthSurface() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.depthSurface();
}

bool ProfilingDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.setRenderTarget(colour, depth);
}

bool ProfilingDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                                const PixelPoint* points) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.copyRects(source, rects, count, dest, points);
}

BufferId ProfilingDevice::createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.createVertexBuffer(bytes, format, dynamic);
}

void* ProfilingDevice::lockVertexBuffer(BufferId buffer, bool discard) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.lockVertexBuffer(buffer, discard);
}

void ProfilingDevice::unlockVertexBuffer(BufferId buffer) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.unlockVertexBuffer(buffer);
}

void ProfilingDevice::releaseVertexBuffer(BufferId buffer) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.releaseVertexBuffer(buffer);
}

void ProfilingDevice::setVertexFormat(VertexFormat format) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.setVertexFormat(format);
}

void ProfilingDevice::setStreamSource(BufferId buffer, uint32_t stride) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.setStreamSource(buffer, stride);
}

void ProfilingDevice::drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.drawPrimitive(type, startVertex, primitiveCount);
}

void ProfilingDevice::beginStateBlock() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.beginStateBlock();
}

StateBlockId ProfilingDevice::endStateBlock() {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    return device_.endStateBlock();
}

void ProfilingDevice::captureStateBlock(StateBlockId block) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.captureStateBlock(block);
}

void ProfilingDevice::applyStateBlock(StateBlockId block) {
    const TimedCall call(ProfileZone::Submission, submissionNs_);
    device_.applyStateBlock(block);
}
