// The one file that talks to libjpeg. Its errors leave through error_exit, which jumps
// back to the setjmp in the calling helper; those helpers hold only trivially
// destructible locals, and every buffer they fill belongs to their caller.
#include "imagefile/jpeg_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are ignored except the two for data that ends before the image does: the file
// ends, or a scan's data ends at a marker (the end-of-image marker of a file whose header
// promises more). libjpeg would fill the rest with grey, which would pass for a good load.
void onJpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        errors->truncated = true;
}

void initErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = onJpegMessage;
    errors.message[0] = '\0';
    errors.truncated = false;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

struct CompressHandle {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    bool created = false;
    ~CompressHandle() {
        if (created) jpeg_destroy_compress(&info);
    }
};

struct DecompressHandle {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    bool created = false;
    ~DecompressHandle() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// Colour rows are 0xAARRGGBB little-endian words, which libjpeg-turbo reads as BGRX bytes;
// grey rows are one byte a pixel.
bool compressRows(CompressHandle* handle, FILE* file, int width, int height, int quality,
                  const uint8_t* pixels, bool grey) {
    jpeg_compress_struct* info = &handle->info;
    initErrors(handle->errors);
    info->err = &handle->errors.base;
    if (setjmp(handle->errors.jump)) return false;
    jpeg_create_compress(info);
    handle->created = true;
    jpeg_stdio_dest(info, file);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = grey ? 1 : 4;
    info->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        const uint8_t* row =
            pixels + static_cast<size_t>(info->next_scanline) * width * info->input_components;
        JSAMPROW rowPointer = const_cast<uint8_t*>(row);
        jpeg_write_scanlines(info, &rowPointer, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

bool readJpegHeader(DecompressHandle* handle, const uint8_t* data, size_t size) {
    jpeg_decompress_struct* info = &handle->info;
    initErrors(handle->errors);
    info->err = &handle->errors.base;
    if (setjmp(handle->errors.jump)) return false;
    jpeg_create_decompress(info);
    handle->created = true;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    // Grey stays grey; everything else comes out as BGRA bytes, i.e. 0xAARRGGBB words.
    info->out_color_space = info->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(info);
    return true;
}

// `pixels` grows a row at a time: data that ends early (whatever size its header gives)
// never costs the memory of the whole image.
bool readJpegRows(DecompressHandle* handle, std::vector<uint8_t>& pixels, size_t pitch) {
    jpeg_decompress_struct* info = &handle->info;
    if (setjmp(handle->errors.jump)) return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height && !handle->errors.truncated) {
        pixels.resize((static_cast<size_t>(info->output_scanline) + 1) * pitch);
        JSAMPROW row = pixels.data() + static_cast<size_t>(info->output_scanline) * pitch;
        jpeg_read_scanlines(info, &row, 1);
    }
    if (!handle->errors.truncated) jpeg_finish_decompress(info);
    return true;
}

bool writeJpegFile(const std::string& path, int width, int height, const uint8_t* pixels, bool grey,
                   int quality, std::string& error) {
    if (width <= 0 || height <= 0 || !pixels) {
        error = path + ": no pixels to write";
        return false;
    }
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": cannot open for writing: " + std::strerror(errno);
        return false;
    }
    bool ok;
    std::string reason;
    {
        CompressHandle handle;
        ok = compressRows(&handle, file.get(), width, height, quality, pixels, grey);
        reason = handle.errors.message;
    }
    ok = (std::fclose(file.release()) == 0) && ok;
    if (!ok) {
        error = path + ": cannot write JPEG" + (reason.empty() ? "" : ": " + reason);
        std::remove(path.c_str());
    }
    return ok;
}

} // namespace

bool writeJpeg(const std::string& path, int width, int height, const uint32_t* argb, int quality,
               std::string& error) {
    return writeJpegFile(path, width, height, reinterpret_cast<const uint8_t*>(argb), false,
                         quality, error);
}

bool writeGreyJpeg(const std::string& path, int width, int height, const uint8_t* grey, int quality,
                   std::string& error) {
    return writeJpegFile(path, width, height, grey, true, quality, error);
}

bool isJpegData(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (!isJpegData(data, size)) {
        error = "not JPEG data";
        return false;
    }
    DecompressHandle handle;
    if (!readJpegHeader(&handle, data, size)) {
        error = std::string("corrupt JPEG: ") + handle.errors.message;
        return false;
    }
    const jpeg_decompress_struct& info = handle.info;
    int components = info.out_color_space == JCS_GRAYSCALE ? 1 : 4;
    size_t width = info.output_width, height = info.output_height;
    if (!acceptableImageSize(width, height)) {
        error = "JPEG " +
                imageSizeReason(static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    std::vector<uint8_t> pixels;
    if (!readJpegRows(&handle, pixels, width * components)) {
        error = std::string("corrupt JPEG: ") + handle.errors.message;
        return false;
    }
    if (handle.errors.truncated) {
        error = "JPEG data ends before the image does";
        return false;
    }

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.argb.resize(width * height);
    if (components == 1) {
        image.kind = ImageKind::Grey;
        for (size_t i = 0; i < image.argb.size(); ++i) {
            uint32_t l = pixels[i];
            image.argb[i] = 0xFF000000u | l << 16 | l << 8 | l;
        }
    } else {
        image.kind = ImageKind::Colour;
        std::memcpy(image.argb.data(), pixels.data(), pixels.size());
    }
    return true;
}
