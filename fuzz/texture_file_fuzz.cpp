// Image files to device textures on arbitrary bytes: createTextureFromFile through a
// recording device, once with the image's own size and full chain, once asking for a
// colour-keyed 16-bit texture on a device that wants small square power-of-two textures.
//
// Seeds (fuzz/corpus/texture_file/): the same tiny images as the decoders'.
#include "fuzz_files.h"

#include "support/recording_device.h"
#include "scene/texture_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzfiles::enterFolder("texture_file", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzfiles::write("image.bin", data, size);
    {
        RecordingDevice device(8, 8);
        TextureFileRequest request;
        request.device = &device;
        request.path = path;
        TextureFileResult result = createTextureFromFile(request);
        if (!result)
            fuzzfiles::require(fuzzfiles::isOneLineNaming(result.error, path),
                               "error is not one line naming the file");
    }
    {
        RecordingDevice device(8, 8);
        device.deviceCaps.maxTextureWidth = device.deviceCaps.maxTextureHeight = 64;
        device.deviceCaps.powerOfTwoOnly = device.deviceCaps.squareOnly = true;
        TextureFileRequest request;
        request.device = &device;
        request.path = path;
        request.width = 20;
        request.height = 3;
        request.levels = 2;
        request.format = PixelFormat::A1R5G5B5;
        request.colourKey = 0xFF000000;
        TextureFileResult result = createTextureFromFile(request);
        if (!result)
            fuzzfiles::require(fuzzfiles::isOneLineNaming(result.error, path),
                               "error is not one line naming the file");
    }
    return 0;
}
