// The whole production folder as the generator writes it (without the soundtrack, which
// has its own test): deterministic bytes, scenes the player's readers accept with every
// image map found, the two city files paired for switchkeys, the script's paths present.
#include "show.h"

#include "support/recording_device.h"
#include "scene/asset_path.h"
#include "scene/lens_flare.h"
#include "scene/scene_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace gen;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary, so CR LF bytes are compared unchanged.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Generates the production once for the whole suite. Each test first asserts ok_, so a failed
// generation shows error_ in every test instead of causing confusing failures later.
class Production : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ =
            fs::temp_directory_path() / ("demo_tools_production_" + std::to_string(::getpid()));
        // Clears anything left behind by an earlier run that had the same process id.
        fs::remove_all(folder_);
        Output out(folder_.string());
        // && skips writeScenes when writePictures fails; out then holds the first error.
        ok_ = writePictures(out, kFont) && writeScenes(out);
        error_ = out.error();
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static fs::path folder_;
    static bool ok_;
    static std::string error_;
};
fs::path Production::folder_;
bool Production::ok_ = false;
std::string Production::error_;

// Reads scenes from inside the production folder, as the player does.
struct InFolder {
    // The default member initializer runs before the constructor body, so this stores the
    // directory that was current before the change.
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    // Restores the directory even when an ASSERT leaves the test early.
    ~InFolder() { fs::current_path(previous); }
};

TEST_F(Production, SecondRunWritesTheSameBytes) {
    ASSERT_TRUE(ok_) << error_;
    fs::path again =
        fs::temp_directory_path() / ("demo_tools_production_again_" + std::to_string(::getpid()));
    fs::remove_all(again);
    Output out(again.string());
    ASSERT_TRUE(writePictures(out, kFont) && writeScenes(out)) << out.error();
    size_t compared = 0;
    // Each file of the first run must have a byte-identical twin at the same relative path in the
    // second run.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
        if (!entry.is_regular_file()) continue;
        fs::path twin = again / fs::relative(entry.path(), folder_);
        EXPECT_EQ(slurp(entry.path()), slurp(twin)) << entry.path();
        ++compared;
    }
    // Equal counts mean that neither run wrote a file the other did not.
    EXPECT_EQ(compared, out.filesWritten());
    fs::remove_all(again);
}

TEST_F(Production, EveryScenePlaysWithItsObjectsAndImages) {
    ASSERT_TRUE(ok_) << error_;
    InFolder inside(folder_);
    for (const char* name : {"black", "tunnel", "knot", "city", "crystal", "planets", "terrain"}) {
        RecordingDevice device;
        TextureList textures;
        Scene scene;
        // Textures load through the recording device, so an image map gets the handle checked
        // below.
        textures.device = &device;
        scene.textures = &textures;
        std::string error;
        // The path is written with backslashes, as the script names it, and resolved from inside
        // the folder.
        ASSERT_TRUE(
            readScene(scene, resolveAssetPath(std::string("scenes\\") + name + ".lws"), error))
            << name << ": " << error;
        EXPECT_GT(scene.loopLength, 0) << name;
        EXPECT_GT(scene.fogDistance, 0) << name;
        EXPECT_EQ(scene.camera.motion.keyCount() > 0, true) << name;
        EXPECT_DOUBLE_EQ((*scene.camera.motion.keys)[0].frame, 0) << name;
        size_t objects = 0;
        // Objects are counted across all five render lists.
        for (RenderList* list : {&scene.plainList, &scene.smoothList, &scene.outlineList,
                                 &scene.transparentList, &scene.transparentOutlineList})
            for (const auto& object : list->objects) {
                ++objects;
                // Lens flares are counted, but not checked for points or textures.
                if (dynamic_cast<LensFlare*>(object.get())) continue;
                EXPECT_FALSE(object->points.empty()) << name << ": " << object->name;
                if (object->texture) { // an image map: the image must have loaded
                    EXPECT_NE(object->texture->texture, 0u) << name << ": " << object->name;
                }
            }
        EXPECT_GT(objects, 0u) << name;
        EXPECT_FALSE(scene.lights.empty()) << name;
    }
}

TEST_F(Production, TheCityKeysMatchTheCityItemForItem) {
    ASSERT_TRUE(ok_) << error_;
    InFolder inside(folder_);
    Scene city, keys;
    std::string error;
    ASSERT_TRUE(readSceneKeys(city, resolveAssetPath("scenes\\city.lws"), error)) << error;
    ASSERT_TRUE(readSceneKeys(keys, resolveAssetPath("scenes\\citykeys.lws"), error)) << error;
    // The two files must match in item counts, list by list and for lights.
    EXPECT_EQ(city.plainList.objects.size(), keys.plainList.objects.size());
    EXPECT_EQ(city.outlineList.objects.size(), keys.outlineList.objects.size());
    EXPECT_EQ(city.transparentOutlineList.objects.size(),
              keys.transparentOutlineList.objects.size());
    EXPECT_EQ(city.lights.size(), keys.lights.size());
    // Only the first channel value of each file's first camera key is compared, and the two must
    // differ.
    EXPECT_NE(*city.camera.motion.keys->begin()->channels,
              *keys.camera.motion.keys->begin()->channels);
}

TEST_F(Production, TheScriptNamesOnlyFilesTheGeneratorWrites) {
    ASSERT_TRUE(ok_) << error_;
    // The script is read from the source tree, not from the generated folder.
    const std::string script = slurp(fs::path(DEMO_TEST_DIR) / ".." / "production" / "script.txt");
    ASSERT_FALSE(script.empty());
    size_t lines = 0, paths = 0;
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the last line needs its CR LF";
        ASSERT_GT(end, at);
        // Each line must be non-empty and end with CR LF.
        ASSERT_EQ(script[end - 1], '\r') << "line " << lines + 1 << " does not end with CR LF";
        // The line without its CR, split into words.
        std::istringstream words(script.substr(at, end - 1 - at));
        std::string command, name, key, path;
        words >> command;
        if (command == "loadscene" || command == "loadkeys" || command == "loadpic" ||
            command == "loadpica" || command == "loadalpha" || command == "loadtext" ||
            command == "loadkeymap")
            words >> name >> path;
        else if (command == "loadpict")
            words >> name >> key >> path;
        else if (command == "loadstream")
            words >> path;
        if (command == "loadstream") {
            EXPECT_EQ(path, "music\\afterglow.mp3"); // written by the soundtrack writer
        } else if (!path.empty()) {
            std::string file = path;
            // Turns the script's backslashes into forward slashes for the filesystem check.
            for (char& c : file)
                if (c == '\\') c = '/';
            EXPECT_TRUE(fs::exists(folder_ / file)) << path;
            ++paths;
        }
        ++lines;
        at = end + 1;
    }
    // Exactly 14 paths in the script, not counting the stream.
    EXPECT_EQ(paths, 14u);
}

TEST_F(Production, TheKeyMapDescribesTheGlyphSheet) {
    ASSERT_TRUE(ok_) << error_;
    std::istringstream map(slurp(folder_ / "fonts" / "glyphs.map"));
    std::string label[3];
    int width = 0, height = 0;
    double cell = 0;
    // The header reads "width W height H cell C".
    map >> label[0] >> width >> label[1] >> height >> label[2] >> cell;
    EXPECT_EQ(label[0] + label[1] + label[2], "widthheightcell");
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    EXPECT_GT(cell, 30);
    EXPECT_LT(cell, height);
    std::string rest;
    // Discards the rest of the header line, so that the loop starts at the first glyph.
    std::getline(map, rest);
    std::set<int> seen;
    std::string line;
    while (std::getline(map, line)) {
        // Each line is one character followed by x, y and width.
        ASSERT_GE(line.size(), 7u) << line;
        // Skipping the first character keeps the blank glyph's line from being parsed as a number.
        std::istringstream numbers(line.substr(1));
        double x = -1, y = -1, w = -1;
        numbers >> x >> y >> w;
        EXPECT_GE(x, 0) << line;
        EXPECT_LE(x + w, width) << line;
        EXPECT_LE(y + cell, height) << line;
        EXPECT_GT(w, 0) << line;
        seen.insert(static_cast<unsigned char>(line[0]));
    }
    // 95 is every character from space through tilde.
    EXPECT_EQ(seen.size(), 95u); // every printable character, the blank included
    EXPECT_EQ(seen.count(' '), 1u);
}

} // namespace
