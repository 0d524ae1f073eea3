// ffmpeg's process on Windows: the command line it is started with, and a missing program.
#include "imagefile/windows_text.h"
#include "video/command_line_text.h"
#include "video/encoder_process.h"
#include "video/output_file.h"
#include "video/video_encoder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace {

// The arguments as the started program's C runtime sees them.
std::vector<std::string> parsed(const std::string& line) {
    std::wstring wide;
    EXPECT_TRUE(toWide(line, wide));
    int count = 0;
    wchar_t** words = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(fromWide(words[i]));
    LocalFree(words);
    return args;
}

TEST(CommandLineText, ComesBackWholeFromWindowsOwnParsing) {
    const std::vector<std::string> args = {
        "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe",
        "-i",
        "file:C:\\My Videos\\take 2\\",
        "say \"hi\"",
        "a\\\\\"b",
        "",
        "tab\there",
        "caf\xC3\xA9 \xE2\x99\xAA.mp4",
        "trailing\\\\",
    };
    EXPECT_EQ(parsed(commandLineText(args)), args);
}

TEST(VideoEncoder, AMissingProgramNamesWhatToInstallOnWindows) {
    VideoSettings settings;
    settings.outputPath = "show.mp4";
    settings.program = "demo-no-such-ffmpeg";
    VideoEncoder encoder;
    std::string error;
    EXPECT_FALSE(encoder.start(settings, error));
    EXPECT_EQ(error, "ffmpeg.exe was not found; install ffmpeg for Windows and put the folder "
                     "holding ffmpeg.exe on PATH");
    EXPECT_FALSE(encoder.running());
}

// find.exe, from Windows' own folder on PATH, reads its standard input and ends with status
// 0 when a line holds the text, 1 when none does.
TEST(EncoderProcess, StartsAProgramFromPathFeedsItsInputAndSaysHowItEnded) {
    struct Case {
        std::string input, failure;
    };
    const Case cases[] = {{"hay\r\nneedle\r\n", ""}, {"hay\r\nstraw\r\n", " (status 1)"}};
    for (const Case& c : cases) {
        EncoderProcess process;
        std::string error, failure = "unset";
        ASSERT_TRUE(startEncoderProcess({"find", "needle"}, process, error)) << error;
        EXPECT_EQ(writeOutput(process.pipe, c.input.data(), c.input.size()),
                  static_cast<long long>(c.input.size()));
        EXPECT_EQ(closeOutput(process.pipe), 0);
        ASSERT_TRUE(waitEncoderProcess(process, failure, error)) << error;
        EXPECT_EQ(failure, c.failure) << c.input;
        EXPECT_EQ(process.id, -1);
    }
}

} // namespace
