// The render pass of one scene at one time: clear, motions, transforms, then the five
// render lists in a fixed order with fixed blend states. Allocates nothing.
#include "backend/vertex_batch.h"
#include "platform/frame_profile.h"
#include "scene/lens_flare.h"
#include "scene/model.h"
#include "scene/motion.h"

#include <cmath>

namespace {

void copyFrameFields(RenderList& list, const Scene& scene) {
    list.height = scene.height;
    list.width = scene.width;
    list.ambient = &scene.ambient;
    list.fogDistance = scene.fogDistance;
    list.fogColour = scene.fogColour;
    list.device = scene.device;
    list.triangleBatch = scene.triangleBatch;
}

void updateMotions(RenderList& list, double time) {
    for (const auto& object : list.objects)
        if (object->motion.keyCount() > 0)
            evaluateMotion(object->motion, time, object->position, object->rotation, object->scale);
}

void updateLightMotions(LightList& lights, double time) {
    for (const auto& light : lights) {
        if (light->motion.keyCount() == 0) continue;
        Angles unusedRotation;
        Vec3 unusedScale;
        evaluateMotion(light->motion, time, light->position, unusedRotation, unusedScale);
    }
}

void updateCameraMotion(Camera& camera, double time) {
    if (camera.motion.keyCount() == 0) return;
    Vec3 unusedScale;
    evaluateMotion(camera.motion, time, camera.position, camera.rotation, unusedScale);
}

void transformObjects(RenderList& list) {
    for (const auto& object : list.objects) {
        object->width = list.width;
        object->height = list.height;
        object->buildTransform();
        object->transformPoints();
        object->projectPoints();
    }
}

void updateLightViews(const LightList& lights) {
    for (const auto& light : lights) light->updateViewPosition();
}

// The frame fields every list pass copies into an object just before drawing it.
void prepareObject(SceneObject& object, const RenderList& list) {
    object.height = list.height;
    object.width = list.width;
    object.device = list.device;
    object.triangleBatch = list.triangleBatch;
    object.ambient = list.ambient;
    object.fogDistance = list.fogDistance;
}

void flushTriangles(const RenderList& list) {
    list.triangleBatch->flushTriangles(*list.device);
    list.triangleBatch->count = 0;
}

// Blended surfaces add their colour times itself; they write no depth, so they need no
// sorting among themselves and are still hidden by the opaque surfaces drawn before.
void beginAdditive(GraphicsDevice& device) {
    device.setRenderState(RenderState::BlendEnable, 1);
    device.setRenderState(RenderState::SrcBlend, Blend::SrcColour);
    device.setRenderState(RenderState::DestBlend, Blend::One);
    device.setRenderState(RenderState::DepthWrite, 0);
}

void endAdditive(GraphicsDevice& device) {
    device.setRenderState(RenderState::BlendEnable, 0);
    device.setRenderState(RenderState::DepthWrite, 1);
}

void drawSmoothList(RenderList& list, const LightList& lights) {
    updateLightViews(lights);
    for (const auto& object : list.objects) {
        if (object->texture) continue;
        prepareObject(*object, list);
        object->drawSmooth(lights);
    }
    flushTriangles(list);
    for (const auto& object : list.objects) {
        if (!object->texture) continue;
        prepareObject(*object, list);
        object->drawSmoothTextured(lights);
    }
}

// The plain and the transparent list: flat faces, textured ones through the virtual
// drawTextured (lens flares draw themselves there).
void drawFlatList(RenderList& list, const LightList& lights, bool plain) {
    updateLightViews(lights);
    for (const auto& object : list.objects) {
        if (object->texture) continue;
        prepareObject(*object, list);
        object->drawFlat(lights);
    }
    flushTriangles(list);
    for (const auto& object : list.objects) {
        if (!object->texture) continue;
        prepareObject(*object, list);
        if (plain) {
            object->probeSurface = list.probeSurface;
            if (object->kind() == 1) {
                auto& flare = static_cast<LensFlare&>(*object);
                flare.fullSize = list.flareSize;
                flare.slowFlares = list.slowFlares;
            }
        }
        object->drawTextured(lights);
    }
}

void drawOutlineList(RenderList& list, const LightList& lights) {
    updateLightViews(lights);
    beginAdditive(*list.device);
    for (const auto& object : list.objects) {
        prepareObject(*object, list);
        object->drawOutline(lights);
    }
    // The edges of this list go into the triangle batch, drawn as a line list.
    list.triangleBatch->flushLines(*list.device);
    list.triangleBatch->count = 0;
    endAdditive(*list.device);
}

void drawTransparentOutlineList(RenderList& list, const LightList& lights) {
    updateLightViews(lights);
    beginAdditive(*list.device);
    auto prepare = [&](SceneObject& object) {
        prepareObject(object, list);
        object.lineBatch = list.lineBatch;
        object.hideTranspInFog = list.hideTranspInFog;
    };
    for (const auto& object : list.objects) {
        if (object->texture) continue;
        prepare(*object);
        object->drawTransparentOutline(lights);
    }
    flushTriangles(list);
    if (list.lineBatch) {
        list.lineBatch->flushLines(*list.device);
        list.lineBatch->count = 0;
    }
    for (const auto& object : list.objects) {
        if (!object->texture) continue;
        prepare(*object);
        object->drawTransparentOutlineTextured(lights);
    }
    endAdditive(*list.device);
}

void drawTransparentList(RenderList& list, const LightList& lights) {
    beginAdditive(*list.device);
    drawFlatList(list, lights, false);
    endAdditive(*list.device);
}

} // namespace

void Scene::render(double time) {
    // For a profile, everything the pass does itself is transform and lighting (motions,
    // matrices, lighting, projection, rejecting polygons); the clippers and the device
    // calls mark their own zones inside it.
    const ZoneScope zone(ProfileZone::TransformLighting);
    lastTime = time;
    if (!device || !triangleBatch) return;  // a keys-only scene has nothing to draw with
    device->clear(true, true, fogColour, 1.0f);

    // Every scene loops at its last frame; a time equal to it stays. A loop length of
    // 0 or less would never end the reduction, so such a scene does not loop; nor does an
    // infinite time. Far beyond the loop the remainder is taken first, since subtracting
    // one loop at a time would take too long or, below the time's precision, never end.
    if (looping && loopLength > 0 && std::isfinite(time)) {
        if (time > loopLength * 65536.0) {
            time = std::fmod(time, static_cast<double>(loopLength));
            if (time <= 0.0) time += loopLength;
        }
        while (time > loopLength) time -= loopLength;
    }

    if (fogDistance != 0.0) {
        device->setRenderState(RenderState::FogEnable, 1);
        device->setRenderState(RenderState::FogColour, fogColour);
    }

    RenderList* const order[] = {&plainList, &smoothList, &outlineList, &transparentList,
                                 &transparentOutlineList};
    for (RenderList* list : order) {
        copyFrameFields(*list, *this);
        updateMotions(*list, time);
    }
    transparentOutlineList.lineBatch = lineBatch;
    plainList.flareSize = flareSize;
    plainList.probeSurface = probeSurface;
    plainList.slowFlares = slowFlares;

    updateLightMotions(lights, time);
    camera.projection = static_cast<double>(width) / (3.23 / zoom);
    updateCameraMotion(camera, time);
    for (RenderList* list : order) transformObjects(*list);

    drawSmoothList(smoothList, lights);
    drawFlatList(plainList, lights, true);

    // The blended lists fade to black, which adds nothing, instead of to the fog colour.
    if (hideTranspInFog) device->setRenderState(RenderState::FogColour, 0);
    outlineList.hideTranspInFog = hideTranspInFog;
    transparentOutlineList.hideTranspInFog = hideTranspInFog;
    transparentList.hideTranspInFog = hideTranspInFog;

    drawOutlineList(outlineList, lights);
    drawTransparentOutlineList(transparentOutlineList, lights);
    drawTransparentList(transparentList, lights);

    device->setRenderState(RenderState::FogEnable, 0);
}
