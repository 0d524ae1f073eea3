#include "imagefile/image.h"

#include "imagefile/dds_file.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "imagefile/stb_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

std::string imageSizeReason(long long width, long long height) {
    const std::string size = "image size " + std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return size + " holds no pixels";
    return size + " is over the limit of " + std::to_string(kMaxImageSide) + " pixels a side and " +
           std::to_string(kMaxImagePixels) + " in all";
}

namespace {
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
} // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    if (std::ferror(file.get())) {
        error = "read error";
        return false;
    }
    return true;
}

bool decodeImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (size == 0) {
        error = "the file is empty";
        return false;
    }
    if (isBmpData(data, size) || isPpmData(data, size)) return decodeStbImage(data, size, image, error);
    if (isDdsData(data, size)) return decodeDds(data, size, image, error);
    if (isJpegData(data, size)) return decodeJpeg(data, size, image, error);
    if (isPngData(data, size)) return decodePng(data, size, image, error);
    std::string stbError;
    if (decodeStbImage(data, size, image, stbError)) return true; // TGA
    if (isBareDibData(data, size)) return decodeBareDib(data, size, image, error);
    error = "not an image of a known format";
    return false;
}
