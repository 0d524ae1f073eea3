#include "script/music.h"

#include <map>

#include "platform/module_decoder.h"
#include "platform/stream_decoder.h"

namespace {

// What the audio layer holds between loads and `releaseAudio`: the running output
// and the loaded sounds, reached by the handles the `Music` objects keep. Only the
// main thread touches it; the output's own thread sees only the source it plays.
struct AudioLayer {
    std::unique_ptr<AudioOutput> output;
    AudioMode outputMode = AudioMode::Device;
    std::map<int, std::shared_ptr<SoundSource>> sounds;
    int nextHandle = 1;

    ~AudioLayer() { release(); }

    void release()
    {
        // The output first: it stops pulling before the sounds go.
        output.reset();
        sounds.clear();
    }

    std::shared_ptr<SoundSource> find(int handle) const
    {
        const auto it = sounds.find(handle);
        return it == sounds.end() ? nullptr : it->second;
    }

    int add(std::shared_ptr<SoundSource> sound)
    {
        sounds.emplace(nextHandle, std::move(sound));
        return nextHandle++;
    }
};

AudioLayer& audioLayer()
{
    static AudioLayer layer;
    return layer;
}

// Every library of the audio layer must serve what we were built against.
bool checkLibraries(AudioMode mode, std::string& error)
{
    for (const LibraryVersionCheck& check :
         {sdlVersionCheck(), moduleLibraryVersionCheck(), streamLibraryVersionCheck()}) {
        const std::string message = versionMessage(check);
        if (message.empty())
            continue;
        if (mode != AudioMode::NullSink)
            showAudioMessage("Incorrect " + check.library, message);
        error = message;
        return false;
    }
    return true;
}

} // namespace

std::string versionMessage(const LibraryVersionCheck& check)
{
    if (check.compatible)
        return {};
    return check.library + " version " + check.expected + " was not loaded";
}

void releaseAudio()
{
    audioLayer().release();
}

Music::Music(AudioMode mode) : mode(mode) {}

Music::~Music() = default;

bool Music::prepareOutput(std::string& error)
{
    if (!checkLibraries(mode, error))
        return false;
    AudioLayer& layer = audioLayer();
    const bool wantDevice = mode == AudioMode::Device;
    if (layer.output && (layer.outputMode == AudioMode::Device) == wantDevice)
        return true;
    layer.output.reset();
    layer.output = wantDevice ? openDeviceOutput(error) : openNullSinkOutput();
    if (!layer.output)
        return false;
    layer.outputMode = mode;
    return true;
}

bool Music::loadModule(const std::string& path, std::string& error)
{
    if (!prepareOutput(error))
        return false;
    std::shared_ptr<SoundSource> decoder = ModuleDecoder::open(path, error);
    if (!decoder)
        return false;
    module = audioLayer().add(std::move(decoder));
    playPath = path;
    playModule = true;
    return true;
}

bool Music::loadStream(const std::string& path, std::string& error)
{
    if (!prepareOutput(error))
        return false;
    std::shared_ptr<SoundSource> decoder = StreamDecoder::open(path, error);
    if (!decoder)
        return false;
    stream = audioLayer().add(std::move(decoder));
    module = 0; // the stream replaces a module loaded before it
    playPath = path;
    playModule = false;
    return true;
}

bool Music::play(int ticks)
{
    AudioLayer& layer = audioLayer();
    const std::shared_ptr<SoundSource> sound = layer.find(module != 0 ? module : stream);
    if (!sound || !layer.output)
        return false;
    // Detach while seeking so the output never renders from a half-moved decoder.
    layer.output->setSource(nullptr);
    sound->seekFrame(static_cast<int64_t>(ticks < 0 ? 0 : ticks) * kMusicFramesPerTick);
    layer.output->setSource(sound);
    return true;
}

int64_t Music::positionBytes() const
{
    const std::shared_ptr<SoundSource> sound = audioLayer().find(module != 0 ? module : stream);
    return sound ? sound->positionFrames() * kAudioBytesPerFrame : -1;
}
