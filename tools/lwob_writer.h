// Writing LightWave 5 object files (LWOB): one mesh with one surface per file.
//
// Layout as LightWave writes it: "FORM", size, "LWOB", then PNTS, SRFS, POLS and one SURF.
// Numbers are big-endian; chunks are padded to even length, strings end with a NUL and one
// more NUL when that makes the length even; SURF sub-chunks have 2-byte sizes.
#pragma once

#include "geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// A polygon of two (a line) or three points, clockwise seen from its visible side.
struct Face {
    int count = 3;
    int index[3] = {0, 0, 0};
};

struct Mesh {
    std::vector<V3> points; // metres
    std::vector<Face> faces;

    int addPoint(V3 p);
    // Adds a triangle whose visible side is the one its cross product (b - a) x (c - a)
    // points to; pass the corners so that this is the outside.
    void addTriangle(int a, int b, int c);
    // Adds the triangle turned so that it is visible from the side `outward` points to.
    void addTriangleFacing(int a, int b, int c, V3 outward);
    // Adds both windings: seen from either side.
    void addDoubleSided(int a, int b, int c);
    void addLine(int a, int b);
    // Appends another mesh, its points moved by `offset`.
    void append(const Mesh& other, V3 offset = {});
};

enum class MapType { None, Planar, Cubic, Spherical };
enum class MapAxis { X = 1, Y = 2, Z = 4 };

struct ImageMap {
    MapType type = MapType::None;
    std::string image; // path relative to the production folder, with backslashes
    MapAxis axis = MapAxis::Z;
    V3 size{1, 1, 1}; // metres
    V3 centre{0, 0, 0};
};

// Surface flag bits of the FLAG sub-chunk.
enum SurfaceFlag : uint16_t {
    kLuminous = 1,
    kOutline = 2,
    kSmoothing = 4,
    kDoubleSided = 256,
    kAdditive = 512,
};

struct Surface {
    std::string name; // no blanks: the player takes it as the object's name
    uint8_t red = 200, green = 200, blue = 200;
    uint16_t flags = 0;
    double luminosity = 0;   // 0..1
    double diffuse = 1.0;    // 0..1
    double transparency = 0; // 0..1; above 0 writes TRAN
    ImageMap map;
};

// Encodes a whole object file. Fails (with a reason) for more than 65536 points, a polygon
// that is not a line or a triangle, an index out of range, or a surface name with blanks.
bool encodeObject(const Mesh& mesh, const Surface& surface, std::vector<uint8_t>& bytes,
                  std::string& error);

// The texture type text LightWave writes for a map type ("Planar Image Map", ...).
const char* mapTypeName(MapType type);

} // namespace gen
