/*
 * Renders the soundtrack's instruments sample by sample. Each add function builds its voice from a
 * few shared pieces: a seeded noise source, a sine table, a band-limited saw and a state-variable
 * filter. It adds the result into a caller's Stereo buffer and, optionally, into echo and room
 * send vectors. Voices mix by summation, so they can overlap and be added in any order. The apply
 * functions then read a finished send vector, run it through a delay or reverb network, and add
 * the output into the destination buffer, so the sends must be filled before they are called.
 */
#include "synth.h"

#include "geometry.h"
#include "random.h"

#include <algorithm>
#include <cmath>

namespace gen {
namespace {

constexpr double kDt = 1.0 / kSampleRate;
constexpr double kLn2 = 0.69314718055994530942;

// Noise from a fixed generator, so every run renders the same samples.
class Noise {
public:
    // The seed is scrambled by multiplication; xorshift steps then give the same sequence for the
    // same seed.
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Dividing the 32-bit state by 2^31 and subtracting 1 maps it to roughly -1..1.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

// Sine by table lookup with linear interpolation: the voices need many of them.
class SineTable {
public:
    SineTable() {
        // One extra entry at the end of the period lets lookup read table_[i + 1] for the last
        // index without wrapping.
        for (int i = 0; i <= kSize; ++i) table_[i] = std::sin(2 * kPi * i / kSize);
    }
    double operator()(double radians) const {
        double x = radians * (kSize / (2 * kPi));
        // Wraps any angle, negative included, into 0..kSize; for example -pi/2 gives x = -1024,
        // floor(-0.25) = -1, so x becomes 3072, the entry holding sin(3pi/2) = -1.
        x -= std::floor(x / kSize) * kSize;
        int i = static_cast<int>(x);
        // Rounding can leave x equal to kSize after the wrap; clamping keeps i + 1 inside the
        // table.
        if (i >= kSize) i = kSize - 1;
        double f = x - i;
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr int kSize = 4096;
    double table_[kSize + 1];
};
const SineTable fastSin;

// Mixes the start sample with a per-instrument salt, so each hit gets its own repeatable noise
// stream.
uint32_t seedAt(size_t start, uint32_t salt) { return static_cast<uint32_t>(start * 7919u) ^ salt; }

// Band-limited sawtooth (polyBLEP).
class Saw {
public:
    double next(double frequency) {
        double dt = frequency * kDt;
        // The naive ramp 2*phase - 1 jumps from 1 to -1 at the wrap; subtracting the residual
        // smooths the samples on either side of that jump.
        double value = 2 * phase_ - 1 - blep(phase_, dt);
        phase_ += dt;
        if (phase_ >= 1) phase_ -= 1;
        return value;
    }
    void setPhase(double p) { phase_ = p; }

private:
    static double blep(double t, double dt) {
        // Just after the wrap, t/dt runs 0..1 and 2t - t*t - 1 rises from -1 to 0; just before it,
        // (t-1)/dt runs -1..0 and t*t + 2t + 1 rises from 0 to 1.
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1;
        }
        if (t > 1 - dt) {
            t = (t - 1) / dt;
            return t * t + t + t + 1;
        }
        return 0;
    }
    double phase_ = 0;
};

// State-variable filter (trapezoidal); coefficients refreshed by setCutoff.
class Filter {
public:
    void setCutoff(double hz, double q) {
        // Clamping keeps the cutoff below the 22050 Hz Nyquist frequency, where tan would grow
        // without bound; q becomes damping k, so q = 0.7 gives k of about 1.43.
        double g = std::tan(kPi * std::clamp(hz, 20.0, 18000.0) * kDt);
        double k = 1 / q;
        a1_ = 1 / (1 + g * (g + k));
        a2_ = g * a1_;
        a3_ = g * a2_;
        k_ = k;
    }
    // Returns the low-pass output; band() and high() give the others of the same step.
    double low(double v0) {
        // ic1_ and ic2_ are the two integrator states; each call solves one trapezoidal step and
        // updates them, so low() must run once per sample before band() or high() are read.
        double v3 = v0 - ic2_;
        double v1 = a1_ * ic1_ + a2_ * v3;
        double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        band_ = v1;
        high_ = v0 - k_ * v1 - v2;
        return v2;
    }
    double band() const { return band_; }
    double high() const { return high_; }

private:
    double a1_ = 0, a2_ = 0, a3_ = 0, k_ = 1, ic1_ = 0, ic2_ = 0, band_ = 0, high_ = 0;
};

// Adds rather than stores, so every voice and effect sums into the same buffer; the voices bound i
// with endOf.
void mixInto(Stereo& out, size_t i, double left, double right) {
    out.left[i] += static_cast<float>(left);
    out.right[i] += static_cast<float>(right);
}

void sendTo(std::vector<float>* send, size_t i, double value) {
    // A null send or an index past its end is ignored, so a voice can be routed without echo or
    // room.
    if (send && i < send->size()) (*send)[i] += static_cast<float>(value);
}

// Equal-power pan: -1 left, 0 centre, 1 right.
void panGains(double pan, double& left, double& right) {
    // Maps pan -1..1 onto 0..pi/2; at the centre a = pi/4, so both gains are cos(pi/4)*sqrt(2) =
    // 1, while pan -1 gives left 1.414 and right 0.
    double a = (pan + 1) * kPi / 4;
    left = std::cos(a) * std::sqrt(2.0);
    right = std::sin(a) * std::sqrt(2.0);
}

size_t endOf(const Stereo& out, size_t start, size_t length) {
    // A start at or past the end of the buffer yields end <= start, so the voice's loop renders
    // nothing.
    return std::min(out.frames(), start + length);
}

} // namespace

// Note 69 gives 440 Hz and every 12 steps double it, so note 57 gives 220 Hz; fractional notes
// give detuned pitches.
double midiFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

void addKick(Stereo& out, size_t start, double gain) {
    Noise noise(seedAt(start, 1));
    double phase = 0;
    size_t end = endOf(out, start, kSampleRate * 45 / 100);
    for (size_t i = start; i < end; ++i) {
        double t = (i - start) * kDt;
        // Pitch falls from 159 Hz toward 44 Hz with a 30 ms time constant; the phase is
        // accumulated because the frequency changes every sample.
        phase += 2 * kPi * (44 + 115 * std::exp(-t / 0.03)) * kDt;
        // A 2 ms fade-in avoids a click at the onset.
        double body = fastSin(phase) * std::exp(-t / 0.17) * std::min(1.0, t / 0.002);
        double click = noise.next() * std::exp(-t / 0.0025) * 0.25;
        // tanh saturates the body together with the 2.5 ms noise click.
        double v = std::tanh((body + click) * 1.4) * gain;
        mixInto(out, i, v, v);
    }
}

void addSnare(Stereo& out, size_t start, double gain, Bus bus, double room) {
    Noise noise(seedAt(start, 2));
    Filter hp;
    hp.setCutoff(1400, 0.7);
    size_t end = endOf(out, start, kSampleRate * 3 / 10);
    for (size_t i = start; i < end; ++i) {
        double t = (i - start) * kDt;
        double tone = fastSin(2 * kPi * 185 * t) * std::exp(-t / 0.045) * 0.55 +
                      fastSin(2 * kPi * 330 * t) * std::exp(-t / 0.03) * 0.25;
        // Only the high-pass output is used; low() is still called because it advances the filter
        // and sets high() for this sample.
        hp.low(noise.next());
        double rattle = hp.high() * std::exp(-t / 0.085);
        double v = (tone + rattle) * gain;
        mixInto(out, i, v * 0.95, v);
        sendTo(bus.roomSend, i, v * room);
    }
}

void addHat(Stereo& out, size_t start, double gain, bool open, double pan) {
    Noise noise(seedAt(start, open ? 3 : 4));
    Filter hp;
    hp.setCutoff(7000, 0.9);
    double decay = open ? 0.11 : 0.018;
    double l, r;
    panGains(pan, l, r);
    // Rendering lasts six decay constants: 0.66 s open and 0.108 s (4762 samples) closed.
    size_t end = endOf(out, start, static_cast<size_t>(kSampleRate * decay * 6));
    // A few square partials make the noise metallic, as in classic drum machines.
    const double partials[6] = {317.0, 421.0, 537.0, 653.0, 797.0, 1013.0};
    double phases[6] = {};
    double env = gain, fall = std::exp(-kDt / decay);
    for (size_t i = start; i < end; ++i) {
        double metal = 0;
        for (int k = 0; k < 6; ++k) {
            // Phases are in cycles, wrapped to 0..1; the 5.2 factor lifts 317 Hz to about 1648 Hz,
            // and the comparison below turns each partial into a square wave.
            phases[k] += partials[k] * 5.2 * kDt;
            phases[k] -= std::floor(phases[k]);
            metal += phases[k] < 0.5 ? 1 : -1;
        }
        hp.low(noise.next() * 0.7 + metal * 0.06);
        double v = hp.high() * env;
        // Multiplying by exp(-kDt/decay) every sample reproduces exp(-t/decay) without an exp call
        // per sample.
        env *= fall;
        mixInto(out, i, v * l, v * r);
    }
}

void addCrash(Bus bus, size_t start, double gain) {
    // Separate noise streams and filters for each side make the two channels uncorrelated.
    Noise left(seedAt(start, 5)), right(seedAt(start, 6));
    Filter hl, hr;
    hl.setCutoff(4000, 0.7);
    hr.setCutoff(4000, 0.7);
    // bus.dry is dereferenced, so it must be set; the room send may be null.
    size_t end = endOf(*bus.dry, start, kSampleRate * 3);
    for (size_t i = start; i < end; ++i) {
        double t = (i - start) * kDt;
        double env = std::exp(-t / 0.75) * std::min(1.0, t / 0.003) * gain;
        hl.low(left.next());
        hr.low(right.next());
        mixInto(*bus.dry, i, hl.high() * env, hr.high() * env);
        sendTo(bus.roomSend, i, (hl.high() + hr.high()) * env * 0.2);
    }
}

void addBass(Stereo& out, size_t start, size_t length, double note, double gain,
             double brightness) {
    Saw saw;
    Filter lp;
    double f = midiFrequency(note);
    // 1102 samples, about 25 ms of fade after the note's length.
    size_t release = kSampleRate / 40;
    size_t end = endOf(out, start, length + release);
    double phase = 0;
    for (size_t i = start; i < end; ++i) {
        size_t n = i - start;
        double t = n * kDt;
        // The cutoff is recomputed every 16 samples to save tan calls; note 33 (55 Hz) with
        // brightness 1 starts near 1910 Hz and settles toward 410 Hz.
        if (n % 16 == 0) lp.setCutoff(f * 2 + brightness * (300 + 1500 * std::exp(-t / 0.09)), 1.1);
        phase += 2 * kPi * f * kDt;
        double raw = saw.next(f) * 0.7 + fastSin(phase) * 0.6;
        double env = std::min(1.0, t / 0.003);
        // A linear release after length; the loop ends one sample before env would reach 0.
        if (n > length) env *= 1.0 - static_cast<double>(n - length) / release;
        double v = lp.low(raw) * env * gain;
        mixInto(out, i, v, v);
    }
}

void addPadTone(Bus bus, size_t start, size_t length, double note, double gain, double brightness,
                Send send) {
    Saw saws[3];
    Filter lpLeft, lpRight;
    const double detune[3] = {-0.09, 0.0, 0.085};
    double frequency[3];
    for (int k = 0; k < 3; ++k) {
        // Start phases are offset by 0.31 per saw plus a note-dependent amount, so the saws do not
        // start aligned.
        saws[k].setPhase(0.31 * k + std::fmod(note * 0.137, 1.0));
        frequency[k] = midiFrequency(note + detune[k]);
    }
    // An attack of 26460 samples (0.6 s) and a release of 44100 samples (1 s).
    size_t attack = kSampleRate * 6 / 10, release = kSampleRate;
    size_t end = endOf(*bus.dry, start, length + release);
    for (size_t i = start; i < end; ++i) {
        size_t n = i - start;
        if (n % 32 == 0) {
            // The wobble follows absolute time i, so every pad tone shares one 0.25 Hz sweep of
            // 0.8..1.2; the sides move opposite ways, so brightness 2000 gives 1600..2400 Hz left
            // and about 1667..2500 Hz right.
            double wobble = 1 + 0.2 * std::sin(2 * kPi * 0.25 * (i * kDt));
            lpLeft.setCutoff(brightness * wobble, 0.8);
            lpRight.setCutoff(brightness / wobble, 0.8);
        }
        double a = saws[0].next(frequency[0]), b = saws[1].next(frequency[1]),
               c = saws[2].next(frequency[2]);
        double env = std::min(1.0, static_cast<double>(n) / attack);
        if (n > length) env *= std::max(0.0, 1.0 - static_cast<double>(n - length) / release);
        // The centre saw feeds both sides while the detuned outer saws are split between them.
        double l = lpLeft.low(a + 0.6 * b) * env * gain, r = lpRight.low(c + 0.6 * b) * env * gain;
        mixInto(*bus.dry, i, l, r);
        sendTo(bus.echoSend, i, (l + r) * send.echo);
        sendTo(bus.roomSend, i, (l + r) * send.room);
    }
}

void addBell(Bus bus, size_t start, double note, double gain, double pan, Send send) {
    double f = midiFrequency(note), l, r;
    panGains(pan, l, r);
    size_t end = endOf(*bus.dry, start, kSampleRate);
    double carrier = 0, modulator = 0;
    // The index decays faster (0.12 s) than the amplitude (0.3 s), so the tone starts bright and
    // turns pure; both decay by per-sample multiplication.
    double index = 2.2, indexFall = std::exp(-kDt / 0.12), env = gain, fall = std::exp(-kDt / 0.3);
    for (size_t i = start; i < end; ++i) {
        double t = (i - start) * kDt;
        // A modulator at 3.5 times the carrier gives inharmonic sidebands: note 72 (523 Hz) uses a
        // 1831 Hz modulator.
        modulator += 2 * kPi * f * 3.5 * kDt;
        carrier += 2 * kPi * f * kDt;
        double v = fastSin(carrier + index * fastSin(modulator)) * env * std::min(1.0, t / 0.002);
        index *= indexFall;
        env *= fall;
        mixInto(*bus.dry, i, v * l, v * r);
        sendTo(bus.echoSend, i, v * send.echo);
        sendTo(bus.roomSend, i, v * send.room);
    }
}

void addLead(Bus bus, size_t start, size_t length, double note, double gain, double brightness,
             Send send) {
    Saw saw, saw2;
    // Half a cycle apart and 1.004 times higher in frequency, the second saw beats slowly against
    // the first.
    saw2.setPhase(0.5);
    Filter lp;
    double f = midiFrequency(note);
    size_t release = kSampleRate * 15 / 100;
    size_t end = endOf(*bus.dry, start, length + release);
    for (size_t i = start; i < end; ++i) {
        size_t n = i - start;
        double t = n * kDt;
        // A vibrato of 0.22 semitones at 5.5 Hz starts after 0.18 s and fades in over 0.3 s; at
        // full depth the linear form below gives 1.01271 against the exact 1.01279.
        double vibrato =
            t > 0.18 ? 0.22 * fastSin(2 * kPi * 5.5 * (t - 0.18)) * std::min(1.0, (t - 0.18) / 0.3)
                     : 0;
        double freq = f * (1 + vibrato * (kLn2 / 12)); // 2^(v/12) for small v
        // The cutoff starts at f*1.5 + brightness and settles to f*1.5 + 0.45*brightness with a
        // 0.25 s time constant.
        if (n % 16 == 0)
            lp.setCutoff(f * 1.5 + brightness * (0.45 + 0.55 * std::exp(-t / 0.25)), 1.4);
        double raw = saw.next(freq) + 0.6 * saw2.next(freq * 1.004);
        // An 8 ms attack, then a decay to a 72% sustain level.
        double env = std::min(1.0, t / 0.008);
        env *= 0.72 + 0.28 * std::exp(-t / 0.2);
        if (n > length) env *= std::max(0.0, 1.0 - static_cast<double>(n - length) / release);
        double v = lp.low(raw) * env * gain;
        mixInto(*bus.dry, i, v * 0.92, v);
        sendTo(bus.echoSend, i, v * send.echo);
        sendTo(bus.roomSend, i, v * send.room);
    }
}

void addRiser(Bus bus, size_t start, size_t length, double gain) {
    Noise noise(seedAt(start, 9));
    Filter bp;
    size_t end = endOf(*bus.dry, start, length);
    double phase = 0;
    for (size_t i = start; i < end; ++i) {
        // x is the progress through the sweep; length 0 gives end == start, so this division is
        // never reached.
        double x = static_cast<double>(i - start) / length; // 0 .. 1
        // The band-pass centre rises from 300 Hz to 9000 Hz and the sine from 200 Hz to 1600 Hz,
        // while the amplitude grows as x*x.
        if ((i - start) % 32 == 0) bp.setCutoff(300 * std::pow(30.0, x), 2.5);
        bp.low(noise.next());
        phase += 2 * kPi * (200 * std::pow(8.0, x)) * kDt;
        double v = (bp.band() * 1.5 + fastSin(phase) * 0.15) * x * x * gain;
        // The gains move from 1 left and 0.7 right at the start to 0.7 left and 1 right at the
        // end.
        mixInto(*bus.dry, i, v * (1 - 0.3 * x), v * (0.7 + 0.3 * x));
        sendTo(bus.roomSend, i, v * 0.4);
    }
}

void applyEcho(const std::vector<float>& send, Stereo& out, size_t delay, double feedback,
               double level) {
    // Two circular lines of delay samples share one index; delay must be nonzero for the modulo,
    // and send must hold at least out.frames() samples.
    std::vector<double> left(delay, 0.0), right(delay, 0.0);
    Filter tone;
    // The low-pass sits inside the loop, so each pass through the left line darkens the repeat
    // further.
    tone.setCutoff(3500, 0.7);
    size_t at = 0;
    for (size_t i = 0; i < out.frames(); ++i) {
        double fromLeft = left[at], fromRight = right[at];
        // Ping-pong: the input enters on the left, each repeat crosses over.
        left[at] = tone.low(send[i] + fromRight * feedback);
        // One input sample is heard on the left after delay and on the right after 2*delay, then
        // returns scaled by feedback and filtered, heard left after 3*delay.
        right[at] = fromLeft;
        mixInto(out, i, fromLeft * level, fromRight * level);
        at = (at + 1) % delay;
    }
}

void applyRoom(const std::vector<float>& send, Stereo& out, double level) {
    struct Comb {
        std::vector<double> buffer;
        size_t at = 0;
        double store = 0;
        // A feedback comb with a one-pole low-pass in its loop: damp 0.25 keeps a quarter of the
        // previous stored value, so highs die out faster than lows.
        double process(double in, double feedback, double damp) {
            double output = buffer[at];
            store = output * (1 - damp) + store * damp;
            buffer[at] = in + store * feedback;
            at = (at + 1) % buffer.size();
            return output;
        }
    };
    struct AllPass {
        std::vector<double> buffer;
        size_t at = 0;
        // The all-pass with gain 0.5 smears the comb echoes in time.
        double process(double in) {
            double delayed = buffer[at];
            double output = delayed - in;
            buffer[at] = in + delayed * 0.5;
            at = (at + 1) % buffer.size();
            return output;
        }
    };
    const size_t combLengths[4] = {1116, 1277, 1422, 1557}, allPassLengths[2] = {556, 341};
    // The right side's lines are 23 samples longer, which decorrelates the two channels; 1116
    // samples is about 25 ms.
    const size_t spread = 23;
    Comb combs[2][4];
    AllPass allPasses[2][2];
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 4; ++k) combs[c][k].buffer.assign(combLengths[k] + c * spread, 0.0);
        for (int k = 0; k < 2; ++k)
            allPasses[c][k].buffer.assign(allPassLengths[k] + c * spread, 0.0);
    }
    for (size_t i = 0; i < out.frames(); ++i) {
        // Both channels take the same input scaled by 0.2; send must hold at least out.frames()
        // samples.
        double in = send[i] * 0.2;
        double wet[2];
        for (int c = 0; c < 2; ++c) {
            double sum = 0;
            for (Comb& comb : combs[c]) sum += comb.process(in, 0.84, 0.25);
            // The combs run in parallel, and their sum passes through the all-passes in series.
            for (AllPass& ap : allPasses[c]) sum = ap.process(sum);
            wet[c] = sum;
        }
        mixInto(out, i, wet[0] * level, wet[1] * level);
    }
}

} // namespace gen
