// The timeline player: one frame from the event lists and the demo time alone.
//
// Every event is stateless in time, so a run may start at any tick and shows what a run
// from tick 0 would show there. The exceptions fire once, at the first frame that reaches
// their tick: scene flags, motion switches and music switches.
#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "pictures/layers.h"
#include "pictures/picture.h"
#include "pictures/render_picture.h"
#include "scene/asset_path.h"
#include "scene/motion.h"
#include "scene/projection.h"
#include "script/demo.h"
#include "script/music.h"

#include <cmath>
#include <cstdio>

namespace {

// Scene time of a playscene, crossfade or renderinpic record at `now` ticks.
double sceneTime(const PlaySceneEvent& event, double now) {
    return (now - event.start) * event.speed + event.sceneTimeOffset;
}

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
    return static_cast<int32_t>(value);  // towards zero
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

}  // namespace

void Demo::playFrame(double time) {
    const double now = time - timeCorrection;

    if (exitTick != -1 && exitTick <= now) {
        exitProcess(1);
        return;
    }

    if (music && musicStartTick != -1 && musicStartTick <= now && !music->playing) {
        if (!music->play(truncToInt32(std::trunc(now) - musicStartTick))) {
            std::fprintf(stderr, "music: cannot start playing at tick %d\n", truncToInt32(now));
            exitProcess(1);
            return;
        }
        music->playing = true;
    }

    for (int i = 0; SwitchMusicEvent* s = musicSwitches.at(i); ++i) {
        if (s->tick > now || s->done) continue;
        const uint32_t before = timer();
        releaseAudio();
        if (!music) music = std::make_unique<Music>(audioMode);
        std::string error;
        if (!music->loadStream(resolveAssetPath(s->fileName), error)) {
            std::fprintf(stderr, "switchmusic \"%s\": %s\n", s->fileName.c_str(), error.c_str());
            exitProcess(1);
            return;
        }
        if (!music->play(0)) {
            std::fprintf(stderr, "switchmusic \"%s\": cannot start playing\n", s->fileName.c_str());
            exitProcess(1);
            return;
        }
        music->playing = true;
        const uint32_t after = timer();
        // The clock went on during the load while the new stream starts from its
        // beginning: hold the demo time back by the load time to keep picture and sound
        // together.
        timeCorrection += static_cast<uint32_t>(after - before) * 0.02;
        s->done = true;
    }

    device->beginScene();

    for (int i = 0; RenderInPictureEvent* r = sceneRenders.at(i); ++i) {
        if (r->start > now || now > r->end) continue;
        Picture* picture = findPicture(textures, r->pictureName);
        Scene* scene = scenes.findByName(r->sceneName);
        if (picture != nullptr && scene != nullptr)
            drawSceneIntoPicture(pictureTarget, *scene, *picture, sceneTime(*r, now));
    }

    PlaySceneEvent* play = latest(playScenes, now, startOf);
    if (play == nullptr) {
        device->endScene();
        return;
    }
    Scene* current = scenes.findByName(play->sceneName);

    SwitchKeysEvent* keys = latest(keySwitches, now, tickOf);

    for (int i = 0; SceneFlagEvent* f = sceneFlags.at(i); ++i) {
        if (f->tick > now || f->done) continue;
        if (Scene* scene = scenes.findByName(f->sceneName)) {
            switch (f->kind) {
            case SceneFlagEvent::HideTranspInFog: scene->hideTranspInFog = f->flag != 0; break;
            case SceneFlagEvent::FlareSize: scene->flareSize = f->value; break;
            case SceneFlagEvent::SlowFlares: scene->slowFlares = f->flag != 0; break;
            default: break;
            }
        }
        f->done = true;
    }

    // Texture turns project afresh from the object's own map angles every frame.
    for (int i = 0; RotateTextureEvent* t = textureTurns.at(i); ++i) {
        if (t->tick > now || now >= t->end) continue;
        Scene* scene = scenes.findByName(t->sceneName);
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

    // A crossfade that a newer one has superseded acts as a playscene.
    CrossfadeEvent* superseded = nullptr;
    CrossfadeEvent* fade = latest(crossfades, now, startOf, &superseded);
    if (superseded != nullptr && superseded->start > play->start) {
        play = superseded;
        current = scenes.findByName(superseded->sceneName);
    }

    if (fade != nullptr && fade->start > play->start) {
        Scene* target = scenes.findByName(fade->sceneName);
        // A switch older than this crossfade belonged to an earlier scene: it shows only
        // when a run starts late or a frame jumps past it, and must not land here.
        if (keys != nullptr && !keys->done && keys->tick < fade->start) keys->done = true;
        if (target != nullptr && keys != nullptr && !keys->done) {
            // A motion switch during the crossfade: the spare scene keeps the crossfading
            // scene's own motions so that a later switch naming it can give them back.
            const double baseTime = fade->sceneTimeOffset - fade->start * fade->speed;
            if (spareScene.name != target->name) {
                copyMotions(spareScene, *target);
                spareScene.name = target->name;
                spareScene.lastTime = baseTime;
            }
            if (keySource != nullptr) keySource->lastTime = baseTime;
            if (keys->sceneName != spareScene.name) {
                keySource = scenes.findByName(keys->sceneName);
                if (keySource != nullptr) {
                    fade->sceneTimeOffset = truncToInt32(keySource->lastTime);
                    copyMotions(*target, *keySource);
                }
            } else {
                copyMotions(*target, spareScene);
                // Without an earlier key source there is no other time to go back to: the
                // scene keeps its own time offset.
                if (keySource != nullptr)
                    fade->sceneTimeOffset = truncToInt32(keySource->lastTime);
            }
            keys->done = true;
        }
        // c is not clamped: from 255 on the crossfade shows the new scene alone.
        const double span = static_cast<double>(fade->end) - fade->start;
        const int32_t c = span == 0.0 ? 255 : truncToInt32((now - fade->start) * 255 / span);
        if (current != nullptr && target != nullptr)
            crossfadeTarget->crossfade(*current, sceneTime(*play, now), *target,
                                       sceneTime(*fade, now), c);
    } else {
        if (keys != nullptr && !keys->done) {
            // Only a switch made while this scene shows belongs to it (see above); one made
            // before any scene showed belongs to the first scene, as in a run from the start.
            Scene* source = scenes.findByName(keys->sceneName);
            if (source != nullptr && current != nullptr &&
                (keys->tick >= play->start || play->start == firstStart(playScenes)))
                copyMotions(*current, *source);
            keys->done = true;
        }
        if (current != nullptr) current->render(sceneTime(*play, now));
    }

    for (int i = 0; PictureLayer* layer = layers.at(i); ++i) {
        if (layer->start > now || now > layer->end) continue;
        Picture* picture = findPicture(textures, layer->pictureName);
        if (picture == nullptr) continue;
        double v[PictureLayer::ValueCount];
        for (int k = 0; k < PictureLayer::ValueCount; ++k)
            v[k] = interpolate(layer->from[k], layer->to[k], layer->start, layer->end, now);
        placeLayer(*picture, v[PictureLayer::X], v[PictureLayer::Y], v[PictureLayer::Width],
                   v[PictureLayer::Height]);
        for (int k = 0; RotatePictureEvent* turn = pictureTurns.at(k); ++k) {
            if (turn->pictureName != layer->pictureName) continue;
            if (turn->start > now || now > turn->end) continue;
            rotateLayer(*picture, turn->centreX, turn->centreY,
                        interpolate(turn->fromAngle, turn->toAngle, turn->start, turn->end, now));
        }
        if (layer->additive == 0)
            drawLayer(*picture, v[PictureLayer::Opacity]);
        else
            drawLayerAdditive(*picture, v[PictureLayer::Opacity]);
    }

    for (int i = 0; TextEvent* text = textEvents.at(i); ++i) {
        if (text->start > now || now > text->end) continue;
        const KeyMap* keyMap = keyMaps.findByName(text->keyMapName);
        if (keyMap == nullptr || keyMap->picture == nullptr) continue;
        // The text is drawn where it lies; only a resource holding a NUL is copied, up to it.
        const std::string* shown = nullptr;
        std::string beforeNul;
        if (text->quoted == 1) {
            shown = &text->text;
        } else if (const TextResource* resource = texts.findByName(text->text)) {
            shown = &resource->text;
            if (resource->text.find('\0') != std::string::npos) {
                beforeNul = resource->text.c_str();
                shown = &beforeNul;
            }
        } else {
            continue;
        }
        double v[TextEvent::ValueCount];
        for (int k = 0; k < TextEvent::ValueCount; ++k)
            v[k] = interpolate(text->from[k], text->to[k], text->start, text->end, now);
        keyMap->drawText(v[TextEvent::X], v[TextEvent::Y], v[TextEvent::Size],
                         v[TextEvent::Opacity], *shown);
    }

    // Only the latest fade acts. A finished fadeto keeps the screen covered; a finished
    // fadefrom paints nothing.
    if (const FadeEvent* f = latest(fades, now, fadeStartOf)) {
        const double d = now - f->start;
        const double duration = static_cast<double>(f->end) - f->start;
        if (f->fadeFrom == 0) {
            fadePainter->paint(f->colour, d < duration ? d * f->fullOpacity / duration
                                                       : f->fullOpacity);
        } else if (d < duration) {
            fadePainter->paint(f->colour, f->fullOpacity - d * f->fullOpacity / duration);
        }
    }

    device->endScene();
}
