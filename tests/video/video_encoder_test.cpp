/*
 * Checks the parts of the video encoder that run no program: the ffmpeg argument list built from
 * the settings, the container taken from a file extension, each codec's crf range, and the
 * settings start refuses. contains looks for runs of adjacent arguments, and valueAfter looks for
 * the value following a flag. So the checks hold whatever order the remaining arguments take.
 */
#include "video/video_encoder.h"
#include "video/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The value following `flag` (the last one when it occurs more than once), or "" without it.
std::string valueAfter(const Args& args, const std::string& flag) {
    std::string value;
    // i + 1 < size means a flag in the final place has no value, and an empty list gives "".
    // Because the last match wins, flags given for both input and output, such as -f or -pix_fmt,
    // yield the output's value.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) value = args[i + 1];
    return value;
}

bool contains(const Args& args, const Args& run) {
    // True when run appears as one contiguous, ordered stretch of args.
    return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

TEST(VideoEncoderArguments, FitTheContainerAndTheSettings) {
    struct Case {
        VideoContainer container;
        int width, height, crf;
        const char* sound;
        const char* codec;
        const char* crfValue;
        const char* audioCodec; // "" without sound
        const char* audioRate;
        const char* format;
        const char* size; // what ffmpeg reads: odd sizes padded to even ones
    };
    // A crf of -1 takes each codec's default, 19 for libx264 and 31 for libvpx-vp9, and audio
    // options appear only with a sound path. Odd sizes round up to even: 641x481 gives 642x482,
    // 640x479 gives 640x480 and 33x20 gives 34x20.
    const Case cases[] = {
        {VideoContainer::Mp4, 640, 480, -1, "show.wav", "libx264", "19", "aac", "192k", "mp4",
         "640x480"},
        {VideoContainer::Mkv, 641, 481, 23, "", "libx264", "23", "", "", "matroska", "642x482"},
        {VideoContainer::Webm, 640, 479, -1, "show.wav", "libvpx-vp9", "31", "libopus", "160k",
         "webm", "640x480"},
        {VideoContainer::Webm, 33, 20, 63, "", "libvpx-vp9", "63", "", "", "webm", "34x20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        VideoSettings settings;
        // A name starting with '-' and holding ':' and a space, so the last check shows it reaches
        // ffmpeg as a plain file name.
        settings.outputPath = "-my show:1.out";
        settings.container = c.container;
        settings.width = c.width;
        settings.height = c.height;
        settings.fps = 50;
        settings.crf = c.crf;
        settings.soundPath = c.sound;
        Args args = videoEncoderArguments(settings);
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args.front(), "ffmpeg");
        EXPECT_TRUE(contains(args, {"-hide_banner", "-loglevel", "error", "-nostats"}));
        EXPECT_TRUE(contains(args, {"-y"}));
        // Frames already in YUV 4:2:0, tagged as they are, so ffmpeg converts nothing.
        EXPECT_TRUE(contains(args, {"-f",
                                    "rawvideo",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-color_range",
                                    "tv",
                                    "-colorspace",
                                    "bt709",
                                    "-color_primaries",
                                    "bt709",
                                    "-color_trc",
                                    "bt709",
                                    "-chroma_sample_location",
                                    "center",
                                    "-s",
                                    c.size,
                                    "-r",
                                    "50",
                                    "-i",
                                    "pipe:0"}));
        EXPECT_EQ(valueAfter(args, "-c:v"), c.codec);
        EXPECT_EQ(valueAfter(args, "-crf"), c.crfValue);
        // The preset that keeps a 1280x720 capture at the show's pace on 2 cores.
        EXPECT_EQ(valueAfter(args, "-preset"),
                  c.container == VideoContainer::Webm ? "" : "superfast");
        EXPECT_EQ(valueAfter(args, "-pix_fmt"), "yuv420p");
        EXPECT_EQ(valueAfter(args, "-vf"), "");
        EXPECT_EQ(valueAfter(args, "-colorspace"), "bt709");
        EXPECT_EQ(valueAfter(args, "-c:a"), c.audioCodec);
        EXPECT_EQ(valueAfter(args, "-b:a"), c.audioRate);
        // The sound path, when set, is input 1, given with the "file:" prefix and mapped as 1:a:0.
        bool sound = *c.sound != 0;
        EXPECT_EQ(contains(args, {"-i", "file:show.wav"}), sound);
        EXPECT_TRUE(contains(args, {"-map", "0:v:0"}));
        EXPECT_EQ(contains(args, {"-map", "1:a:0"}), sound);
        EXPECT_EQ(valueAfter(args, "-movflags"),
                  c.container == VideoContainer::Mp4 ? "+faststart" : "");
        if (c.container == VideoContainer::Webm) {
            EXPECT_TRUE(contains(args, {"-b:v", "0"})) << "VP9 is limited by its quality alone";
        }
        // The input's "-f rawvideo" comes earlier, so the last -f is the output format.
        EXPECT_EQ(valueAfter(args, "-f"), c.format);
        // One argument, read by ffmpeg as a file name and neither an option nor a protocol.
        EXPECT_EQ(args.back(), "file:-my show:1.out");
    }
}

TEST(VideoContainerFor, TakesTheContainerFromTheExtension) {
    struct Case {
        const char* path;
        bool video;
        VideoContainer container;
    };
    const Case cases[] = {
        {"show.mp4", true, VideoContainer::Mp4},
        {".MP4", true, VideoContainer::Mp4},
        {"out/Show.MkV", true, VideoContainer::Mkv},
        {"show.webm", true, VideoContainer::Webm},
        {"frames", false, {}},
        {"a.mp4/", false, {}},
        {"x.avi", false, {}},
        {"show.mp4.d", false, {}},
        {"webm", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // container starts as a value other than the expected one, so a passing check proves
        // videoContainerFor wrote it. For refused paths its value is not checked. Extensions match
        // in any case, and ".MP4" counts even as the whole name. A trailing slash, a missing or
        // unknown extension, an extension not at the end, a bare "webm" and an empty path are all
        // refused.
        VideoContainer container =
            VideoContainer::Mkv == c.container ? VideoContainer::Mp4 : VideoContainer::Mkv;
        EXPECT_EQ(videoContainerFor(c.path, container), c.video) << c.path;
        if (c.video) {
            EXPECT_EQ(container, c.container) << c.path;
        }
    }
}

TEST(CrfInRange, FollowsTheCodec) {
    // libx264 takes 0 to 51 and VP9 takes 0 to 63. crfInRange refuses -1 for both, even though the
    // settings use -1 for the codec's default.
    for (VideoContainer h264 : {VideoContainer::Mp4, VideoContainer::Mkv}) {
        EXPECT_TRUE(crfInRange(h264, 0));
        EXPECT_TRUE(crfInRange(h264, 51));
        EXPECT_FALSE(crfInRange(h264, 52));
        EXPECT_FALSE(crfInRange(h264, -1));
    }
    EXPECT_TRUE(crfInRange(VideoContainer::Webm, 63));
    EXPECT_FALSE(crfInRange(VideoContainer::Webm, 64));
    EXPECT_FALSE(crfInRange(VideoContainer::Webm, -1));
}

TEST(VideoEncoder, RefusesSettingsItCannotEncode) {
    struct Case {
        int width, height, fps, crf;
        VideoContainer container;
        const char* error;
    };
    // Errors start with the output path, and the size and rate check comes before the crf check.
    // The fourth case shows the range follows settings.container, not the ".mp4" extension.
    const Case cases[] = {
        {0, 480, 60, -1, VideoContainer::Mp4,
         "x.mp4: cannot capture 0x480 pixels at 60 frames per second"},
        {640, 480, 0, -1, VideoContainer::Mp4,
         "x.mp4: cannot capture 640x480 pixels at 0 frames per second"},
        {640, 480, 60, 52, VideoContainer::Mp4, "x.mp4: the quality (crf) must be from 0 to 51"},
        {640, 480, 60, 64, VideoContainer::Webm, "x.mp4: the quality (crf) must be from 0 to 63"},
    };
    for (const Case& c : cases) {
        VideoSettings settings;
        settings.outputPath = "x.mp4";
        settings.program = "demo-no-such-ffmpeg"; // never reached
        settings.width = c.width;
        settings.height = c.height;
        settings.fps = c.fps;
        settings.crf = c.crf;
        settings.container = c.container;
        VideoEncoder encoder;
        std::string error;
        // The program exists nowhere, so the expected message, rather than a missing-program
        // message, proves start refused before trying to launch it.
        EXPECT_FALSE(encoder.start(settings, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
