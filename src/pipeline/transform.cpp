// Object space -> camera space -> pixels, in double precision.
#include "pipeline/transform.h"

#include "scene/view_matrix.h"

namespace {

// Columns 0, 1 and 3 map camera space to homogeneous pixels; column 2 is never read.
void buildProjection(int width, int height, double distance, double out[4][4]) {
    // Width and height are each scaled by their own constant before the ratio is taken. For an 800
    // x 600 target both products are 1.25, so aspect is 1.0.
    const double aspect = (width * 0.0015625) / (height * 0.0020833333333333333);
    const double cx = static_cast<double>(width / 2 - 1); // integer halving truncates
    const double cy = static_cast<double>(height / 2 - 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = 0.0;
    out[0][0] = aspect;
    // Negative so that camera-space y growing upwards maps to pixel rows growing downwards: Y / w
    // = cy - y * distance / z.
    out[1][1] = -1.0;
    // With w = z / distance from column 3, projectPoint gets X / w = x * aspect * distance / z +
    // cx. For x = 1, z = 2, distance 1 and cx = 399 that is 399.5.
    out[2][0] = cx / distance;
    out[2][1] = cy / distance;
    out[2][3] = 1.0 / distance;
}

} // namespace

void buildObjectTransform(SceneObject& object, const Camera& camera, const Angles& objectAngles,
                          double sizeFactor, int width, int height) {
    const Vec3 scale{object.scale.x * sizeFactor, object.scale.y * sizeFactor,
                     object.scale.z * sizeFactor};
    buildViewMatrix(object.transform, objectAngles, object.position, scale, camera);
    buildProjection(width, height, camera.projection, object.transform.projectionMatrix);
}

void transformPoints(SceneObject& object) {
    transformToView(object.transform.viewMatrix, object.points, object.viewPoints);
}

void projectPoints(SceneObject& object) {
    // Bounded by the shorter array, so arrays of different sizes are never indexed past either
    // end.
    const size_t n = object.viewPoints.size() < object.screenPoints.size()
                         ? object.viewPoints.size()
                         : object.screenPoints.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& v = object.viewPoints[i];
        // The comparison is negated so a NaN depth is skipped as well. projectPoint divides by w =
        // z / distance and needs z above zero.
        if (!(v.z > 0.0)) continue; // keeps its previous entry; nothing reads it
        ScreenVertex& s = object.screenPoints[i];
        s.x = v.x;
        s.y = v.y;
        s.z = v.z;
        projectPoint(object, s);
    }
}

void projectPoint(const SceneObject& object, ScreenVertex& point) {
    const double(&p)[4][4] = object.transform.projectionMatrix;
    const double x = point.x, y = point.y, z = point.z;
    const double w = x * p[0][3] + y * p[1][3] + z * p[2][3] + p[3][3];
    const double X = x * p[0][0] + y * p[1][0] + z * p[2][0] + p[3][0];
    const double Y = x * p[0][1] + y * p[1][1] + z * p[2][1] + p[3][1];
    const double rw = 1.0 / w;
    point.x = X * rw;
    point.y = Y * rw;
}

void updateLightView(Light& light, const Camera& camera) {
    double cameraRotation[3][3], translation[4][3] = {}, m[4][3];
    inverseCameraRotation(camera, cameraRotation);
    // translation starts zeroed, so setting the diagonal and row 3 is enough. That gives the
    // affine matrix that moves the camera to the origin, acting on row vectors (x, y, z, 1).
    for (int i = 0; i < 3; ++i) translation[i][i] = 1.0;
    translation[3][0] = -camera.position.x;
    translation[3][1] = -camera.position.y;
    translation[3][2] = -camera.position.z;
    multiplyMatrices(&translation[0][0], &cameraRotation[0][0], &m[0][0], 4, 3, 3);
    const Vec3& p = light.position;
    light.viewPosition.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    light.viewPosition.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    light.viewPosition.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
}
