// The timeline player: one frame from the event lists and the demo time alone.
//
// Most events are stateless in time. The exceptions fire once, at the first frame that
// reaches their tick: scene flags, motion switches and music switches; and a few things
// carry over from frame to frame (lens flare fades, a turned texture, a scene's last
// time). A run that starts late first catches up on them (catch_up.cpp).
#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "pictures/layers.h"
#include "pictures/picture.h"
#include "pictures/render_picture.h"
#include "pipeline/render_pass.h"
#include "scene/asset_path.h"
#include "scene/motion.h"
#include "scene/projection.h"
#include "script/demo.h"
#include "script/music.h"
#include "script/timeline_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace timeline;

namespace {

// from + (to - from) / (end - start) x (now - start). A span of no length shows its end
// value.
double interpolate(double from, double to, int32_t start, int32_t end, double now) {
    const double span = static_cast<double>(end) - start;
    if (span == 0.0) return to;
    return from + (to - from) / span * (now - start);
}

int32_t truncToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value); // towards zero
}

// The record with the latest start among those that have started; among equal starts the
// first in script order. `replaced`, when given, receives the record the result replaced
// last (the choice just before it), or null.
template <typename Record, typename TickOf>
Record* latest(const EventList<Record>& list, double now, TickOf tickOf,
               Record** replaced = nullptr) {
    Record* chosen = nullptr;
    Record* before = nullptr;
    for (int i = 0; Record* record = list.at(i); ++i) {
        if (tickOf(*record) > now) continue;
        if (chosen == nullptr || tickOf(*record) > tickOf(*chosen)) {
            before = chosen;
            chosen = record;
        }
    }
    if (replaced != nullptr) *replaced = before;
    return chosen;
}

int32_t startOf(const PlaySceneEvent& e) { return e.start; }

// The earliest start of any playscene (the list is not empty).
int32_t firstStart(const EventList<PlaySceneEvent>& list) {
    int32_t first = list.at(0)->start;
    for (int i = 1; const PlaySceneEvent* e = list.at(i); ++i)
        if (e->start < first) first = e->start;
    return first;
}
int32_t tickOf(const SwitchKeysEvent& e) { return e.tick; }
int32_t fadeStartOf(const FadeEvent& e) { return e.start; }

Picture* findPicture(const TextureList& textures, const std::string& name) {
    return dynamic_cast<Picture*>(textures.findByName(name));
}

SceneObject* findObjectInScene(const Scene& scene, const std::string& name) {
    for (const RenderList* list : {&scene.plainList, &scene.smoothList, &scene.transparentList,
                                   &scene.transparentOutlineList, &scene.outlineList}) {
        if (SceneObject* object = list->findObject(name)) return object;
    }
    return nullptr;
}

// ---- the steps of a frame, in the order it runs them ----

// The exit tick: true when it has been reached and the process was asked to end.
bool reachedExit(Demo& demo, double now) {
    if (demo.exitTick == -1 || demo.exitTick > now) return false;
    demo.exitProcess(1);
    return true;
}

// Starts the music once the playmusic tick is reached, the distance from that tick in
// whole ticks into it. False when it cannot play (the process was asked to end).
bool startMusic(Demo& demo, double now) {
    Music* music = demo.music.get();
    if (!music || demo.musicStartTick == -1 || demo.musicStartTick > now || music->playing)
        return true;
    if (!music->play(truncToInt32(std::trunc(now) - demo.musicStartTick))) {
        std::fprintf(stderr, "demo: %s line %d: playmusic: cannot start playing at tick %d\n",
                     demo.scriptName.c_str(), demo.musicStartLine, truncToInt32(now));
        demo.exitProcess(1);
        return false;
    }
    music->playing = true;
    return true;
}

// One music switch: the new stream from its beginning (or as far in as a late start
// puts it). False when it cannot be loaded or played (the process was asked to end).
bool switchMusic(Demo& demo, SwitchMusicEvent& s) {
    const uint32_t before = demo.timer();
    demo.audioLayer->release();
    if (!demo.music) demo.music = std::make_unique<Music>(*demo.audioLayer, demo.audioMode);
    std::string error;
    if (!demo.music->loadStream(resolveAssetPath(s.fileName), error) ||
        !demo.music->play(s.ticksIn)) {
        // Worded as a load error of the resource pass: where in the script, then why.
        if (error.empty()) error = "cannot start playing";
        std::fprintf(stderr, "demo: %s line %d: switchmusic \"%s\": %s\n", demo.scriptName.c_str(),
                     s.line, s.fileName.c_str(), error.c_str());
        demo.exitProcess(1);
        return false;
    }
    demo.music->playing = true;
    const uint32_t after = demo.timer();
    // The clock went on during the load while the new stream starts from its beginning:
    // hold the demo time back by the load time to keep picture and sound together.
    demo.timeCorrection += static_cast<uint32_t>(after - before) * 0.02;
    s.done = true;
    return true;
}

// Every pending music switch whose tick is reached, in script order.
bool switchPendingMusic(Demo& demo, double now) {
    for (int i = 0; SwitchMusicEvent* s = demo.musicSwitches.at(i); ++i) {
        if (s->tick > now || s->done) continue;
        if (!switchMusic(demo, *s)) return false;
    }
    return true;
}

// Where a scene is drawn: the screen, or the 512 x 512 square of a render picture.
FrameTarget frameTarget(const Demo& demo, int width, int height) {
    return FrameTarget{*demo.device, *demo.triangleBatch, *demo.lineBatch, width,
                       height,       demo.probeSurface};
}

bool canDraw(const Demo& demo) { return demo.device && demo.triangleBatch && demo.lineBatch; }

// Every active renderinpic renders its scene into its picture.
void renderScenesIntoPictures(Demo& demo, double now) {
    if (!canDraw(demo)) return;
    const FrameTarget square = frameTarget(demo, kRenderPictureSize, kRenderPictureSize);
    forEachPictureRender(demo, now, [&](Scene& scene, Picture& picture, double sceneTime) {
        drawSceneIntoPicture(demo.pictureTarget, scene, picture, square, sceneTime);
    });
}

// A motion switch during a crossfade acts on the crossfading scene. The spare scene keeps
// that scene's own motions so that a later switch naming it can give them back.
void switchMotionsInCrossfade(Demo& demo, SwitchKeysEvent& keys, CrossfadeEvent& fade,
                              Scene& target) {
    const double baseTime = fade.sceneTimeOffset - fade.start * fade.speed;
    if (demo.spareScene.name != target.name) {
        copyMotions(demo.spareScene, target);
        demo.spareScene.name = target.name;
        demo.spareScene.lastTime = baseTime;
    }
    if (demo.keySource != nullptr) demo.keySource->lastTime = baseTime;
    if (keys.sceneName != demo.spareScene.name) {
        demo.keySource = demo.scenes.findByName(keys.sceneName);
        if (demo.keySource != nullptr) {
            fade.sceneTimeOffset = truncToInt32(demo.keySource->lastTime);
            copyMotions(target, *demo.keySource);
        }
    } else {
        copyMotions(target, demo.spareScene);
        // Without an earlier key source there is no other time to go back to: the scene
        // keeps its own time offset.
        if (demo.keySource != nullptr)
            fade.sceneTimeOffset = truncToInt32(demo.keySource->lastTime);
    }
    keys.done = true;
}

// The screen scene, rendered alone or crossfaded to the newer one.
void drawScreenScene(Demo& demo, const ScreenChoice& choice, double now) {
    if (!canDraw(demo)) return;
    const FrameTarget screen = frameTarget(demo, demo.screenWidth, demo.screenHeight);
    const CrossfadeEvent* fade = choice.fade;
    if (fade == nullptr) {
        if (choice.current != nullptr)
            renderScene(*choice.current, screen, sceneTime(*choice.play, now));
        return;
    }
    if (choice.current != nullptr && choice.fadeTarget != nullptr)
        demo.crossfadeTarget->crossfade(*choice.current, sceneTime(*choice.play, now),
                                        *choice.fadeTarget, sceneTime(*fade, now),
                                        crossfadeLevel(*fade, now), screen);
}

// Every active rotatepic of the layer's picture turns its corners, one after another.
void turnLayer(const Demo& demo, const PictureLayer& layer, Picture& picture, double now) {
    for (int k = 0; RotatePictureEvent* turn = demo.pictureTurns.at(k); ++k) {
        if (turn->pictureName != layer.pictureName) continue;
        if (turn->start > now || now > turn->end) continue;
        rotateLayer(picture, turn->centreX, turn->centreY,
                    interpolate(turn->fromAngle, turn->toAngle, turn->start, turn->end, now));
    }
}

// The active picture layers in script order: placed, turned and drawn.
void drawPictureLayers(Demo& demo, double now) {
    for (int i = 0; PictureLayer* layer = demo.layers.at(i); ++i) {
        if (layer->start > now || now > layer->end) continue;
        Picture* picture = findPicture(demo.textures, layer->pictureName);
        if (picture == nullptr) continue;
        double v[PictureLayer::ValueCount];
        for (int k = 0; k < PictureLayer::ValueCount; ++k)
            v[k] = interpolate(layer->from[k], layer->to[k], layer->start, layer->end, now);
        placeLayer(*picture, v[PictureLayer::X], v[PictureLayer::Y], v[PictureLayer::Width],
                   v[PictureLayer::Height]);
        turnLayer(demo, *layer, *picture, now);
        if (layer->additive == 0)
            drawLayer(*picture, v[PictureLayer::Opacity]);
        else
            drawLayerAdditive(*picture, v[PictureLayer::Opacity]);
    }
}

// The string a text shows: its own when quoted, else its text resource's, up to a NUL
// (copied into `beforeNul` only then). Null when no resource has the name.
const std::string* shownText(const Demo& demo, const TextEvent& text, std::string& beforeNul) {
    if (text.quoted == 1) return &text.text;
    const TextResource* resource = demo.texts.findByName(text.text);
    if (resource == nullptr) return nullptr;
    if (resource->text.find('\0') == std::string::npos) return &resource->text;
    beforeNul = resource->text.c_str();
    return &beforeNul;
}

// The active texts in script order.
void drawTexts(const Demo& demo, double now) {
    for (int i = 0; TextEvent* text = demo.textEvents.at(i); ++i) {
        if (text->start > now || now > text->end) continue;
        const KeyMap* keyMap = demo.keyMaps.findByName(text->keyMapName);
        if (keyMap == nullptr || keyMap->picture == nullptr) continue;
        std::string beforeNul;
        const std::string* shown = shownText(demo, *text, beforeNul);
        if (shown == nullptr) continue;
        double v[TextEvent::ValueCount];
        for (int k = 0; k < TextEvent::ValueCount; ++k)
            v[k] = interpolate(text->from[k], text->to[k], text->start, text->end, now);
        keyMap->drawText(v[TextEvent::X], v[TextEvent::Y], v[TextEvent::Size],
                         v[TextEvent::Opacity], *shown);
    }
}

// Only the latest fade acts. A finished fadeto keeps the screen covered; a finished
// fadefrom paints nothing.
void paintFade(const Demo& demo, double now) {
    const FadeEvent* f = latest(demo.fades, now, fadeStartOf);
    if (f == nullptr) return;
    const double d = now - f->start;
    const double duration = static_cast<double>(f->end) - f->start;
    if (f->fadeFrom == 0) {
        demo.fadePainter->paint(f->colour,
                                d < duration ? d * f->fullOpacity / duration : f->fullOpacity);
    } else if (d < duration) {
        demo.fadePainter->paint(f->colour, f->fullOpacity - d * f->fullOpacity / duration);
    }
}

} // namespace

namespace timeline {

double sceneTime(const PlaySceneEvent& event, double now) {
    return (now - event.start) * event.speed + event.sceneTimeOffset;
}

PlaySceneEvent* latestPlayScene(const Demo& demo, double now) {
    return latest(demo.playScenes, now, startOf);
}

int32_t crossfadeLevel(const CrossfadeEvent& fade, double now) {
    // Not clamped: from 255 on the crossfade shows the new scene alone.
    const double span = static_cast<double>(fade.end) - fade.start;
    return span == 0.0 ? 255 : truncToInt32((now - fade.start) * 255 / span);
}

// The scene flags whose tick is reached, once each; they stay set after the event.
void applySceneFlags(Demo& demo, double now) {
    for (int i = 0; SceneFlagEvent* f = demo.sceneFlags.at(i); ++i) {
        if (f->tick > now || f->done) continue;
        if (Scene* scene = demo.scenes.findByName(f->sceneName)) {
            switch (f->kind) {
            case SceneFlagEvent::HideTranspInFog: scene->hideTranspInFog = f->flag != 0; break;
            case SceneFlagEvent::FlareSize: scene->flareSize = f->value; break;
            case SceneFlagEvent::SlowFlares: scene->slowFlares = f->flag != 0; break;
            default: break;
            }
        }
        f->done = true;
    }
}

// Texture turns project afresh from the object's own map angles every frame, so the last
// frame of a turn leaves its projection behind.
void turnTextures(Demo& demo, double now) {
    for (int i = 0; RotateTextureEvent* t = demo.textureTurns.at(i); ++i) {
        if (t->tick > now || now >= t->end) continue;
        Scene* scene = demo.scenes.findByName(t->sceneName);
        SceneObject* object = scene ? findObjectInScene(*scene, t->objectName) : nullptr;
        if (object == nullptr) continue;
        const double d = now - t->tick;
        Angles angles = object->mapAngles;
        angles.pitch += d * t->rate[0];
        angles.heading += d * t->rate[1];
        angles.bank += d * t->rate[2];
        const double size[2] = {object->textureSize.z * 1.01, object->textureSize.y * 1.01};
        projectPlanar(*object, object->texture, angles, size);
    }
}

// From the latest playscene `play`: a crossfade that a newer one has superseded acts as
// a playscene, and a crossfade newer than the result fades from it.
ScreenChoice chooseScreenScene(const Demo& demo, PlaySceneEvent& play, double now) {
    ScreenChoice choice{&play, demo.scenes.findByName(play.sceneName)};
    CrossfadeEvent* superseded = nullptr;
    CrossfadeEvent* fade = latest(demo.crossfades, now, startOf, &superseded);
    if (superseded != nullptr && superseded->start > play.start) {
        choice.play = superseded;
        choice.current = demo.scenes.findByName(superseded->sceneName);
    }
    if (fade != nullptr && fade->start > choice.play->start) {
        choice.fade = fade;
        choice.fadeTarget = demo.scenes.findByName(fade->sceneName);
    }
    return choice;
}

// The latest motion switch acts once, as a frame at its own tick would have made it act
// (or at the first playscene's start, when it comes before any scene shows): on the
// scene that crossfaded in then, else on the scene shown then. A frame that comes later
// (a long frame, a late start) thus neither drops it nor gives it to another scene.
void switchMotions(Demo& demo, double now) {
    SwitchKeysEvent* keys = latest(demo.keySwitches, now, tickOf);
    if (keys == nullptr || keys->done || demo.playScenes.empty()) return;
    keys->done = true;
    const double at = std::max<double>(keys->tick, firstStart(demo.playScenes));
    const ScreenChoice choice = chooseScreenScene(demo, *latestPlayScene(demo, at), at);
    if (choice.fade != nullptr) {
        if (choice.fadeTarget != nullptr)
            switchMotionsInCrossfade(demo, *keys, *choice.fade, *choice.fadeTarget);
        return;
    }
    Scene* source = demo.scenes.findByName(keys->sceneName);
    if (source != nullptr && choice.current != nullptr) copyMotions(*choice.current, *source);
}

bool playScenes(Demo& demo, double now) {
    renderScenesIntoPictures(demo, now);
    PlaySceneEvent* play = latestPlayScene(demo, now);
    if (play == nullptr) {
        // Before the first playscene the screen is black: whatever the back buffer held
        // (the loader's drawing, a picture rendered in copy mode) is not shown.
        if (demo.device) demo.device->clear(true, true, 0x00000000, 1.0f);
        return false;
    }
    applySceneFlags(demo, now);
    turnTextures(demo, now);
    switchMotions(demo, now);
    drawScreenScene(demo, chooseScreenScene(demo, *play, now), now);
    return true;
}

} // namespace timeline

void Demo::playFrame(double time) {
    const double now = time - timeCorrection;
    if (reachedExit(*this, now) || !startMusic(*this, now) || !switchPendingMusic(*this, now))
        return;
    device->beginScene();
    if (timeline::playScenes(*this, now)) {
        drawPictureLayers(*this, now);
        drawTexts(*this, now);
        paintFade(*this, now);
    }
    device->endScene();
}
