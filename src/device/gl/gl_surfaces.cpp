// The OpenGL device's surfaces and textures: storage, locks (read back whole, uploaded
// again on unlock), copies between surfaces and memory, and the render target.
#include "device/gl/gl_device_impl.h"

#include "device/surface_store.h"

#include <algorithm>
#include <cstring>

using namespace gl;

namespace {

// Only D16 and D24S8 count as depth; glFormat has no case for either, so depth formats and texture
// formats never overlap.
bool isDepthFormat(PixelFormat format) {
    return format == PixelFormat::D16 || format == PixelFormat::D24S8;
}

} // namespace

// Each case picks a packed type whose component order matches the device's bit layout read as a
// little-endian integer: A8R8G8B8 holds 0xAARRGGBB as the bytes BB GG RR AA, and GL_BGRA with the
// _REV type takes blue from the lowest bits, so bytes pass through unchanged. The X formats share
// storage with their A twins but swizzle alpha to ONE, so the unused bits read as opaque; L8
// spreads red over RGB, and A8L8 takes alpha from green.
bool glFormat(PixelFormat format, GlFormat& out) {
    constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE;
    switch (format) {
    case PixelFormat::A8R8G8B8:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, A}};
        return true;
    case PixelFormat::X8R8G8B8:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, ONE}};
        return true;
    case PixelFormat::R5G6B5:
        out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}};
        return true;
    case PixelFormat::A1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}};
        return true;
    case PixelFormat::X1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}};
        return true;
    case PixelFormat::A4R4G4B4:
        out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}};
        return true;
    case PixelFormat::L8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}}; return true;
    case PixelFormat::A8L8: out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}}; return true;
    default: return false;
    }
}

// Makes one OpenGL texture and one Colour surface per level, all sharing the texture's name. It
// returns the id of level 0, and because addSurface appends, the other levels' ids follow it in
// order. Levels must be at least 1, which createTexture ensures. It returns 0, having generated
// nothing, when the format has no OpenGL storage.
SurfaceId OpenGLDevice::Impl::createColourTexture(int w, int h, int levels, PixelFormat f, bool rt,
                                                  GLuint& name, std::vector<SurfaceId>* levelIds) {
    GlFormat gf;
    if (!glFormat(f, gf)) return 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0 + kTextureStages); // a unit no stage uses
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
    SurfaceId first = 0;
    for (int level = 0; level < levels; ++level) {
        Surface s;
        s.desc = {w, h, f};
        s.kind = Kind::Colour;
        s.name = name;
        s.level = level;
        s.renderTarget = rt;
        s.pitch = w * bytesPerPixel(f);
        // Rows are packed with no padding, so a 10-pixel A8R8G8B8 level has a 40-byte pitch; the
        // zeroed memory also gives each level defined contents from the start.
        s.memory.assign(static_cast<size_t>(s.pitch) * h, 0);
        glTexImage2D(GL_TEXTURE_2D, level, gf.internal, w, h, 0, gf.format, gf.type,
                     s.memory.data());
        SurfaceId id = addSurface(std::move(s));
        if (!first) first = id;
        if (levelIds) levelIds->push_back(id);
        // Each level halves and rounds down, but never below 1: from 10x3, three levels are 10x3,
        // 5x1 and 2x1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return first;
}

// A depth surface is a renderbuffer with no memory copy and pitch 0, so locks and copies refuse
// it. D16 gets a depth-only store, and D24S8 gets depth plus stencil. It returns 0 for any other
// format or for a size below 1.
SurfaceId OpenGLDevice::Impl::createDepth(int w, int h, PixelFormat f) {
    if (!isDepthFormat(f) || w <= 0 || h <= 0) return 0;
    Surface s;
    s.desc = {w, h, f};
    s.kind = Kind::Depth;
    glGenRenderbuffers(1, &s.name);
    glBindRenderbuffer(GL_RENDERBUFFER, s.name);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          f == PixelFormat::D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, w, h);
    return addSurface(std::move(s));
}

// Binds the level as colour attachment 0 of the read framebuffer, which glReadPixels and
// glCopyTexSubImage2D then read from; readFbo stays bound afterwards.
void OpenGLDevice::Impl::attachForReading(const Surface& s) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.name,
                           s.level);
}

// Fetches the whole level with the same format and type it was stored with, so memory receives the
// device's byte layout. The glFormat result needs no check, because only colour surfaces come here
// and those were made from formats it accepted.
void OpenGLDevice::Impl::readColour(Surface& s) {
    GlFormat gf;
    glFormat(s.desc.format, gf);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, s.name);
    glGetTexImage(GL_TEXTURE_2D, s.level, gf.format, gf.type, s.memory.data());
}

void OpenGLDevice::Impl::uploadColour(Surface& s) {
    GlFormat gf;
    glFormat(s.desc.format, gf);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, s.name);
    glTexSubImage2D(GL_TEXTURE_2D, s.level, 0, 0, s.desc.width, s.desc.height, gf.format, gf.type,
                    s.memory.data());
}

bool OpenGLDevice::supportsTextureFormat(PixelFormat format) {
    GlFormat gf;
    return glFormat(format, gf);
}

// Fails with 0 when there is no window, whose context the OpenGL calls need, when the format is
// not stored, or when textureAllowed refuses. The pool is ignored. The entry is pushed only after
// creation succeeds, so ids (index + 1) have no holes.
TextureId OpenGLDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                      PixelFormat format, MemoryPool) {
    Impl& d = *impl_;
    if (!d.window || !supportsTextureFormat(format) ||
        !textureAllowed(width, height, usage, format, d.deviceCaps))
        return 0;
    const bool rt = usage == TextureUsage::RenderTarget;
    const int full = fullMipChainLength(width, height);
    // Zero, a negative count or too many levels all become the full chain.
    if (levels <= 0 || levels > full) levels = full;
    Impl::Texture t;
    if (!d.createColourTexture(width, height, levels, format, rt, t.name, &t.levels)) return 0;
    d.textures.push_back(std::move(t));
    return static_cast<TextureId>(d.textures.size());
}

SurfaceId OpenGLDevice::textureSurface(TextureId texture, int level) {
    const Impl::Texture* t = impl_->texture(texture);
    if (!t || level < 0 || level >= int(t->levels.size())) return 0;
    return t->levels[level];
}

// All levels share one OpenGL texture, which is deleted once. Each level's surface is then
// replaced by a dead one, which drops its memory, and the entry is emptied so that texture()
// rejects the id from now on. Neither vector shrinks, so ids are never reused and a second release
// does nothing.
void OpenGLDevice::releaseTexture(TextureId texture) {
    Impl& d = *impl_;
    Impl::Texture* t = d.texture(texture);
    if (!t) return;
    if (t->name) glDeleteTextures(1, &t->name);
    Impl::Surface released;
    released.live = false;
    for (SurfaceId level : t->levels) d.surfaces[level - 1] = released;
    *t = Impl::Texture{};
}

// Unknown or already released ids, texture levels, and any surface in use as the back buffer or
// the current target are left alone.
void OpenGLDevice::releaseSurface(SurfaceId surface) {
    Impl& d = *impl_;
    Impl::Surface* s = d.surface(surface);
    // Texture levels go with their texture; the back buffer with the device.
    if (!s || s->kind == Impl::Kind::Colour || surface == d.backColour || surface == d.backDepth ||
        surface == d.target || surface == d.targetDepth)
        return;
    if (s->kind == Impl::Kind::Depth && s->name) glDeleteRenderbuffers(1, &s->name);
    *s = Impl::Surface();
    // live must be cleared after the reset, because a default Surface starts live.
    s->live = false;
}

SurfaceId OpenGLDevice::createDepthSurface(int width, int height, PixelFormat format) {
    return impl_->window ? impl_->createDepth(width, height, format) : 0;
}

// Needs no window, since it has no OpenGL object. The glFormat check keeps it to colour formats,
// so copyRects can move its bytes to and from colour surfaces.
SurfaceId OpenGLDevice::createImageSurface(int width, int height, PixelFormat format) {
    GlFormat gf;
    if (width <= 0 || height <= 0 || !glFormat(format, gf)) return 0;
    Impl::Surface s;
    s.desc = {width, height, format};
    s.kind = Impl::Kind::Image;
    s.pitch = width * bytesPerPixel(format);
    s.memory.assign(size_t(s.pitch) * height, 0);
    return impl_->addSurface(std::move(s));
}

SurfaceDesc OpenGLDevice::surfaceDesc(SurfaceId surface) {
    const Impl::Surface* s = impl_->surface(surface);
    return s ? s->desc : SurfaceDesc{};
}

// The lock always covers the whole surface at its packed pitch; a depth surface has no memory, so
// it cannot be locked.
bool OpenGLDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    Impl::Surface* s = impl_->surface(surface);
    if (!s || s->kind == Impl::Kind::Depth) return false;
    // A colour surface is read back whole, so that render targets show what was drawn.
    if (s->kind == Impl::Kind::Colour) impl_->readColour(*s);
    s->locked = true;
    out.bits = s->memory.data();
    out.pitch = s->pitch;
    return true;
}

// Unlocking a surface that is not locked does nothing. A colour surface's memory, possibly edited,
// is uploaded whole, while an image surface needs no further step.
void OpenGLDevice::unlockSurface(SurfaceId surface) {
    Impl::Surface* s = impl_->surface(surface);
    if (!s || !s->locked) return;
    s->locked = false;
    if (s->kind == Impl::Kind::Colour) impl_->uploadColour(*s);
}

// Refuses unknown ids, the same surface on both sides, depth on either side, and differing
// formats, since bytes are copied without conversion. A null rects means one copy of the whole
// source, and count is then ignored. Each placement is checked before anything moves, so a bad
// rectangle leaves the destination as it was.
bool OpenGLDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                             const PixelPoint* points) {
    Impl& d = *impl_;
    Impl::Surface* src = d.surface(source);
    Impl::Surface* dst = d.surface(dest);
    if (!src || !dst || source == dest || src->kind == Impl::Kind::Depth ||
        dst->kind == Impl::Kind::Depth || src->desc.format != dst->desc.format)
        return false;
    int total = rects ? count : 1;
    PixelRect r;
    PixelPoint p;
    for (int i = 0; i < total; ++i)
        if (!copyPlacement(rects, points, i, src->desc, dst->desc, r, p)) return false;
    GlFormat gf;
    glFormat(src->desc.format, gf);
    const int bpp = bytesPerPixel(src->desc.format);
    if (src->kind == Impl::Kind::Colour) d.attachForReading(*src);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    if (dst->kind == Impl::Kind::Colour) glBindTexture(GL_TEXTURE_2D, dst->name);
    for (int i = 0; i < total; ++i) {
        copyPlacement(rects, points, i, src->desc, dst->desc, r, p);
        int w = r.right - r.left, h = r.bottom - r.top;
        const uint8_t* from =
            src->memory.data() + size_t(r.top) * src->pitch + size_t(r.left) * bpp;
        uint8_t* to = dst->memory.data() + size_t(p.y) * dst->pitch + size_t(p.x) * bpp;
        if (src->kind == Impl::Kind::Colour && dst->kind == Impl::Kind::Colour) {
            glCopyTexSubImage2D(GL_TEXTURE_2D, dst->level, p.x, p.y, r.left, r.top, w, h);
        } else if (src->kind == Impl::Kind::Colour) {
            // Setting the pack row length to the destination's width places each row read at the
            // destination's pitch. It is reset to 0 afterwards so that later whole-level transfers
            // stay tightly packed.
            glPixelStorei(GL_PACK_ROW_LENGTH, dst->desc.width);
            glReadPixels(r.left, r.top, w, h, gf.format, gf.type, to);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else if (dst->kind == Impl::Kind::Colour) {
            // In the same way, the unpack row length steps through the image's rows at its pitch.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, src->desc.width);
            glTexSubImage2D(GL_TEXTURE_2D, dst->level, p.x, p.y, w, h, gf.format, gf.type, from);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(to + size_t(y) * dst->pitch, from + size_t(y) * src->pitch,
                            size_t(w) * bpp);
        }
    }
    return true;
}

// Needs target to be a live colour surface, which setRenderTarget ensures. The combined
// depth-stencil point is cleared first because a D16 surface attaches to depth alone; without this
// step, a D24S8 stencil from an earlier target would stay attached.
void OpenGLDevice::Impl::attachTarget() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    const Surface* colour = surface(target);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->name,
                           colour->level);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (const Surface* depth = surface(targetDepth)) {
        GLenum point = depth->desc.format == PixelFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, depth->name);
    }
    glViewport(0, 0, colour->desc.width, colour->desc.height);
}

SurfaceId OpenGLDevice::backBuffer() { return impl_->backColour; }
SurfaceId OpenGLDevice::renderTarget() { return impl_->target; }
SurfaceId OpenGLDevice::depthSurface() { return impl_->targetDepth; }

// Colour must be a colour surface made as a render target. A depth of 0 means none; otherwise it
// must be a live depth surface. Sizes are not compared, and a refusal changes nothing.
bool OpenGLDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    Impl& d = *impl_;
    const Impl::Surface* c = d.surface(colour);
    if (!c || c->kind != Impl::Kind::Colour || !c->renderTarget) return false;
    const Impl::Surface* z = d.surface(depth);
    if (depth && (!z || z->kind != Impl::Kind::Depth)) return false;
    d.target = colour;
    d.targetDepth = depth;
    d.attachTarget();
    return true;
}
