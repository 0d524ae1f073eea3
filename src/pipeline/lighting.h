// Normals and the point-light model: ambient plus, per light, a Lambert term with an
// optional distance falloff, clamped to 1.0 per channel after every light. Points,
// normals and light positions are in camera space.
#pragma once

#include "scene/model.h"

// The polygon's face normal from the object's viewPoints: (p1 - p0) x (p2 - p0), not
// normalised.
Vec3 faceNormal(const SceneObject& object, const Polygon& polygon);
// Area-weighted sums of the face normals into `normals`, not normalised. Two-point
// polygons have no face and add nothing.
void computePointNormals(SceneObject& object);
void setColours(SceneObject& object, const VertexLight& colour);

// Adds one light's diffuse share to `colour` for a point with `normal`.
void lightVertex(const Vec3& point, VertexLight& colour, const Vec3& normal, const Light& light);
// The same from distance alone, ignoring the normal.
void lightVertexUnoriented(const Vec3& point, VertexLight& colour, const Light& light);
// Adds the light to every point's colour with the point normals.
void lightPoints(SceneObject& object, const Light& light);
