/*
 * Forwards every back-end call to the wrapped device inside a timed scope. A TimedCall enters a
 * profile zone and, when it goes out of scope, adds the elapsed steady-clock time to one of two
 * running totals. present() and finish() feed the wait total, and every other call goes through
 * SUBMIT and feeds the submission total. Because the time is added in a destructor, it is counted
 * after the wrapped call returns, for calls with and without a result alike.
 */
#include "app/profiling_device.h"

#include "window/frame_profile.h"

#include <chrono>

namespace {

// Puts the thread into a zone for one call and adds the call's wall time to a total: two
// clock reads (some 30 ns each), a few hundred times a frame.
class TimedCall {
public:
    // Members initialise in declaration order, so the zone is entered before start_ reads the
    // clock. The destructor body reads the clock before zone_ is left, so neither zone change is
    // counted in the total.
    TimedCall(ProfileZone zone, int64_t& total) : zone_(zone), total_(total) {}
    ~TimedCall() {
        total_ +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    }
    // A copy would run its own destructor and add the same call's time twice.
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    ZoneScope zone_;
    // Refers to a counter of the ProfilingDevice, which must outlive the TimedCall.
    int64_t& total_;
    Clock::time_point start_ = Clock::now();
};

// Runs `call` in `zone`, adding its wall time to `total`.
template <class Call>
auto timed(ProfileZone zone, int64_t& total, Call&& call) -> decltype(call()) {
    const TimedCall timing(zone, total);
    // Returning a void expression is allowed in a function whose return type is void, so this one
    // template serves calls with and without a result.
    return call();
}

} // namespace

// Every call that is not a wait is submission.
#define SUBMIT(expression) timed(ProfileZone::Submission, submissionNs_, [&] { return expression; })

void ProfilingDevice::present() {
    timed(ProfileZone::DeviceWait, waitNs_, [&] { device_.present(); });
}

void ProfilingDevice::finish() {
    timed(ProfileZone::DeviceWait, waitNs_, [&] { device_.finish(); });
}

// SUBMIT wraps the expression in a lambda that returns it, so the wrapped call's result comes back
// through timed as its own return value.
DisplayMode ProfilingDevice::displayMode() { return SUBMIT(device_.displayMode()); }
DeviceCaps ProfilingDevice::caps() { return SUBMIT(device_.caps()); }
uint64_t ProfilingDevice::availableTextureMemory() {
    return SUBMIT(device_.availableTextureMemory());
}
bool ProfilingDevice::supportsTextureFormat(PixelFormat format) {
    return SUBMIT(device_.supportsTextureFormat(format));
}
PixelFormat ProfilingDevice::depthFormat() { return SUBMIT(device_.depthFormat()); }
void ProfilingDevice::beginScene() { SUBMIT(device_.beginScene()); }
void ProfilingDevice::endScene() { SUBMIT(device_.endScene()); }
void ProfilingDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    SUBMIT(device_.clear(target, depth, colour, depthValue));
}
TextureId ProfilingDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                         PixelFormat format, MemoryPool pool) {
    return SUBMIT(device_.createTexture(width, height, levels, usage, format, pool));
}
SurfaceId ProfilingDevice::textureSurface(TextureId texture, int level) {
    return SUBMIT(device_.textureSurface(texture, level));
}
void ProfilingDevice::releaseTexture(TextureId texture) { SUBMIT(device_.releaseTexture(texture)); }
void ProfilingDevice::releaseSurface(SurfaceId surface) { SUBMIT(device_.releaseSurface(surface)); }
SurfaceId ProfilingDevice::createDepthSurface(int width, int height, PixelFormat format) {
    return SUBMIT(device_.createDepthSurface(width, height, format));
}
SurfaceId ProfilingDevice::createImageSurface(int width, int height, PixelFormat format) {
    return SUBMIT(device_.createImageSurface(width, height, format));
}
SurfaceDesc ProfilingDevice::surfaceDesc(SurfaceId surface) {
    return SUBMIT(device_.surfaceDesc(surface));
}
bool ProfilingDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    return SUBMIT(device_.lockSurface(surface, out));
}
void ProfilingDevice::unlockSurface(SurfaceId surface) { SUBMIT(device_.unlockSurface(surface)); }
SurfaceId ProfilingDevice::backBuffer() { return SUBMIT(device_.backBuffer()); }
SurfaceId ProfilingDevice::renderTarget() { return SUBMIT(device_.renderTarget()); }
SurfaceId ProfilingDevice::depthSurface() { return SUBMIT(device_.depthSurface()); }
bool ProfilingDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    return SUBMIT(device_.setRenderTarget(colour, depth));
}
bool ProfilingDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                                const PixelPoint* points) {
    return SUBMIT(device_.copyRects(source, rects, count, dest, points));
}
void ProfilingDevice::draw(const DrawState& state, const DrawVertices& vertices) {
    SUBMIT(device_.draw(state, vertices));
}

#undef SUBMIT
