// An author's keys through the application, headless: the status line shown and hidden,
// the show paused, sought while paused and sought again.
#include "show_rig.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;

namespace {

void pressKey(SDL_Keycode key, uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

struct AuthorKeysTest : ::testing::Test {
    fs::path before = fs::current_path();
    void SetUp() override { fs::current_path(fs::path(DEMO_BINARY_DIR) / "production"); }
    void TearDown() override { fs::current_path(before); }
};

// Frames through the status line drawn once ("played after" it) and through a pause and
// seeks, each against a capture of its tick. The system timer stands still, so the show
// plays its start tick until it is paused and sought (flares fade on that timer).
TEST_F(AuthorKeysTest, TheStatusLinePauseAndSeeksShowTheCapturedFrames) {
    LaunchOptions options = smallCpuShow();
    options.author = true;
    options.startTick = 1610; // the knot: flares that fade, sizes on the beat
    struct Key {
        SDL_Keycode key;
        uint16_t modifiers;
    };
    // Pressed after each frame: the show draws one frame per key once paused.
    const std::vector<Key> keys = {
        {SDLK_t, 0}, {SDLK_t, 0}, {SDLK_SPACE, 0},          {SDLK_RIGHT, 0},
        {SDLK_t, 0}, {SDLK_t, 0}, {SDLK_RIGHT, KMOD_LSHIFT}};
    std::vector<double> ticks;
    std::vector<Pixels> frames;
    std::thread quit;
    setFrameClockMilliseconds(100000);
    runShow(options, [&](Application& app, double time) {
        ticks.push_back(time);
        frames.push_back(backBufferPixels(app.device()));
        const size_t n = ticks.size();
        if (n <= keys.size()) {
            pressKey(keys[n - 1].key, keys[n - 1].modifiers);
        } else if (n == keys.size() + 1) {
            // Nothing changes for a while: no frame may be drawn until Escape.
            quit = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                pressKey(SDLK_ESCAPE, 0);
            });
        }
    });
    if (quit.joinable()) quit.join();
    clearFrameClock();
    // Played, status line on, off, paused, sought 5 s on, status line on, off, 1 s on.
    ASSERT_EQ(ticks.size(), 8u) << "a paused show drew without a key";
    EXPECT_EQ(ticks, (std::vector<double>{1610, 1610, 1610, 1610, 1710, 1710, 1710, 1730}));

    std::map<double, Pixels> captured;
    for (int tick : {1610, 1710, 1730})
        captured.merge(framesOnFixedClock(20, tick, tick + 1, {double(tick)}));
    ASSERT_EQ(captured.size(), 3u);
    const char* what[] = {
        "the first frame",     "with the status line", "played after it",      "paused",
        "sought while paused", "with the status line", "the status line gone", "sought after it"};
    for (size_t i : {0, 2, 3, 4, 6, 7})
        EXPECT_TRUE(frames[i] == captured.at(ticks[i])) << what[i] << " at tick " << ticks[i];
    // The status line covers a strip at the top and nothing else.
    const size_t strip = 20 * size_t(options.screenWidth);
    for (size_t i : {1, 5}) {
        const Pixels& plain = frames[i + 1];
        ASSERT_EQ(frames[i].size(), plain.size());
        EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + strip, frames[i].begin())) << i;
        EXPECT_TRUE(std::equal(plain.begin() + strip, plain.end(), frames[i].begin() + strip)) << i;
    }
}

} // namespace
