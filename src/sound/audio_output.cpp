// The SDL side of the audio output and the silent sink.
#include "sound/audio_output.h"

#include "sound/library_lookup.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

void SourceSlot::set(std::shared_ptr<SoundSource> source) {
    std::shared_ptr<SoundSource> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        previous = std::move(current);
        current = std::move(source);
    }
    // `previous` may be the last owner; it is destroyed here, outside the lock.
}

void SourceSlot::pull(int16_t* out, size_t frames) {
    size_t written = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (current) written = current->render(out, frames);
    }
    std::memset(out + written * kAudioChannels, 0, (frames - written) * kAudioBytesPerFrame);
}

NullSink::NullSink(Clock clock) : clock(std::move(clock)), startMicros(this->clock()) {}

void NullSink::pump() {
    // Count from the start so that rounding never accumulates.
    const int64_t due = (clock() - startMicros) * kAudioRate / 1000000;
    static constexpr size_t kChunk = 4096;
    int16_t scratch[kChunk * kAudioChannels];
    while (consumedFrames < due) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(due - consumedFrames, kChunk));
        slot.pull(scratch, n);
        consumedFrames += static_cast<int64_t>(n);
    }
}

namespace {

int64_t steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The silent sink driven by a thread of its own on the steady clock.
class PumpedNullSink : public NullSink {
public:
    PumpedNullSink() : NullSink(steadyMicros), worker([this] { run(); }) {}
    ~PumpedNullSink() override {
        {
            std::lock_guard<std::mutex> lock(stopMutex);
            stopping = true;
        }
        wake.notify_one();
        worker.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(stopMutex);
        while (!stopping) {
            lock.unlock();
            pump();
            lock.lock();
            wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping; });
        }
    }

    std::mutex stopMutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread worker; // last: started once everything above exists
};

// ALSA prints its own lines on standard error when it finds no sound card, before SDL
// reports the failure that our one-line warning names; silenceAlsa quiets them.
class DeviceOutput : public AudioOutput {
public:
    ~DeviceOutput() override {
        if (device != 0) SDL_CloseAudioDevice(device);
        if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        releaseAlsa(alsa);
    }

    bool open(std::string& error) {
        alsa = silenceAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("cannot start audio: ") + SDL_GetError();
            return false;
        }
        subsystemStarted = true;
        SDL_AudioSpec wanted{};
        wanted.freq = kAudioRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = kAudioChannels;
        wanted.samples = 1024; // about 23 ms: keeps the sound close to the picture
        wanted.callback = &DeviceOutput::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to whatever the device really takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device == 0) {
            error = std::string("cannot open the audio device: ") + SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

private:
    static void callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<DeviceOutput*>(userdata);
        self->slot.pull(reinterpret_cast<int16_t*>(stream),
                        static_cast<size_t>(len) / kAudioBytesPerFrame);
    }

    SDL_AudioDeviceID device = 0;
    bool subsystemStarted = false;
    void* alsa = nullptr; // the ALSA library, kept loaded with its quiet error handler
};

} // namespace

std::unique_ptr<AudioOutput> openDeviceOutput(std::string& error) {
    auto output = std::make_unique<DeviceOutput>();
    if (!output->open(error)) return nullptr;
    return output;
}

std::unique_ptr<AudioOutput> openNullSinkOutput() { return std::make_unique<PumpedNullSink>(); }

LibraryVersionCheck sdlVersionCheck() {
    SDL_version built;
    SDL_VERSION(&built);
    SDL_version found;
    SDL_GetVersion(&found);
    LibraryVersionCheck check;
    check.library = "SDL";
    check.expected = std::to_string(built.major) + "." + std::to_string(built.minor);
    check.compatible = found.major == built.major && found.minor >= built.minor;
    return check;
}

void showAudioMessage(const std::string& caption, const std::string& text) {
    // Without a video driver (headless) SDL has nowhere to show the box; it then
    // just reports failure, which we ignore: the caller also prints the text.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}
