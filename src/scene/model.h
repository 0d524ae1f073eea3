// The scene model: what one LightWave scene file brings into the program.
//
// Units: positions in scene units (file metres x 100), angles in degrees, colours as
// doubles in [0, 1] or packed 0x00RRGGBB. Camera space is left-handed: x right, y up,
// z forward. Matrices are stored row by row; points are row vectors multiplied from
// the left (p' = p . M).
#pragma once

#include "backend/clip.h"
#include "platform/device.h"
#include "scene/texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VertexBatch;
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
    double frame = 0;                    // scene frame number
};

// The keys of an object, the camera or a light. The key array is shared, never copied:
// switchkeys lets a scene point at the keys another scene read.
struct Motion {
    std::shared_ptr<const std::vector<MotionKey>> keys;
    int keyCount() const { return keys ? static_cast<int>(keys->size()) : 0; }
};

struct Polygon {
    int index[3] = {0, 0, -1};   // point indices; the third is -1 for a two-point polygon
    uint32_t colour = 0xFFFFFF;   // the surface colour
    SceneObject* owner = nullptr;
    TexCoord uv[3] = {};          // set by the texture projection
    Texture* texture = nullptr;   // null until a projection gives the polygon a texture
};

struct Camera {
    double projection = 0;  // pixel distance of the image plane: width x zoom / 3.23
    Vec3 position;
    Angles rotation;
    Motion motion;
};

// Filled by buildTransform (see pipeline/transform.h).
struct ObjectTransform {
    double objectRotation[3][3] = {};
    double relativePosition[3] = {};  // position - camera position
    double cameraRotation[3][3] = {}; // inverse rotation of the camera
    double viewMatrix[4][3] = {};     // object space -> camera space, scale included
    double projectionMatrix[4][4] = {}; // camera space -> homogeneous pixels (cols 0, 1, 3)
};

class Light {
public:
    Vec3 position;
    Vec3 viewPosition;   // camera space, updated at the start of every list pass
    VertexLight colour{}; // LightColor x LgtIntensity / 255
    double range = 0;     // 0 = no falloff; > 0 = LightRange x 100; -1 = falloff, range 0
    Camera* camera = nullptr;
    double viewMatrix[4][3] = {};
    double translation[4][3] = {};
    double cameraRotation[3][3] = {};
    Motion motion;

    // viewPosition = (position - camera position) . inverse camera rotation.
    void updateViewPosition();
};

using LightList = std::vector<std::unique_ptr<Light>>;

// A mesh object with one surface. Lens flares derive from it.
class SceneObject {
public:
    SceneObject() = default;
    virtual ~SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // 0 for mesh objects, 1 for lens flares.
    virtual int kind() const { return 0; }
    // Fills `transform` from the motion state, the camera and width/height.
    virtual void buildTransform();
    // Adds one light's diffuse share to `colour` for a camera-space point with `normal`.
    virtual void lightVertex(const Vec3& point, VertexLight& colour, const Vec3& normal,
                             const Light& light) const;
    // The same from distance alone, ignoring the normal.
    virtual void lightVertexUnoriented(const Vec3& point, VertexLight& colour,
                                       const Vec3& normal, const Light& light) const;
    // The textured renderer of plainList and transparentList.
    virtual void drawTextured(const LightList& lights);

    // Model operations.
    void computeExtent();
    void makeQuad(double width, double height, uint32_t colour);
    // Sizes points, polygons and the four work arrays for a mesh of these counts.
    void resizeMesh(int points, int polygons);
    int pointCount() const { return static_cast<int>(points.size()); }
    int polygonCount() const { return static_cast<int>(polygons.size()); }

    // Transform and lighting.
    void transformPoints();
    void projectPoints();
    void projectPoint(ScreenVertex& point) const; // camera-space in, pixels out (z kept)
    Vec3 faceNormal(const Polygon& polygon) const;
    void computePointNormals();
    void clearColours();
    void setColours(const VertexLight& colour);
    void lightPoints(const Light& light);

    // Surface renderers.
    void drawFlat(const LightList& lights);
    void drawFlatTextured(const LightList& lights);
    void drawTransparentOutline(const LightList& lights);
    void drawTransparentOutlineTextured(const LightList& lights);
    void drawSmooth(const LightList& lights);
    void drawSmoothTextured(const LightList& lights);
    void drawOutline(const LightList& lights);

    // Frame fields, copied from the render list before each update and draw.
    int width = 0, height = 0;
    Camera* camera = nullptr;

    // Motion state.
    Vec3 position;
    Angles rotation;
    Vec3 scale{1, 1, 1};
    Vec3 extent;

    // Mesh. points, viewPoints, screenPoints, normals and colours have one entry per point.
    std::vector<Vec3> points;       // object space, scene units
    std::vector<Polygon> polygons;

    // Surface.
    Texture* texture = nullptr;          // null = untextured; owned by the TextureList
    std::unique_ptr<Texture> emptyTexture; // the record kept when the image failed to load
    Angles mapAngles;                    // orientation of the texture projection
    TextureList* textures = nullptr;
    Vec3 textureSize;                    // TSIZ x 101 per axis

    // Work arrays.
    std::vector<Vec3> viewPoints;          // camera space
    std::vector<ScreenVertex> screenPoints; // pixel x, pixel y, camera depth
    std::vector<Vec3> normals;
    std::vector<VertexLight> colours;       // light per point, channels clamped to 1.0

    ObjectTransform transform;
    Motion motion;

    bool smoothing = false;     // FLAG bit 0x0004
    bool outline = false;       // FLAG bit 0x0002
    double transparency = 0.0;  // TRAN / 255; 0 = opaque

    // Frame fields.
    GraphicsDevice* device = nullptr;
    VertexBatch* triangleBatch = nullptr;
    VertexBatch* lineBatch = nullptr;
    const VertexLight* ambient = nullptr;
    double fogDistance = 0.0;
    SurfaceId probeSurface = 0;
    bool hideTranspInFog = true;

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

    // Per-frame copies from the scene.
    int height = 0, width = 0;
    const VertexLight* ambient = nullptr;
    double fogDistance = 0.0;
    uint32_t fogColour = 0;
    bool hideTranspInFog = true;
    double flareSize = 1.0;
    GraphicsDevice* device = nullptr;
    VertexBatch* triangleBatch = nullptr;
    VertexBatch* lineBatch = nullptr;
    SurfaceId probeSurface = 0;
    bool slowFlares = false;
};

class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Draws the scene at `time` (in the unit of its key frames) into the current target.
    void render(double time);

    SceneObject* currentObject = nullptr; // reader scratch
    Light* currentLight = nullptr;        // reader scratch

    RenderList plainList;               // opaque, neither bit; lens flares
    RenderList smoothList;              // smoothing bit
    RenderList outlineList;             // opaque with the outline bit
    RenderList transparentList;         // transparent without the outline bit
    RenderList transparentOutlineList;  // transparent with the outline bit
    LightList lights;                   // lights that take part in lighting, file order
    LightList unlitLights;              // lights with falloff and range 0: they light
                                        // nothing, but their flares and keys exist

    int height = 0, width = 0;  // render target size in pixels
    Camera camera;
    double zoom = 0;
    VertexLight ambient{};      // AmbientColor x AmbIntensity / 255
    int loopLength = 0;         // LastFrame
    bool looping = true;
    double fogDistance = 0;     // FogMaxDist x 100 when FogType is 1, else 0
    uint32_t fogColour = 0;     // also the clear colour
    bool hideTranspInFog = true;
    double flareSize = 1.0;
    GraphicsDevice* device = nullptr;
    VertexBatch* triangleBatch = nullptr;
    VertexBatch* lineBatch = nullptr;
    std::string name;
    double lastTime = 0;        // the time of the last render, before looping reduced it
    SurfaceId probeSurface = 0;
    TextureList* textures = nullptr;
    bool slowFlares = false;
};

// The list an object belongs to by its surface bits and transparency, first rule that
// holds: transparent with outline; smoothing; transparent; outline; otherwise plain.
RenderList& membershipList(Scene& scene, const SceneObject& object);
// Appends `object` to the list its surface bits and transparency choose.
void appendByMembership(Scene& scene, std::unique_ptr<SceneObject> object);
