// The scene model: what one LightWave scene file brings into the program.
//
// Units: positions in scene units (file metres x 100), angles in degrees, colours as
// doubles in [0, 1] or packed 0x00RRGGBB. Camera space is left-handed: x right, y up,
// z forward. Matrices are stored row by row; points are row vectors multiplied from
// the left (p' = p . M).
#pragma once

#include "backend/clip.h"
#include "scene/texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SceneObject;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Pitch, heading, bank in degrees, in this order.
struct Angles {
    double pitch = 0, heading = 0, bank = 0;
};

// One key of a motion, in the order of the scene file's key line.
struct MotionKey {
    enum Channel { X, Y, Z, Heading, Pitch, Bank, ScaleX, ScaleY, ScaleZ, ChannelCount };
    double channels[ChannelCount] = {}; // x, y, z in file metres; angles in degrees
    double frame = 0;                   // scene frame number
};

// The keys of an object, the camera or a light. The key array is shared, never copied:
// switchkeys lets a scene point at the keys another scene read.
struct Motion {
    std::shared_ptr<const std::vector<MotionKey>> keys;
    int keyCount() const { return keys ? static_cast<int>(keys->size()) : 0; }
};

struct Polygon {
    int index[3] = {0, 0, -1};  // point indices; the third is -1 for a two-point polygon
    uint32_t colour = 0xFFFFFF; // the surface colour
    SceneObject* owner = nullptr;
    TexCoord uv[3] = {};        // set by the texture projection
    Texture* texture = nullptr; // null until a projection gives the polygon a texture
};

struct Camera {
    double projection = 0; // pixel distance of the image plane: width x zoom / 3.23
    Vec3 position;
    Angles rotation;
    Motion motion;
};

// An object's matrices for one frame, rebuilt before its points are transformed.
struct ObjectTransform {
    double objectRotation[3][3] = {};
    double relativePosition[3] = {};    // position - camera position
    double cameraRotation[3][3] = {};   // inverse rotation of the camera
    double viewMatrix[4][3] = {};       // object space -> camera space, scale included
    double projectionMatrix[4][4] = {}; // camera space -> homogeneous pixels (cols 0, 1, 3)
};

struct Light {
    Vec3 position;
    Vec3 viewPosition;    // camera space, updated at the start of every list pass
    VertexLight colour{}; // LightColor x LgtIntensity / 255
    double range = 0;     // 0 = no falloff; > 0 = LightRange x 100; -1 = falloff, range 0
    Motion motion;
};

using LightList = std::vector<std::unique_ptr<Light>>;

// A mesh object with one surface, seen through its scene's camera. Lens flares
// (scene/lens_flare.h) are objects of a derived type in the plain list.
class SceneObject {
public:
    SceneObject() = default;
    virtual ~SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    void computeExtent();
    void makeQuad(double width, double height, uint32_t colour);
    // Sizes points, polygons and the four work arrays for a mesh of these counts.
    void resizeMesh(int points, int polygons);
    int pointCount() const { return static_cast<int>(points.size()); }
    int polygonCount() const { return static_cast<int>(polygons.size()); }

    // Motion state.
    Vec3 position;
    Angles rotation;
    Vec3 scale{1, 1, 1};
    Vec3 extent;

    // Mesh. points, viewPoints, screenPoints, normals and colours have one entry per point.
    std::vector<Vec3> points; // object space, scene units
    std::vector<Polygon> polygons;

    // Surface.
    Texture* texture = nullptr;            // null = untextured; owned by the TextureList
    std::unique_ptr<Texture> emptyTexture; // the record kept when the image failed to load
    Angles mapAngles;                      // orientation of the texture projection
    TextureList* textures = nullptr;       // where the reader finds or loads the image
    Vec3 textureSize;                      // TSIZ x 101 per axis

    // Work arrays, rewritten by every frame's transform and lighting.
    std::vector<Vec3> viewPoints;           // camera space
    std::vector<ScreenVertex> screenPoints; // pixel x, pixel y, camera depth
    std::vector<Vec3> normals;
    std::vector<VertexLight> colours; // light per point, channels clamped to 1.0

    ObjectTransform transform;
    Motion motion;

    bool smoothing = false;    // FLAG bit 0x0004
    bool outline = false;      // FLAG bit 0x0002
    double transparency = 0.0; // TRAN / 255; 0 = opaque

    std::string name; // the first surface name of the object file
};

// One group of objects drawn the same way.
class RenderList {
public:
    void appendObject(std::unique_ptr<SceneObject> object);
    SceneObject* findObject(const std::string& name) const; // exact, first match
    void collectPolygons();

    std::vector<std::unique_ptr<SceneObject>> objects; // in the order they were added
    std::vector<Polygon*> polygons;                    // built once by collectPolygons
};

class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneObject* currentObject = nullptr; // reader scratch
    Light* currentLight = nullptr;        // reader scratch

    RenderList plainList;              // opaque, neither bit; lens flares
    RenderList smoothList;             // smoothing bit
    RenderList outlineList;            // opaque with the outline bit
    RenderList transparentList;        // transparent without the outline bit
    RenderList transparentOutlineList; // transparent with the outline bit
    LightList lights;                  // lights that take part in lighting, file order
    LightList unlitLights;             // lights with falloff and range 0: they light
                                       // nothing, but their flares and keys exist

    Camera camera; // every object and light of the scene is seen through it
    double zoom = 0;
    VertexLight ambient{}; // AmbientColor x AmbIntensity / 255
    int loopLength = 0;    // LastFrame
    bool looping = true;
    double fogDistance = 0; // FogMaxDist x 100 when FogType is 1, else 0
    uint32_t fogColour = 0; // also the clear colour
    bool hideTranspInFog = true;
    double flareSize = 1.0;  // the full size of every lens flare, as a scale
    bool slowFlares = false; // flares fade in and out instead of switching
    bool keysOnly = false;   // read for its motions alone: never drawn
    std::string name;
    double lastTime = 0;             // the time of the last render, before looping reduced it
    TextureList* textures = nullptr; // where the reader finds or loads images
};

// The list an object belongs to by its surface bits and transparency, first rule that
// holds: transparent with outline; smoothing; transparent; outline; otherwise plain.
RenderList& membershipList(Scene& scene, const SceneObject& object);
// Appends `object` to the list its surface bits and transparency choose.
void appendByMembership(Scene& scene, std::unique_ptr<SceneObject> object);
