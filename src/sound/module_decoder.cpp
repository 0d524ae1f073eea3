#include "sound/module_decoder.h"

#include <libopenmpt/libopenmpt.h>

#include <vector>

std::unique_ptr<ModuleDecoder> ModuleDecoder::open(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readRegularFile(path, kModuleFileLimit, bytes, reason)) {
        error = path + ": " + reason;
        return nullptr;
    }
    // Seeking keeps the notes that are already sounding at the target time.
    const openmpt_module_initial_ctl controls[] = {{"seek.sync_samples", "1"}, {nullptr, nullptr}};
    int code = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_store,
        nullptr, &code, &message, controls);
    if (module == nullptr) {
        error = path + ": not a module libopenmpt can play";
        if (message != nullptr && *message != '\0') error += std::string(" (") + message + ")";
        openmpt_free_string(message);
        return nullptr;
    }
    openmpt_free_string(message);
    // No dither noise: the same module renders the same samples on every run.
    openmpt_module_ctl_set_integer(module, "dither", 0);
    return std::unique_ptr<ModuleDecoder>(new ModuleDecoder(module));
}

ModuleDecoder::~ModuleDecoder() { openmpt_module_destroy(module); }

size_t ModuleDecoder::render(int16_t* out, size_t frames) {
    const size_t done = openmpt_module_read_interleaved_stereo(module, kAudioRate, frames, out);
    position += static_cast<int64_t>(done);
    return done;
}

void ModuleDecoder::seekFrame(int64_t frame) {
    if (frame < 0) frame = 0;
    const double target = static_cast<double>(frame) / kAudioRate;
    // The library lands on the first row that starts at or after the time asked for; ask
    // for earlier times until the row holding the target is reached.
    double reached = openmpt_module_set_position_seconds(module, target);
    for (double back = 0.05; reached > target && back < 2 * target + 0.05; back *= 2)
        reached = openmpt_module_set_position_seconds(module, target > back ? target - back : 0.0);
    // The remainder up to the target is rendered away.
    int64_t rest = frame - static_cast<int64_t>(reached * kAudioRate + 0.5);
    position = frame - (rest > 0 ? rest : 0);
    int16_t scratch[1024 * kAudioChannels];
    while (rest > 0) {
        const size_t n = rest < 1024 ? static_cast<size_t>(rest) : 1024;
        const size_t done = render(scratch, n);
        if (done == 0) {
            position = frame; // past the end: stays silent
            break;
        }
        rest -= static_cast<int64_t>(done);
    }
}

double ModuleDecoder::positionSeconds() const {
    return openmpt_module_get_position_seconds(module);
}

double ModuleDecoder::durationSeconds() const {
    return openmpt_module_get_duration_seconds(module);
}

LibraryVersionCheck moduleLibraryVersionCheck() {
    const uint32_t found = openmpt_get_library_version();
    const uint32_t foundMajor = found >> 24;
    const uint32_t foundMinor = (found >> 16) & 0xFF;
    LibraryVersionCheck check;
    check.library = "libopenmpt";
    check.expected =
        std::to_string(OPENMPT_API_VERSION_MAJOR) + "." + std::to_string(OPENMPT_API_VERSION_MINOR);
    check.compatible =
        foundMajor == OPENMPT_API_VERSION_MAJOR && foundMinor >= OPENMPT_API_VERSION_MINOR;
    return check;
}
