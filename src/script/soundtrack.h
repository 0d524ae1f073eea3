// The show's sound track rendered offline: what a run from tick 0 plays, computed from
// the loaded script, and rendered from the music files by decoders of its own, so that a
// capture on a fixed clock gets the same sound the live output would have played.
//
// Time: sample frame n of a render that starts at tick T is the sound of tick
// T + n / 2205 (44100 Hz, 2205 frames per tick). A piece starting at tick s plays its
// frame F - s * 2205 at absolute frame F = tick * 2205, so every boundary falls on an
// exact sample frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Demo;

// One piece of music on the timeline: `path` plays from its beginning at `startTick`
// (position 0 there) until the next piece starts or it ends.
struct SoundtrackPiece {
    int32_t startTick = 0;
    std::string path;
    bool module = false;
};

// Pieces in the order they sound; each starts no earlier than the one before.
struct SoundtrackPlan {
    std::vector<SoundtrackPiece> pieces;
};

// What a run from tick 0 plays, from the loaded Demo (call after Demo::load): the music
// of loadmod/loadstream from the playmusic tick, then each switchmusic stream from its
// tick. A switch at a negative tick fires with the first frame and starts at tick 0.
SoundtrackPlan planSoundtrack(const Demo& demo);

// Receives rendered frames (interleaved 16-bit stereo); false stops the render, with
// `error` saying why.
using SoundtrackSink =
    std::function<bool(const int16_t* samples, size_t frames, std::string& error)>;

// Renders `frames` sample frames (44100 Hz, interleaved 16-bit stereo) starting at the
// sound of tick `startTick`, handing them in chunks of at most 4096 frames to `sink`.
// Opens its own decoders (never the live ones), one piece at a time, when the render
// reaches it. A stream is seeked (gapless, sample-exact); a module is rendered from its
// start and the frames before the wanted one are dropped, because a module seek lands on
// a row and restarts the notes there, which is not the sound of a run through it.
// Silence before the first
// piece and after a piece's end. False with one line naming the file when a piece cannot
// be opened, or with the sink's error.
bool renderSoundtrack(const SoundtrackPlan& plan, int32_t startTick, int64_t frames,
                      const SoundtrackSink& sink, std::string& error);
