// The records the timeline script creates, and the lists the Demo keeps them in.
//
// Every tick below is already shifted by the script's time offset (script_reader.cpp).
// Names are compared exactly, case included. Records stay in script order; a repeated
// body appends new records each time it is read.
#pragma once

#include "scene/model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// playscene: the scene that fills the screen from `start` on.
// Scene time at tick t: (t - start) x speed + sceneTimeOffset.
struct PlaySceneEvent {
    std::string sceneName;
    int32_t start = 0;
    double speed = 0.0; // scene time units per tick
    int32_t sceneTimeOffset = 0;
    int32_t line = 0; // the script line of the command (1-based), for messages
};

// crossfade: from the current scene to `sceneName` over [start, end].
struct CrossfadeEvent : PlaySceneEvent {
    int32_t end = 0;
};

// renderinpic: renders `sceneName` into the picture `pictureName` over [start, end].
struct RenderInPictureEvent : CrossfadeEvent {
    std::string pictureName;
};

// switchkeys: the scene `sceneName` lends its motions from `tick` on (fires once).
struct SwitchKeysEvent {
    std::string sceneName;
    int32_t tick = 0;
    bool done = false;
    int32_t line = 0; // the script line of the command (1-based), for messages
};

// showpic / addpic: a picture layered over the screen.
// from / to: x, y (the centre), width, height (fractions of the screen), opacity.
struct PictureLayer {
    enum Value { X, Y, Width, Height, Opacity, ValueCount };
    std::string pictureName;
    int32_t start = 0;
    int32_t end = 0;
    double from[ValueCount] = {};
    double to[ValueCount] = {};
    int32_t additive = 0; // 0 showpic, 1 addpic
    int32_t line = 0;     // the script line of the command (1-based), for messages
};

// showtext: a bitmap-font text.
// from / to: x, y (left and top), size (height), as fractions of the screen; opacity.
struct TextEvent {
    enum Value { X, Y, Size, Opacity, ValueCount };
    std::string text; // the literal text when quoted, else a TextResource's name
    std::string keyMapName;
    int32_t start = 0;
    int32_t end = 0;
    double from[ValueCount] = {};
    double to[ValueCount] = {};
    int32_t quoted = 0;
    int32_t line = 0; // the script line of the command (1-based), for messages
};

// rotatepic: turns every layer of `pictureName` about (centreX, centreY), fractions of
// the screen, from fromAngle to toAngle degrees over [start, end].
struct RotatePictureEvent {
    std::string pictureName;
    int32_t start = 0;
    int32_t end = 0;
    double centreX = 0.0;
    double centreY = 0.0;
    double fromAngle = 0.0;
    double toAngle = 0.0;
    int32_t line = 0; // the script line of the command (1-based), for messages
};

// fadeto / fadefrom: a full-screen colour over [start, end].
struct FadeEvent {
    uint32_t colour = 0; // 0x00RRGGBB
    int32_t start = 0;
    int32_t end = 0;
    double fullOpacity = 1.0;
    int32_t fadeFrom = 0; // 0 fadeto, 1 fadefrom
    int32_t line = 0;     // the script line of the command (1-based), for messages
};

// hidetranspinfog / flaresize / slowflares: sets one scene setting at `tick` (fires once).
struct SceneFlagEvent {
    enum Kind : int32_t { HideTranspInFog = 0, FlareSize = 1, SlowFlares = 2 };
    std::string sceneName;
    int32_t tick = 0;
    int32_t kind = HideTranspInFog;
    bool done = false;
    uint8_t flag = 0;   // kinds 0 and 2: the low eight bits of the value read; non-zero = on
    double value = 0.0; // kind 1: the flare size
    int32_t line = 0;   // the script line of the command (1-based), for messages
};

// rottexture: turns the planar texture projection of one object over [tick, end).
// Uses none of kind, done, flag, value.
struct RotateTextureEvent : SceneFlagEvent {
    double rate[3] = {}; // degrees per tick about x, y, z
    std::string objectName;
    int32_t end = 0;
};

// switchmusic: replaces the music by a stream at `tick` (fires once).
struct SwitchMusicEvent {
    std::string fileName;
    int32_t tick = 0;
    bool done = false;
    int32_t ticksIn = 0; // where in the stream it starts; a late start's catch-up sets it
    int32_t line = 0; // the script line of the command (1-based), for messages
};

// loadtext: a text file's whole contents.
struct TextResource {
    std::string name; // at most 255 characters
    std::string text; // the file, byte for byte; shown up to its first NUL
};

// An ordered list of owned records with index access.
//
// at(index) gives the record at that position or null when index < 0 or >= count; the
// player walks a list with at(0), at(1), ... until null, one step per record.
template <typename Record>
class EventList {
public:
    Record* append(std::unique_ptr<Record> record) {
        records_.push_back(std::move(record));
        return records_.back().get();
    }
    Record* at(int index) const {
        if (index < 0 || index >= count()) return nullptr;
        return records_[static_cast<size_t>(index)].get();
    }
    // The first record whose name equals `name` exactly; null when there is none.
    Record* findByName(const std::string& name) const {
        for (const auto& record : records_)
            if (record->name == name) return record.get();
        return nullptr;
    }
    int count() const { return static_cast<int>(records_.size()); }
    bool empty() const { return records_.empty(); }

    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

private:
    std::vector<std::unique_ptr<Record>> records_;
};

// Every scene from loadscene and loadkeys, in script order.
class SceneList {
public:
    Scene* append(std::unique_ptr<Scene> scene) {
        scenes_.push_back(std::move(scene));
        return scenes_.back().get();
    }
    // The first scene whose name equals `name` exactly; null when there is none.
    Scene* findByName(const std::string& name) const {
        for (const auto& scene : scenes_)
            if (scene->name == name) return scene.get();
        return nullptr;
    }
    Scene* at(int index) const {
        if (index < 0 || index >= count()) return nullptr;
        return scenes_[static_cast<size_t>(index)].get();
    }
    int count() const { return static_cast<int>(scenes_.size()); }

private:
    std::vector<std::unique_ptr<Scene>> scenes_;
};
