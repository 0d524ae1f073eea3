// The steps of a frame that the player and a late start's catch-up share.
#pragma once

#include "pictures/picture.h"
#include "script/demo.h"

namespace timeline {

// Scene time of a playscene, crossfade or renderinpic record at `now` ticks.
double sceneTime(const PlaySceneEvent& event, double now);

// The playscene that has started last by `now` (the first in script order among equal
// starts); null before the first one.
PlaySceneEvent* latestPlayScene(const Demo& demo, double now);

// Every renderinpic record active at `now`, in script order, whose scene and picture
// exist: `visit(scene, picture, sceneTime)`.
template <typename Visit>
void forEachPictureRender(const Demo& demo, double now, Visit&& visit) {
    for (int i = 0; RenderInPictureEvent* r = demo.sceneRenders.at(i); ++i) {
        if (r->start > now || now > r->end) continue;
        auto* picture = dynamic_cast<Picture*>(demo.textures.findByName(r->pictureName));
        Scene* scene = demo.scenes.findByName(r->sceneName);
        if (picture != nullptr && scene != nullptr) visit(*scene, *picture, sceneTime(*r, now));
    }
}

// What fills the screen in a frame: the current scene, and a crossfade to a newer one.
struct ScreenChoice {
    PlaySceneEvent* play = nullptr; // the latest playscene, or a crossfade acting as one
    Scene* current = nullptr;       // its scene; null when none has its name
    CrossfadeEvent* fade = nullptr; // a crossfade newer than `play`, or null
    Scene* fadeTarget = nullptr;    // the scene it fades to; null when none has its name
};
ScreenChoice chooseScreenScene(const Demo& demo, PlaySceneEvent& play, double now);

// The crossfade's level at `now`: 0 shows the old scene, from 255 on the new one alone.
int32_t crossfadeLevel(const CrossfadeEvent& fade, double now);

// The state steps of a frame once a playscene has started, in the frame's order: scene
// flags, texture turns, the motion switch.
void applySceneFlags(Demo& demo, double now);
void turnTextures(Demo& demo, double now);
void switchMotions(Demo& demo, double now);

// Every active renderinpic renders its scene into its picture; then, once a playscene has
// started, the state steps and the screen scene; before it, a black screen. True when a
// playscene has started (the layers, texts and fade follow).
bool playScenes(Demo& demo, double now);

} // namespace timeline
