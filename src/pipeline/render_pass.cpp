#include "pipeline/render_pass.h"

#include "backend/vertex_batch.h"
#include "pipeline/lens_flare_draw.h"
#include "pipeline/renderers.h"
#include "pipeline/transform.h"
#include "window/frame_profile.h"
#include "scene/motion.h"

#include <cmath>

namespace {

// Lens flares share the plain list with meshes, in the order the scene file gives.
LensFlare* asLensFlare(SceneObject& object) { return dynamic_cast<LensFlare*>(&object); }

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

void transformObjects(RenderList& list, const Camera& camera, const FrameTarget& target) {
    for (const auto& object : list.objects) {
        if (LensFlare* flare = asLensFlare(*object))
            buildLensFlareTransform(*flare, camera, target.width, target.height);
        else
            buildObjectTransform(*object, camera, object->rotation, 1.0, target.width,
                                 target.height);
        transformPoints(*object);
        projectPoints(*object);
    }
}

void updateLightViews(const LightList& lights, const Camera& camera) {
    for (const auto& light : lights) updateLightView(*light, camera);
}

void flushTriangles(const FrameTarget& target) {
    target.triangleBatch.flushTriangles(target.device);
    target.triangleBatch.count = 0;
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

void drawSmoothList(RenderList& list, const DrawContext& context, const Camera& camera) {
    updateLightViews(context.lights, camera);
    for (const auto& object : list.objects)
        if (!object->texture) drawSmooth(*object, context);
    flushTriangles(context.target);
    for (const auto& object : list.objects)
        if (object->texture) drawSmoothTextured(*object, context);
}

// The plain and the transparent list: flat faces, then the textured ones, where lens
// flares draw themselves. Only the plain list holds flares; a flare without a texture
// is a flat square that no light reaches.
void drawFlatList(RenderList& list, const DrawContext& context, const Camera& camera,
                  const Scene& scene) {
    updateLightViews(context.lights, camera);
    static const LightList noLights;
    const DrawContext unlit{context.target, noLights, context.ambient, context.fogDistance,
                            context.hideTranspInFog};
    for (const auto& object : list.objects)
        if (!object->texture) drawFlat(*object, asLensFlare(*object) ? unlit : context);
    flushTriangles(context.target);
    for (const auto& object : list.objects) {
        if (!object->texture) continue;
        if (LensFlare* flare = asLensFlare(*object)) {
            flare->fullSize = scene.flareSize;
            drawLensFlare(*flare, context, scene.slowFlares);
        } else {
            drawFlatTextured(*object, context);
        }
    }
}

void drawOutlineList(RenderList& list, const DrawContext& context, const Camera& camera) {
    const FrameTarget& target = context.target;
    updateLightViews(context.lights, camera);
    beginAdditive(target.device);
    for (const auto& object : list.objects) drawOutline(*object, context);
    // The edges of this list go into the triangle batch, drawn as a line list.
    target.triangleBatch.flushLines(target.device);
    target.triangleBatch.count = 0;
    endAdditive(target.device);
}

void drawTransparentOutlineList(RenderList& list, const DrawContext& context,
                                const Camera& camera) {
    const FrameTarget& target = context.target;
    updateLightViews(context.lights, camera);
    beginAdditive(target.device);
    for (const auto& object : list.objects)
        if (!object->texture) drawTransparentOutline(*object, context);
    flushTriangles(target);
    target.lineBatch.flushLines(target.device);
    target.lineBatch.count = 0;
    for (const auto& object : list.objects)
        if (object->texture) drawTransparentOutlineTextured(*object, context);
    endAdditive(target.device);
}

void drawTransparentList(RenderList& list, const DrawContext& context, const Camera& camera,
                         const Scene& scene) {
    beginAdditive(context.target.device);
    drawFlatList(list, context, camera, scene);
    endAdditive(context.target.device);
}

// Every scene loops at its last frame; a time equal to it stays. A loop length of 0 or
// less would never end the reduction, so such a scene does not loop; nor does an
// infinite time. Far beyond the loop the remainder is taken first, since subtracting one
// loop at a time would take too long or, below the time's precision, never end.
double loopedTime(const Scene& scene, double time) {
    const int loopLength = scene.loopLength;
    if (!scene.looping || loopLength <= 0 || !std::isfinite(time)) return time;
    if (time > loopLength * 65536.0) {
        time = std::fmod(time, static_cast<double>(loopLength));
        if (time <= 0.0) time += loopLength;
    }
    while (time > loopLength) time -= loopLength;
    return time;
}

} // namespace

void renderScene(Scene& scene, const FrameTarget& target, double time) {
    // For a profile, everything the pass does itself is transform and lighting (motions,
    // matrices, lighting, projection, rejecting polygons); the clippers and the device
    // calls mark their own zones inside it.
    const ZoneScope zone(ProfileZone::TransformLighting);
    scene.lastTime = time;
    if (scene.keysOnly) return;
    GraphicsDevice& device = target.device;
    device.clear(true, true, scene.fogColour, 1.0f);
    time = loopedTime(scene, time);

    if (scene.fogDistance != 0.0) {
        device.setRenderState(RenderState::FogEnable, 1);
        device.setRenderState(RenderState::FogColour, scene.fogColour);
    }

    RenderList* const order[] = {&scene.plainList, &scene.smoothList, &scene.outlineList,
                                 &scene.transparentList, &scene.transparentOutlineList};
    for (RenderList* list : order) updateMotions(*list, time);
    updateLightMotions(scene.lights, time);
    Camera& camera = scene.camera;
    camera.projection = static_cast<double>(target.width) / (3.23 / scene.zoom);
    updateCameraMotion(camera, time);
    for (RenderList* list : order) transformObjects(*list, camera, target);

    const DrawContext context{target, scene.lights, scene.ambient, scene.fogDistance,
                              scene.hideTranspInFog};
    drawSmoothList(scene.smoothList, context, camera);
    drawFlatList(scene.plainList, context, camera, scene);

    // The blended lists fade to black, which adds nothing, instead of to the fog colour.
    if (scene.hideTranspInFog) device.setRenderState(RenderState::FogColour, 0);

    drawOutlineList(scene.outlineList, context, camera);
    drawTransparentOutlineList(scene.transparentOutlineList, context, camera);
    drawTransparentList(scene.transparentList, context, camera, scene);

    device.setRenderState(RenderState::FogEnable, 0);
}
