/*
 * Keeps every surface and texture in system memory, in two vectors indexed by id minus 1. A
 * texture is a list of level surface ids made through createSurface, and each level is marked with
 * its owning texture, so releaseSurface leaves it alone and releaseTexture frees all levels
 * together. Every other method goes through surface() and texture() first. A released surface has
 * null memory and a released texture has no levels, so either lookup then gives null and the
 * caller returns 0, false or nothing. Entries are never erased, so ids are never reused.
 */
#include "device/surface_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Allocation and free must pass the same alignment, so zeroedMemory and AlignedFree both use this
// one constant.
constexpr std::align_val_t kAlignment{kSurfaceRowAlignment};

PixelMemory zeroedMemory(size_t bytes) {
    // Aligned array new puts the block's start on a kSurfaceRowAlignment boundary; with pitch a
    // multiple of it, every row starts on one too.
    auto* memory = static_cast<uint8_t*>(::operator new[](bytes, kAlignment));
    std::memset(memory, 0, bytes);
    return PixelMemory(memory);
}

// n & (n - 1) clears the lowest set bit, so it is 0 only when one bit is set: 8 & 7 = 0, but 6 & 5
// = 4.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool inside(const StoredSurface& s, int x, int y) {
    return x >= 0 && y >= 0 && x < s.desc.width && y < s.desc.height;
}

} // namespace

void AlignedFree::operator()(uint8_t* bytes) const { ::operator delete[](bytes, kAlignment); }

int fullMipChainLength(int width, int height) {
    int levels = 1;
    // Halves both sides, each held at 1, until both reach 1: 8x2 gives 8x2, 4x1, 2x1 and 1x1, so 4
    // levels.
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

bool textureAllowed(int width, int height, TextureUsage usage, PixelFormat format,
                    const DeviceCaps& caps) {
    // A bytesPerPixel of 0 marks a format with no memory layout, so no level of it could be
    // allocated.
    if (width <= 0 || height <= 0 || width > caps.maxTextureWidth ||
        height > caps.maxTextureHeight || bytesPerPixel(format) == 0)
        return false;
    if (caps.powerOfTwoOnly && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) return false;
    if (caps.squareOnly && width != height) return false;
    return usage != TextureUsage::RenderTarget || caps.renderToTexture;
}

SurfaceId SurfaceStore::createSurface(int width, int height, PixelFormat format,
                                      bool renderTarget) {
    const int bpp = bytesPerPixel(format);
    if (width <= 0 || height <= 0 || bpp == 0) return 0;
    StoredSurface s;
    s.desc = {width, height, format};
    const int packed = width * bpp;
    // Rounds the packed row up to the alignment: 10 pixels at 4 bytes pack to 40, so pitch is 64.
    s.pitch = (packed + kSurfaceRowAlignment - 1) / kSurfaceRowAlignment * kSurfaceRowAlignment;
    s.memory = zeroedMemory(static_cast<size_t>(s.pitch) * static_cast<size_t>(height));
    s.renderTarget = renderTarget;
    surfaces_.push_back(std::move(s));
    // The id is the new index plus 1, so the first surface is 1 and 0 stays free to mean failure.
    return static_cast<SurfaceId>(surfaces_.size());
}

TextureId SurfaceStore::createTexture(int width, int height, int levels, TextureUsage usage,
                                      PixelFormat format, MemoryPool pool, const DeviceCaps& caps) {
    if (!textureAllowed(width, height, usage, format, caps)) return 0;
    const int full = fullMipChainLength(width, height);
    // An out-of-range level count becomes the full chain: 256x64 asking 0 levels gets 9.
    if (levels <= 0 || levels > full) levels = full;
    // The id is taken before the push so that each level can record its owner while it is created.
    const auto id = static_cast<TextureId>(textures_.size() + 1);
    StoredTexture t;
    t.usage = usage;
    t.pool = pool;
    const bool renderTarget = usage == TextureUsage::RenderTarget;
    for (int i = 0, w = width, h = height; i < levels; ++i) {
        // textureAllowed has ensured positive sizes and a known format, and w and h never fall
        // below 1, so createSurface cannot return 0 here and level - 1 is a valid index.
        const SurfaceId level = createSurface(w, h, format, renderTarget);
        // A set owner makes releaseSurface refuse this level; it is freed only with its texture.
        surfaces_[level - 1].owner = id;
        t.levels.push_back(level);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    textures_.push_back(std::move(t));
    return id;
}

// A released surface has no memory, a released texture no levels.
StoredSurface* SurfaceStore::surface(SurfaceId id) {
    // Id 0, ids past the end and released surfaces, whose memory is null, all give nullptr.
    return id >= 1 && id <= surfaces_.size() && surfaces_[id - 1].memory ? &surfaces_[id - 1]
                                                                         : nullptr;
}

const StoredSurface* SurfaceStore::surface(SurfaceId id) const {
    return id >= 1 && id <= surfaces_.size() && surfaces_[id - 1].memory ? &surfaces_[id - 1]
                                                                         : nullptr;
}

StoredTexture* SurfaceStore::texture(TextureId id) {
    return id >= 1 && id <= textures_.size() && !textures_[id - 1].levels.empty()
               ? &textures_[id - 1]
               : nullptr;
}

const StoredTexture* SurfaceStore::texture(TextureId id) const {
    return id >= 1 && id <= textures_.size() && !textures_[id - 1].levels.empty()
               ? &textures_[id - 1]
               : nullptr;
}

void SurfaceStore::releaseTexture(TextureId id) {
    StoredTexture* t = texture(id);
    if (!t) return;
    for (SurfaceId level : t->levels) {
        // Frees each level's pixels and clears its desc; the entry itself stays so its id is not
        // handed out again.
        surfaces_[level - 1].memory.reset();
        surfaces_[level - 1].desc = {};
    }
    // An empty level list is what texture() and liveTextureCount read as released; shrink_to_fit
    // also gives back the vector's storage.
    t->levels.clear();
    t->levels.shrink_to_fit();
}

void SurfaceStore::releaseSurface(SurfaceId id) {
    StoredSurface* s = surface(id);
    // Texture levels carry an owner and are skipped here; only releaseTexture frees them.
    if (!s || s->owner != 0) return;
    s->memory.reset();
    s->desc = {};
}

int SurfaceStore::liveTextureCount() const {
    int count = 0;
    for (const StoredTexture& t : textures_) count += t.levels.empty() ? 0 : 1;
    return count;
}

int SurfaceStore::liveSurfaceCount() const {
    int count = 0;
    for (const StoredSurface& s : surfaces_) count += s.memory ? 1 : 0;
    return count;
}

SurfaceId SurfaceStore::textureLevel(TextureId id, int level) const {
    const StoredTexture* t = texture(id);
    if (!t || level < 0 || level >= static_cast<int>(t->levels.size())) return 0;
    return t->levels[static_cast<size_t>(level)];
}

bool SurfaceStore::lock(SurfaceId id, LockedRect& out) {
    StoredSurface* s = surface(id);
    if (!s) return false;
    // Hands out the surface's own memory, not a copy, so writes land in place and unlocking needs
    // no work.
    out.bits = s->memory.get();
    out.pitch = s->pitch;
    return true;
}

bool SurfaceStore::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                             const PixelPoint* points) {
    const StoredSurface* src = surface(source);
    const StoredSurface* dst = surface(dest);
    // Same-surface copies and format mismatches are refused before any placement is checked.
    if (!src || !dst || source == dest || src->desc.format != dst->desc.format) return false;
    // With no rect array, copyPlacement is asked for the single placement at index 0.
    const int total = rects ? count : 1;
    PixelRect r;
    PixelPoint p;
    // This first pass only validates, so a bad rectangle late in the array leaves dest untouched.
    for (int i = 0; i < total; ++i)
        if (!copyPlacement(rects, points, i, src->desc, dst->desc, r, p)) return false;
    const size_t bpp = static_cast<size_t>(bytesPerPixel(src->desc.format));
    for (int i = 0; i < total; ++i) {
        // Recomputes r and p for this index; its result was already checked in the first pass.
        copyPlacement(rects, points, i, src->desc, dst->desc, r, p);
        const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
        // Copies row by row because each surface steps by its own pitch; each row moves the
        // rectangle's width times bpp bytes.
        for (int y = 0; y < r.bottom - r.top; ++y)
            std::memcpy(dst->row(p.y + y) + static_cast<size_t>(p.x) * bpp,
                        src->row(r.top + y) + static_cast<size_t>(r.left) * bpp, rowBytes);
    }
    return true;
}

uint32_t SurfaceStore::pixel(SurfaceId id, int x, int y) const {
    const StoredSurface* s = surface(id);
    if (!s || !inside(*s, x, y)) return 0;
    const int bpp = bytesPerPixel(s->desc.format);
    uint32_t value = 0;
    // Copies bpp bytes into the first bytes of value, which starts at 0, so for a 16-bit format
    // the top two bytes stay 0.
    std::memcpy(&value, s->row(y) + static_cast<size_t>(x) * bpp, static_cast<size_t>(bpp));
    return value;
}

void SurfaceStore::setPixel(SurfaceId id, int x, int y, uint32_t value) {
    StoredSurface* s = surface(id);
    if (!s || !inside(*s, x, y)) return;
    const int bpp = bytesPerPixel(s->desc.format);
    std::memcpy(s->row(y) + static_cast<size_t>(x) * bpp, &value, static_cast<size_t>(bpp));
}

uint64_t SurfaceStore::textureBytes() const {
    uint64_t bytes = 0;
    for (const StoredTexture& t : textures_)
        for (SurfaceId level : t.levels) {
            const SurfaceDesc& d = surfaces_[level - 1].desc;
            // Counts packed bytes, not pitch * height, so a 10x1 32-bit level counts 40 bytes
            // though 64 are held; released textures have no levels and add nothing.
            bytes += uint64_t(d.width) * uint64_t(d.height) * uint64_t(bytesPerPixel(d.format));
        }
    return bytes;
}
