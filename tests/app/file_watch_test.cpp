/*
 * Tests FileWatch, built on a script path and a folder. Its changed() answers true once for each
 * change to the script or to a file under the folder, added and removed files included, and then
 * false until the next change.
 */
#include "app/file_watch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(FileWatch, NoticesAChangedAddedOrRemovedFileOnceEach) {
    // Named after the process, so that two builds testing at once keep apart.
    const std::string own = std::to_string(::getpid());
    const fs::path folder = fs::temp_directory_path() / ("file_watch_test_" + own);
    fs::remove_all(folder);
    fs::create_directories(folder / "pictures");
    const fs::path script = fs::temp_directory_path() / ("file_watch_test_script_" + own + ".txt");
    std::ofstream(script) << "playscene x 0\r\n";
    std::ofstream(folder / "pictures" / "logo.png") << "one";

    FileWatch watch(script.string(), folder);
    // A fresh watch reports nothing, because what exists at construction is its baseline.
    EXPECT_FALSE(watch.changed());

    // An edit that keeps the size still moves the modification time.
    const auto before = fs::last_write_time(script);
    std::ofstream(script) << "playscene y 0\r\n";
    // The new time is set two seconds ahead so the edit shows even when it falls within the file
    // system's timestamp resolution.
    fs::last_write_time(script, before + std::chrono::seconds(2));
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());

    std::ofstream(folder / "pictures" / "logo.png") << "a longer picture";
    EXPECT_TRUE(watch.changed());
    std::ofstream(folder / "new.lws") << "LWSC";
    EXPECT_TRUE(watch.changed());
    fs::remove(folder / "new.lws");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());

    fs::remove_all(folder);
    fs::remove(script);
}

} // namespace
