// Files that are no files, or far too large, named wherever the program reads one: each
// load stops at once with one line that names the script line, the file and what is wrong,
// before a byte is read (a FIFO would block the open, a device or a sparse giant would be
// read until memory runs out).
#include "script_fixture.h"

#include "imagefile/png_file.h"
#include "script/production_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct DamagedInputTest : ScriptFixture {
    fs::path folder = fs::temp_directory_path() / ("damaged_input_" + std::to_string(::getpid()));

    void SetUp() override {
        ScriptFixture::SetUp();
        fs::create_directories(folder / "folder.png");
        ASSERT_EQ(::mkfifo((folder / "fifo.lws").c_str(), 0600), 0);
        // 20 GB that take no room on the disk.
        const int fd = ::open((folder / "sparse.mp3").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{20} << 30), 0);
        ::close(fd);
        std::vector<uint32_t> pixels(4, 0xFF336699u);
        std::string error;
        ASSERT_TRUE(writePng((folder / "good.png").string(), 2, 2, pixels.data(), error)) << error;
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DamagedInputTest, EveryLoaderRefusesWhatIsNoFileOrTooLargeInOneLine) {
    struct BadFile {
        std::string path;
        std::string reason; // the start of what the line says after the path
    };
    const BadFile files[] = {
        {(folder / "folder.png").string(), "a folder, not a file"},
        {(folder / "fifo.lws").string(), "a FIFO (named pipe), not a file"},
        {"/dev/zero", "a device, not a file"},
        {(folder / "sparse.mp3").string(), "20.0 GB, more than the "},
    };
    struct Loader {
        const char* script; // {} stands for the bad file
        int line;
        const char* command;
    };
    const Loader loaders[] = {
        {"loadscene s {}\n", 1, "loadscene"},
        {"loadkeys k {}\n", 1, "loadkeys"},
        {"loadpic p {}\n", 1, "loadpic"},
        {"loadpict p 0xff00ff {}\n", 1, "loadpict"},
        {"loadpica p {}\n", 1, "loadpica"},
        {"loadpic p good.png\nloadalpha p {}\n", 2, "loadalpha"},
        {"loadtext t {}\n", 1, "loadtext"},
        {"loadkeymap f {}\n", 1, "loadkeymap"},
        {"loadmod {}\n", 1, "loadmod"},
        {"loadstream {}\n", 1, "loadstream"},
    };
    const fs::path home = fs::current_path();
    fs::current_path(folder);
    for (const BadFile& file : files) {
        for (const Loader& loader : loaders) {
            std::string script = loader.script;
            script.replace(script.find("{}"), 2, file.path);
            SCOPED_TRACE(script);
            Demo fresh;
            fresh.device = &device;
            fresh.triangleBatch = &triangles;
            fresh.audioLayer = &audio;
            fresh.audioMode = AudioMode::Mute;
            fresh.scriptText = crlf(script);
            std::string error;
            EXPECT_FALSE(fresh.loadResources(error));
            const std::string start = "built-in script line " + std::to_string(loader.line) + ": " +
                                      loader.command + " \"" + file.path + "\": " + file.path +
                                      ": " + file.reason;
            EXPECT_EQ(error.substr(0, start.size()), start);
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
        // The script file itself.
        std::string text, error;
        EXPECT_FALSE(loadScriptText(file.path, text, error));
        EXPECT_EQ(error.rfind(file.path + ": " + file.reason, 0), 0u) << error;
        EXPECT_TRUE(text.empty());
    }
    fs::current_path(home);
}

} // namespace
