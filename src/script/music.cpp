/*
 * Keeps the audio output and the decoded sounds, and plays the music through them. AudioLayer
 * holds one output and a table of sounds keyed by handles. Music loads a module or a stream into
 * that table, keeps the handles, and plays the module when it holds one, else the stream, seeking
 * to ticks × kMusicFramesPerTick frames. Every load first calls openOutput, which checks the
 * library versions before opening anything.
 */
#include "script/music.h"

#include "sound/module_decoder.h"
#include "sound/stream_decoder.h"

#include <cstdio>

namespace {

// Every library of the audio layer must serve what we were built against.
bool checkLibraries(AudioMode mode, std::string& error) {
    // The first incompatible library ends the check. The message box is shown only outside
    // AudioMode::NullSink, while `error` gets the message in every mode.
    for (const LibraryVersionCheck& check :
         {sdlVersionCheck(), moduleLibraryVersionCheck(), streamLibraryVersionCheck()}) {
        const std::string message = versionMessage(check);
        if (message.empty()) continue;
        if (mode != AudioMode::NullSink) showAudioMessage("Incorrect " + check.library, message);
        error = message;
        return false;
    }
    return true;
}

} // namespace

std::string versionMessage(const LibraryVersionCheck& check) {
    if (check.compatible) return {};
    return check.library + " version " + check.expected + " was not loaded";
}

bool AudioLayer::openOutput(AudioMode mode, std::string& error) {
    if (!checkLibraries(mode, error)) return false;
    // Once the device has failed, deviceFailed turns every later device request into a silent one.
    const bool wantDevice = mode == AudioMode::Device && !deviceFailed;
    // An output of the wanted kind is kept as it is. A change of kind drops the old output before
    // the new one opens.
    if (output && outputIsDevice == wantDevice) return true;
    output.reset();
    if (wantDevice) {
        std::string reason;
        output = openDeviceOutput(reason);
        if (!output) {
            deviceFailed = true;
            std::fprintf(stderr, "demo: %s; the show plays without sound\n", reason.c_str());
            std::fflush(stderr);
        }
    }
    outputIsDevice = output != nullptr;
    if (!output) output = openSilentOutput();
    return true;
}

// Handles start at 1 and only grow, and release does not reset nextHandle. So 0 never names a
// sound, and a handle that died with a forget or a release is never given out again.
int AudioLayer::add(std::shared_ptr<SoundSource> sound) {
    sounds.emplace(nextHandle, std::move(sound));
    return nextHandle++;
}

std::shared_ptr<SoundSource> AudioLayer::find(int handle) const {
    const auto it = sounds.find(handle);
    return it == sounds.end() ? nullptr : it->second;
}

bool AudioLayer::play(int handle, int64_t frame) {
    const std::shared_ptr<SoundSource> sound = find(handle);
    // The source is detached first: the seek changes the decoder the output would otherwise be
    // reading.
    if (!sound || !output) return false;
    // Detach while seeking so the output never renders from a half-moved decoder.
    output->setSource(nullptr);
    sound->seekFrame(frame);
    playingHandle = handle;
    // playingHandle is recorded even while held, so hold(false) hands this sound over.
    if (!held) output->setSource(sound);
    return true;
}

void AudioLayer::forget(int handle) {
    if (handle == 0) return;
    if (handle == playingHandle) {
        if (output) output->setSource(nullptr);
        playingHandle = 0;
    }
    sounds.erase(handle);
}

void AudioLayer::hold(bool hold) {
    held = hold;
    // Ending a hold gives the output the sound last played. If that sound was forgotten, find
    // yields null and the output stays silent.
    if (output) output->setSource(held ? nullptr : find(playingHandle));
}

void AudioLayer::release() {
    // The output first: it stops pulling before the sounds go.
    output.reset();
    sounds.clear();
    playingHandle = 0;
}

Music::Music(AudioLayer& layer, AudioMode mode) : layer(layer), mode(mode) {}

Music::~Music() {
    // forget ignores a 0 handle, so a Music that never loaded a module or a stream is destroyed
    // without touching the layer.
    layer.forget(module);
    layer.forget(stream);
}

bool Music::loadModule(const std::string& path, std::string& error) {
    if (!layer.openOutput(mode, error)) return false;
    std::shared_ptr<SoundSource> decoder = ModuleDecoder::open(path, error);
    if (!decoder) return false;
    module = layer.add(std::move(decoder));
    playPath = path;
    playModule = true;
    return true;
}

bool Music::loadStream(const std::string& path, std::string& error) {
    if (!layer.openOutput(mode, error)) return false;
    std::shared_ptr<SoundSource> decoder = StreamDecoder::open(path, error);
    if (!decoder) return false;
    stream = layer.add(std::move(decoder));
    module = 0; // the stream replaces a module loaded before it
    playPath = path;
    playModule = false;
    return true;
}

bool Music::play(int ticks) {
    // The module wins when both are held. For example, ticks 10 gives 22050 frames, and -5 gives
    // frame 0.
    return layer.play(module != 0 ? module : stream,
                      static_cast<int64_t>(ticks < 0 ? 0 : ticks) * kMusicFramesPerTick);
}

int64_t Music::positionBytes() const {
    const std::shared_ptr<SoundSource> sound = layer.find(module != 0 ? module : stream);
    // Null when the handle is 0 or its sound was released, which gives -1.
    return sound ? sound->positionFrames() * kAudioBytesPerFrame : -1;
}
