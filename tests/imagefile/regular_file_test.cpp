// The size limit holds to the byte, and what is refused is read no further.
#include "imagefile/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

TEST(RegularFile, AFileOfExactlyTheLimitIsReadAndOneByteMoreIsRefused) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("regular_file_" + std::to_string(getpid())))
            .string();
    const FileSizeLimit limit{"a test file", kMegabyte};
    struct Case {
        uint64_t size;
        bool read;
    };
    // The file must exist before resize_file can size it, so it is created empty once; each case
    // then sets it to 0 bytes, exactly kMegabyte, or one byte more.
    std::ofstream(path, std::ios::binary).flush();
    for (const Case c : {Case{0, true}, Case{kMegabyte, true}, Case{kMegabyte + 1, false}}) {
        std::filesystem::resize_file(path, c.size);
        std::string text = "old", reason;
        // text starts as "old" and bytes as {1}, so the size checks below also prove that a
        // refused read empties both outputs rather than keeping what was there.
        std::vector<uint8_t> bytes{1};
        EXPECT_EQ(readRegularFile(path, limit, text, reason), c.read) << c.size;
        EXPECT_EQ(readRegularFile(path, limit, bytes, reason), c.read) << c.size;
        EXPECT_EQ(text.size(), c.read ? c.size : 0) << c.size;
        EXPECT_EQ(bytes.size(), c.read ? c.size : 0) << c.size;
        if (!c.read) {
            // kMegabyte + 1 bytes is shown to one decimal as "1.0 MB", while the limit is shown
            // whole as "1 MB".
            EXPECT_EQ(reason, "1.0 MB, more than the 1 MB a test file may hold");
        }
    }
    std::filesystem::remove(path);
}

} // namespace
