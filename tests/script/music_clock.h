// A silent sound output on a clock the test moves: music positions follow the test's
// steps, never the machine's load or the wall clock.
#pragma once

#include "script/music.h"
#include "sound/audio_output.h"

#include <cstdint>
#include <memory>

class MusicClock {
public:
    // For an AudioLayer: each output it opens without a device runs on this clock.
    AudioLayer::SilentOutputOpener opener() {
        return [this] { return std::make_unique<Sink>(*this); };
    }
    // Moves the clock on; the open sink consumes the sound due by then.
    void advanceMilliseconds(int64_t milliseconds) {
        micros += milliseconds * 1000;
        if (sink) sink->pump();
    }

private:
    class Sink : public NullSink {
    public:
        explicit Sink(MusicClock& clock)
            : NullSink([&clock] { return clock.micros; }), clock(clock) {
            clock.sink = this;
        }
        ~Sink() override {
            if (clock.sink == this) clock.sink = nullptr;
        }

    private:
        MusicClock& clock;
    };

    int64_t micros = 0;
    Sink* sink = nullptr; // the output the layer holds now; null once it is released
};
