#include "video/video_encoder.h"

#include "video/output_file.h"
#include "video/pipe_writer.h"
#include "video/yuv_frame.h"

#include <cctype>
#include <cstring>

namespace {

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    size_t start = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[start + i])) != suffix[i]) return false;
    return true;
}

bool isH264(VideoContainer container) { return container != VideoContainer::Webm; }

// ffmpeg reads a name such as "-show.mp4" as an option and "take2:show.mp4" as a protocol;
// "file:" makes it open exactly the path it is given.
std::string fileUrl(const std::string& path) { return "file:" + path; }

// The frames' colours as convertToYuv420 makes them, for ffmpeg to read and for players
// to show: BT.709 in limited range (players would otherwise guess the matrix from the
// size), colour samples at the centre of their 2x2 block (H.264's default is the left edge).
void addColourTags(std::vector<std::string>& args) {
    const char* const tags[][2] = {{"-color_range", "tv"},
                                   {"-colorspace", "bt709"},
                                   {"-color_primaries", "bt709"},
                                   {"-color_trc", "bt709"},
                                   {"-chroma_sample_location", "center"}};
    for (const auto& tag : tags) args.insert(args.end(), {tag[0], tag[1]});
}

} // namespace

bool videoContainerFor(const std::string& path, VideoContainer& container) {
    if (endsWithNoCase(path, ".mp4"))
        container = VideoContainer::Mp4;
    else if (endsWithNoCase(path, ".mkv"))
        container = VideoContainer::Mkv;
    else if (endsWithNoCase(path, ".webm"))
        container = VideoContainer::Webm;
    else
        return false;
    return true;
}

bool crfInRange(VideoContainer container, int crf) {
    return crf >= 0 && crf <= (isH264(container) ? 51 : 63);
}

int defaultCrf(VideoContainer container) { return isH264(container) ? 19 : 31; }

std::vector<std::string> videoEncoderArguments(const VideoSettings& settings) {
    bool sound = !settings.soundPath.empty();
    int crf = settings.crf < 0 ? defaultCrf(settings.container) : settings.crf;
    // The frames come as planar YUV 4:2:0 of even sizes (see yuv_frame.h), so ffmpeg's
    // scaler has nothing to do.
    std::vector<std::string> args = {settings.program, "-hide_banner", "-loglevel", "error",
                                     "-nostats",       "-nostdin",     "-y",        "-f",
                                     "rawvideo",       "-pix_fmt",     "yuv420p"};
    addColourTags(args);
    args.insert(args.end(), {"-s",
                             std::to_string(yuv420PaddedSize(settings.width)) + "x" +
                                 std::to_string(yuv420PaddedSize(settings.height)),
                             "-r", std::to_string(settings.fps), "-i", "pipe:0"});
    if (sound) args.insert(args.end(), {"-i", fileUrl(settings.soundPath)});
    args.insert(args.end(), {"-map", "0:v:0"});
    if (sound) args.insert(args.end(), {"-map", "1:a:0"});
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    addColourTags(args);
    // x264 "superfast" at crf 19 keeps the quality (SSIM) of "faster" at crf 18 for a third
    // of its processor time and a third more bytes: measured on 1280x720 frames of the
    // show, so that a capture can keep up with the show on 2 cores. VP9 at cpu-used 4 takes
    // half the time of 2 for 0.8 dB less, and 5 is no quicker here.
    if (isH264(settings.container))
        args.insert(args.end(),
                    {"-c:v", "libx264", "-preset", "superfast", "-crf", std::to_string(crf)});
    else
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", std::to_string(crf),
                                 "-row-mt", "1", "-deadline", "good", "-cpu-used", "4"});
    if (sound) {
        // The video decides the length: the sound is padded with silence and cut where the
        // frames end, whatever the length of the WAV file.
        args.insert(args.end(), {"-af", "apad", "-shortest"});
        if (isH264(settings.container))
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
        else
            args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
    }
    switch (settings.container) {
    case VideoContainer::Mp4:
        args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
        break;
    case VideoContainer::Mkv: args.insert(args.end(), {"-f", "matroska"}); break;
    case VideoContainer::Webm: args.insert(args.end(), {"-f", "webm"}); break;
    }
    args.push_back(fileUrl(settings.outputPath));
    return args;
}

VideoEncoder::~VideoEncoder() {
    if (!running()) return;
    // Stopped first: a write the writer's thread is blocked in then fails, and it ends.
    stopEncoderProcess(process_);
    writer_.reset();
    closePipe();
    std::string failure, error;
    waitEncoderProcess(process_, failure, error);
}

bool VideoEncoder::start(const VideoSettings& settings, std::string& error) {
    if (running()) {
        error = settings.outputPath + ": a video is already being written";
        return false;
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0) {
        error = settings.outputPath + ": cannot capture " + std::to_string(settings.width) + "x" +
                std::to_string(settings.height) + " pixels at " + std::to_string(settings.fps) +
                " frames per second";
        return false;
    }
    if (settings.crf != -1 && !crfInRange(settings.container, settings.crf)) {
        error = settings.outputPath + ": the quality (crf) must be from 0 to " +
                (isH264(settings.container) ? "51" : "63");
        return false;
    }
    if (!startEncoderProcess(videoEncoderArguments(settings), process_, error)) return false;
    settings_ = settings;
    writer_ = std::make_unique<PipeWriter>(process_.pipe,
                                           yuv420FrameBytes(settings.width, settings.height));
    pipeError_.clear();
    return true;
}

bool VideoEncoder::writeFrame(const uint32_t* pixels, std::string& error) {
    if (!running()) {
        error = "no video is being written";
        return false;
    }
    if (!pipeError_.empty()) {
        error = pipeError_;
        return false;
    }
    convertToYuv420(pixels, settings_.width, settings_.height, writer_->nextFrame().data());
    int writeErrno = 0;
    if (writer_->queue(writeErrno)) return true;
    pipeError_ = "ffmpeg stopped taking frames for " + settings_.outputPath + ": " +
                 std::strerror(writeErrno);
    error = pipeError_;
    return false;
}

bool VideoEncoder::finish(std::string& error) {
    if (!running()) {
        error = "no video is being written";
        return false;
    }
    int writeErrno = 0;
    if (!writer_->drain(writeErrno) && pipeError_.empty())
        pipeError_ = "ffmpeg stopped taking frames for " + settings_.outputPath + ": " +
                     std::strerror(writeErrno);
    writer_.reset();
    closePipe();
    std::string failure, reason;
    if (!waitEncoderProcess(process_, failure, reason)) {
        error = "cannot wait for ffmpeg writing " + settings_.outputPath + ": " + reason;
        return false;
    }
    if (failure.empty()) {
        if (pipeError_.empty()) return true;
        error = pipeError_;
        return false;
    }
    error = "ffmpeg could not write " + settings_.outputPath + failure;
    return false;
}

void VideoEncoder::closePipe() {
    if (process_.pipe >= 0) closeOutput(process_.pipe);
    process_.pipe = -1;
}
