// Our audio output: 44100 Hz, 16-bit signed stereo, pulled from one sound source at
// a time. Two outputs exist: the default device through SDL, and a silent sink that
// consumes the sound at the real rate (headless and muted runs), so that positions
// advance the same way with or without a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum class AudioMode { Device, NullSink, Mute };

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;
inline constexpr int kAudioBytesPerFrame = 4;

// A decoded piece of music: interleaved 16-bit stereo frames at 44100 Hz.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Writes up to `frames` frames (2 samples each) to `out` and returns how many it
    // wrote; fewer than asked only at the end of the sound.
    virtual size_t render(int16_t* out, size_t frames) = 0;
    // Moves so that the next frame rendered is frame `frame` from the start. A frame
    // past the end leaves the source at its end (it renders nothing).
    virtual void seekFrame(int64_t frame) = 0;
    // The frame the next render starts at, counted from the start. Safe to read from
    // any thread.
    virtual int64_t positionFrames() const = 0;
};

// The one source an output plays, guarded for the output's own thread.
class SourceSlot {
public:
    void set(std::shared_ptr<SoundSource> source);
    // Fills `frames` frames from the source, silence after its end or without one.
    void pull(int16_t* out, size_t frames);

private:
    std::mutex mutex;
    std::shared_ptr<SoundSource> current;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Replaces the sound being played (null: silence). Once this returns the output
    // no longer touches the previous source.
    void setSource(std::shared_ptr<SoundSource> source) { slot.set(std::move(source)); }

protected:
    SourceSlot slot;
};

// The silent sink. It consumes the frames due by its clock each time `pump` runs;
// the clock gives microseconds from any fixed origin and only moves forward.
class NullSink : public AudioOutput {
public:
    using Clock = std::function<int64_t()>;
    explicit NullSink(Clock clock);
    void pump();

private:
    Clock clock;
    int64_t startMicros;
    int64_t consumedFrames = 0;
};

// Opens the default output device, already running (silence until a source is
// set). Null with a one-line reason when there is no usable device.
std::unique_ptr<AudioOutput> openDeviceOutput(std::string& error);
// A silent sink on the steady clock, pumped by its own thread every few ms.
std::unique_ptr<AudioOutput> openNullSinkOutput();

// One library's version as built against and as found at run time.
struct LibraryVersionCheck {
    std::string library;    // as named to the user, e.g. "SDL"
    std::string expected;   // the version we were built against, e.g. "2.26"
    bool compatible = true; // the run-time version serves what we were built against
};

LibraryVersionCheck sdlVersionCheck();
// Shows a message box where a display can show one; otherwise does nothing.
void showAudioMessage(const std::string& caption, const std::string& text);
