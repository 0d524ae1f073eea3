// The LightWave object reader on arbitrary bytes: readObject, then readSurfaceBits, on the
// same file. A texture map may name "map.png" (a 4x4 picture in the run's folder), so the
// projections run too. Objects the reader accepts must index only points they have.
//
// Seeds (fuzz/corpus/object_reader/): small LWOB files of the usual layout, one with a
// planar, a cubic and a spherical map of map.png, one with detail polygons, lines and TRAN.
#include "fuzz_files.h"

#include "imagefile/png_file.h"
#include "platform/recording_device.h"
#include "scene/object_reader.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzfiles::enterFolder("object_reader", argc, argv);
    std::vector<uint32_t> pixels(16, 0xFF336699);
    std::string error;
    if (!writePng("map.png", 4, 4, pixels.data(), error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzfiles::write("object.lwo", data, size);
    RecordingDevice device(16, 16);
    TextureList textures;
    Camera camera;
    std::string error;
    {
        SceneObject object;
        object.camera = &camera;
        object.device = &device;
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
        } else {
            fuzzfiles::require(fuzzfiles::isOneLineNaming(error, path), "error is not one line naming the file");
        }
    }
    SceneObject bits;
    error.clear();
    if (!readSurfaceBits(bits, path, error))
        fuzzfiles::require(fuzzfiles::isOneLineNaming(error, path), "error is not one line naming the file");
    return 0;
}
