// What a capture keeps: presented frames as numbered PNG files, and the sound track as a
// WAV file.
#pragma once

#include "device/device.h"
#include "script/soundtrack.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Renders `frames` frames of the show's sound from the sound of tick `startTick` on.
using SoundRenderer = std::function<bool(int32_t startTick, int64_t frames,
                                         const SoundtrackSink& sink, std::string& error)>;

// Writes the rendered sound into a WAV file at `path`.
bool writeSoundTrack(const std::string& path, const SoundRenderer& renderSound, int32_t startTick,
                     int64_t frames, std::string& error);

// "frame_000012_tick_00012.00.png": the frame number and the tick it played at.
std::string captureFileName(int frame, double tick);

// Reads a colour surface into 0xAARRGGBB pixels, row 0 at the top. Formats without alpha
// come out opaque. False when the surface cannot be locked or has no colour format.
bool readSurfacePixels(GraphicsDevice& device, SurfaceId surface, int& width, int& height,
                       std::vector<uint32_t>& argb);

class FrameCapture {
public:
    // Creates the folder when it does not exist.
    bool begin(const std::string& folder, std::string& error);
    // Writes the device's back buffer as the next frame.
    bool write(GraphicsDevice& device, double tick, std::string& error);
    // Writes the back buffer as the next frame the loader presented: "load_0003.png".
    bool writeLoading(GraphicsDevice& device, std::string& error);
    int frames() const { return frame_; }
    const std::string& folder() const { return folder_; }

private:
    bool writeBackBuffer(GraphicsDevice& device, const std::string& name, std::string& error);

    std::string folder_;
    int frame_ = 0;
    int loadingFrame_ = 0;
    std::vector<uint32_t> pixels_;
};
