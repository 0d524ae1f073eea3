// Matrices of the software geometry pipeline: rotations, products and the per-object
// build of the view and projection matrices.
//
// Row-vector convention: p' = p . M, matrices stored row by row. A 4 x 3 matrix is a
// linear part (rows 0-2) followed by a translation row (row 3).
#pragma once

#include "scene/model.h"

constexpr double kDegreesToRadians = 0.017453292519943295;

// P = A . B with A rows x inner, B inner x cols, P rows x cols. P must not alias A or B.
void multiplyMatrices(const double* a, const double* b, double* p, int rows, int inner, int cols);

// R(pitch, heading, bank) = Rz(bank) . Rx(pitch) . Ry(heading); row 2 is the forward axis.
void rotationMatrix(const Angles& angles, double out[3][3]);

// Fills `object.transform` with the object rotation of `objectAngles`, the object's
// position relative to its camera, the inverse camera rotation, the view matrix scaled by
// `object.scale` x `sizeFactor`, and the projection for the object's width and height.
// Mesh objects pass their own rotation and 1; lens flares the camera's angles and their
// current size. Does nothing for an object without a camera.
void buildObjectTransform(SceneObject& object, const Angles& objectAngles, double sizeFactor);
