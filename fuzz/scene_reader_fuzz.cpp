// The LightWave scene reader on arbitrary text: readScene, then readSceneKeys, each into a
// fresh scene. A scene the reader accepts is rendered at three times through a recording
// device, so that values the reader lets through reach the geometry pipeline. The run's folder holds what a scene may load: "plain.lwo" (a triangle),
// "smooth.lwo" (smoothing bit), "mapped.lwo" (planar map of "map.png"), "glass.lwo"
// (transparent with outline) and "data/lens.jpg" for lens flares.
//
// Seeds (fuzz/corpus/scene_reader/): small LWSC files naming those objects, with lights,
// falloff, flares, fog and motions of one to four keys.
#include "fuzz_files.h"

#include "backend/vertex_batch.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "pipeline/render_pass.h"
#include "support/recording_device.h"
#include "scene/lightwave_builder.h"
#include "scene/scene_reader.h"

#include <vector>

namespace {

void writeObject(const std::string& name, int flags, std::optional<int> tran, bool mapped) {
    lwtest::ObjectFile file;
    file.points.push_back({1, 1, 0});
    file.polygons.push_back({1, 3, 2});
    file.polygons.push_back({0, 3});
    file.surfaces[0].flags = flags;
    file.surfaces[0].tran = tran;
    if (mapped) file.surfaces[0].texture = lwtest::TextureMap{};
    const lwtest::Bytes bytes = lwtest::form(file.body());
    fuzzfiles::write(name, bytes.data(), bytes.size());
}

void check(bool ok, const std::string& error) {
    if (!ok) {
        fuzzfiles::show(error);
        fuzzfiles::require(!error.empty() && error.find('\n') == std::string::npos,
                           "error is not one line");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzfiles::enterFolder("scene_reader", argc, argv);
    std::vector<uint32_t> pixels(16, 0xFF336699);
    std::string error;
    std::filesystem::create_directory("data");
    if (!writePng("map.png", 4, 4, pixels.data(), error) ||
        !writeJpeg("data/lens.jpg", 4, 4, pixels.data(), 90, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    writeObject("plain.lwo", 0, {}, false);
    writeObject("smooth.lwo", 4, {}, false);
    writeObject("mapped.lwo", 0, {}, true);
    writeObject("glass.lwo", 2, 128, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzfiles::write("scene.lws", data, size);
    RecordingDevice device(16, 16);
    TextureList textures;
    const SurfaceId probe = device.createImageSurface(1, 1, PixelFormat::X8R8G8B8);
    for (bool keysOnly : {false, true}) {
        Scene scene;
        textures.device = &device;
        scene.textures = &textures;
        std::string error;
        const bool ok =
            keysOnly ? readSceneKeys(scene, path, error) : readScene(scene, path, error);
        check(ok, error);
        if (!ok || keysOnly) continue;
        VertexBatch triangles, lines;
        triangles.capacity = lines.capacity = 300;
        if (!triangles.create(device) || !lines.create(device)) continue;
        for (double time : {0.0, 7.5, 45.0}) {
            device.beginScene();
            renderScene(scene, {device, triangles, lines, 16, 16, probe}, time);
            device.endScene();
            device.clearLog();
        }
        triangles.release(device);
        lines.release(device);
    }
    return 0;
}
