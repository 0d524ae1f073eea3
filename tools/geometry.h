// Small vector helpers for the generator. Lengths are file metres; the coordinate system is
// the scenes' own: left-handed, x right, y up, z forward.
#pragma once

#include <cmath>

namespace gen {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
    double x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalised(V3 a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : V3{0, 0, 1};
}
inline double degrees(double radians) { return radians * 180.0 / kPi; }
inline double radians(double degreesValue) { return degreesValue * kPi / 180.0; }

// Heading and pitch (degrees) that turn an item's forward axis (+z) towards `direction`:
// heading turns about y, positive pitch tilts the forward axis down.
inline double headingOf(V3 direction) { return degrees(std::atan2(direction.x, direction.z)); }
inline double pitchOf(V3 direction) {
    V3 d = normalised(direction);
    return degrees(-std::asin(d.y < -1 ? -1 : (d.y > 1 ? 1 : d.y)));
}

} // namespace gen
