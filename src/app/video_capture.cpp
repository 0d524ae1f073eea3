/*
 * Records one video: begin optionally renders the sound track into a temporary WAV file and starts
 * the encoder with its path, write sends the back buffer as each frame, and finish or the
 * destructor deletes that file.
 */
#include "app/video_capture.h"

#include "video/output_file.h"

#include <filesystem>

namespace {

// A new empty file in the temporary folder for the sound track.
bool makeTemporarySoundFile(std::string& path, std::string& error) {
    std::string name;
    if (createTemporaryFile("demo-sound-", ".wav", name)) {
        path = name;
        return true;
    }
    error = name + ": cannot create a temporary file for the sound track";
    return false;
}

} // namespace

VideoCapture::~VideoCapture() { removeSoundFile(); }

void VideoCapture::removeSoundFile() {
    // An empty path means no file or one already removed, so finish followed by the destructor
    // removes it only once; a failed removal does not throw.
    if (soundPath_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(soundPath_, ec);
    soundPath_.clear();
}

bool VideoCapture::begin(VideoSettings settings, const SoundRenderer& renderSound,
                         int32_t startTick, int64_t soundFrames, std::string& error) {
    // Said here in one line, before any work, rather than by ffmpeg after the sound track.
    const std::filesystem::path folder = std::filesystem::path(settings.outputPath).parent_path();
    std::error_code ec;
    // A path with no folder part, such as "out.mp4", skips the check; an is_directory error counts
    // as a missing folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        error = settings.outputPath + ": the folder " + folder.string() + " does not exist";
        return false;
    }
    if (renderSound) {
        if (!makeTemporarySoundFile(soundPath_, error)) return false;
        // If this fails, soundPath_ is already set, so the destructor still deletes the file.
        if (!writeSoundTrack(soundPath_, renderSound, startTick, soundFrames, error)) return false;
        settings.soundPath = soundPath_;
        hasSound_ = true;
    }
    width_ = settings.width;
    height_ = settings.height;
    return encoder_.start(settings, error);
}

bool VideoCapture::write(GraphicsDevice& device, std::string& error) {
    int width = 0, height = 0;
    if (!readSurfacePixels(device, device.backBuffer(), width, height, pixels_)) {
        error = "cannot read the back buffer for the video";
        return false;
    }
    // A 1280x720 back buffer for a 1920x1080 video fails here without counting a frame.
    if (width != width_ || height != height_) {
        error = "the back buffer is " + std::to_string(width) + "x" + std::to_string(height) +
                ", not the video's " + std::to_string(width_) + "x" + std::to_string(height_);
        return false;
    }
    if (!encoder_.writeFrame(pixels_.data(), error)) return false;
    ++frames_;
    return true;
}

bool VideoCapture::finish(std::string& error) {
    const bool finished = encoder_.finish(error);
    // Deleted only once the encoder, which was handed its path, has finished, whether or not
    // finishing succeeded.
    removeSoundFile();
    return finished;
}
