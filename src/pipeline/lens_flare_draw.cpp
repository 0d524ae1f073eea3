/*
 * Sizes and draws a lens flare square whose visibility depends on whether its centre pixel is
 * hidden by nearer geometry. buildLensFlareTransform sets currentSize from the fade state and the
 * flare's timer, then builds the square's transform. drawLensFlare reads the first polygon's view
 * depth and screen corners and drops the flare when it is too near or beyond the fog. It probes
 * the centre by drawing one depth-tested point and checking whether the pixel changed. The pixel
 * is then put back. Fades are started or reversed only with slowFlares, and the square is drawn
 * additively. A fadeOutStart or fadeInStart below zero means that fade is not running;
 * sizeAtFadeStart holds the size each fade begins from.
 */
#include "pipeline/lens_flare_draw.h"

#include "backend/clip.h"
#include "backend/vertex_batch.h"
#include "pipeline/transform.h"

#include <cmath>
#include <cstring>

void buildLensFlareTransform(LensFlare& flare, const Camera& camera, int width, int height) {
    const double now = flare.timer();
    const double full = flare.fullSize;
    // A running fade-out takes precedence over a fade-in. The size changes by 0.002 of full size
    // per timer unit: with full size 100, starting from 100, it is 50 after 250 units and 0 after
    // 500.
    if (flare.fadeOutStart >= 0.0) {
        flare.currentSize = flare.sizeAtFadeStart - full * (now - flare.fadeOutStart) * 0.002;
        if (flare.currentSize < 0.0) flare.currentSize = 0.0;
    } else if (flare.fadeInStart >= 0.0) {
        flare.currentSize = flare.sizeAtFadeStart + full * (now - flare.fadeInStart) * 0.002;
        if (flare.currentSize > full) flare.currentSize = full;
    } else {
        flare.currentSize = full;
    }
    // The camera's own angles cancel against its inverse rotation: the square faces it.
    buildObjectTransform(flare, camera, camera.rotation, flare.currentSize, width, height);
}

namespace {

// Reads the first pixel of a 1x1 surface: 16 bits on a 16-bit display, else 32.
uint32_t readProbe(GraphicsDevice& device, SurfaceId probe, int pixelBytes) {
    LockedRect locked;
    // A surface that cannot be locked reads as 0.
    if (!device.lockSurface(probe, locked)) return 0;
    uint32_t value = 0;
    if (locked.bits) {
        if (pixelBytes == 2) {
            uint16_t v16;
            // memcpy reads the first pixel without assuming the locked pointer is aligned for the
            // wider type.
            std::memcpy(&v16, locked.bits, 2);
            value = v16;
        } else {
            std::memcpy(&value, locked.bits, 4);
        }
    }
    device.unlockSurface(probe);
    return value;
}

void writeProbe(GraphicsDevice& device, SurfaceId probe, int pixelBytes, uint32_t value) {
    LockedRect locked;
    if (!device.lockSurface(probe, locked)) return;
    if (locked.bits) {
        if (pixelBytes == 2) {
            const uint16_t v16 = static_cast<uint16_t>(value);
            std::memcpy(locked.bits, &v16, 2);
        } else {
            std::memcpy(locked.bits, &value, 4);
        }
    }
    device.unlockSurface(probe);
}

// The pixel of the flare's first polygon between its corners, truncated, on the target.
void centrePixel(const LensFlare& flare, const FrameTarget& target, int& cx, int& cy) {
    const Polygon& polygon = flare.polygons[0];
    const ScreenVertex& p = flare.screenPoints[polygon.index[0]];
    const ScreenVertex& q = flare.screenPoints[polygon.index[1]];
    const ScreenVertex& r = flare.screenPoints[polygon.index[2]];
    auto trunc = [](double v) {
        if (!(v > -1e9)) return -1000000000.0; // clamped below: keeps the cast defined
        if (!(v < 1e9)) return 1000000000.0;
        return std::trunc(v);
    };
    // The midpoint is taken along whichever edge actually spans x. With p.x 100.7 and q.x 140.2
    // the truncations differ, so cx = trunc(120.45) = 120. If p and q share a column, p and r are
    // used instead. y is found the same way.
    cx = static_cast<int>(trunc(p.x) != trunc(q.x) ? trunc((p.x + q.x) * 0.5)
                                                   : trunc((p.x + r.x) * 0.5));
    cy = static_cast<int>(trunc(p.y) != trunc(q.y) ? trunc((p.y + q.y) * 0.5)
                                                   : trunc((p.y + r.y) * 0.5));
    // The result is clamped into the render target so the one-pixel copies stay inside it.
    if (cx > target.width - 1) cx = target.width - 1;
    if (cx < 0) cx = 0;
    if (cy > target.height - 1) cy = target.height - 1;
    if (cy < 0) cy = 0;
}

// Draws one depth-tested point at pixel (cx, cy) and reads the pixel before and after
// through the probe surface; restores the pixel. True when the point landed.
bool probe(const FrameTarget& frame, int cx, int cy, double depth) {
    GraphicsDevice& dev = frame.device;
    VertexBatch& batch = frame.triangleBatch;
    const SurfaceId probeSurface = frame.probeSurface;
    // The probe is read with 2 bytes on a 16-bit display and 4 otherwise, but never more than the
    // probe surface's own pixel size.
    int pixelBytes = dev.displayMode().format == PixelFormat::R5G6B5 ? 2 : 4;
    const int probeBytes = bytesPerPixel(dev.surfaceDesc(probeSurface).format);
    if (probeBytes > 0 && probeBytes < pixelBytes) pixelBytes = probeBytes; // never read past it

    const SurfaceId target = dev.renderTarget();
    const PixelRect centre{cx, cy, cx + 1, cy + 1};
    const PixelPoint origin{0, 0};
    // The target pixel is copied to the probe's corner, where readProbe finds it.
    dev.copyRects(target, &centre, 1, probeSurface, &origin);
    const uint32_t before = readProbe(dev, probeSurface, pixelBytes);

    // One depth-tested point that always differs from what is there.
    if (batch.count != 0) { // the batch holds one primitive type at a time
        batch.flushTriangles(dev);
        batch.count = 0;
    }
    // The point gets the probe depth and black if the pixel is non-zero, white otherwise. A pixel
    // that is already black is therefore tested with white. If no slot is free, nothing is drawn
    // and the flare counts as hidden.
    if (TLVertex* v = batchSlots(batch, 1)) {
        v->x = static_cast<float>(cx);
        v->y = static_cast<float>(cy);
        v->z = depthValue(depth);
        v->rhw = 1.0f;
        v->diffuse = before != 0 ? 0x000000u : 0xFFFFFFu;
        batch.count += 1;
    }
    // Depth writes are off for the probe point so it leaves no trace in the depth buffer. They are
    // switched back on afterwards, not restored to an earlier value.
    dev.setRenderState(RenderState::DepthWrite, 0);
    batch.flushPoints(dev);
    batch.count = 0;
    dev.setRenderState(RenderState::DepthWrite, 1);

    dev.copyRects(target, &centre, 1, probeSurface, &origin);
    const uint32_t after = readProbe(dev, probeSurface, pixelBytes);

    // Put the pixel back so the frame shows no dot.
    writeProbe(dev, probeSurface, pixelBytes, before);
    const PixelRect single{0, 0, 1, 1};
    const PixelPoint at{cx, cy};
    dev.copyRects(probeSurface, &single, 1, target, &at);
    // A changed pixel means the point passed the depth test, so the centre is not covered.
    return after != before;
}

// Fog back on when the scene has fog; the triangle batch emptied.
void restoreFog(const DrawContext& context) {
    // This matches drawLensFlare, which switches fog off only when the fog distance is non-zero.
    if (context.fogDistance != 0.0) context.target.device.setRenderState(RenderState::FogEnable, 1);
    context.target.triangleBatch.count = 0;
}

// Starts a fade out when the centre has just been covered, a fade in when it has just
// been uncovered, each from the size reached so far.
void updateFade(LensFlare& flare, bool visible, double now) {
    // A fade starts only on a change: covered while no fade-out is running, or visible while no
    // fade-in is running. Starting one cancels the other. From the initial -1 values, a visible
    // flare begins a fade-in from its current size.
    if (!visible && flare.fadeOutStart < 0.0) {
        flare.fadeOutStart = now;
        flare.sizeAtFadeStart = flare.currentSize;
        flare.fadeInStart = -1.0;
    } else if (visible && flare.fadeInStart < 0.0) {
        flare.fadeInStart = now;
        flare.sizeAtFadeStart = flare.currentSize;
        flare.fadeOutStart = -1.0;
    }
}

void drawSquare(LensFlare& flare, const DrawContext& context) {
    GraphicsDevice& dev = context.target.device;
    dev.setTexture(0, flare.texture ? flare.texture->texture : 0);
    // There is no depth test, so the square shows over nearer geometry once the probe has found
    // the centre visible. The One destination factor adds it to the frame. Alpha comes from the
    // vertex, which fogToAlpha can lower.
    dev.setRenderState(RenderState::DepthTest, 0);
    dev.setRenderState(RenderState::DepthWrite, 0);
    dev.setRenderState(RenderState::BlendEnable, 1);
    dev.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev.setRenderState(RenderState::DestBlend, Blend::One);
    dev.setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);

    ClipContext clip;
    clip.width = context.target.width;
    clip.height = context.target.height;
    clip.fogDistance = context.fogDistance;
    clip.fogToAlpha = true;
    clip.device = &dev;
    clip.batch = &context.target.triangleBatch;
    const int limit = static_cast<int>(flare.screenPoints.size());
    for (Polygon& polygon : flare.polygons) {
        bool valid = true;
        // A polygon with any index outside the screen points is skipped rather than read.
        for (int k = 0; k < 3; ++k)
            valid = valid && polygon.index[k] >= 0 && polygon.index[k] < limit;
        if (!valid) continue;
        for (int k = 0; k < 3; ++k) {
            // Vertices are white, so the texture shows in its own colours.
            flare.colours[polygon.index[k]] = VertexLight{1.0, 1.0, 1.0};
            clip.position[k] = &flare.screenPoints[polygon.index[k]];
            clip.light[k] = &flare.colours[polygon.index[k]];
            clip.texCoord[k] = &polygon.uv[k];
        }
        clipTexturedTriangle(clip);
    }
    // The square is drawn at once, before depth testing and depth writes are switched back on and
    // blending off.
    context.target.triangleBatch.flushTriangles(dev);
    dev.setTexture(0, 0);
    dev.setRenderState(RenderState::DepthTest, 1);
    dev.setRenderState(RenderState::DepthWrite, 1);
    dev.setRenderState(RenderState::BlendEnable, 0);
}

} // namespace

void drawLensFlare(LensFlare& flare, const DrawContext& context, bool slowFlares) {
    if (flare.polygons.empty()) return;
    const int first = flare.polygons[0].index[0];
    // The first corner of the first polygon gives the depth for every test below.
    if (first < 0 || first >= static_cast<int>(flare.viewPoints.size())) return;
    const double depth = flare.viewPoints[first].z;
    // A flare nearer than 0.5, or at or beyond a non-zero fog distance, is neither probed nor
    // drawn.
    if (depth < 0.5) return;
    const double fogDistance = context.fogDistance;
    if (fogDistance != 0.0 && depth >= fogDistance) return;

    int cx = 0, cy = 0;
    centrePixel(flare, context.target, cx, cy);
    // Fog is off during the probe, so fog cannot change the point's colour and hide a visible
    // centre.
    if (fogDistance != 0.0) context.target.device.setRenderState(RenderState::FogEnable, 0);

    const bool visible = probe(context.target, cx, cy, depth);
    const double now = flare.timer();
    // Without slow flares a covered flare vanishes at once. A visible one is drawn at the size
    // buildLensFlareTransform set, with no fade started.
    if (!visible && !slowFlares) {
        restoreFog(context);
        return;
    }
    if (slowFlares) updateFade(flare, visible, now);
    // A flare that has faded out to size 0 is not drawn, though it was still probed.
    if (flare.currentSize != 0.0) drawSquare(flare, context);
    restoreFog(context);
}
