// The per-frame geometry of an object: its matrices for the scene's camera and the
// target size, its points in camera space and in pixels, and the lights in camera space.
#pragma once

#include "scene/model.h"

// Fills `object.transform`: the view matrix for `camera` with the object turned by
// `objectAngles` and scaled by `object.scale` x `sizeFactor`, and the projection onto a
// width x height target. Meshes pass their own rotation and 1; lens flares the camera's
// angles and their current size.
void buildObjectTransform(SceneObject& object, const Camera& camera, const Angles& objectAngles,
                          double sizeFactor, int width, int height);

// viewPoints = points through the view matrix.
void transformPoints(SceneObject& object);
// screenPoints = viewPoints projected; points at or behind the eye keep their old entry.
void projectPoints(SceneObject& object);
// Camera space in, pixels out (z kept).
void projectPoint(const SceneObject& object, ScreenVertex& point);

// light.viewPosition = (position - camera position) . inverse camera rotation.
void updateLightView(Light& light, const Camera& camera);
