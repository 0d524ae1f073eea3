// Tracker modules (MOD, S3M, XM, IT and the other formats libopenmpt reads),
// rendered to 44100 Hz 16-bit stereo.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "imagefile/regular_file.h"
#include "sound/audio_output.h"

// A module is read whole into memory; the largest ones hold tens of megabytes of samples.
inline constexpr FileSizeLimit kModuleFileLimit{"a module file", 256 * kMegabyte};

struct openmpt_module;

class ModuleDecoder : public SoundSource {
public:
    // Reads the whole file (a regular file within kModuleFileLimit) and opens it as a module; null with a one-line message
    // naming the file when it cannot be read or is no module.
    static std::unique_ptr<ModuleDecoder> open(const std::string& path, std::string& error);
    ~ModuleDecoder() override;
    ModuleDecoder(const ModuleDecoder&) = delete;
    ModuleDecoder& operator=(const ModuleDecoder&) = delete;

    size_t render(int16_t* out, size_t frames) override;
    // Jumps to the row playing at that time, with the notes already sounding there,
    // then renders away the rest of the distance so the time matches to the frame.
    void seekFrame(int64_t frame) override;
    int64_t positionFrames() const override { return position.load(); }

    // The library's own idea of where it is and how long the module plays.
    double positionSeconds() const;
    double durationSeconds() const;

private:
    explicit ModuleDecoder(openmpt_module* module) : module(module) {}

    openmpt_module* module;
    std::atomic<int64_t> position{0};
};

LibraryVersionCheck moduleLibraryVersionCheck();
