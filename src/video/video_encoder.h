// Capturing the show to a video file: raw frames go down a pipe into Debian's ffmpeg
// command-line tool, which encodes them and muxes in a sound track from a WAV file.
#pragma once

#include "video/encoder_process.h"
#include "video/pipe_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class VideoContainer { Mp4, Mkv, Webm };

// The container a capture path names by its extension (".mp4", ".mkv", ".webm", any case).
// False when the path does not end in one of them (it is then a folder of PNG frames).
bool videoContainerFor(const std::string& path, VideoContainer& container);

// The quality a container's codec takes: 0-51 for H.264 (.mp4, .mkv), 0-63 for VP9 (.webm).
bool crfInRange(VideoContainer container, int crf);
// Our quality when none is given: 19 for H.264, 31 for VP9.
int defaultCrf(VideoContainer container);

struct VideoSettings {
    std::string outputPath;
    VideoContainer container = VideoContainer::Mp4;
    int width = 640, height = 480, fps = 60;
    int crf = -1;                   // -1: our default for the codec
    std::string soundPath;          // a WAV file to mux in; empty: no sound track
    std::string program = "ffmpeg"; // searched on PATH; tests point it elsewhere
};

// ffmpeg's whole argument list for these settings, argv[0] = the program.
std::vector<std::string> videoEncoderArguments(const VideoSettings& settings);

// One running ffmpeg process reading raw frames from a pipe on its standard input.
class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder(); // a running process that was not finished is stopped and waited for

    bool start(const VideoSettings& settings, std::string& error);
    // Writes one frame of width*height 0xAARRGGBB pixels, row 0 at the top, converted to
    // YUV 4:2:0. A thread of its own sends it to ffmpeg; this waits while the frame before
    // still waits to be sent, so at most two frames are held in memory. A failed write is
    // reported by the call after it (or by finish).
    bool writeFrame(const uint32_t* pixels, std::string& error);
    // Closes the pipe and waits for ffmpeg; false when it failed (its status in `error`).
    bool finish(std::string& error);
    bool running() const { return process_.id != -1; }

private:
    void closePipe();

    VideoSettings settings_;
    EncoderProcess process_;
    std::string pipeError_;              // set once ffmpeg stopped reading
    std::unique_ptr<PipeWriter> writer_; // writes the frames while the next is drawn
};
