// The production's sound track: one tracker module or one MP3 stream, played from
// a timeline position by our own small audio layer (src/sound/audio_output.h).
//
// Time on the music: one tick is 8820 bytes of decoded 44100 Hz 16-bit stereo
// output (2205 frames, 50 ms), so the timeline and the sound stay together because
// `play` starts the music at the position matching the demo time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "sound/audio_output.h"

inline constexpr int64_t kMusicBytesPerTick = 8820;
inline constexpr int64_t kMusicFramesPerTick = 2205;

// What the audio output holds between loads and `release`: the running output and the
// loaded sounds, reached by the handles the `Music` objects keep. The program makes one
// before any Music and hands it to each; it must outlive them all. Only the main thread
// touches it; the output's own thread sees only the source it plays.
class AudioLayer {
public:
    // Opens the silent sink the layer plays on without a device. The program's runs on
    // the steady clock; a test passes one on a clock it moves itself.
    using SilentOutputOpener = std::function<std::unique_ptr<AudioOutput>()>;

    explicit AudioLayer(SilentOutputOpener openSilentOutput = openNullSinkOutput)
        : openSilentOutput(std::move(openSilentOutput)) {}
    ~AudioLayer() { release(); }
    AudioLayer(const AudioLayer&) = delete;
    AudioLayer& operator=(const AudioLayer&) = delete;

    // Makes sure an output of `mode`'s kind (the device, or a silent sink) is running,
    // after checking the audio libraries. False with a one-line message. A device that
    // cannot be opened is no failure: one warning line on standard error names the reason,
    // and from then on the sound goes to the silent sink (the show plays on the system
    // clock, as muted) without the device being tried again.
    bool openOutput(AudioMode mode, std::string& error);
    // Keeps `sound` and returns its handle (never 0).
    int add(std::shared_ptr<SoundSource> sound);
    // The sound of `handle`; null when it is 0 or released.
    std::shared_ptr<SoundSource> find(int handle) const;
    // Seeks the sound of `handle` to `frame` and hands it to the output (while held, the
    // output gets it when the hold ends). False when the sound or the output is gone.
    bool play(int handle, int64_t frame);
    // Drops the sound of `handle`; the output falls silent if it was playing it.
    void forget(int handle);
    // While held the output is silent and the playing sound keeps its position: a pause.
    void hold(bool held);
    // Sounds kept, released or forgotten ones not counted.
    size_t soundCount() const { return sounds.size(); }
    // Releases everything: the output device and every loaded module and stream. Handles
    // held by `Music` objects are dead afterwards; the next load opens the output again.
    void release();

private:
    SilentOutputOpener openSilentOutput;
    std::unique_ptr<AudioOutput> output;
    bool outputIsDevice = false;
    bool deviceFailed = false;
    std::map<int, std::shared_ptr<SoundSource>> sounds;
    int nextHandle = 1;
    int playingHandle = 0; // the sound last handed to play; 0 none
    bool held = false;
};

class Music {
public:
    // The music's sounds are kept in `layer`. `mode` chooses where the sound goes: the
    // default output device, a silent sink that consumes the music at the real rate
    // (headless runs), or the same silent sink for a run with a display (--mute).
    Music(AudioLayer& layer, AudioMode mode);
    // Forgets its sounds in the layer, silencing the output if it played one of them.
    ~Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Opens a tracker module (MOD, S3M, XM, IT, ...) and makes sure the audio output
    // is running. False with a one-line message naming the file or the problem.
    bool loadModule(const std::string& path, std::string& error);
    // Opens an MP3 stream the same way. A stream replaces a module held before it,
    // so that `play` starts the stream.
    bool loadStream(const std::string& path, std::string& error);
    // Starts the music `ticks` ticks in (negative counts as 0), sample-exactly for a
    // stream and at the matching time for a module. Returns at once; the music then
    // plays on its own. False when nothing loaded is alive (never loaded, or
    // released with the audio layer since).
    bool play(int ticks);

    // Position of the sound the output takes next, in bytes of decoded output from
    // the start of the current music (8820 per tick); -1 when nothing is loaded.
    int64_t positionBytes() const;
    bool holdsModule() const { return module != 0; }
    bool holdsStream() const { return stream != 0; }
    // The file `play` starts and whether it is a module: the last successful load
    // (a stream loaded over a module replaces it, a module loaded over a stream is
    // played in its place). Empty before any load; kept through the audio layer's
    // release, so an offline render can open the same file again.
    const std::string& playedPath() const { return playPath; }
    bool playsModule() const { return playModule; }

    // Set by the player when it has started the music; false at construction.
    bool playing = false;

private:
    AudioLayer& layer;
    AudioMode mode;
    // Handles into the audio layer's table; 0 when none. They die with its release.
    int module = 0;
    int stream = 0;
    std::string playPath;
    bool playModule = false;
};

// Empty when `check` is compatible; otherwise "<library> version X was not loaded".
std::string versionMessage(const LibraryVersionCheck& check);
