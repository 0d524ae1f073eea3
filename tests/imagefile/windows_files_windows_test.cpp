// Windows: names that open a device wherever they are, paths with backslashes or in another
// case, and files another program holds, each refused (or read) as on Linux.
#include "imagefile/regular_file.h"
#include "imagefile/windows_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

// One-megabyte limit shared by every test here; its label "a test file" is the one quoted in the
// size refusal.
const FileSizeLimit kLimit{"a test file", kMegabyte};

TEST(WindowsDeviceName, IsKnownByItsLastPartWhateverTheFolderCaseAndExtension) {
    struct Case {
        const char* path;
        bool device;
    };
    const Case cases[] = {
        {"NUL", true},         {"nul", true},          {"CON", true},
        {"NUL.txt", true},     {"C:\\x\\aux.png", true}, {"pictures/Com1.jpg", true},
        {"LPT9", true},        {"con ", true},         {"CONOUT$", true},
        {"\\\\.\\pipe\\x", true}, {"//./PhysicalDrive0", true},
        {"null", false},       {"COM0", false},        {"COM10", false},
        {"nul\\file.txt", false}, {"console.txt", false}, {"x.nul", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWindowsDeviceName(c.path), c.device) << c.path;
}

// Each test gets a folder named by process id, holding Sub/Small.txt (exactly the twelve bytes
// "twelve bytes") and Big.bin, one byte over kLimit.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("windows_files_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder / "Sub");
        std::ofstream(folder / "Sub" / "Small.txt", std::ios::binary) << "twelve bytes";
        std::ofstream(folder / "Big.bin", std::ios::binary).flush();
        // Big.bin is made empty and then sized, so it is refused by size without a megabyte being
        // written.
        std::filesystem::resize_file(folder / "Big.bin", kMegabyte + 1);
    }
    // remove_all also deletes the non-ASCII file the last test creates inside Sub.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Joins by plain string concatenation, not path operator/, so each case's own separators,
    // backslashes or slashes, reach readRegularFile as written.
    std::string at(const std::string& relative) const { return folder.string() + relative; }

    std::filesystem::path folder;
};

TEST_F(WindowsFiles, BadNamesGetTheirOneReasonAndGoodOnesReadWhateverTheSlashesAndCase) {
    struct Case {
        std::string path;
        const char* reason; // null: read, twelve bytes
    };
    const Case cases[] = {
        {at("\\Sub\\Small.txt"), nullptr},
        {at("/Sub/Small.txt"), nullptr},
        {at("\\SUB\\small.TXT"), nullptr},
        {at("\\Sub"), "a folder, not a file"},
        {at("\\Sub\\"), "a folder, not a file"},
        {"NUL", "a device, not a file"},
        {"CON", "a device, not a file"},
        {at("\\Sub\\NUL.txt"), "a device, not a file"},
        {at("\\Big.bin"), "1.0 MB, more than the 1 MB a test file may hold"},
        {at("\\Sub\\Missing.txt"), "cannot open: No such file or directory"},
        {at("\\Missing\\Small.txt"), "cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        // data starts as "old", so each refusal must also leave it empty; on success reason must
        // be empty.
        std::string data = "old", reason;
        const bool read = readRegularFile(c.path, kLimit, data, reason);
        EXPECT_EQ(read, c.reason == nullptr) << c.path;
        EXPECT_EQ(reason, c.reason ? c.reason : "") << c.path;
        EXPECT_EQ(data, c.reason ? "" : "twelve bytes") << c.path;
    }
}

// Wine does not enforce another program's byte-range locks on reads (LockFileEx), so the
// reason for a locked part ("cannot read: the file is locked by another program") is not
// asked here; a holder that shares nothing is.
TEST_F(WindowsFiles, AFileAnotherProgramHoldsWithoutSharingIsRefusedWithItsReason) {
    std::wstring wide;
    // CreateFileW needs the UTF-8 path as a wide string.
    ASSERT_TRUE(toWide(at("\\Sub\\Small.txt"), wide));
    struct Case {
        DWORD share; // what the holder lets others do
        const char* reason;
    };
    const Case cases[] = {
        {0, "cannot open: the file is open in another program that does not share it"},
        {FILE_SHARE_WRITE, "cannot open: the file is open in another program that does not share it"},
        {FILE_SHARE_READ, nullptr},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr},
    };
    for (const Case& c : cases) {
        // The holder opens the file for reading and writing, and lets others do only what c.share
        // allows. The cases show the read is refused unless FILE_SHARE_READ is among them.
        const HANDLE holder = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, c.share,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        std::string data, reason;
        EXPECT_EQ(readRegularFile(at("\\Sub\\Small.txt"), kLimit, data, reason), !c.reason)
            << c.share;
        EXPECT_EQ(reason, c.reason ? c.reason : "") << c.share;
        EXPECT_EQ(data, c.reason ? "" : "twelve bytes") << c.share;
        // Closed before the next case; otherwise the next holder's CreateFileW would clash with
        // this one's sharing.
        CloseHandle(holder);
    }
}

TEST_F(WindowsFiles, ANameOutsideAsciiIsOpenedThroughTheWideCalls) {
    // The name is given as UTF-8 bytes, and the file is created through its wide form. So the read
    // only succeeds if readRegularFile converts the UTF-8 name and opens the file by its wide
    // name.
    const std::string name = at("\\Sub\\caf\xC3\xA9 \xE2\x99\xAA.txt"); // "café ♪.txt"
    std::wstring wide;
    ASSERT_TRUE(toWide(name, wide));
    std::ofstream(std::filesystem::path(wide), std::ios::binary) << "twelve bytes";
    std::string data, reason;
    EXPECT_TRUE(readRegularFile(name, kLimit, data, reason)) << reason;
    EXPECT_EQ(data, "twelve bytes");
}

} // namespace
