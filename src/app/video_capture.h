// A capture into one video file: the sound track is rendered first into a temporary WAV
// file, then ffmpeg is started and fed the frames one by one as they are drawn.
#pragma once

#include "app/capture.h"
#include "video/video_encoder.h"

#include <string>
#include <vector>

class VideoCapture {
public:
    VideoCapture() = default;
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;
    ~VideoCapture(); // stops ffmpeg if it still runs and removes the temporary sound file

    // `settings.soundPath` is filled here. Without a `renderSound` the video has no sound.
    bool begin(VideoSettings settings, const SoundRenderer& renderSound, int32_t startTick,
               int64_t soundFrames, std::string& error);
    // Sends the device's back buffer as the next frame.
    bool write(GraphicsDevice& device, std::string& error);
    // Ends the file; false when ffmpeg could not finish it.
    bool finish(std::string& error);
    int frames() const { return frames_; }
    bool hasSound() const { return hasSound_; }

private:
    void removeSoundFile();

    VideoEncoder encoder_;
    int width_ = 0, height_ = 0;
    std::string soundPath_;
    std::vector<uint32_t> pixels_;
    int frames_ = 0;
    bool hasSound_ = false;
};
