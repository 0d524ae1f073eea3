#include "script/music.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "script/music_clock.h"
#include "sound/audio_test_files.h"

namespace {

constexpr int64_t kBytesPerSecond = 176400;

// A 152 s MP3 and a 307 s module, made once; every test has an audio layer of its own,
// whose silent output runs on a clock the test moves.
class MusicTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        streamPath = new std::string(audio_test::tempPath("music.mp3"));
        modulePath = new std::string(audio_test::tempPath("music.mod"));
        audio_test::writeToneMp3(*streamPath, 152 * 44100, 64);
        audio_test::writeFile(*modulePath, audio_test::toneModule(40));
    }
    static void TearDownTestSuite() {
        std::remove(streamPath->c_str());
        std::remove(modulePath->c_str());
        delete streamPath;
        delete modulePath;
    }

    // Waits (generously) until the music has moved past `bytes`: for the program's own
    // silent output, which runs on the steady clock.
    static bool advancesPast(const Music& music, int64_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (music.positionBytes() <= bytes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return music.positionBytes() > bytes;
    }

    static std::string* streamPath;
    static std::string* modulePath;
    MusicClock clock;
    AudioLayer audio{clock.opener()};
};

std::string* MusicTest::streamPath = nullptr;
std::string* MusicTest::modulePath = nullptr;

TEST_F(MusicTest, PlayStartsStreamAndModuleAtTheTimelinePosition) {
    for (bool module : {false, true}) {
        Music music(audio, AudioMode::NullSink);
        std::string error;
        ASSERT_TRUE(module ? music.loadModule(*modulePath, error)
                           : music.loadStream(*streamPath, error))
            << error;
        EXPECT_FALSE(music.playing);
        ASSERT_TRUE(music.play(3000));
        // 3000 ticks of 8820 bytes: 150 s in; a second later, 176400 bytes on.
        EXPECT_EQ(music.positionBytes(), 26'460'000) << (module ? "module" : "stream");
        clock.advanceMilliseconds(1000);
        EXPECT_EQ(music.positionBytes(), 26'460'000 + kBytesPerSecond)
            << (module ? "module" : "stream");
        audio.release();
    }
}

TEST_F(MusicTest, AStreamReplacesTheModuleItWasLoadedOver) {
    Music music(audio, AudioMode::NullSink);
    std::string error;
    ASSERT_TRUE(music.loadModule(*modulePath, error)) << error;
    ASSERT_TRUE(music.play(3000));

    // A music switch: everything released, the new stream loaded into the same music.
    audio.release();
    ASSERT_TRUE(music.loadStream(*streamPath, error)) << error;
    EXPECT_FALSE(music.holdsModule());
    ASSERT_TRUE(music.play(0));
    EXPECT_EQ(music.positionBytes(), 0);
    clock.advanceMilliseconds(500);
    EXPECT_EQ(music.positionBytes(), kBytesPerSecond / 2);

    // Also without a release in between.
    Music other(audio, AudioMode::Mute);
    ASSERT_TRUE(other.loadModule(*modulePath, error)) << error;
    ASSERT_TRUE(other.loadStream(*streamPath, error)) << error;
    ASSERT_TRUE(other.play(100));
    EXPECT_TRUE(other.holdsStream());
    EXPECT_FALSE(other.holdsModule());
    EXPECT_EQ(other.positionBytes(), 100 * kMusicBytesPerTick);
}

// The program's silent output consumes the music on the steady clock by itself, with no
// one pumping it.
TEST_F(MusicTest, OnTheProgramsSilentOutputTheMusicPlaysOnByItself) {
    AudioLayer ownLayer;
    Music music(ownLayer, AudioMode::NullSink);
    std::string error;
    ASSERT_TRUE(music.loadStream(*streamPath, error)) << error;
    ASSERT_TRUE(music.play(100));
    EXPECT_TRUE(advancesPast(music, 100 * kMusicBytesPerTick));
}

TEST_F(MusicTest, NothingPlaysWithoutALiveLoad) {
    Music never(audio, AudioMode::NullSink);
    EXPECT_FALSE(never.play(0));
    EXPECT_EQ(never.positionBytes(), -1);

    Music released(audio, AudioMode::NullSink);
    std::string error;
    ASSERT_TRUE(released.loadStream(*streamPath, error)) << error;
    audio.release();
    EXPECT_FALSE(released.play(0)) << "a handle released with the audio layer still played";
}

TEST_F(MusicTest, LoadFailuresNameTheFile) {
    const std::string missing = audio_test::tempPath("absent.mp3");
    for (bool module : {false, true}) {
        Music music(audio, AudioMode::NullSink);
        std::string error;
        EXPECT_FALSE(module ? music.loadModule(missing, error) : music.loadStream(missing, error));
        EXPECT_NE(error.find(missing), std::string::npos) << error;
    }
    // A stream where a module is expected is no module.
    Music music(audio, AudioMode::NullSink);
    std::string error;
    EXPECT_FALSE(music.loadModule(*streamPath, error));
    EXPECT_NE(error.find(*streamPath), std::string::npos) << error;
}

// A driver that does not exist makes SDL fail to open any device, as a machine without
// sound hardware does.
TEST_F(MusicTest, WithoutAUsableDeviceTheMusicPlaysSilentlyAfterOneWarning) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string previous = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Music music(audio, AudioMode::Device);
    std::string error;
    testing::internal::CaptureStderr();
    const bool loaded = music.loadStream(*streamPath, error);
    // A music switch releases everything and loads again: the device is not tried again.
    audio.release();
    const bool reloaded = music.loadModule(*modulePath, error);
    const std::string warning = testing::internal::GetCapturedStderr();
    if (previous.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    ASSERT_TRUE(loaded && reloaded) << error;
    EXPECT_EQ(warning.rfind("demo: cannot start audio: ", 0), 0u) << warning;
    EXPECT_NE(warning.find("no-such-driver"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
    EXPECT_NE(warning.find("; the show plays without sound\n"), std::string::npos) << warning;
    // On the silent sink, at the real rate.
    ASSERT_TRUE(music.play(100));
    clock.advanceMilliseconds(1000);
    EXPECT_EQ(music.positionBytes(), 100 * kMusicBytesPerTick + kBytesPerSecond);
}

TEST(MusicVersionMessage, NamesTheLibraryAndTheVersionExpected) {
    struct Case {
        LibraryVersionCheck check;
        std::string message;
    };
    const Case cases[] = {
        {{"libopenmpt", "0.6", false}, "libopenmpt version 0.6 was not loaded"},
        {{"SDL", "2.26", false}, "SDL version 2.26 was not loaded"},
        {{"libmpg123", "API 47", true}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(versionMessage(c.check), c.message);
}

} // namespace
