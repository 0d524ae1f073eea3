// ffmpeg's arguments reach it on Windows as one command-line string; each must come back
// whole from the C runtime's parsing, or a file name splits into more arguments.
#include "video/command_line_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineText, QuotesExactlyWhatTheParserWouldSplitOrUnescape) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"ffmpeg", "-i", "pipe:0"}, R"(ffmpeg -i pipe:0)"},
        {{"ffmpeg", "file:C:\\My Videos\\show.mp4"}, R"(ffmpeg "file:C:\My Videos\show.mp4")"},
        // Backslashes before no quote stay single, even inside quotes.
        {{"C:\\tools\\ffmpeg.exe", "a\\b"}, R"(C:\tools\ffmpeg.exe a\b)"},
        // A run of backslashes that ends the quoted argument is doubled, or it would
        // escape the closing quote.
        {{"x", "C:\\new folder\\"}, R"(x "C:\new folder\\")"},
        // A quote is escaped, and so is each backslash before it.
        {{"x", "say \"hi\""}, R"(x "say \"hi\"")"},
        {{"x", "a\\\"b"}, R"(x "a\\\"b")"},
        {{"x", ""}, R"(x "")"},
        {{"x", "tab\there"}, "x \"tab\there\""},
    };
    for (const Case& c : cases) EXPECT_EQ(commandLineText(c.args), c.line) << c.line;
}

} // namespace
