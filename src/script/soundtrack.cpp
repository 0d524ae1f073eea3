#include "script/soundtrack.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "sound/module_decoder.h"
#include "sound/stream_decoder.h"
#include "scene/asset_path.h"
#include "script/demo.h"
#include "script/music.h"

namespace {

constexpr size_t kChunkFrames = 4096;

int64_t startFrame(const SoundtrackPiece& piece) {
    return int64_t{piece.startTick} * kMusicFramesPerTick;
}

// The switches in the order they take effect: by tick, and among equal ticks only the
// last in the script (the player applies all due ones in list order, the last one stays).
std::vector<SoundtrackPiece> switchPieces(const Demo& demo) {
    std::vector<SoundtrackPiece> pieces;
    for (const auto& s : demo.musicSwitches) {
        // The first frame plays at tick 0 and fires every switch that is already due.
        pieces.push_back({std::max<int32_t>(s->tick, 0), resolveAssetPath(s->fileName), false});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const SoundtrackPiece& a, const SoundtrackPiece& b) {
                         return a.startTick < b.startTick;
                     });
    std::vector<SoundtrackPiece> kept;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (i + 1 == pieces.size() || pieces[i + 1].startTick != pieces[i].startTick)
            kept.push_back(std::move(pieces[i]));
    return kept;
}

// Skips `count` frames of `source` by rendering them; stops early at its end.
void renderAway(SoundSource& source, int64_t count, std::vector<int16_t>& buffer) {
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count, kChunkFrames));
        if (source.render(buffer.data(), n) == 0) return;
        count -= static_cast<int64_t>(n);
    }
}

// Opens a piece's file so that the next frame it renders is frame `offset` of the piece.
std::unique_ptr<SoundSource> openAt(const SoundtrackPiece& piece, int64_t offset,
                                    std::vector<int16_t>& buffer, std::string& error) {
    if (!piece.module) {
        std::unique_ptr<StreamDecoder> stream = StreamDecoder::open(piece.path, error);
        if (stream) stream->seekFrame(offset);
        return stream;
    }
    std::unique_ptr<ModuleDecoder> module = ModuleDecoder::open(piece.path, error);
    if (module) {
        // As Music::play does at the music's start; then through to the wanted frame.
        module->seekFrame(0);
        renderAway(*module, offset, buffer);
    }
    return module;
}

// Hands `count` frames to the sink: from `source` while it lasts, silence after it or
// without one.
bool emit(SoundSource* source, int64_t count, std::vector<int16_t>& buffer,
          const SoundtrackSink& sink, std::string& error) {
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count, kChunkFrames));
        const size_t got = source ? source->render(buffer.data(), n) : 0;
        if (got < n) {
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got * kAudioChannels),
                      buffer.begin() + static_cast<std::ptrdiff_t>(n * kAudioChannels), 0);
            source = nullptr; // ended
        }
        if (!sink(buffer.data(), n, error)) return false;
        count -= static_cast<int64_t>(n);
    }
    return true;
}

} // namespace

SoundtrackPlan planSoundtrack(const Demo& demo) {
    SoundtrackPlan plan;
    std::vector<SoundtrackPiece> switches = switchPieces(demo);
    // The playmusic music sounds until the first switch, heard only when that span has
    // room after tick 0; a switch at or before its start leaves the player's `playing`
    // flag set, so it never starts later.
    if (demo.music && demo.musicStartTick != -1 && !demo.music->playedPath().empty()) {
        const int64_t firstSwitch =
            switches.empty() ? std::numeric_limits<int64_t>::max() : switches.front().startTick;
        if (firstSwitch > std::max<int64_t>(demo.musicStartTick, 0))
            plan.pieces.push_back(
                {demo.musicStartTick, demo.music->playedPath(), demo.music->playsModule()});
    }
    for (SoundtrackPiece& piece : switches) plan.pieces.push_back(std::move(piece));
    return plan;
}

bool renderSoundtrack(const SoundtrackPlan& plan, int32_t startTick, int64_t frames,
                      const SoundtrackSink& sink, std::string& error) {
    std::vector<int16_t> buffer(kChunkFrames * kAudioChannels);
    const std::vector<SoundtrackPiece>& pieces = plan.pieces;
    int64_t at = int64_t{startTick} * kMusicFramesPerTick;
    // Far more than any track (800,000 years), and `at + frames` cannot overflow.
    const int64_t end = at + std::clamp<int64_t>(frames, 0, int64_t{1} << 60);
    // Span k is silence before the first piece (k = 0), then piece k - 1 until piece k
    // starts. Spans wholly before `at` are passed over, so the one reached holds `at`.
    for (size_t k = 0; k <= pieces.size() && at < end; ++k) {
        const int64_t spanEnd =
            k < pieces.size() ? startFrame(pieces[k]) : std::numeric_limits<int64_t>::max();
        if (spanEnd <= at) continue;
        const int64_t count = std::min(spanEnd, end) - at;
        std::unique_ptr<SoundSource> source;
        if (k > 0) {
            const SoundtrackPiece& piece = pieces[k - 1];
            source = openAt(piece, at - startFrame(piece), buffer, error);
            if (!source) return false;
        }
        if (!emit(source.get(), count, buffer, sink, error)) return false;
        at += count;
    }
    return true;
}
