/*
 * Turns a device surface into 0xAARRGGBB pixels and writes them as PNG files into a capture
 * folder, and streams rendered sound into a WAV file. FrameCapture keeps two counters, one for
 * show frames and one for loading frames, and reuses one pixel buffer from frame to frame. begin()
 * must set the folder before any write. writeSoundTrack checks the size limit first, then renders
 * through a sink that feeds the WAV writer, and deletes the file when anything fails.
 */
#include "app/capture.h"

#include "imagefile/png_file.h"
#include "sound/audio_output.h"
#include "video/wav_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

std::string captureFileName(int frame, double tick) {
    char name[64];
    // A six-digit frame number, then the tick padded to eight characters with two decimals: frame
    // 12 at tick 3.5 gives "frame_000012_tick_00003.50.png".
    std::snprintf(name, sizeof name, "frame_%06d_tick_%08.2f.png", frame, tick);
    return name;
}

namespace {

// Scales an n-bit channel to 0..255 with rounding. For 5 bits max is 31, so 31 gives (7905 + 15) /
// 31 = 255, and 16 gives 4095 / 31 = 132.
uint32_t expand(uint32_t value, int bits) {
    uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

uint32_t toArgb(PixelFormat format, const uint8_t* p) {
    uint16_t v16 = 0;
    // Two-byte formats are copied out first, in host byte order, so the shifts below work on a
    // whole value whatever the pointer's alignment.
    if (bytesPerPixel(format) == 2) std::memcpy(&v16, p, 2);
    switch (format) {
    case PixelFormat::A8R8G8B8: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case PixelFormat::X8R8G8B8: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v | 0xFF000000u;
    }
    case PixelFormat::R5G6B5:
        return 0xFF000000u | expand(v16 >> 11, 5) << 16 | expand((v16 >> 5) & 63, 6) << 8 |
               expand(v16 & 31, 5);
    case PixelFormat::A1R5G5B5:
    case PixelFormat::X1R5G5B5: {
        // X1R5G5B5 is always opaque; A1R5G5B5 takes full or zero alpha from its top bit.
        uint32_t a = format == PixelFormat::X1R5G5B5 || (v16 & 0x8000) ? 0xFF : 0;
        return a << 24 | expand((v16 >> 10) & 31, 5) << 16 | expand((v16 >> 5) & 31, 5) << 8 |
               expand(v16 & 31, 5);
    }
    case PixelFormat::A4R4G4B4:
        return expand(v16 >> 12, 4) << 24 | expand((v16 >> 8) & 15, 4) << 16 |
               expand((v16 >> 4) & 15, 4) << 8 | expand(v16 & 15, 4);
    // Multiplying by 0x010101 copies the grey byte into red, green and blue; A8L8 keeps its alpha
    // in the second byte.
    case PixelFormat::L8: return 0xFF000000u | p[0] * 0x010101u;
    case PixelFormat::A8L8: return uint32_t(p[1]) << 24 | p[0] * 0x010101u;
    // Any format not listed comes out as 0, which is transparent black.
    default: return 0;
    }
}

} // namespace

bool readSurfacePixels(GraphicsDevice& device, SurfaceId surface, int& width, int& height,
                       std::vector<uint32_t>& argb) {
    SurfaceDesc desc = device.surfaceDesc(surface);
    int bpp = bytesPerPixel(desc.format);
    // Depth formats and formats without a pixel size are refused before the lock, so nothing is
    // left locked on this path.
    if (bpp == 0 || desc.format == PixelFormat::D16 || desc.format == PixelFormat::D24S8)
        return false;
    LockedRect rect;
    if (!device.lockSurface(surface, rect)) return false;
    width = desc.width;
    height = desc.height;
    argb.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            argb[size_t(y) * width + x] =
                toArgb(desc.format, rect.bits + size_t(y) * rect.pitch + size_t(x) * bpp);
    device.unlockSurface(surface);
    return true;
}

bool FrameCapture::begin(const std::string& folder, std::string& error) {
    folder_ = folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code keeps both calls from throwing, and checking is_directory also catches a path
    // that exists as a plain file.
    if (!std::filesystem::is_directory(folder, ec)) {
        error = folder + ": cannot create the capture folder";
        return false;
    }
    return true;
}

bool FrameCapture::writeBackBuffer(GraphicsDevice& device, const std::string& name,
                                   std::string& error) {
    int width = 0, height = 0;
    if (!readSurfacePixels(device, device.backBuffer(), width, height, pixels_)) {
        error = "cannot read the back buffer for " + name;
        return false;
    }
    return writePng((std::filesystem::path(folder_) / name).string(), width, height, pixels_.data(),
                    error);
}

bool FrameCapture::write(GraphicsDevice& device, double tick, std::string& error) {
    // The counter moves only after a successful write, so the number of a failed frame is used
    // again by the next one.
    if (!writeBackBuffer(device, captureFileName(frame_, tick), error)) return false;
    ++frame_;
    return true;
}

bool FrameCapture::writeLoading(GraphicsDevice& device, std::string& error) {
    char name[32];
    std::snprintf(name, sizeof name, "load_%04d.png", loadingFrame_);
    if (!writeBackBuffer(device, name, error)) return false;
    ++loadingFrame_;
    return true;
}

bool writeSoundTrack(const std::string& path, const SoundRenderer& renderSound, int32_t startTick,
                     int64_t frames, std::string& error) {
    // Said before hours of sound are rendered and written in vain.
    if (frames < 0 || uint64_t(frames) > kWavMaxDataBytes / 4) {
        // The limit treats every frame as four bytes of data; the hours in the message come from
        // frames / kAudioRate / 3600.
        error = path + ": a sound track of " + std::to_string(frames / kAudioRate / 3600) +
                " hours does not fit a WAV file (6.7 hours at most); give an earlier --to";
        return false;
    }
    WavWriter wav;
    if (!wav.open(path, error)) return false;
    // The sink borrows `wav` by reference and is used only while renderSound runs below.
    const SoundtrackSink sink = [&wav](const int16_t* samples, size_t count,
                                       std::string& sinkError) {
        return wav.write(samples, count, sinkError);
    };
    // close() runs only after rendering succeeds; if the close fails, control also falls through
    // to the cleanup below.
    if (renderSound(startTick, frames, sink, error) && wav.close(error)) return true;
    // No half track that could pass for a whole one.
    std::string ignored;
    // A separate string keeps the first error in `error` from being overwritten by this close.
    wav.close(ignored);
    std::remove(path.c_str());
    return false;
}
