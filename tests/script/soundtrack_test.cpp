// The offline sound track: the plan of what a run from tick 0 plays, checked against the
// player itself, and renders checked frame by frame against the decoded files.
#include "script/soundtrack.h"

#include "script_fixture.h"

#include "sound/module_decoder.h"
#include "sound/stream_decoder.h"
#include "script/music.h"

#include "sound/audio_test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int64_t kTick = kMusicFramesPerTick;

// Three small files made once: a 2 s sweep and a 3 s tone (40 and 60 ticks) and a
// 7.68 s module (153.6 ticks), with each decoded from its start.
struct SoundtrackFiles {
    std::string sweep = audio_test::tempPath("track_sweep.mp3");
    std::string tone = audio_test::tempPath("track_tone.mp3");
    std::string module = audio_test::tempPath("track_tone.mod");
    std::vector<int16_t> sweepFrames, toneFrames, moduleFrames;

    SoundtrackFiles() {
        audio_test::writeMp3(sweep, 40 * kTick, audio_test::sweepSample);
        audio_test::writeToneMp3(tone, 60 * kTick);
        audio_test::writeFile(module, audio_test::toneModule(1));
        sweepFrames = decodeAll(sweep, false);
        toneFrames = decodeAll(tone, false);
        moduleFrames = decodeAll(module, true);
    }
    ~SoundtrackFiles() {
        for (const std::string* path : {&sweep, &tone, &module}) std::remove(path->c_str());
    }

    // In chunks of 1000 frames, unlike the render, so the chunking cannot matter.
    static std::vector<int16_t> decodeAll(const std::string& path, bool module) {
        std::string error;
        std::unique_ptr<SoundSource> source;
        if (module)
            source = ModuleDecoder::open(path, error);
        else
            source = StreamDecoder::open(path, error);
        EXPECT_NE(source, nullptr) << error;
        std::vector<int16_t> all;
        std::vector<int16_t> chunk(1000 * 2);
        while (source) {
            const size_t n = source->render(chunk.data(), 1000);
            if (n == 0) break;
            all.insert(all.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(n * 2));
        }
        return all;
    }
};

const SoundtrackFiles& files() {
    static const SoundtrackFiles made;
    return made;
}

// ---- the plan ----

struct PlanCase {
    const char* name;
    const char* music;  // "", "sweep" (a stream) or "module": what loadstream/loadmod held
    std::string script; // "{sweep}" and "{tone}" stand for the files' paths
    std::vector<SoundtrackPiece> expected;
};

struct SoundtrackPlanTest : ScriptFixture {
    std::string expand(std::string text) const {
        for (const auto& [key, path] : {std::pair{std::string("{sweep}"), &files().sweep},
                                        std::pair{std::string("{tone}"), &files().tone}}) {
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), *path);
        }
        return text;
    }
};

// Each plan is checked against what the player has started at every tick of a run from
// tick 0 (music->playing and the file it plays), with the switch load time held at 0.
TEST_F(SoundtrackPlanTest, PlanMatchesWhatThePlayerStartsTickByTick) {
    const std::string& sweep = files().sweep;
    const std::string& tone = files().tone;
    const std::string& module = files().module;
    const std::vector<PlanCase> cases = {
        {"no music", "", "", {}},
        {"loaded but no playmusic", "sweep", "", {}},
        {"playmusic only", "sweep", "playmusic 20\n", {{20, sweep, false}}},
        {"a module", "module", "playmusic 20\n", {{20, module, true}}},
        {"switches out of order, equal ticks: the later line wins",
         "sweep",
         "playmusic 10\nswitchmusic 40 {tone}\nswitchmusic 25 {tone}\n"
         "switchmusic 40 {sweep}\nswitchmusic 25 {sweep}\n",
         {{10, sweep, false}, {25, sweep, false}, {40, sweep, false}}},
        {"a switch before playmusic silences it for good",
         "module",
         "playmusic 30\nswitchmusic 20 {tone}\n",
         {{20, tone, false}}},
        {"a switch at the playmusic tick wins",
         "module",
         "playmusic 30\nswitchmusic 30 {tone}\nswitchmusic 45 {sweep}\n",
         {{30, tone, false}, {45, sweep, false}}},
        {"a switch with no music loaded",
         "",
         "playmusic 5\nswitchmusic 12 {tone}\n",
         {{12, tone, false}}},
        {"playmusic before tick 0 plays on from its position",
         "sweep",
         "playmusic -5\n",
         {{-5, sweep, false}}},
        {"a switch before tick 0 fires at tick 0",
         "sweep",
         "playmusic -5\nswitchmusic -3 {tone}\nswitchmusic 2 {sweep}\n",
         {{0, tone, false}, {2, sweep, false}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Demo show;
        show.device = &device;
        show.triangleBatch = &triangles;
        show.lineBatch = &lines;
        show.audioLayer = &audio;
        show.audioMode = AudioMode::Mute;
        show.timer = [] { return 0u; }; // no load time to hold the demo time back by
        std::vector<int> ends;
        show.exitProcess = [&ends](int status) { ends.push_back(status); };
        show.scriptText = crlf("playscene s 0 1\n" + expand(c.script));
        show.readEvents();
        auto scene = std::make_unique<Scene>();
        scene->name = "s";
        scene->textures = &show.textures;
        scene->lastTime = -1.0;
        show.scenes.append(std::move(scene));
        std::string error;
        if (*c.music != '\0') {
            show.music = std::make_unique<Music>(audio, AudioMode::Mute);
            ASSERT_TRUE(std::string(c.music) == "module" ? show.music->loadModule(module, error)
                                                         : show.music->loadStream(sweep, error))
                << error;
        }

        const SoundtrackPlan plan = planSoundtrack(show);
        ASSERT_EQ(plan.pieces.size(), c.expected.size());
        for (size_t i = 0; i < plan.pieces.size(); ++i) {
            EXPECT_EQ(plan.pieces[i].startTick, c.expected[i].startTick) << i;
            EXPECT_EQ(plan.pieces[i].path, c.expected[i].path) << i;
            EXPECT_EQ(plan.pieces[i].module, c.expected[i].module) << i;
        }

        for (int tick = 0; tick <= 60; ++tick) {
            show.playFrame(tick);
            const SoundtrackPiece* planned = nullptr;
            for (const SoundtrackPiece& piece : plan.pieces)
                if (piece.startTick <= tick) planned = &piece;
            const bool playing = show.music && show.music->playing;
            ASSERT_EQ(playing, planned != nullptr) << "tick " << tick;
            if (planned) {
                EXPECT_EQ(show.music->playedPath(), planned->path) << "tick " << tick;
                EXPECT_EQ(show.music->playsModule(), planned->module) << "tick " << tick;
            }
        }
        EXPECT_TRUE(ends.empty());
        audio.release();
    }
}

// ---- rendering ----

struct Rendered {
    std::vector<int16_t> samples;
    size_t largestChunk = 0;
};

bool render(const SoundtrackPlan& plan, int32_t startTick, int64_t frames, Rendered& out,
            std::string& error) {
    const SoundtrackSink sink = [&out](const int16_t* samples, size_t count, std::string&) {
        out.samples.insert(out.samples.end(), samples, samples + count * 2);
        out.largestChunk = std::max(out.largestChunk, count);
        return true;
    };
    return renderSoundtrack(plan, startTick, frames, sink, error);
}

void appendTicks(std::vector<int16_t>& track, const std::vector<int16_t>& source, int64_t ticks) {
    const size_t samples = std::min(source.size(), static_cast<size_t>(ticks * kTick * 2));
    track.insert(track.end(), source.begin(),
                 source.begin() + static_cast<std::ptrdiff_t>(samples));
}

void appendSilence(std::vector<int16_t>& track, int64_t ticks) {
    track.insert(track.end(), static_cast<size_t>(ticks * kTick * 2), 0);
}

TEST(SoundtrackRender, EveryFrameSitsAtItsTickFromAnyStart) {
    const SoundtrackFiles& f = files();
    // The sweep cut by the tone at tick 30, the tone to its end at 90, silence, the whole
    // sweep from 120 to 160, silence.
    const SoundtrackPlan plan{{{10, f.sweep, false}, {30, f.tone, false}, {120, f.sweep, false}}};
    std::vector<int16_t> track;
    appendSilence(track, 10);
    appendTicks(track, f.sweepFrames, 20);
    appendTicks(track, f.toneFrames, 60);
    appendSilence(track, 30);
    appendTicks(track, f.sweepFrames, 40);
    appendSilence(track, 10);
    ASSERT_EQ(track.size(), static_cast<size_t>(170 * kTick * 2));

    struct Case {
        int32_t startTick;
        int64_t frames;
    };
    for (const Case& c : {Case{0, 170 * kTick},     // everything from the start
                          Case{17, 50 * kTick + 7}, // mid-sweep, across the switch
                          Case{35, 1},              // one frame mid-tone
                          Case{95, 30 * kTick},     // silence, then the sweep's first sound
                          Case{165, 5 * kTick}}) {  // only the silence after the end
        SCOPED_TRACE(testing::Message() << "from tick " << c.startTick);
        Rendered out;
        std::string error;
        ASSERT_TRUE(render(plan, c.startTick, c.frames, out, error)) << error;
        EXPECT_LE(out.largestChunk, 4096u);
        const auto from = track.begin() + c.startTick * kTick * 2;
        ASSERT_EQ(out.samples.size(), static_cast<size_t>(c.frames * 2));
        EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), from));
    }

    // The first sound lands on the sample frame of its tick: the sweep starts at phase
    // 0 on the left and 0.5 on the right, so its first frame is already loud there.
    Rendered out;
    std::string error;
    ASSERT_TRUE(render(plan, 0, 11 * kTick, out, error)) << error;
    const size_t first = static_cast<size_t>(10 * kTick);
    EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.begin() + first * 2,
                            [](int16_t s) { return s == 0; }));
    EXPECT_GT(std::abs(out.samples[first * 2 + 1]), 3000);
}

TEST(SoundtrackRender, AModuleLateStartPlaysOnAsFromItsBeginning) {
    const SoundtrackFiles& f = files();
    // 7.68 s of pattern and a short tail where the note dies away.
    ASSERT_GE(f.moduleFrames.size(), static_cast<size_t>(338688 * 2));
    ASSERT_LT(f.moduleFrames.size(), static_cast<size_t>(150 * kTick * 2 + 20 * kTick * 2));
    const SoundtrackPlan plan{{{5, f.module, true}}};
    std::vector<int16_t> track;
    appendSilence(track, 5);
    track.insert(track.end(), f.moduleFrames.begin(), f.moduleFrames.end());
    appendSilence(track, 20);

    // From its start, from tick 100 (95 ticks in: 0.58 of the way through a row, where
    // a module seek would land on the next row), and across its end. libopenmpt dithers
    // its 16-bit output with fresh noise on every run, so two renders of the same frames
    // differ by a step or two; a sound one frame off differs by hundreds at the note's
    // edges.
    for (int32_t startTick : {0, 100, 150}) {
        SCOPED_TRACE(testing::Message() << "from tick " << startTick);
        const int64_t frames = 20 * kTick;
        Rendered out;
        std::string error;
        ASSERT_TRUE(render(plan, startTick, frames, out, error)) << error;
        ASSERT_EQ(out.samples.size(), static_cast<size_t>(frames * 2));
        int worst = 0;
        for (size_t i = 0; i < out.samples.size(); ++i)
            worst = std::max(worst, std::abs(out.samples[i] - track[startTick * kTick * 2 + i]));
        EXPECT_LE(worst, 4);
    }
}

TEST(SoundtrackRender, AFileThatCannotOpenOrASinkThatFailsStopsWithOneLine) {
    const std::string missing = audio_test::tempPath("track_missing.mp3");
    const SoundtrackPlan plan{{{0, files().tone, false}, {10, missing, false}}};
    Rendered out;
    std::string error;
    EXPECT_FALSE(render(plan, 0, 20 * kTick, out, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    int calls = 0;
    const SoundtrackSink full = [&calls](const int16_t*, size_t, std::string& why) {
        ++calls;
        why = "out.wav: disk full";
        return false;
    };
    error.clear();
    EXPECT_FALSE(renderSoundtrack(plan, 0, 5 * kTick, full, error));
    EXPECT_EQ(error, "out.wav: disk full");
    EXPECT_EQ(calls, 1);
}

} // namespace
