// The one file that talks to libpng. libpng reports errors by longjmp: every function
// that calls into it after setjmp holds only trivially destructible locals, and every
// buffer it fills belongs to its caller.
#include "imagefile/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Collects libpng's error message; the jump back is libpng's own (png_longjmp).
struct PngErrorSink {
    char message[200] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    if (sink) std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

struct PngWriteHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit PngWriteHandle(PngErrorSink& sink) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngWriteHandle() { png_destroy_write_struct(&png, &info); }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;
};

struct PngReadHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit PngReadHandle(PngErrorSink& sink) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngReadHandle() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
};

bool writeRows(png_structp png, png_infop info, FILE* file, int width, int height,
               png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// Memory source for the decoder; a read past the end is a libpng error, not a read.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->offset) png_error(png, "data ends too early");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// A field of the IHDR chunk that a valid PNG starts with (width at 16, height at 20), as
// the header gives it; -1 when the data does not start so or the value is out of PNG's
// range (2^31 - 1).
long long ihdrField(const uint8_t* data, size_t size, size_t at) {
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return -1;
    const uint32_t value = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                           uint32_t(data[at + 2]) << 8 | data[at + 3];
    return value > 0x7FFFFFFFu ? -1 : static_cast<long long>(value);
}

// Reads the header and sets up conversion to 8-bit RGBA or grey+alpha.
bool readHeader(png_structp png, png_infop info, MemorySource* source, png_uint_32* width,
                png_uint_32* height, int* channels, ImageKind* kind) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, readFromMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzz builds only: a mutated chunk keeps its old checksums, which would stop every
    // changed header or palette at libpng's checks, before the decoding here is reached.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, width, height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    bool alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (grey && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *channels = png_get_channels(png, info);
    *kind = imageKindOf(grey, alpha);
    return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Rows of a non-interlaced image, one at a time into `bytes`, which grows with them: data
// that ends early (whatever size its header gives) never costs the whole image.
bool readRowByRow(png_structp png, png_infop info, std::vector<uint8_t>& bytes, png_uint_32 height,
                  size_t pitch) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        bytes.resize((static_cast<size_t>(y) + 1) * pitch);
        png_read_row(png, bytes.data() + static_cast<size_t>(y) * pitch, nullptr);
    }
    png_read_end(png, info);
    return true;
}

} // namespace

bool writePng(const std::string& path, int width, int height, const uint32_t* argb,
              std::string& error) {
    if (width <= 0 || height <= 0 || !argb) {
        error = path + ": no pixels to write";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        uint32_t p = argb[i];
        bytes[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
        bytes[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        bytes[i * 4 + 2] = static_cast<uint8_t>(p);
        bytes[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
    for (int y = 0; y < height; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * width * 4;

    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": cannot open for writing: " + std::strerror(errno);
        return false;
    }
    PngErrorSink sink;
    PngWriteHandle handle(sink);
    bool ok =
        handle.info && writeRows(handle.png, handle.info, file.get(), width, height, rows.data());
    ok = (std::fclose(file.release()) == 0) && ok;
    if (!ok) {
        error =
            path + ": cannot write PNG" + (sink.message[0] ? std::string(": ") + sink.message : "");
        std::remove(path.c_str());
    }
    return ok;
}

bool isPngData(const uint8_t* data, size_t size) {
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool decodePng(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (!isPngData(data, size)) {
        error = "not PNG data";
        return false;
    }
    // libpng reports a size over the user limits as invalid data; say what it is instead.
    const long long headerWidth = ihdrField(data, size, 16),
                    headerHeight = ihdrField(data, size, 20);
    if (headerWidth > 0 && headerHeight > 0 && !acceptableImageSize(headerWidth, headerHeight)) {
        error = "PNG " + imageSizeReason(headerWidth, headerHeight);
        return false;
    }
    PngErrorSink sink;
    PngReadHandle handle(sink);
    if (!handle.info) {
        error = "cannot set up the PNG decoder";
        return false;
    }
    MemorySource source{data, size, 0};
    png_uint_32 width = 0, height = 0;
    int channels = 0;
    ImageKind kind = ImageKind::Unknown;
    if (!readHeader(handle.png, handle.info, &source, &width, &height, &channels, &kind)) {
        error = std::string("corrupt PNG: ") + sink.message;
        return false;
    }
    if (!acceptableImageSize(width, height)) {
        error = "PNG " + imageSizeReason(width, height);
        return false;
    }
    if (channels != 2 && channels != 4) {
        error = "unsupported PNG layout";
        return false;
    }
    const size_t pitch = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> bytes;
    bool read = false;
    if (png_get_interlace_type(handle.png, handle.info) == PNG_INTERLACE_NONE) {
        read = readRowByRow(handle.png, handle.info, bytes, height, pitch);
    } else { // every pass writes into every row
        bytes.resize(pitch * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = bytes.data() + y * pitch;
        read = readRows(handle.png, handle.info, rows.data());
    }
    if (!read) {
        error = std::string("corrupt PNG: ") + sink.message;
        return false;
    }

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.kind = kind;
    image.argb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const uint8_t* p = bytes.data() + i * channels;
        uint32_t r = p[0], g = channels == 4 ? p[1] : p[0], b = channels == 4 ? p[2] : p[0];
        uint32_t a = p[channels - 1];
        image.argb[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return true;
}
