#include "app/live_show.h"

#include "backend/vertex_batch.h"
#include "support/recording_device.h"
#include "script/music.h"
#include "script/production_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The vertices of one frame's draws, one list per draw.
using Frame = std::vector<std::vector<TLVertex>>;

bool sameFrame(const Frame& a, const Frame& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() ||
            std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(TLVertex)) != 0)
            return false;
    return true;
}

// A LiveShow on a recording device of its own, wired as the program wires it.
struct ShowRig {
    RecordingDevice device{640, 480};
    VertexBatch triangles, lines;
    AudioLayer audio; // outlives every Music of the show
    LiveShow show;

    explicit ShowRig(const std::string& scriptFile = "")
        : show([this](Demo& demo) { wire(demo); }, scriptFile, "test script") {
        triangles.capacity = lines.capacity = kBatchCapacity;
        triangles.create(device);
        lines.create(device);
    }

    void wire(Demo& demo) {
        demo.device = &device;
        demo.triangleBatch = &triangles;
        demo.lineBatch = &lines;
        demo.audioLayer = &audio;
        demo.audioMode = AudioMode::NullSink;
        demo.exitProcess = [](int) { ADD_FAILURE() << "the show asked to end"; };
    }

    // The vertices of each draw at `tick`. Texture coordinates of a draw without a texture
    // are whatever the batch held before, so they are left out.
    Frame play(double tick) {
        Frame frame;
        device.onDraw = [&frame](RecordingBackEnd&, const RecordedCall& draw) {
            frame.push_back(draw.vertices);
            if (draw.texture(0) != 0) return;
            for (TLVertex& v : frame.back()) v.u = v.v = 0;
        };
        show.demo().playFrame(tick);
        device.onDraw = nullptr;
        device.clearLog();
        return frame;
    }
};

struct LiveShowTest : ::testing::Test {
    fs::path before = fs::current_path();
    void TearDown() override { fs::current_path(before); }
};

// The production has one-shot events around these ticks: a motion switch during the city
// crossfade at 3040, fog flags of the crystals at 3840 and 4000. A seek back over them
// must show what a run started at the seek's tick shows, which the Demo that played past
// them cannot.
TEST_F(LiveShowTest, FramesAfterASeekEqualThoseOfARunStartedThere) {
    fs::current_path(fs::path(DEMO_BINARY_DIR) / "production");
    struct Case {
        int playedTo; // the show played up to here before the seek
        int seekTo;
    };
    for (const Case c : {Case{3300, 3020}, Case{4100, 3830}}) {
        SCOPED_TRACE(testing::Message() << "played to " << c.playedTo << ", seek to " << c.seekTo);
        ShowRig seeking, lateStart, stale;
        std::string error;
        for (ShowRig* rig : {&seeking, &lateStart, &stale}) {
            rig->show.setScript(builtinScriptText());
            ASSERT_TRUE(rig->show.load(error)) << error;
        }
        for (int tick = c.seekTo - 100; tick <= c.playedTo; tick += 20) {
            seeking.play(tick);
            stale.play(tick);
        }
        ASSERT_TRUE(seeking.show.reload(false, error)) << error;
        bool staleDiffers = false;
        for (double tick = c.seekTo; tick < c.seekTo + 200; tick += 7.5) {
            const Frame expected = lateStart.play(tick);
            EXPECT_TRUE(sameFrame(seeking.play(tick), expected)) << "at tick " << tick;
            staleDiffers = staleDiffers || !sameFrame(stale.play(tick), expected);
        }
        // Moving the clock back alone would not do: the check above has teeth.
        EXPECT_TRUE(staleDiffers);
    }
}

// A script with something of every kind a load puts on the device or in the audio layer:
// pictures, a key map's font, render pictures, a crossfade target, a scene with
// textures, the loader font and the music.
const char* kEveryKindScript = "loadscene   knot      scenes\\knot.lws\r\n"
                               "loadpic     glyphs    fonts\\glyphs.png\r\n"
                               "loadpica    logo      pictures\\logo.png\r\n"
                               "loadkeymap  font      fonts\\glyphs.map\r\n"
                               "setfont     font glyphs\r\n"
                               "createpic   glow\r\n"
                               "createpic   echo\r\n"
                               "loadstream  music\\afterglow.mp3\r\n"
                               "playscene   knot 0 1 0\r\n"
                               "crossfade   knot 20 40 1 0\r\n"
                               "playmusic   0\r\n";

TEST_F(LiveShowTest, ReloadingManyTimesKeepsTheSameResourcesAlive) {
    const fs::path production = fs::path(DEMO_BINARY_DIR) / "production";
    // Named after the process, so that two builds testing at once keep apart.
    const fs::path script = fs::temp_directory_path() /
                            ("live_show_reload_script_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(script, std::ios::binary) << kEveryKindScript;
    fs::current_path(production);

    ShowRig rig(script.string());
    std::string error;
    std::string text;
    ASSERT_TRUE(loadScriptText(script.string(), text, error)) << error;
    rig.show.setScript(text);
    ASSERT_TRUE(rig.show.load(error)) << error;
    rig.play(30);
    const int textures = rig.device.liveTextureCount();
    const int surfaces = rig.device.liveSurfaceCount();
    const int buffers = rig.device.liveBufferCount();
    const size_t sounds = rig.audio.soundCount();
    EXPECT_GT(textures, 5);
    EXPECT_EQ(sounds, 1u);

    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(rig.show.reload(true, error)) << error;
        rig.play(30 + i);
    }
    EXPECT_EQ(rig.device.liveTextureCount(), textures);
    EXPECT_EQ(rig.device.liveSurfaceCount(), surfaces);
    EXPECT_EQ(rig.device.liveBufferCount(), buffers);
    EXPECT_EQ(rig.audio.soundCount(), sounds);

    // A reload that fails leaves nothing of its partial load behind.
    std::ofstream(script, std::ios::binary)
        << kEveryKindScript << "loadpic     missing   pictures\\no_such_file.png\r\n";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.show.reload(true, error));
    EXPECT_NE(error.find("no_such_file"), std::string::npos) << error;
    // An emptied script is refused as a run refuses it, and the show plays on.
    std::ofstream(script, std::ios::binary) << "";
    EXPECT_FALSE(rig.show.reload(true, error));
    EXPECT_NE(error.find("holds no command"), std::string::npos) << error;
    EXPECT_EQ(rig.show.demo().playScenes.count(), 1);
    EXPECT_EQ(rig.device.liveTextureCount(), textures);
    EXPECT_EQ(rig.device.liveSurfaceCount(), surfaces);
    EXPECT_EQ(rig.device.liveBufferCount(), buffers);
    EXPECT_EQ(rig.audio.soundCount(), sounds);
    EXPECT_FALSE(rig.play(35).empty()); // the last good show plays on
    fs::remove(script);
}

} // namespace
