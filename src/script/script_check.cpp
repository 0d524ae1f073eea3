#include "script/script_check.h"

#include "pictures/picture.h"
#include "scene/asset_path.h"
#include "script/line_check.h"
#include "script/music.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

namespace {

// The warnings of one check, at most one per script line and kind of fault: a repeated
// body makes many records from one line, and its author needs to hear of it once.
class Warnings {
public:
    explicit Warnings(const Demo& demo) : demo_(demo) {}

    // `kind` tells faults apart for the one-per-line rule; `command` and `what` make the
    // message.
    void add(int32_t line, const char* kind, const std::string& command, const std::string& what) {
        // insert gives false in .second when the (line, kind) pair is already present, so a second
        // fault of that kind on the same line is dropped even when its command or message differs.
        if (!seen_.insert({line, kind}).second) return;
        const std::string where =
            line > 0 ? demo_.scriptName + " line " + std::to_string(line) : demo_.scriptName;
        // The last field marks the record as a warning; hasErrors counts only records with it
        // false.
        list.push_back({line, where + ": warning: " + command + ": " + what, true});
    }

    // A scene that a command draws (`drawn`) or otherwise uses must have been loaded; a
    // drawn one must not be a keys-only scene.
    void scene(int32_t line, const std::string& command, const std::string& name, bool drawn) {
        const Scene* scene = demo_.scenes.findByName(name);
        if (scene == nullptr)
            add(line, "scene", command, "no scene named \"" + name + "\" has been loaded");
        else if (drawn && scene->keysOnly)
            add(line, "scene", command,
                "\"" + name + "\" is read by loadkeys for its motions alone and is never drawn");
    }

    void picture(int32_t line, const std::string& command, const std::string& name) {
        // Only a texture that is a Picture counts: a texture of another type loaded under that
        // name still draws the warning.
        if (dynamic_cast<const Picture*>(demo_.textures.findByName(name)) == nullptr)
            add(line, "picture", command, "no picture named \"" + name + "\" has been loaded");
    }

    // An event whose tick lies at or after the exit tick is never reached: the frame that
    // reaches the exit tick ends the run before it is drawn.
    void startsAfterExit(int32_t line, const std::string& command, int32_t tick) {
        // -1 means no exit tick was set, so nothing is checked; ticks before the exit pass.
        if (demo_.exitTick == -1 || tick < demo_.exitTick) return;
        if (tick == demo_.exitTick)
            add(line, "exit", command,
                "starts at tick " + std::to_string(tick) +
                    ", the exit tick: the player exits before drawing it, so it never happens");
        else
            add(line, "exit", command,
                "starts at tick " + std::to_string(tick) + ", after the exit at tick " +
                    std::to_string(demo_.exitTick) + ", so it never happens");
    }

    // A span acts while start <= t <= end: one that ends before it starts never acts
    // (`result` says what shows instead, for the spans that do act).
    void endsBeforeStart(int32_t line, const std::string& command, int32_t start, int32_t end,
                         const char* result = "it never shows") {
        // An equal start and end acts for that one tick and passes.
        if (end >= start) return;
        add(line, "span", command,
            "ends at tick " + std::to_string(end) + ", before it starts at tick " +
                std::to_string(start) + ", so " + result);
    }

    // Filled in the order the checks run; scriptWarnings moves it out at the end.
    std::vector<ScriptProblem> list;

private:
    const Demo& demo_;
    // The kind is stored as std::string, so pairs compare by the text of the kind and not by
    // pointer.
    std::set<std::pair<int32_t, std::string>> seen_;
};

bool objectInScene(const Scene& scene, const std::string& name) {
    // All five render lists are searched; a name found in any one of them counts.
    for (const RenderList* list : {&scene.plainList, &scene.smoothList, &scene.transparentList,
                                   &scene.transparentOutlineList, &scene.outlineList})
        if (list->findObject(name) != nullptr) return true;
    return false;
}

const char* sceneFlagCommand(const SceneFlagEvent& flag) {
    switch (flag.kind) {
    case SceneFlagEvent::FlareSize: return "flaresize";
    case SceneFlagEvent::SlowFlares: return "slowflares";
    // Every kind other than FlareSize and SlowFlares is reported under this name.
    default: return "hidetranspinfog";
    }
}

// Among playscene records of one start the first written wins, and a playscene starting
// with a crossfade overrules it: the losers never show.
void checkScreenChoice(const Demo& demo, Warnings& w) {
    std::map<int32_t, int32_t> firstLineAt; // start tick -> line of the first playscene
    for (const auto& play : demo.playScenes) {
        // emplace keeps the line first stored for a tick; isFirst is false when a record with that
        // start was already seen.
        const auto [first, isFirst] = firstLineAt.emplace(play->start, play->line);
        // A later record from the same line as the winner comes from a repeated body and does not
        // compete with it.
        if (isFirst || first->second == play->line) continue;
        w.add(play->line, "same tick", "playscene",
              "starts at tick " + std::to_string(play->start) + " like the playscene of line " +
                  std::to_string(first->second) +
                  ", which is written first and wins, so this one never shows");
    }
    // Runs only after the map holds every playscene start, so a crossfade listed before its
    // playscene is still caught.
    for (const auto& fade : demo.crossfades) {
        const auto play = firstLineAt.find(fade->start);
        if (play == firstLineAt.end()) continue;
        w.add(fade->line, "same tick", "crossfade",
              "starts at tick " + std::to_string(fade->start) + " like the playscene of line " +
                  std::to_string(play->second) + ", which overrules it, so \"" + fade->sceneName +
                  "\" never fades in");
    }
}

// Within each loop, warnings of one kind on one line collapse, so the order of calls decides which
// message of that kind is kept.
void checkScenes(const Demo& demo, Warnings& w) {
    for (const auto& play : demo.playScenes) {
        w.scene(play->line, "playscene", play->sceneName, true);
        w.startsAfterExit(play->line, "playscene", play->start);
    }
    for (const auto& fade : demo.crossfades) {
        w.scene(fade->line, "crossfade", fade->sceneName, true);
        w.startsAfterExit(fade->line, "crossfade", fade->start);
        w.endsBeforeStart(fade->line, "crossfade", fade->start, fade->end,
                          "it never fades its scene in");
    }
    // Uses the kind "same tick", so a losing playscene that also names an unloaded scene gets both
    // warnings.
    checkScreenChoice(demo, w);
    for (const auto& render : demo.sceneRenders) {
        w.scene(render->line, "renderinpic", render->sceneName, true);
        w.picture(render->line, "renderinpic", render->pictureName);
        w.startsAfterExit(render->line, "renderinpic", render->start);
        w.endsBeforeStart(render->line, "renderinpic", render->start, render->end);
    }
    for (const auto& keys : demo.keySwitches) {
        w.startsAfterExit(keys->line, "switchkeys", keys->tick);
        const Scene* scene = demo.scenes.findByName(keys->sceneName);
        // An unknown scene gets only the not-loaded warning, because the loadkeys test below needs
        // a scene to look at.
        if (scene == nullptr) {
            w.scene(keys->line, "switchkeys", keys->sceneName, false);
            continue;
        }
        // Naming a drawn scene gives a crossfading scene its own motions back; any other
        // drawn scene is most likely a slip for a loadkeys name.
        const bool givesBack =
            std::any_of(demo.crossfades.begin(), demo.crossfades.end(),
                        [&](const auto& fade) { return fade->sceneName == scene->name; });
        // A keys-only scene always passes; a drawn scene passes only when some crossfade names it.
        if (!scene->keysOnly && !givesBack)
            w.add(keys->line, "scene", "switchkeys",
                  "\"" + keys->sceneName + "\" is not a loadkeys scene");
    }
    for (const auto& flag : demo.sceneFlags) {
        w.scene(flag->line, sceneFlagCommand(*flag), flag->sceneName, false);
        w.startsAfterExit(flag->line, sceneFlagCommand(*flag), flag->tick);
    }
    for (const auto& turn : demo.textureTurns) {
        w.startsAfterExit(turn->line, "rottexture", turn->tick);
        // The end is not included: a span of no length never turns.
        if (turn->end <= turn->tick)
            w.add(turn->line, "span", "rottexture",
                  "ends at tick " + std::to_string(turn->end) + ", not after its start at tick " +
                      std::to_string(turn->tick) + ", so it never turns");
        // The surface name is looked up only when the scene exists; a missing scene gets the scene
        // warning instead.
        const Scene* scene = demo.scenes.findByName(turn->sceneName);
        if (scene == nullptr)
            w.scene(turn->line, "rottexture", turn->sceneName, false);
        else if (!objectInScene(*scene, turn->objectName))
            w.add(turn->line, "object", "rottexture",
                  "scene \"" + turn->sceneName + "\" has no object whose surface is named \"" +
                      turn->objectName + "\"");
    }
}

void checkPictures(const Demo& demo, Warnings& w) {
    for (const auto& layer : demo.layers) {
        // A nonzero additive marks an addpic layer; here it only picks the command named in the
        // messages.
        const char* command = layer->additive != 0 ? "addpic" : "showpic";
        w.picture(layer->line, command, layer->pictureName);
        w.startsAfterExit(layer->line, command, layer->start);
        w.endsBeforeStart(layer->line, command, layer->start, layer->end);
    }
    for (const auto& turn : demo.pictureTurns) {
        w.picture(turn->line, "rotatepic", turn->pictureName);
        w.startsAfterExit(turn->line, "rotatepic", turn->start);
        w.endsBeforeStart(turn->line, "rotatepic", turn->start, turn->end);
        // Only the picture name is matched: the ticks of the layer are not compared with those of
        // the turn.
        const bool layered =
            std::any_of(demo.layers.begin(), demo.layers.end(),
                        [&](const auto& layer) { return layer->pictureName == turn->pictureName; });
        if (!layered)
            w.add(turn->line, "layer", "rotatepic",
                  "no showpic or addpic layers \"" + turn->pictureName + "\", so nothing turns");
    }
    for (const auto& text : demo.textEvents) {
        w.startsAfterExit(text->line, "showtext", text->start);
        w.endsBeforeStart(text->line, "showtext", text->start, text->end);
        // A quoted text is shown as written and needs nothing loaded; an unquoted one is a name
        // looked up in demo.texts.
        if (text->quoted == 0 && demo.texts.findByName(text->text) == nullptr)
            w.add(text->line, "text", "showtext",
                  "no text named \"" + text->text +
                      "\" has been loaded (a text to show as it "
                      "stands goes in double quotes)");
        // The key map is checked even when the text lookup failed, since its warnings have their
        // own kind.
        const KeyMap* keyMap = demo.keyMaps.findByName(text->keyMapName);
        if (keyMap == nullptr)
            w.add(text->line, "key map", "showtext",
                  "no key map named \"" + text->keyMapName + "\" has been loaded");
        else if (keyMap->picture == nullptr)
            w.add(text->line, "key map", "showtext",
                  "key map \"" + text->keyMapName + "\" has no glyph picture: no setfont names it");
    }
    for (const auto& fade : demo.fades) {
        // fadeFrom chooses both the command name and what an inverted span shows instead.
        const char* command = fade->fadeFrom != 0 ? "fadefrom" : "fadeto";
        w.startsAfterExit(fade->line, command, fade->start);
        w.endsBeforeStart(fade->line, command, fade->start, fade->end,
                          fade->fadeFrom != 0 ? "it shows nothing"
                                              : "it covers the screen at once");
    }
}

void checkMusic(const Demo& demo, Warnings& w) {
    if (demo.musicStartTick != -1) {
        if (!demo.music)
            w.add(demo.musicStartLine, "music", "playmusic",
                  "no music has been loaded (loadmod or loadstream), so nothing plays");
        w.startsAfterExit(demo.musicStartLine, "playmusic", demo.musicStartTick);
    } else if (demo.music) {
        w.add(0, "music", demo.music->playsModule() ? "loadmod" : "loadstream",
              "the music is loaded but no playmusic starts it");
    }
    for (const auto& change : demo.musicSwitches) {
        w.startsAfterExit(change->line, "switchmusic", change->tick);
        // The error_code overload keeps a filesystem failure from throwing, and such a failure
        // reads as a missing file.
        std::error_code error;
        if (!std::filesystem::is_regular_file(resolveAssetPath(change->fileName), error))
            w.add(change->line, "file", "switchmusic \"" + change->fileName + "\"",
                  "no such file; the show would stop at the switch");
    }
}

} // namespace

// The three groups run in this order on one collector; a (line, kind) pair reported by an earlier
// group suppresses the same pair in a later one.
std::vector<ScriptProblem> scriptWarnings(const Demo& demo) {
    Warnings w(demo);
    checkScenes(demo, w);
    checkPictures(demo, w);
    checkMusic(demo, w);
    return std::move(w.list);
}

std::vector<ScriptProblem> checkScript(Demo& demo) {
    std::vector<ScriptProblem> problems;
    // Load problems go in first, then line warnings, then script warnings; the stable sort keeps
    // this order among problems with the same line and flag.
    demo.loadForCheck(problems);
    for (const auto& warnings :
         {lineWarnings(demo.scriptText, demo.scriptName), scriptWarnings(demo)})
        problems.insert(problems.end(), warnings.begin(), warnings.end());
    // Line 0 belongs to no one line and goes last.
    const auto order = [](const ScriptProblem& p) {
        return std::pair(p.line == 0 ? INT32_MAX : p.line, p.warning);
    };
    std::stable_sort(
        problems.begin(), problems.end(),
        [&](const ScriptProblem& a, const ScriptProblem& b) { return order(a) < order(b); });
    return problems;
}

// An empty list has no errors.
bool hasErrors(const std::vector<ScriptProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const ScriptProblem& p) { return !p.warning; });
}
