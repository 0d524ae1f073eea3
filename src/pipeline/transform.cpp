// Object space -> camera space -> pixels, in double precision.
#include "pipeline/transform.h"

#include <cmath>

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

namespace {

// The inverse (transpose) of the camera's rotation.
void inverseCameraRotation(const Camera& camera, double out[3][3]) {
    double r[3][3];
    rotationMatrix(camera.rotation, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[j][i];
}

// Columns 0, 1 and 3 map camera space to homogeneous pixels; column 2 is never read.
void buildProjection(int width, int height, double distance, double out[4][4]) {
    const double aspect = (width * 0.0015625) / (height * 0.0020833333333333333);
    const double cx = static_cast<double>(width / 2 - 1);  // integer halving truncates
    const double cy = static_cast<double>(height / 2 - 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = 0.0;
    out[0][0] = aspect;
    out[1][1] = -1.0;
    out[2][0] = cx / distance;
    out[2][1] = cy / distance;
    out[2][3] = 1.0 / distance;
}

} // namespace

void buildObjectTransform(SceneObject& object, const Angles& objectAngles, double sizeFactor) {
    if (!object.camera) return;
    const Camera& camera = *object.camera;
    ObjectTransform& t = object.transform;
    rotationMatrix(objectAngles, t.objectRotation);
    t.relativePosition[0] = object.position.x - camera.position.x;
    t.relativePosition[1] = object.position.y - camera.position.y;
    t.relativePosition[2] = object.position.z - camera.position.z;
    inverseCameraRotation(camera, t.cameraRotation);

    double objectMatrix[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) objectMatrix[i][j] = t.objectRotation[i][j];
    for (int j = 0; j < 3; ++j) objectMatrix[3][j] = t.relativePosition[j];
    multiplyMatrices(&objectMatrix[0][0], &t.cameraRotation[0][0], &t.viewMatrix[0][0], 4, 3, 3);

    // Scale acts in object space: the linear rows only, not the translation.
    const double scale[3] = {object.scale.x * sizeFactor, object.scale.y * sizeFactor,
                             object.scale.z * sizeFactor};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.viewMatrix[i][j] *= scale[i];

    buildProjection(object.width, object.height, camera.projection, t.projectionMatrix);
}

void SceneObject::buildTransform() { buildObjectTransform(*this, rotation, 1.0); }

void SceneObject::transformPoints() {
    const double(&m)[4][3] = transform.viewMatrix;
    const size_t n = points.size() < viewPoints.size() ? points.size() : viewPoints.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        Vec3& v = viewPoints[i];
        v.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        v.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        v.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    }
}

void SceneObject::projectPoints() {
    const size_t n =
        viewPoints.size() < screenPoints.size() ? viewPoints.size() : screenPoints.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& v = viewPoints[i];
        if (!(v.z > 0.0)) continue;  // keeps its previous entry; nothing reads it
        ScreenVertex& s = screenPoints[i];
        s.x = v.x;
        s.y = v.y;
        s.z = v.z;
        projectPoint(s);
    }
}

void SceneObject::projectPoint(ScreenVertex& point) const {
    const double(&p)[4][4] = transform.projectionMatrix;
    const double x = point.x, y = point.y, z = point.z;
    const double w = x * p[0][3] + y * p[1][3] + z * p[2][3] + p[3][3];
    const double X = x * p[0][0] + y * p[1][0] + z * p[2][0] + p[3][0];
    const double Y = x * p[0][1] + y * p[1][1] + z * p[2][1] + p[3][1];
    const double rw = 1.0 / w;
    point.x = X * rw;
    point.y = Y * rw;
}

void Light::updateViewPosition() {
    if (!camera) return;
    inverseCameraRotation(*camera, cameraRotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) translation[i][j] = i == j ? 1.0 : 0.0;
    translation[3][0] = -camera->position.x;
    translation[3][1] = -camera->position.y;
    translation[3][2] = -camera->position.z;
    multiplyMatrices(&translation[0][0], &cameraRotation[0][0], &viewMatrix[0][0], 4, 3, 3);
    const double(&m)[4][3] = viewMatrix;
    const Vec3& p = position;
    viewPosition.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    viewPosition.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    viewPosition.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
}
