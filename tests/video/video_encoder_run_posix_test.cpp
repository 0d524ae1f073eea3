// Runs of the real ffmpeg, and the line shown when there is none.
#include "video/video_encoder.h"
#include "video/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so posix_spawnp can give the child this process's environment, including the PATH that
// onPath searched.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Splits PATH on ':' and reports whether any non-empty folder holds a file of that name this
// process may execute. An unset PATH gives no folders and so false, and empty entries are skipped
// rather than read as the current folder.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a program from PATH and collects its standard output; false unless it exits with 0.
bool run(const Args& args, std::string& output) {
    int fds[2];
    // Both ends close in the child at exec, and only the dup2 copy on standard output survives. So
    // the read loop below ends once the child and its own children stop writing.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // argv needs mutable char pointers, so they point into a local copy of the strings, which must
    // outlive the spawn call.
    Args copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH. A nonzero rc means no child was started, and then the
    // read loop and waitpid are both skipped.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close here, or read would never see end of file while the parent
    // itself held a writer.
    close(fds[1]);
    char buffer[65536];
    // Reads to end of file or to a real error, retrying a read cut short by a signal. Draining the
    // pipe before waitpid keeps a child with much output from blocking on a full pipe.
    for (ssize_t n;
         rc == 0 && ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // A child killed by a signal, or one that exits with any nonzero status, counts as failure
    // just like a failed spawn.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// ffprobe's description of each stream, by codec type ("video", "audio"), and of the
// whole file ("format").
std::map<std::string, std::map<std::string, std::string>> probe(const std::string& file) {
    std::string text;
    // -count_frames makes ffprobe decode every frame so nb_read_frames is filled. compact=p=0
    // prints each section as one line of key=value fields joined by '|'. The "file:" prefix keeps
    // a name holding ':' from being read as a protocol.
    EXPECT_TRUE(
        run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
             "stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames:format=duration",
             "-of", "compact=p=0", "file:" + file},
            text));
    std::map<std::string, std::map<std::string, std::string>> streams;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::stringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');)
            if (size_t eq = part.find('='); eq != std::string::npos)
                fields[part.substr(0, eq)] = part.substr(eq + 1);
        // Lines with a codec_type are filed under it, and any other line under "format". A second
        // stream of the same type replaces the first.
        streams[fields.count("codec_type") ? fields["codec_type"] : "format"] = fields;
    }
    return streams;
}

// Frame `n` of the file decoded to 8-bit R,G,B.
std::string decodeFrame(const std::string& file, int n) {
    std::string rgb;
    // The comma inside eq(n\,N) is escaped so the filter graph does not split there. rawvideo
    // rgb24 on pipe:1 puts 3 bytes per pixel of the coded size on the standard output that run
    // collects, and -nostdin keeps ffmpeg off the test's own input.
    EXPECT_TRUE(run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file, "-vf",
                     "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                     "-pix_fmt", "rgb24", "pipe:1"},
                    rgb));
    return rgb;
}

// Frame i is one solid colour, each channel different so a swap of R and B shows. Odd
// frames have alpha 0, which must not reach the video.
uint32_t frameColour(int i) {
    // Example: frame 3 gives alpha 0, R 0xE0-48=0xB0, G 0x40+36=0x64, B 0x18+12=0x24, so
    // 0x00B06424. Over frames 0 to 9 no channel wraps: frame 9 has R 0x50.
    uint32_t alpha = i % 2 ? 0x00 : 0xFF;
    return alpha << 24 | uint32_t(0xE0 - 16 * i) << 16 | uint32_t(0x40 + 12 * i) << 8 |
           uint32_t(0x18 + 4 * i);
}

class VideoEncoderRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves folder empty, which is why TearDown checks it before removing
        // anything.
        if (!onPath("ffmpeg") || !onPath("ffprobe"))
            GTEST_SKIP() << "Debian's ffmpeg package is not installed";
        folder = fs::temp_directory_path() / ("demo_video_test_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }

    // A second of a 440 Hz tone.
    std::string writeSound() {
        std::string path = (folder / "sound.wav").string();
        // Interleaved stereo: 2*44100 values make 44100 frames, with both channels the same. i/2
        // is the frame index, divided as an integer before the conversion to double.
        std::vector<int16_t> samples(2 * 44100);
        for (size_t i = 0; i < samples.size(); i += 2)
            samples[i] = samples[i + 1] =
                int16_t(8000 * std::sin(2 * M_PI * 440 * double(i / 2) / 44100));
        WavWriter wav;
        // The && chain stops at the first failure, so error holds that step's message.
        EXPECT_TRUE(wav.open(path, error) && wav.write(samples.data(), samples.size() / 2, error) &&
                    wav.close(error))
            << error;
        return path;
    }

    fs::path folder;
    std::string error;
};

TEST_F(VideoEncoderRun, EncodesFramesAndSoundThatDecodeBack) {
    struct Case {
        VideoContainer container;
        const char* name;
        int width, height, codedWidth, codedHeight;
        const char* videoCodec;
        const char* audioCodec;
    };
    // The odd-size case is coded as 66x50 because 4:2:0 needs even sizes, and its name's space
    // checks that the path reaches ffmpeg as one argument.
    const Case cases[] = {
        {VideoContainer::Mp4, "show.mp4", 64, 48, 64, 48, "h264", "aac"},
        {VideoContainer::Webm, "show.webm", 64, 48, 64, 48, "vp9", "opus"},
        {VideoContainer::Mkv, "odd size.mkv", 65, 49, 66, 50, "h264", "aac"},
    };
    std::string sound = writeSound();
    const int frames = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoSettings settings;
        settings.outputPath = (folder / c.name).string();
        settings.container = c.container;
        settings.width = c.width;
        settings.height = c.height;
        settings.fps = 30;
        settings.soundPath = sound;
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings, error)) << error;
        std::vector<uint32_t> pixels(size_t(c.width) * c.height);
        for (int i = 0; i < frames; ++i) {
            std::fill(pixels.begin(), pixels.end(), frameColour(i));
            ASSERT_TRUE(encoder.writeFrame(pixels.data(), error)) << error;
        }
        ASSERT_TRUE(encoder.finish(error)) << error;

        auto streams = probe(settings.outputPath);
        EXPECT_EQ(streams["video"]["codec_name"], c.videoCodec);
        EXPECT_EQ(streams["video"]["pix_fmt"], "yuv420p");
        EXPECT_EQ(streams["video"]["width"], std::to_string(c.codedWidth));
        EXPECT_EQ(streams["video"]["height"], std::to_string(c.codedHeight));
        EXPECT_EQ(streams["video"]["nb_read_frames"], std::to_string(frames));
        EXPECT_EQ(streams["audio"]["codec_name"], c.audioCodec);
        // The frames make a third of a second, and the longer sound is cut where they end.
        EXPECT_LT(std::atof(streams["format"]["duration"].c_str()), 0.4);

        for (int n : {0, 3}) {
            std::string rgb = decodeFrame(settings.outputPath, n);
            ASSERT_EQ(rgb.size(), size_t(c.codedWidth) * c.codedHeight * 3);
            // Row and column come from the picture's own size, but the row stride is the coded
            // width. For 65x49: (24*66+32)*3 = 4848.
            size_t centre = (size_t(c.height / 2) * c.codedWidth + c.width / 2) * 3;
            uint32_t sent = frameColour(n);
            for (int channel = 0; channel < 3; ++channel) {
                // Channel 0 takes bits 16 to 23 (R), 1 takes bits 8 to 15 (G) and 2 takes bits 0
                // to 7 (B), matching rgb24's byte order. Frame 3 carries alpha 0 yet must still
                // decode to its colour.
                int expected = int(sent >> (16 - 8 * channel) & 0xFF);
                EXPECT_NEAR(int(uint8_t(rgb[centre + channel])), expected, 6)
                    << "frame " << n << " channel "
                    << "RGB"[channel];
            }
        }
    }
}

TEST_F(VideoEncoderRun, AnOutputFfmpegCannotWriteFailsWithoutEndingUs) {
    VideoSettings settings;
    // The folder is never created, so start succeeds in launching ffmpeg and the failure appears
    // only once frames are written.
    settings.outputPath = (folder / "no-such-folder" / "show.mp4").string();
    settings.width = 64;
    settings.height = 48;
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings, error)) << error;
    // ffmpeg gives up on the output; the pipe holds a few frames, then writing them breaks it.
    std::vector<uint32_t> pixels(64 * 48, 0xFF102030);
    bool written = true;
    // At most 200 frames, and the loop stops at the first refused write.
    for (int i = 0; i < 200 && written; ++i) written = encoder.writeFrame(pixels.data(), error);
    ASSERT_FALSE(written);
    EXPECT_EQ(error.rfind("ffmpeg stopped taking frames for " + settings.outputPath + ": ", 0), 0u)
        << error;
    // After a failed write, later writes fail as well.
    EXPECT_FALSE(encoder.writeFrame(pixels.data(), error));

    // The broken pipe's signal was taken back and the thread's mask is as it was.
    sigset_t pending, mask;
    // SIGPIPE must be neither left pending nor left blocked once writeFrame has failed on the
    // broken pipe.
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));

    // finish still reports ffmpeg's exit status for the output it could not write.
    EXPECT_FALSE(encoder.finish(error));
    EXPECT_EQ(error.rfind("ffmpeg could not write " + settings.outputPath + " (status ", 0), 0u)
        << error;
    EXPECT_FALSE(encoder.running());
}

// The encoder goes out of scope without finish. waitpid(-1) failing with ECHILD shows no child
// remains at all, not even an unreaped one. This holds because run reaps every child it starts.
TEST_F(VideoEncoderRun, AnUnfinishedEncoderIsStoppedAndWaitedFor) {
    {
        VideoSettings settings;
        settings.outputPath = (folder / "dropped.mkv").string();
        settings.container = VideoContainer::Mkv;
        settings.width = 32;
        settings.height = 32;
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings, error)) << error;
        std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFF);
        ASSERT_TRUE(encoder.writeFrame(pixels.data(), error)) << error;
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child process is left";
    EXPECT_EQ(errno, ECHILD);
}

TEST(VideoEncoder, AMissingProgramGetsOneLine) {
    VideoSettings settings;
    settings.outputPath = "show.mp4";
    // A program name found on no PATH folder, so start fails before any frame and names the
    // package to install.
    settings.program = "demo-no-such-ffmpeg";
    VideoEncoder encoder;
    std::string error;
    EXPECT_FALSE(encoder.start(settings, error));
    EXPECT_EQ(error,
              "ffmpeg was not found; install Debian's ffmpeg package (apt-get install ffmpeg)");
    EXPECT_FALSE(encoder.running());
}

} // namespace
