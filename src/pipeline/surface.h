// Steps every surface renderer shares: rejecting a polygon, cutting it at the near plane,
// and pointing a clip context at its corners.
#pragma once

#include "backend/clip.h"
#include "pipeline/renderers.h"
#include "scene/model.h"

// Camera-space depth below which points are cut away.
constexpr double kNearPlane = 0.5;

// Corner records of one polygon cut at the near plane; slot k holds corner k of the
// polygon. Positions are camera space until projected, then pixels with the depth kept.
struct CornerSlots {
    ScreenVertex position[3];
    VertexLight light[3];
    TexCoord uv[3];
    ScreenVertex sparePosition; // P2 of a polygon cut into two triangles
    VertexLight spareLight;
    TexCoord spareUv;
    int d = 0, a = 1, b = 2; // the slot alone on its side of the plane, and the next two
};

// How many points the object's work arrays hold (they are sized together).
int cornerLimit(const SceneObject& object);

// -1 when the polygon is skipped (all corners behind the near plane, all at or beyond
// the fog when `farTest`, all off one side of the target, or not a triangle of this
// object); otherwise the number of corners behind the near plane: 0, 1 or 2. Only when
// no corner is behind it are the projected points tested against the target.
int prepareTriangle(const SceneObject& object, const Polygon& polygon, bool farTest,
                    const DrawContext& context);

// Copies the polygon's camera-space positions, `colours` entries and texture
// coordinates into the slots.
void loadSlots(CornerSlots& slots, const SceneObject& object, const Polygon& polygon);

// Cuts the slots at the near plane for a near count of 1 or 2, interpolating x, y and,
// when asked, the light and the texture coordinates linearly in camera space. Count 1:
// P1 replaces slot d, P2 goes to the spare record. Count 2: slots a and b are replaced.
void clipNear(CornerSlots& slots, int nearCount, bool carryLight, bool carryUv);

// Writes P2 (position, light, texture coordinates) into slot a.
void useSecondPoint(CornerSlots& slots);

// Points the context's corner slots at the object's arrays for the polygon's corners.
void pointAtArrays(ClipContext& context, SceneObject& object, Polygon& polygon);

// Points context slot k at corner slot order[k].
void pointAtSlots(ClipContext& context, CornerSlots& slots, const int order[3] = nullptr);

// A clip context for the target's size and the frame's fog, writing into the triangle
// batch.
ClipContext objectContext(const DrawContext& context);

// Binds the object's texture on stage 0 (none for an untextured object).
void bindObjectTexture(const SceneObject& object, const DrawContext& context);
// Flushes the triangle batch and unbinds the texture.
void finishTexturedObject(const DrawContext& context);
