// An author's keys through the application, headless: the show paused, sought while paused
// and its status line shown and hidden again, each frame against a capture of its tick.
#include "show_rig.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;

namespace {

void pressKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

struct AuthorKeysTest : ::testing::Test {
    fs::path before = fs::current_path();
    void SetUp() override { fs::current_path(fs::path(DEMO_BINARY_DIR) / "production"); }
    void TearDown() override { fs::current_path(before); }
};

TEST_F(AuthorKeysTest, PausedSeekAndStatusLineShowTheCapturedFrames) {
    LaunchOptions options = smallCpuShow();
    options.author = true;
    options.startTick = 1600; // the knot: flares that fade, sizes on the beat
    // Each frame presses the next key; a paused show draws only after a key.
    const SDL_Keycode keys[] = {SDLK_SPACE, SDLK_RIGHT, SDLK_t, SDLK_t};
    std::vector<double> ticks;
    std::vector<Pixels> frames;
    std::thread quit;
    runShow(options, [&](Application& app, double time) {
        ticks.push_back(time);
        frames.push_back(backBufferPixels(app.device()));
        const size_t n = ticks.size();
        if (n <= std::size(keys)) {
            pressKey(keys[n - 1]);
        } else if (n == std::size(keys) + 1) {
            // Nothing changes for a while: no frame may be drawn until Escape.
            quit = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                pressKey(SDLK_ESCAPE);
            });
        }
    });
    if (quit.joinable()) quit.join();
    // Played, paused (a frame at the paused tick), sought, status line on, off.
    ASSERT_EQ(ticks.size(), 5u) << "a paused show drew without a key";
    const double sought = std::floor(ticks[1]) + 100; // Right: 5 s on from the paused tick
    EXPECT_EQ(ticks[2], sought);
    EXPECT_EQ(ticks[3], sought);
    EXPECT_EQ(ticks[4], sought);

    const std::map<double, Pixels> captured =
        captureShow(20, int(sought), int(sought) + 1, {sought});
    ASSERT_EQ(captured.count(sought), 1u);
    const Pixels& want = captured.at(sought);
    EXPECT_TRUE(frames[2] == want) << "the seek while paused";
    EXPECT_TRUE(frames[4] == want) << "after the status line was hidden again";
    // The status line covers a strip at the top and nothing else.
    ASSERT_EQ(frames[3].size(), want.size());
    const size_t width = size_t(options.screenWidth), strip = 20 * width;
    EXPECT_FALSE(std::equal(want.begin(), want.begin() + strip, frames[3].begin()));
    EXPECT_TRUE(std::equal(want.begin() + strip, want.end(), frames[3].begin() + strip));
}

} // namespace
