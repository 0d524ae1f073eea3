/*
 * Builds the text for refused image sizes, and reads picture files within kPictureFileLimit.
 * decodeImage hands the data to the first decoder whose signature matches.
 */
#include "imagefile/image.h"

#include "imagefile/dds_file.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "imagefile/stb_files.h"

std::string imageSizeReason(long long width, long long height) {
    const std::string size = "image size " + std::to_string(width) + "x" + std::to_string(height);
    // imageSizeReason(0, 5) gives "image size 0x5 holds no pixels". Positive sizes get the limit
    // text, which names 16384 and 67108864.
    if (width <= 0 || height <= 0) return size + " holds no pixels";
    return size + " is over the limit of " + std::to_string(kMaxImageSide) + " pixels a side and " +
           std::to_string(kMaxImagePixels) + " in all";
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return readRegularFile(path, kPictureFileLimit, bytes, error);
}
bool decodeImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (size == 0) {
        error = "the file is empty";
        return false;
    }
    if (isBmpData(data, size) || isPpmData(data, size))
        return decodeStbImage(data, size, image, error);
    if (isDdsData(data, size)) return decodeDds(data, size, image, error);
    if (isJpegData(data, size)) return decodeJpeg(data, size, image, error);
    if (isPngData(data, size)) return decodePng(data, size, image, error);
    std::string stbError;
    // TGA has no signature, so stb is tried blindly after every format that has one. Its error is
    // dropped, and the reported reason comes from the bare-DIB decoder or the final message.
    if (decodeStbImage(data, size, image, stbError)) return true; // TGA
    if (isBareDibData(data, size)) return decodeBareDib(data, size, image, error);
    error = "not an image of a known format";
    return false;
}
