// The LightWave object reader on arbitrary bytes: readObject, then readSurfaceBits, on the
// same file. A texture map may name "map.png" (a 4x4 picture in the run's folder), so the
// projections run too. Objects the reader accepts must index only points they have.
//
// Seeds (fuzz/corpus/object_reader/): small LWOB files of the usual layout, one with a
// planar, a cubic and a spherical map of map.png, one with detail polygons, lines and TRAN.
// An accepted object is rendered once in front of the camera through a recording device,
// so that the points and map coordinates the reader lets through reach the pipeline.
#include "fuzz_files.h"

#include "backend/vertex_batch.h"
#include "imagefile/png_file.h"
#include "pipeline/render_pass.h"
#include "support/recording_device.h"
#include "scene/object_reader.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzfiles::enterFolder("object_reader", argc, argv);
    std::vector<uint32_t> pixels(16, 0xFF336699);
    std::string error;
    if (!writePng("map.png", 4, 4, pixels.data(), error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
}

namespace {

// One frame of a scene holding only `object`, seen from 5 units in front of it.
void render(RecordingDevice& device, TextureList& textures, std::unique_ptr<SceneObject> object) {
    VertexBatch triangles, lines;
    triangles.capacity = lines.capacity = 300;
    if (!triangles.create(device) || !lines.create(device)) return;
    Scene scene;
    scene.textures = &textures;
    scene.zoom = 3.2;
    scene.ambient = {0.2, 0.2, 0.2};
    MotionKey key;
    key.channels[MotionKey::Z] = -5;
    key.channels[MotionKey::ScaleX] = key.channels[MotionKey::ScaleY] =
        key.channels[MotionKey::ScaleZ] = 1;
    scene.camera.motion.keys = std::make_shared<const std::vector<MotionKey>>(1, key);
    auto light = std::make_unique<Light>();
    light->colour = {1, 1, 1};
    scene.lights.push_back(std::move(light));
    appendByMembership(scene, std::move(object));
    for (RenderList* list : {&scene.plainList, &scene.smoothList, &scene.outlineList,
                             &scene.transparentList, &scene.transparentOutlineList})
        list->collectPolygons();
    device.beginScene();
    renderScene(scene, {device, triangles, lines, 16, 16, 0}, 0);
    device.endScene();
    triangles.release(device);
    lines.release(device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzfiles::write("object.lwo", data, size);
    RecordingDevice device(16, 16);
    TextureList textures;
    textures.device = &device;
    std::string error;
    {
        auto owned = std::make_unique<SceneObject>();
        SceneObject& object = *owned;
        object.textures = &textures;
        if (readObject(object, path, error)) {
            const int points = object.pointCount();
            for (const Polygon& polygon : object.polygons) {
                fuzzfiles::require(polygon.index[0] >= 0 && polygon.index[0] < points &&
                                       polygon.index[1] >= 0 && polygon.index[1] < points &&
                                       polygon.index[2] >= -1 && polygon.index[2] < points,
                                   "polygon index out of range");
            }
            fuzzfiles::require(object.texture == nullptr || object.texture->device == &device,
                               "texture without device");
            object.computeExtent();
            render(device, textures, std::move(owned));
        } else {
            fuzzfiles::require(fuzzfiles::isOneLineNaming(error, path),
                               "error is not one line naming the file");
        }
    }
    SceneObject bits;
    error.clear();
    if (!readSurfaceBits(bits, path, error))
        fuzzfiles::require(fuzzfiles::isOneLineNaming(error, path),
                           "error is not one line naming the file");
    return 0;
}
