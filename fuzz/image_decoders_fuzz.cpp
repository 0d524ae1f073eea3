// Every image decoder, each called directly on the same arbitrary bytes: PNG, JPEG, DDS,
// the stb formats (BMP, PPM, TGA) and bare DIB data, then the dispatcher that picks one.
// A decoder that succeeds must hand back width x height pixels and a format.
//
// Seeds (fuzz/corpus/image_decoders/): tiny PNG (RGBA, grey, palette with tRNS,
// interlaced), JPEG (colour, grey), DDS (DXT1, DXT5, 16-, 24- and 32-bit, luminance), BMP,
// PPM, TGA and DIB files.
#include "fuzz_files.h"

#include "imagefile/dds_file.h"
#include "imagefile/image.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "imagefile/stb_files.h"

namespace {

using Decoder = bool (*)(const uint8_t*, size_t, DecodedImage&, std::string&);

void run(Decoder decode, const uint8_t* data, size_t size) {
    DecodedImage image;
    std::string error;
    if (decode(data, size, image, error)) {
        fuzzfiles::require(image.width > 0 && image.height > 0 &&
                               image.argb.size() == size_t(image.width) * size_t(image.height),
                           "decoded image size does not match its pixels");
        fuzzfiles::require(image.kind != ImageKind::Unknown, "decoded image without format");
    } else {
        fuzzfiles::show(error);
        fuzzfiles::require(!error.empty(), "decoder failed without a reason");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (Decoder decode :
         {decodePng, decodeJpeg, decodeDds, decodeStbImage, decodeBareDib, decodeImage})
        run(decode, data, size);
    return 0;
}
