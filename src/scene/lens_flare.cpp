// Lens flares: a camera-facing square at a light, shown while a depth-tested probe point
// at its centre reaches the render target.
#include "scene/lens_flare.h"

#include "backend/clip.h"
#include "backend/vertex_batch.h"
#include "pipeline/transform.h"
#include "scene/projection.h"

#include <cmath>
#include <cstring>

LensFlare::LensFlare(double size, Texture* flareTexture) {
    texture = flareTexture;
    makeQuad(size, size, 0xFFFFFF);
    computeExtent();
    // Seen straight on (the flare's own transform faces its camera, here none), the
    // square covers the texture from 0.005 to 0.995 in u and v.
    const double mapSize[2] = {extent.x * 1.01, extent.y * 1.01};
    projectPlanar(*this, flareTexture, Angles{}, mapSize);
}

void LensFlare::buildTransform() {
    const double now = timer();
    if (fadeOutStart >= 0.0) {
        currentSize = sizeAtFadeStart - fullSize * (now - fadeOutStart) * 0.002;
        if (currentSize < 0.0) currentSize = 0.0;
    } else if (fadeInStart >= 0.0) {
        currentSize = sizeAtFadeStart + fullSize * (now - fadeInStart) * 0.002;
        if (currentSize > fullSize) currentSize = fullSize;
    } else {
        currentSize = fullSize;
    }
    // The camera's own angles cancel against its inverse rotation: the square faces it.
    if (camera) buildObjectTransform(*this, camera->rotation, currentSize);
}

void LensFlare::lightVertex(const Vec3&, VertexLight&, const Vec3&, const Light&) const {}

namespace {

// Reads the first pixel of a 1x1 surface: 16 bits on a 16-bit display, else 32.
uint32_t readProbe(GraphicsDevice& device, SurfaceId probe, int pixelBytes) {
    LockedRect locked;
    if (!device.lockSurface(probe, locked)) return 0;
    uint32_t value = 0;
    if (locked.bits) {
        if (pixelBytes == 2) {
            uint16_t v16;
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
void centrePixel(const LensFlare& flare, int& cx, int& cy) {
    const Polygon& polygon = flare.polygons[0];
    const ScreenVertex& p = flare.screenPoints[polygon.index[0]];
    const ScreenVertex& q = flare.screenPoints[polygon.index[1]];
    const ScreenVertex& r = flare.screenPoints[polygon.index[2]];
    auto trunc = [](double v) {
        if (!(v > -1e9)) return -1000000000.0;  // clamped below: keeps the cast defined
        if (!(v < 1e9)) return 1000000000.0;
        return std::trunc(v);
    };
    cx = static_cast<int>(trunc(p.x) != trunc(q.x) ? trunc((p.x + q.x) * 0.5)
                                                     : trunc((p.x + r.x) * 0.5));
    cy = static_cast<int>(trunc(p.y) != trunc(q.y) ? trunc((p.y + q.y) * 0.5)
                                                     : trunc((p.y + r.y) * 0.5));
    if (cx > flare.width - 1) cx = flare.width - 1;
    if (cx < 0) cx = 0;
    if (cy > flare.height - 1) cy = flare.height - 1;
    if (cy < 0) cy = 0;
}

} // namespace

bool LensFlare::probe(int cx, int cy, double depth) {
    GraphicsDevice& dev = *device;
    VertexBatch& batch = *triangleBatch;
    int pixelBytes = dev.displayMode().format == PixelFormat::R5G6B5 ? 2 : 4;
    const int probeBytes = bytesPerPixel(dev.surfaceDesc(probeSurface).format);
    if (probeBytes > 0 && probeBytes < pixelBytes) pixelBytes = probeBytes;  // never read past it

    const SurfaceId target = dev.renderTarget();
    const PixelRect centre{cx, cy, cx + 1, cy + 1};
    const PixelPoint origin{0, 0};
    dev.copyRects(target, &centre, 1, probeSurface, &origin);
    const uint32_t before = readProbe(dev, probeSurface, pixelBytes);

    // One depth-tested point that always differs from what is there.
    if (batch.count != 0) {  // the batch holds one primitive type at a time
        batch.flushTriangles(dev);
        batch.count = 0;
    }
    if (TLVertex* v = batchSlots(batch, 1)) {
        v->x = static_cast<float>(cx);
        v->y = static_cast<float>(cy);
        v->z = depthValue(depth);
        v->rhw = 1.0f;
        v->diffuse = before != 0 ? 0x000000u : 0xFFFFFFu;
        batch.count += 1;
    }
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
    return after != before;
}

void LensFlare::drawTextured(const LightList&) {
    if (!device || !triangleBatch || polygons.empty()) return;
    const int first = polygons[0].index[0];
    if (first < 0 || first >= static_cast<int>(viewPoints.size())) return;
    const double depth = viewPoints[first].z;
    if (depth < 0.5) return;
    if (fogDistance != 0.0 && depth >= fogDistance) return;

    int cx = 0, cy = 0;
    centrePixel(*this, cx, cy);
    GraphicsDevice& dev = *device;
    if (fogDistance != 0.0) dev.setRenderState(RenderState::FogEnable, 0);

    const bool visible = probe(cx, cy, depth);
    const double now = timer();
    if (!visible && !slowFlares) {
        restoreFog();
        return;
    }
    if (slowFlares) {
        if (!visible && fadeOutStart < 0.0) {
            fadeOutStart = now;
            sizeAtFadeStart = currentSize;
            fadeInStart = -1.0;
        } else if (visible && fadeInStart < 0.0) {
            fadeInStart = now;
            sizeAtFadeStart = currentSize;
            fadeOutStart = -1.0;
        }
    }
    if (currentSize == 0.0) {
        restoreFog();
        return;
    }

    dev.setTexture(0, texture ? texture->texture : 0);
    dev.setRenderState(RenderState::DepthTest, 0);
    dev.setRenderState(RenderState::DepthWrite, 0);
    dev.setRenderState(RenderState::BlendEnable, 1);
    dev.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev.setRenderState(RenderState::DestBlend, Blend::One);
    dev.setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);

    ClipContext context;
    context.width = width;
    context.height = height;
    context.fogDistance = fogDistance;
    context.fogToAlpha = true;
    context.device = device;
    context.batch = triangleBatch;
    const int limit = static_cast<int>(screenPoints.size());
    for (Polygon& polygon : polygons) {
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            valid = valid && polygon.index[k] >= 0 && polygon.index[k] < limit;
        if (!valid) continue;
        for (int k = 0; k < 3; ++k) {
            colours[polygon.index[k]] = VertexLight{1.0, 1.0, 1.0};
            context.position[k] = &screenPoints[polygon.index[k]];
            context.light[k] = &colours[polygon.index[k]];
            context.texCoord[k] = &polygon.uv[k];
        }
        clipTexturedTriangle(context);
    }
    triangleBatch->flushTriangles(dev);
    dev.setTexture(0, 0);
    dev.setRenderState(RenderState::DepthTest, 1);
    dev.setRenderState(RenderState::DepthWrite, 1);
    dev.setRenderState(RenderState::BlendEnable, 0);
    restoreFog();
}

void LensFlare::restoreFog() {
    if (fogDistance != 0.0) device->setRenderState(RenderState::FogEnable, 1);
    triangleBatch->count = 0;
}
