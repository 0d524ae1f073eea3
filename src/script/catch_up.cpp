// A late start's catch-up: the frames a run from tick 0 would have played before the
// start, played again without being shown.
//
// Most of what carries over from frame to frame needs no drawing: the one-shot scene
// flags and motion switches, a texture turn's last projection, the time a scene was last
// rendered at (a motion switch during a crossfade takes its time from it). Those follow
// every earlier frame of the run. Lens flares need drawing: whether a flare is hidden is
// read back from the picture, its fade runs on the frame clock, and its size is the one
// its scene had at its last render. So the frames before each flared scene's last renders
// are drawn unseen: the last ones while its flares fade slowly, long enough for any fade
// to settle, and its very last one. So is the last frame rendering into each picture that
// the start does not render into: a layer may show it after its renderinpic has ended.
// The music is left to the first frame; of the switches up to the start, only the one a
// run from tick 0 would be playing is left to it, with how far into its stream to start.
#include "pictures/crossfade.h"
#include "pictures/picture.h"
#include "scene/lens_flare.h"
#include "script/timeline_steps.h"
#include "window/timer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

using namespace timeline;

namespace {

// How far before a flared scene's last render its frames are drawn: longer than any fade
// (500 ms at a flare's full size; a fade from a size twice the new one takes twice that).
constexpr double kFlareWarmUpTicks = 30;

// The frame times before `time` of a run from tick 0 at `fps` frames a second: k x 20 /
// fps as a capture's clock counts them when `time` is one of them, else time - k x 20 /
// fps down to 0. Frames after the last tick any carried-over state depends on, up to
// `keepLast` frames before `time`, change nothing and are left out.
std::vector<double> framesBefore(double time, int fps, double lastEventTick, size_t keepLast) {
    const double step = 20.0 / fps;
    const double count = time / step;
    const double whole = std::round(count);
    const bool onGrid = std::abs(count - whole) < 1e-9;
    const int64_t frames = onGrid ? int64_t(whole) : int64_t(std::floor(count)) + 1;
    std::vector<double> times;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t before = frames - k; // frames between this one and `time`
        const double t = onGrid ? double(k) * 20.0 / fps : time - double(before) * step;
        if (t > lastEventTick + step && size_t(before) > keepLast) {
            k = frames - int64_t(keepLast) - 1; // skip the quiet stretch
            continue;
        }
        times.push_back(t);
    }
    return times;
}

// The last tick at which anything that carries over from frame to frame can change.
double lastEventTick(const Demo& demo) {
    double last = 0;
    for (const auto& e : demo.playScenes) last = std::max<double>(last, e->start);
    for (const auto& e : demo.crossfades) last = std::max<double>(last, e->end);
    for (const auto& e : demo.sceneRenders) last = std::max<double>(last, e->end);
    for (const auto& e : demo.keySwitches) last = std::max<double>(last, e->tick);
    for (const auto& e : demo.sceneFlags) last = std::max<double>(last, e->tick);
    for (const auto& e : demo.textureTurns) last = std::max<double>(last, e->end);
    return last;
}

bool hasLensFlares(const Scene& scene) {
    for (const auto& object : scene.plainList.objects)
        if (dynamic_cast<const LensFlare*>(object.get()) != nullptr) return true;
    return false;
}

// Every scene the renderinpic records render into pictures at `now`, in script order, with
// its scene time and the picture (as drawSceneIntoPicture renders them: only into a
// picture with a device and a texture).
template <typename Render>
void pictureRenders(const Demo& demo, double now, Render render) {
    forEachPictureRender(demo, now, [&](Scene& scene, Picture& picture, double sceneTime) {
        if (picture.device && picture.texture) render(scene, sceneTime, &picture);
    });
}

// The scenes the screen renders at `now`: the current one, or a crossfade's new scene and,
// until it shows alone, the old one (as CrossfadeTarget::crossfade renders them).
template <typename Render>
void screenRenders(const Demo& demo, const ScreenChoice& choice, double now, Render render) {
    const Picture* screen = nullptr;
    if (choice.fade == nullptr) {
        if (choice.current != nullptr)
            render(*choice.current, sceneTime(*choice.play, now), screen);
        return;
    }
    if (choice.current == nullptr || choice.fadeTarget == nullptr) return;
    render(*choice.fadeTarget, sceneTime(*choice.fade, now), screen);
    if (crossfadeLevel(*choice.fade, now) < 255 && demo.crossfadeTarget->target.texture)
        render(*choice.current, sceneTime(*choice.play, now), screen);
}

// Which of `frames` (those before `time`) are drawn unseen: for every scene with lens
// flares, the last frames that render it while its flares fade slowly, and the last frame
// that renders it at all; for every picture a scene is rendered into, the last frame that
// renders it unless `time` does (a layer may show it after its renderinpic has ended).
// Reads the events without changing them.
std::vector<char> framesToDraw(const Demo& demo, const std::vector<double>& frames, double time,
                               size_t perScene) {
    struct History {
        std::deque<size_t> slow; // frames rendering the scene with slow flares, the last ones
        size_t last = SIZE_MAX;  // the last frame rendering it
    };
    std::map<const Scene*, History> flared;
    std::map<const Scene*, bool> slowFlares;
    for (int i = 0; const Scene* scene = demo.scenes.at(i); ++i) {
        if (!hasLensFlares(*scene)) continue;
        flared[scene];
        slowFlares[scene] = scene->slowFlares;
    }
    std::map<const Picture*, size_t> pictureRendered; // the last frame rendering into each
    std::vector<char> flagFired;
    for (const auto& f : demo.sceneFlags) flagFired.push_back(f->done);

    for (size_t k = 0; k < frames.size(); ++k) {
        const double now = frames[k];
        auto note = [&](Scene& scene, double, const Picture* picture) {
            if (picture != nullptr) pictureRendered[picture] = k;
            auto found = flared.find(&scene);
            if (found == flared.end()) return;
            History& history = found->second;
            history.last = k;
            if (!slowFlares[&scene]) return;
            if (history.slow.empty() || history.slow.back() != k) history.slow.push_back(k);
            if (history.slow.size() > perScene) history.slow.pop_front();
        };
        pictureRenders(demo, now, note);
        PlaySceneEvent* play = latestPlayScene(demo, now);
        if (play == nullptr) continue;
        // The scene flags as applySceneFlags fires them, on a copy of their state.
        for (int i = 0; const SceneFlagEvent* f = demo.sceneFlags.at(i); ++i) {
            if (flagFired[size_t(i)] || f->tick > now) continue;
            flagFired[size_t(i)] = 1;
            const Scene* scene = demo.scenes.findByName(f->sceneName);
            if (f->kind == SceneFlagEvent::SlowFlares && slowFlares.count(scene))
                slowFlares[scene] = f->flag != 0;
        }
        screenRenders(demo, chooseScreenScene(demo, *play, now), now, note);
    }
    std::vector<char> draw(frames.size(), 0);
    for (const auto& [scene, history] : flared) {
        for (size_t k : history.slow) draw[k] = 1;
        if (history.last != SIZE_MAX) draw[history.last] = 1;
    }
    pictureRenders(demo, time, [&](Scene&, double, const Picture* picture) {
        pictureRendered.erase(picture); // rendered afresh at `time`
    });
    for (const auto& [picture, k] : pictureRendered) draw[k] = 1;
    return draw;
}

// A frame's state steps without drawing; the scenes it would render note their time.
void playUndrawn(Demo& demo, double now) {
    auto noteTime = [](Scene& scene, double time, const Picture*) { scene.lastTime = time; };
    pictureRenders(demo, now, noteTime);
    PlaySceneEvent* play = latestPlayScene(demo, now);
    if (play == nullptr) return;
    applySceneFlags(demo, now);
    turnTextures(demo, now);
    switchMotions(demo, now);
    screenRenders(demo, chooseScreenScene(demo, *play, now), now, noteTime);
}

// A run from tick 0 has made every music switch up to `time`, each replacing the music:
// only the latest still sounds, time - tick into its stream. The others are marked done,
// so that the first frame loads that one alone (switches at one tick fire in script order,
// so the last of them is the one heard).
void catchUpMusicSwitches(Demo& demo, double time) {
    SwitchMusicEvent* heard = nullptr;
    for (int i = 0; SwitchMusicEvent* s = demo.musicSwitches.at(i); ++i) {
        if (s->done || s->tick > time) continue;
        if (heard != nullptr && heard->tick > s->tick) {
            s->done = true;
            continue;
        }
        if (heard != nullptr) heard->done = true;
        heard = s;
    }
    if (heard == nullptr) return;
    const double ticksIn = std::floor(time) - std::max(heard->tick, 0);
    heard->ticksIn = int32_t(std::min(ticksIn, double(INT32_MAX)));
}

} // namespace

void Demo::catchUp(double time) {
    if (!(time > 0) || !std::isfinite(time)) return;
    if (exitTick != -1 && exitTick <= time) return; // the first frame ends the run
    catchUpMusicSwitches(*this, time);
    if (framesPerSecond <= 0) return;
    const size_t perScene = size_t(std::ceil(kFlareWarmUpTicks * framesPerSecond / 20.0));
    const std::vector<double> frames =
        framesBefore(time, framesPerSecond, lastEventTick(*this), perScene + 1);
    const std::vector<char> draw = framesToDraw(*this, frames, time, perScene);

    // Frames drawn unseen read the frame clock as the run would have at their time: as
    // many milliseconds before this frame's reading as they come before it (the flare
    // fades take differences of readings, which must not wrap).
    const int64_t setClock = frameClockMilliseconds();
    const int64_t now = systemMilliseconds();
    const int64_t nowAt = std::llround(time * 50);
    for (size_t k = 0; k < frames.size(); ++k) {
        if (!draw[k] || device == nullptr) {
            playUndrawn(*this, frames[k]);
            continue;
        }
        const int64_t reading = now - (nowAt - std::llround(frames[k] * 50));
        setFrameClockMilliseconds(uint32_t(std::max<int64_t>(reading, 0)));
        device->beginScene();
        timeline::playScenes(*this, frames[k]);
        device->endScene();
    }
    if (setClock >= 0)
        setFrameClockMilliseconds(uint32_t(setClock));
    else
        clearFrameClock();
}
