// Row-vector matrix maths of the scene's geometry: rotations, products and the matrix
// that takes an object's points into the view of a camera. Pure functions of the data,
// shared by the texture projections and the renderer.
//
// Row-vector convention: p' = p . M, matrices stored row by row. A 4 x 3 matrix is a
// linear part (rows 0-2) followed by a translation row (row 3).
#pragma once

#include "scene/model.h"

#include <vector>

constexpr double kDegreesToRadians = 0.017453292519943295;

// P = A . B with A rows x inner, B inner x cols, P rows x cols. P must not alias A or B.
void multiplyMatrices(const double* a, const double* b, double* p, int rows, int inner, int cols);

// R(pitch, heading, bank) = Rz(bank) . Rx(pitch) . Ry(heading); row 2 is the forward axis.
void rotationMatrix(const Angles& angles, double out[3][3]);

// The inverse (transpose) of the camera's rotation.
void inverseCameraRotation(const Camera& camera, double out[3][3]);

// Fills the object rotation of `objectAngles`, the position relative to the camera, the
// inverse camera rotation and the view matrix of `t` (scale acts in object space, before
// the rotation). The projection matrix is left alone.
void buildViewMatrix(ObjectTransform& t, const Angles& objectAngles, const Vec3& position,
                     const Vec3& scale, const Camera& camera);

// viewPoints[i] = points[i] . m, for as many points as both arrays hold.
void transformToView(const double (&m)[4][3], const std::vector<Vec3>& points,
                     std::vector<Vec3>& viewPoints);
