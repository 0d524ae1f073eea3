// The CPU device's surfaces, states and frame calls; drawing is in cpu_drawing.cpp.
#include "device/cpu/cpu_device_impl.h"

#include "device/cpu/pixel_formats.h"
#include "device/cpu/span_pipeline.h"

#include <algorithm>
#include <new>

using raster::ColourPlane;
using raster::DepthPlane;

namespace {

// Largest width or height that create accepts for the back buffer. A side above this, or a side of
// 0 or less, makes create fail with a message naming the size.
constexpr int kMaxTargetSize = 8192;

bool isDepthFormat(PixelFormat format) {
    return format == PixelFormat::D16 || format == PixelFormat::D24S8;
}

// The largest quantised depth of a format: 65535 for D16 and 16777215 for every other format.
// Clear scales its 0..1 value by this number, and new depth surfaces start filled with it.
float depthMaximum(PixelFormat format) {
    return format == PixelFormat::D16 ? 65535.0f : 16777215.0f;
}

} // namespace

// Ids count from 1, so id n lives at extras[n - 1]. The vector grows to hold the id: for example,
// id 5 with 3 entries resizes extras to 5 and returns extras[4]. The id must be nonzero.
CpuDevice::Impl::SurfaceExtra& CpuDevice::Impl::extra(SurfaceId id) {
    if (extras.size() < id) extras.resize(id);
    return extras[id - 1];
}

// Returns the store's id unchanged and makes room in extras for a nonzero one, so later lookups by
// extras[id - 1] stay in range. A 0 from a failed create passes through as is.
SurfaceId CpuDevice::Impl::newSurface(SurfaceId id) {
    if (id) extra(id);
    return id;
}

// ARGB-word surfaces are returned in place, with the byte pitch turned into words (pitch / 4), and
// they never touch extras. Other formats use the 32-bit copy, which is rebuilt whole at a pitch of
// width words when copyCurrent is false. Passing drawingInto marks the copy newer, so syncMemory
// later converts it back.
ColourPlane CpuDevice::Impl::colourPlane(SurfaceId id, bool drawingInto) {
    StoredSurface* s = store.surface(id);
    const SurfaceDesc& d = s->desc;
    if (raster::isArgbWord(d.format))
        return {reinterpret_cast<uint32_t*>(s->memory.get()), s->pitch / 4, d.width, d.height};
    SurfaceExtra& e = extra(id);
    if (!e.copyCurrent) {
        e.copy.resize(size_t(d.width) * size_t(d.height));
        raster::convertToArgb(d.format, s->memory.get(), s->pitch, e.copy.data(), d.width, d.width,
                              d.height);
        e.copyCurrent = true;
    }
    if (drawingInto) e.copyNewer = true;
    return {e.copy.data(), d.width, d.width, d.height};
}

// Returns an empty plane when there is no surface or when it is narrower or shorter than the
// colour plane, so depth is never written outside its buffer. The pitch is the depth surface's own
// width.
DepthPlane CpuDevice::Impl::depthPlane(SurfaceId id, const ColourPlane& colour) {
    const StoredSurface* s = store.surface(id);
    if (!s || s->desc.width < colour.width || s->desc.height < colour.height) return {};
    SurfaceExtra& e = extra(id);
    return {e.depth.data(), s->desc.width, depthMaximum(s->desc.format)};
}

// Waits first so no worker is still writing the copy. ARGB-word surfaces never set copyNewer, so
// for them only the wait happens.
void CpuDevice::Impl::syncMemory(SurfaceId id) {
    waitIdle();
    StoredSurface* s = store.surface(id);
    if (!s || id > extras.size()) return;
    SurfaceExtra& e = extras[id - 1];
    if (!e.copyNewer) return;
    const SurfaceDesc& d = s->desc;
    raster::convertFromArgb(d.format, e.copy.data(), d.width, s->memory.get(), s->pitch, d.width,
                            d.height);
    e.copyNewer = false;
}

// Waits so no worker still reads the copy being invalidated. Clearing copyNewer as well drops
// drawing not yet written back, because the memory is now the newer side.
void CpuDevice::Impl::memoryChanged(SurfaceId id) {
    if (id > extras.size()) return;
    waitIdle();
    extras[id - 1].copyCurrent = false;
    extras[id - 1].copyNewer = false;
}

// Converts only the rectangle, from the copy (pitch in words) into memory at row r.top, r.left *
// bpp bytes in. It does nothing unless the copy holds drawing the memory lacks.
void CpuDevice::Impl::rectToMemory(SurfaceId id, const PixelRect& r) {
    StoredSurface* s = store.surface(id);
    if (!s || id > extras.size() || !extras[id - 1].copyNewer) return;
    const int bpp = bytesPerPixel(s->desc.format), width = s->desc.width;
    raster::convertFromArgb(
        s->desc.format, extras[id - 1].copy.data() + size_t(r.top) * width + r.left, width,
        s->row(r.top) + r.left * bpp, s->pitch, r.right - r.left, r.bottom - r.top);
}

// Refreshes just this rectangle of a copy that is current, so the copy stays current without a
// full conversion. A stale copy is left for colourPlane to rebuild whole.
void CpuDevice::Impl::rectToCopy(SurfaceId id, const PixelRect& r) {
    StoredSurface* s = store.surface(id);
    if (!s || id > extras.size() || !extras[id - 1].copyCurrent) return;
    const int bpp = bytesPerPixel(s->desc.format), width = s->desc.width;
    raster::convertToArgb(s->desc.format, s->row(r.top) + r.left * bpp, s->pitch,
                          extras[id - 1].copy.data() + size_t(r.top) * width + r.left, width,
                          r.right - r.left, r.bottom - r.top);
}

CpuDevice::CpuDevice() : impl_(std::make_unique<Impl>()) {}

// Waits for the workers so none is still drawing into Impl's memory when it is destroyed.
CpuDevice::~CpuDevice() {
    if (impl_->workers) impl_->waitIdle();
}

bool CpuDevice::create(const DeviceSettings& settings, std::string& error, int workerThreads) {
    Impl& d = *impl_;
    if (d.created) {
        error = "the CPU device is already created";
        return false;
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.width > kMaxTargetSize ||
        settings.height > kMaxTargetSize) {
        error = "the picture size " + std::to_string(settings.width) + "x" +
                std::to_string(settings.height) + " is not usable; the CPU device draws at most " +
                std::to_string(kMaxTargetSize) + " a side";
        return false;
    }
    d.width = settings.width;
    d.height = settings.height;
    // In full screen the device uses 16 bits unless colorDepth is exactly 32. In a window it
    // follows the desktop: 16 bits or fewer gives R5G6B5 with D16, and anything more gives
    // X8R8G8B8 with D24S8.
    const bool sixteenBit =
        settings.fullScreen ? settings.colorDepth != 32 : settings.desktopBits <= 16;
    d.backFormat = sixteenBit ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
    d.backDepthFormat = sixteenBit ? PixelFormat::D16 : PixelFormat::D24S8;

    applyCapabilityOverrides(settings, d.deviceCaps, d.textureMemory);

    d.backColour = d.newSurface(d.store.createSurface(d.width, d.height, d.backFormat, true));
    d.backDepth = createDepthSurface(d.width, d.height, d.backDepthFormat);
    // newSurface passes a 0 from a failed create through unchanged. Either failure leaves created
    // false.
    if (!d.backColour || !d.backDepth) {
        error = backBufferFailure(settings);
        return false;
    }
    d.target = d.backColour;
    d.targetDepth = d.backDepth;
    d.workers = std::make_unique<raster::BandWorkers>(workerThreads);
    d.created = true;
    // Clear returns early unless created is true, and it queues through the workers, so both must
    // be set first. It fills the target with colour 0 and the depth with its maximum.
    clear(true, true, 0, 1.0f);
    return true;
}

void CpuDevice::release() {
    if (impl_->workers) impl_->waitIdle();
    // Replacing Impl destroys the old one, with its store and workers, after the wait. The new
    // Impl has created false, so create may follow.
    impl_ = std::make_unique<Impl>();
}

FrameView CpuDevice::backBufferView() {
    Impl& d = *impl_;
    // For a 16-bit back buffer, this writes the drawn 32-bit copy into memory before the pointer
    // is handed out.
    d.syncMemory(d.backColour);
    const StoredSurface* s = d.store.surface(d.backColour);
    if (!s) return {};
    return {s->memory.get(), s->desc.width, s->desc.height, s->pitch, s->desc.format};
}

std::string CpuDevice::rendererName() const {
    const int threads = impl_->workers ? impl_->workers->threadCount() : 0;
    return std::string("CPU rasteriser, ") + raster::simdSetName() + ", " +
           std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

DisplayMode CpuDevice::displayMode() { return {impl_->width, impl_->height, impl_->backFormat}; }
DeviceCaps CpuDevice::caps() { return impl_->deviceCaps; }
uint64_t CpuDevice::availableTextureMemory() { return impl_->textureMemory; }

bool CpuDevice::supportsTextureFormat(PixelFormat format) {
    // A byte size of 0 rejects the format, and depth formats are rejected as well.
    return bytesPerPixel(format) != 0 && !isDepthFormat(format);
}

PixelFormat CpuDevice::depthFormat() { return impl_->backDepthFormat; }

void CpuDevice::present() {
    // Finishing first hands over and draws every queued draw before the frame is read.
    finish();
    if (onPresent) onPresent(backBufferView());
}

void CpuDevice::finish() {
    // Before create there are no workers and nothing has been queued.
    if (!impl_->workers) return;
    impl_->flush();
    impl_->waitIdle();
}

TextureId CpuDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                   PixelFormat format, MemoryPool pool) {
    Impl& d = *impl_;
    if (!d.created || !supportsTextureFormat(format)) return 0;
    try {
        const TextureId t =
            d.store.createTexture(width, height, levels, usage, format, pool, d.deviceCaps);
        if (const StoredTexture* stored = d.store.texture(t))
            for (SurfaceId level : stored->levels) d.newSurface(level);
        return t;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

SurfaceId CpuDevice::textureSurface(TextureId texture, int level) {
    return impl_->store.textureLevel(texture, level);
}

SurfaceId CpuDevice::createDepthSurface(int width, int height, PixelFormat format) {
    Impl& d = *impl_;
    if (!isDepthFormat(format) || width <= 0 || height <= 0) return 0;
    try {
        const SurfaceId id = d.newSurface(d.store.createSurface(width, height, format));
        if (id)
            d.extra(id).depth.assign(size_t(width) * size_t(height),
                                     uint32_t(depthMaximum(format)));
        return id;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

SurfaceId CpuDevice::createImageSurface(int width, int height, PixelFormat format) {
    Impl& d = *impl_;
    if (!supportsTextureFormat(format)) return 0;
    try {
        return d.newSurface(d.store.createSurface(width, height, format));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

SurfaceDesc CpuDevice::surfaceDesc(SurfaceId surface) {
    const StoredSurface* s = impl_->store.surface(surface);
    return s ? s->desc : SurfaceDesc{};
}

bool CpuDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    Impl& d = *impl_;
    const StoredSurface* s = d.store.surface(surface);
    // Depth surfaces cannot be locked. syncMemory makes the memory hold what was drawn before the
    // caller sees it.
    if (!s || isDepthFormat(s->desc.format)) return false;
    d.syncMemory(surface);
    return d.store.lock(surface, out);
}

void CpuDevice::unlockSurface(SurfaceId surface) {
    Impl& d = *impl_;
    const StoredSurface* s = d.store.surface(surface);
    // Only non-ARGB-word surfaces have a copy to invalidate. ARGB-word surfaces are drawn in
    // place, so the caller's writes already reach the memory the workers use.
    if (s && !raster::isArgbWord(s->desc.format)) d.memoryChanged(surface);
}

SurfaceId CpuDevice::backBuffer() { return impl_->backColour; }
SurfaceId CpuDevice::renderTarget() { return impl_->target; }
SurfaceId CpuDevice::depthSurface() { return impl_->targetDepth; }

bool CpuDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    Impl& d = *impl_;
    const StoredSurface* c = d.store.surface(colour);
    if (!c || !c->renderTarget || isDepthFormat(c->desc.format)) return false;
    const StoredSurface* z = d.store.surface(depth);
    // A depth of 0 means drawing without a depth buffer, and a nonzero depth must be a depth
    // surface. Sizes are not compared here: depthPlane gives no plane when the depth surface is
    // smaller.
    if (depth && (!z || !isDepthFormat(z->desc.format))) return false;
    d.target = colour;
    d.targetDepth = depth;
    return true;
}

bool CpuDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                          const PixelPoint* points) {
    Impl& d = *impl_;
    const StoredSurface* src = d.store.surface(source);
    const StoredSurface* dst = d.store.surface(dest);
    if (!src || !dst || source == dest || isDepthFormat(src->desc.format) ||
        isDepthFormat(dst->desc.format) || src->desc.format != dst->desc.format)
        return false;
    // A null rects array means one whole-surface copy, and so one placement.
    const int total = rects ? count : 1;
    PixelRect r;
    PixelPoint at;
    // Every placement is checked before anything changes, so a bad rectangle fails without a
    // partial copy.
    for (int i = 0; i < total; ++i)
        if (!copyPlacement(rects, points, i, src->desc, dst->desc, r, at)) return false;
    // The workers must be idle first. The store copies memory, so the source rectangles are
    // written to memory before the copy, and each destination rectangle's 32-bit copy is refreshed
    // after it.
    d.waitIdle();
    // Surfaces in another format than 32-bit words: only the rectangles are converted.
    for (int i = 0; i < total; ++i) {
        copyPlacement(rects, points, i, src->desc, dst->desc, r, at);
        d.rectToMemory(source, r);
    }
    if (!d.store.copyRects(source, rects, count, dest, points)) return false;
    for (int i = 0; i < total; ++i) {
        copyPlacement(rects, points, i, src->desc, dst->desc, r, at);
        d.rectToCopy(dest, {at.x, at.y, at.x + r.right - r.left, at.y + r.bottom - r.top});
    }
    return true;
}

// Queued draws may still read or write what is released: they are drawn first. The
// device's own copies of the surfaces go with them.
void CpuDevice::releaseTexture(TextureId texture) {
    Impl& d = *impl_;
    const StoredTexture* stored = d.store.texture(texture);
    if (!stored) return;
    finish();
    // Walks the levels until textureLevel returns 0, emptying each level's extras entry, which
    // frees its copy and depth vectors.
    for (int level = 0; SurfaceId id = d.store.textureLevel(texture, level); ++level)
        if (id <= d.extras.size()) d.extras[id - 1] = {};
    d.store.releaseTexture(texture);
}

void CpuDevice::releaseSurface(SurfaceId surface) {
    Impl& d = *impl_;
    // Surfaces that are the back buffer or the current target are never released. finish runs
    // first so that no queued draw still uses the surface.
    if (!d.store.surface(surface) || surface == d.backColour || surface == d.backDepth ||
        surface == d.target || surface == d.targetDepth)
        return;
    finish();
    if (surface <= d.extras.size()) d.extras[surface - 1] = {};
    d.store.releaseSurface(surface);
}
