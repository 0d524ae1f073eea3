// The surface renderers: each draws one object's polygons from its viewPoints and
// screenPoints (built this frame by transform.h) into the target's batches, lit by
// the frame's lights.
#pragma once

#include "pipeline/frame_target.h"
#include "scene/model.h"

// What a renderer reads besides the object: the target, the lights in camera space, and
// the scene's ambient light and fog for this frame.
struct DrawContext {
    const FrameTarget& target;
    const LightList& lights;
    VertexLight ambient{0, 0, 0};
    double fogDistance = 0.0;    // camera depth; 0 = no fog
    bool hideTranspInFog = true; // transparent outline faces beyond the fog are not drawn
};

// Flat faces turned towards the eye, lit at each corner with the face normal.
void drawFlat(SceneObject& object, const DrawContext& context);
void drawFlatTextured(SceneObject& object, const DrawContext& context);
// Faces on both sides and their edges into the line batch.
void drawTransparentOutline(SceneObject& object, const DrawContext& context);
void drawTransparentOutlineTextured(SceneObject& object, const DrawContext& context);
// Lit per point with point normals; the untextured kind starts from black, not ambient.
void drawSmooth(SceneObject& object, const DrawContext& context);
void drawSmoothTextured(SceneObject& object, const DrawContext& context);
// The edges of every polygon into the triangle batch, lit per point.
void drawOutline(SceneObject& object, const DrawContext& context);
