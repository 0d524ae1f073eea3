/*
 * Builds and applies the row-vector matrices that carry an object's points into a camera's view.
 * buildViewMatrix stacks the object rotation over its position relative to the camera, multiplies
 * that 4x3 matrix by the transposed camera rotation, and scales its linear rows. transformToView
 * then applies the result to points.
 */
#include "scene/view_matrix.h"

#include <cmath>

// Matrices are flat row-major arrays: element (i, k) of A is a[i * inner + k].
void multiplyMatrices(const double* a, const double* b, double* p, int rows, int inner, int cols) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < inner; ++k) sum += a[i * inner + k] * b[k * cols + j];
            p[i * cols + j] = sum;
        }
    }
}

void rotationMatrix(const Angles& angles, double out[3][3]) {
    // Angles are in degrees. All zero gives the identity, and heading 90 alone makes row 2, the
    // forward axis, (1, 0, 0).
    const double p = angles.pitch * kDegreesToRadians;
    const double h = angles.heading * kDegreesToRadians;
    const double b = angles.bank * kDegreesToRadians;
    const double sp = std::sin(p), cp = std::cos(p);
    const double sh = std::sin(h), ch = std::cos(h);
    const double sb = std::sin(b), cb = std::cos(b);
    out[0][0] = ch * cb + sh * sp * sb;
    out[0][1] = cp * sb;
    out[0][2] = -sh * cb + ch * sp * sb;
    out[1][0] = -ch * sb + sh * sp * cb;
    out[1][1] = cp * cb;
    out[1][2] = sh * sb + ch * sp * cb;
    out[2][0] = sh * cp;
    out[2][1] = -sp;
    out[2][2] = ch * cp;
}

void inverseCameraRotation(const Camera& camera, double out[3][3]) {
    double r[3][3];
    rotationMatrix(camera.rotation, r);
    // A rotation is orthonormal, so its transpose is its inverse.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[j][i];
}

void buildViewMatrix(ObjectTransform& t, const Angles& objectAngles, const Vec3& position,
                     const Vec3& scale, const Camera& camera) {
    rotationMatrix(objectAngles, t.objectRotation);
    t.relativePosition[0] = position.x - camera.position.x;
    t.relativePosition[1] = position.y - camera.position.y;
    t.relativePosition[2] = position.z - camera.position.z;
    inverseCameraRotation(camera, t.cameraRotation);

    double objectMatrix[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) objectMatrix[i][j] = t.objectRotation[i][j];
    for (int j = 0; j < 3; ++j) objectMatrix[3][j] = t.relativePosition[j];
    // Row 3 of the product is the relative position turned into camera axes, so one 4x3 matrix
    // undoes both the camera's place and its turn.
    multiplyMatrices(&objectMatrix[0][0], &t.cameraRotation[0][0], &t.viewMatrix[0][0], 4, 3, 3);

    // Scale acts in object space: the linear rows only, not the translation.
    const double rowScale[3] = {scale.x, scale.y, scale.z};
    // With p' = p . M, row i multiplies coordinate i of the point. Scaling rows therefore scales
    // along the object's own axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.viewMatrix[i][j] *= rowScale[i];
}

void transformToView(const double (&m)[4][3], const std::vector<Vec3>& points,
                     std::vector<Vec3>& viewPoints) {
    // Only as many points as the shorter array holds are processed; viewPoints is not resized.
    const size_t n = points.size() < viewPoints.size() ? points.size() : viewPoints.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        Vec3& v = viewPoints[i];
        v.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        v.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        v.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    }
}
