// Sound synthesis for the soundtrack: drum, bass, pad, bell and lead voices that add
// themselves into stereo buffers, and the delay and reverb they are sent to.
// Samples are floats at 44100 Hz; a voice starting past the end of the buffer is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gen {

constexpr int kSampleRate = 44100;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

// Where a voice goes: the dry mix, and how much of it is sent to the echo and the room.
struct Bus {
    Stereo* dry = nullptr;
    std::vector<float>* echoSend = nullptr;
    std::vector<float>* roomSend = nullptr;
};

struct Send {
    double echo = 0, room = 0;
};

double midiFrequency(double note);

void addKick(Stereo& out, size_t start, double gain);
void addSnare(Stereo& out, size_t start, double gain, Bus bus, double room);
void addHat(Stereo& out, size_t start, double gain, bool open, double pan);
void addCrash(Bus bus, size_t start, double gain);
void addBass(Stereo& out, size_t start, size_t length, double note, double gain, double brightness);
// One chord tone of the pad: detuned saws spread left and right, slow attack and release.
void addPadTone(Bus bus, size_t start, size_t length, double note, double gain, double brightness,
                Send send);
void addBell(Bus bus, size_t start, double note, double gain, double pan, Send send);
void addLead(Bus bus, size_t start, size_t length, double note, double gain, double brightness,
             Send send);
// A noise sweep rising over `length` samples, ending where the next section starts.
void addRiser(Bus bus, size_t start, size_t length, double gain);

// A ping-pong echo of `delay` samples with feedback, added to `out`.
void applyEcho(const std::vector<float>& send, Stereo& out, size_t delay, double feedback,
               double level);
// A small stereo room (parallel combs into all-passes), added to `out`.
void applyRoom(const std::vector<float>& send, Stereo& out, double level);

} // namespace gen
