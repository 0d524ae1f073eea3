// The one Demo: the script text, every resource and event list it creates, the music,
// the effects and the device handles; it loads the production and plays it frame by frame.
//
// main() makes the audio layer and the Demo, sets the device and audio fields and calls
// load(); the main loop then calls playFrame() once per frame with the demo time in ticks
// (1/20 s). Everything the script creates is owned here and lives as long as the Demo.
#pragma once

#include "pictures/key_map.h"
#include "pictures/offscreen_target.h"
#include "device/device.h"
#include "window/timer.h"
#include "scene/model.h"
#include "scene/texture.h"
#include "script/events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A problem found in the script: its one-line message, which names the script and the
// line, and that line (1-based; 0 when it belongs to no one line) to sort problems by.
struct ScriptProblem {
    int32_t line = 0;
    std::string message;
    bool warning = false; // something a player ignores, not a reason to refuse the script
};

class AudioLayer;
class CrossfadeTarget;
class FadePainter;
class LoaderFont;
class Music;
class VertexBatch;
enum class AudioMode;

class Demo {
public:
    Demo();
    virtual ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Loads everything the script names: the probe surface, the events, the crossfade
    // target, the loader font, every resource (with a progress figure after each), the fade
    // painter, and one warm-up draw of every picture. False with `error` (one line naming
    // the command, the file and the reason) when something could not be loaded.
    bool load(std::string& error);
    // The event pass: every timed command of the script becomes a record. Never fails;
    // names too long to hold are noted in `scriptErrors`.
    void readEvents();
    // The resource pass: every load or create command builds its asset at once.
    bool loadResources(std::string& error);
    // Loads for a check, without a progress font or warm-up draws: the event pass, then
    // every resource command, where one that fails adds its error to `problems` and the
    // pass goes on with the next (its asset is then absent). A resource command that a
    // last line without CR LF leaves undone adds a warning. The event pass's notes come
    // first, then the rest in script order.
    void loadForCheck(std::vector<ScriptProblem>& problems);
    // The resource pass going on past failures: each failing command adds its error (and a
    // command the last line leaves undone, or a scene whose object or flare images failed
    // to load, a warning) to `problems`, in script order.
    void loadEveryResource(std::vector<ScriptProblem>& problems);
    // Draws the frame at `time` ticks between beginScene and endScene (present is left to
    // the caller). May end the process through exitProcess.
    void playFrame(double time);
    // Before the first frame of a run that starts at `time` (a late start, a seek): plays
    // what a run from tick 0 at framesPerSecond would have played before it, without
    // showing it, so that the first frame shows what that run shows at `time`. Motion
    // switches, scene flags, texture turns and scenes' last times follow every earlier
    // frame; lens flares' fades and sizes come from frames drawn unseen just before the
    // last renders of their scene. Music is left to the first frame, which starts it; of
    // the music switches up to `time` only the last one is left to it, to play as far
    // into its stream as that run would be.
    void catchUp(double time);
    // Frees every texture, surface and vertex buffer this Demo made on its device and
    // unbinds them, so that a Demo loaded in its place does not fill the device. Call it
    // outside a frame, once the Demo will draw no more.
    void releaseDeviceResources();

    // The script: a NUL-terminated text with CR LF line ends.
    std::string scriptText;
    const char* script = nullptr;               // scriptText.c_str() once load() has begun
    std::string scriptName = "built-in script"; // for messages
    std::vector<ScriptProblem> scriptErrors;    // problems the event pass met, one line each

    SceneList scenes;
    TextureList textures; // every picture and every object texture
    EventList<TextResource> texts;
    EventList<KeyMap> keyMaps;
    EventList<PlaySceneEvent> playScenes;
    EventList<CrossfadeEvent> crossfades;
    EventList<SwitchKeysEvent> keySwitches;
    EventList<PictureLayer> layers;       // showpic and addpic
    EventList<FadeEvent> fades;           // fadeto and fadefrom
    EventList<SceneFlagEvent> sceneFlags; // hidetranspinfog, flaresize, slowflares
    EventList<RotateTextureEvent> textureTurns;
    EventList<RenderInPictureEvent> sceneRenders;
    EventList<RotatePictureEvent> pictureTurns;
    EventList<TextEvent> textEvents;
    EventList<SwitchMusicEvent> musicSwitches;

    GraphicsDevice* device = nullptr;
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    VertexBatch* triangleBatch = nullptr;
    VertexBatch* lineBatch = nullptr;
    std::unique_ptr<CrossfadeTarget> crossfadeTarget; // always present
    std::unique_ptr<FadePainter> fadePainter;         // always present
    Scene* keySource = nullptr; // the scene whose motions were last put into a crossfading scene
    Scene spareScene;           // a crossfading scene's own motions, kept while it borrows others
    AudioLayer* audioLayer = nullptr; // holds every Music's sounds; made before the Demo
                                      // and outliving it; needed once a Music is made
    std::unique_ptr<Music> music;
    int32_t musicStartTick = -1; // from playmusic; -1 = no music start
    int32_t musicStartLine = 0;  // the script line of that playmusic
    AudioMode audioMode{};       // how a Music made by the script plays (in place of a window)
    std::unique_ptr<LoaderFont> loaderFont;
    SurfaceId probeSurface = 0; // 1x1 in the display format, for lens flares
    PixelFormat depthFormat = PixelFormat::D24S8;
    OffscreenTarget pictureTarget; // the newest createpic's: its depth surface and
                                   // mode serve every picture a scene is rendered into
    std::vector<SurfaceId> pictureDepthSurfaces; // every createpic's, to be released
    int32_t exitTick = -1;                       // from exit; -1 = run until Escape
    // Frames a second of the run, for catchUp: a capture's; a run on screen one a tick.
    int framesPerSecond = 20;
    double timeCorrection = 0.0; // ticks subtracted from the demo time by the player

    // Ends the process at the exit tick or when the music fails during play; tests replace it.
    std::function<void(int status)> exitProcess;
    // The millisecond timer that measures a music switch's load time.
    MillisecondTimer timer = systemMilliseconds;
};
