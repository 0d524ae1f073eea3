// The soundtrack: an original piece in A minor at 120 beats per minute, one 4/4 bar per
// 40 ticks of the show, arranged along the show's sections (bars):
//   intro 0-15, tunnel 16-39, knot 40-63, city 64-87, crystal 88-111, planets 112-135,
//   terrain 136-159, outro 160-179.
#include "show.h"

#include "mp3_encoder.h"
#include "synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace gen {
namespace {

// 180 bars of four beats at half a second each make 360 seconds.
constexpr int kBars = 180;
constexpr double kSamplesPerBeat = kSampleRate * 0.5; // 120 bpm

// Converts a bar and beat to a sample index, rounded to the nearest sample. A beat past 4 simply
// runs into later bars, which playMelody relies on when it passes beats counted from a phrase
// start.
size_t at(int bar, double beat) {
    return static_cast<size_t>(std::lround((bar * 4 + beat) * kSamplesPerBeat));
}
size_t beats(double n) { return static_cast<size_t>(std::lround(n * kSamplesPerBeat)); }

enum class Section { Intro, Tunnel, Knot, City, Crystal, Planets, Terrain, Outro };

struct Part {
    Section section;
    int first; // first bar
};
// partOf keeps the last entry whose first bar is not after the given bar, so these entries must
// stay in ascending order.
const Part kParts[] = {{Section::Intro, 0},     {Section::Tunnel, 16},  {Section::Knot, 40},
                       {Section::City, 64},     {Section::Crystal, 88}, {Section::Planets, 112},
                       {Section::Terrain, 136}, {Section::Outro, 160}};

// Bars before 0 fall back to the first part, Intro.
Part partOf(int bar) {
    Part p = kParts[0];
    for (const Part& q : kParts)
        if (bar >= q.first) p = q;
    return p;
}

// A chord: pad tones (MIDI) and the bass root.
struct Chord {
    std::vector<int> tones;
    int bass;
};
// Every chord has four pad tones, which bells needs because its order table indexes tones 0 to 3.
const Chord Am{{57, 60, 64, 69}, 33}, F{{57, 60, 65, 69}, 29}, C{{55, 60, 64, 67}, 36},
    G{{55, 59, 62, 67}, 31}, Em{{55, 59, 64, 67}, 28}, Dm{{57, 62, 65, 69}, 38},
    Fmaj7{{57, 60, 64, 65}, 29}, Em7{{55, 59, 62, 64}, 28}, Dm7{{57, 60, 62, 65}, 38},
    Aadd9{{57, 59, 60, 64}, 33};

const Chord& chordAt(int bar) {
    // Every part starts on a multiple of four bars, so bar % 4 also counts from each part's first
    // bar.
    static const Chord* main[4] = {&Am, &F, &C, &G};
    static const Chord* knot[4] = {&F, &G, &Em, &Am};
    static const Chord* city[4] = {&Dm, &F, &Am, &G};
    static const Chord* crystal[4] = {&Fmaj7, &Em7, &Dm7, &Aadd9};
    static const Chord* closing[4] = {&F, &G, &Am, &Am};
    int k = bar % 4;
    switch (partOf(bar).section) {
    case Section::Knot: return *knot[k];
    case Section::City: return *city[k];
    case Section::Crystal: return *crystal[k];
    case Section::Outro: return *closing[k];
    // Intro, Tunnel, Planets and Terrain share the main progression.
    default: return *main[k];
    }
}

// Melodies as (start beat within the phrase, length in beats, MIDI note).
struct Note {
    double beat, length;
    int note;
};
// The main theme, eight bars over Am F C G.
const std::vector<Note> kTheme = {
    {0, 1, 76},     {1, .5, 69},    {1.5, .5, 72}, {2, 1.5, 76},   {3.5, .5, 74},  {4, 1.5, 72},
    {5.5, .5, 69},  {6, .5, 72},    {6.5, .5, 74}, {7, 1, 72},     {8, 1, 76},     {9, 1, 79},
    {10, .5, 76},   {10.5, .5, 74}, {11, 1, 72},   {12, 3, 74},    {15, 1, 71},    {16, 1, 76},
    {17, .5, 69},   {17.5, .5, 72}, {18, 1.5, 76}, {19.5, .5, 79}, {20, 1.5, 81},  {21.5, .5, 79},
    {22, .5, 77},   {22.5, .5, 76}, {23, 1, 72},   {24, 1.5, 79},  {25.5, .5, 76}, {26, .5, 79},
    {26.5, .5, 81}, {27, 1, 79},    {28, 1, 74},   {29, 1, 76},    {30, 2, 71},
};
// The knot's slower song, eight bars over F G Em Am.
const std::vector<Note> kKnotSong = {
    {0, 2, 69},  {2, 2, 72},    {4, 2, 71},     {6, 2, 74},  {8, 2, 67},  {10, 1, 71},
    {11, 1, 76}, {12, 4, 72},   {16, 2, 69},    {18, 1, 72}, {19, 1, 77}, {20, 2, 79},
    {22, 2, 74}, {24, 1.5, 76}, {25.5, .5, 74}, {26, 2, 71}, {28, 4, 69},
};

// dry collects direct sound, while echo and room are sends that master runs into dry.
// writeSoundtrack sizes all three to the same frame count.
struct Mix {
    Stereo dry;
    std::vector<float> echo, room;
    Bus bus() { return {&dry, &echo, &room}; }
};

// Repeats the 32-beat phrase from firstBar and cuts off at bars × 4 beats. The knot's 14 bars play
// one phrase and then the notes before beat 24 of the second. The break assumes notes are in
// ascending beat order.
void playMelody(Mix& mix, const std::vector<Note>& melody, int firstBar, int bars, int transpose,
                double gain, double brightness) {
    const double phraseBeats = 32;
    for (int rep = 0; rep * phraseBeats < bars * 4; ++rep)
        for (const Note& n : melody) {
            double beat = rep * phraseBeats + n.beat;
            if (beat >= bars * 4) break;
            // Notes sound for 92% of their written length, leaving a short gap before the next.
            addLead(mix.bus(), at(firstBar, beat), beats(n.length * 0.92), n.note + transpose, gain,
                    brightness, {0.35, 0.3});
        }
}

void drums(Mix& mix, int bar, Section s, int inPart) {
    Stereo& d = mix.dry;
    // fill marks the last bar of every eight-bar group within the part.
    bool fill = inPart % 8 == 7;
    switch (s) {
    case Section::Intro:
        if (bar >= 8) {
            addKick(d, at(bar, 0), 0.55);
            addKick(d, at(bar, 2), 0.45);
        }
        if (bar >= 12)
            for (int e = 0; e < 8; ++e)
                addHat(d, at(bar, e * 0.5), e % 2 ? 0.09 : 0.05, false, 0.3);
        // Bar 15 gets a snare roll of 12 sixteenths from beat 1, rising in level into the tunnel.
        if (bar == 15)
            for (int k = 0; k < 12; ++k)
                addSnare(d, at(bar, 1 + k * 0.25), 0.12 + 0.025 * k, mix.bus(), 0.2);
        return;
    case Section::Knot:
        if (inPart >= 22) return;               // the break before the city
        if (inPart >= 16 && inPart < 22) break; // back to full time below
        // Bars 0 to 15 of the knot play this half-time pattern.
        addKick(d, at(bar, 0), 0.8);
        addKick(d, at(bar, 2.5), 0.6);
        addSnare(d, at(bar, 2), 0.45, mix.bus(), 0.35);
        for (int e = 0; e < 8; ++e) addHat(d, at(bar, e * 0.5), e % 2 ? 0.1 : 0.06, false, -0.2);
        return;
    case Section::City:
        for (double b : {0.0, 0.75, 1.5, 2.5, 3.25}) addKick(d, at(bar, b), b == 0 ? 0.8 : 0.6);
        addSnare(d, at(bar, 1), 0.45, mix.bus(), 0.2);
        addSnare(d, at(bar, 3), 0.45, mix.bus(), 0.2);
        addSnare(d, at(bar, 3.75), 0.12, mix.bus(), 0.1);
        for (int k = 0; k < 16; ++k)
            addHat(d, at(bar, k * 0.25), k % 4 == 2 ? 0.11 : 0.05, k == 14, k % 2 ? 0.35 : -0.35);
        if (fill)
            for (int k = 0; k < 4; ++k)
                addSnare(d, at(bar, 3 + k * 0.25), 0.2 + 0.05 * k, mix.bus(), 0.2);
        return;
    case Section::Crystal:
        // Crystal keeps its drums out for its first 8 bars. From bar 16 the quarter-note kick
        // grows each bar, from 0.71 to 0.78.
        if (inPart < 8) return;
        for (int e = 0; e < 8; ++e) addHat(d, at(bar, e * 0.5), e % 2 ? 0.08 : 0.04, false, 0.25);
        addSnare(d, at(bar, 3), 0.18, mix.bus(), 0.6);
        if (inPart >= 16) {
            for (int b = 0; b < 4; ++b) addKick(d, at(bar, b), 0.55 + 0.01 * inPart);
        }
        if (inPart == 23)
            for (int k = 0; k < 16; ++k)
                addSnare(d, at(bar, k * 0.25), 0.08 + 0.02 * k, mix.bus(), 0.25);
        return;
    case Section::Outro:
        if (inPart >= 4) return;
        addKick(d, at(bar, 0), 0.6);
        addSnare(d, at(bar, 2), 0.3, mix.bus(), 0.5);
        for (int e = 0; e < 8; ++e) addHat(d, at(bar, e * 0.5), 0.05, e % 4 == 3, 0.2);
        return;
    default: break;
    }
    // Four to the floor: tunnel, planets, terrain, and the knot's second half.
    bool fast = s == Section::Terrain;
    for (int b = 0; b < 4; ++b) addKick(d, at(bar, b), 0.8);
    addSnare(d, at(bar, 1), 0.45, mix.bus(), 0.25);
    addSnare(d, at(bar, 3), 0.45, mix.bus(), 0.25);
    int steps = fast ? 16 : 8;
    for (int k = 0; k < steps; ++k) {
        double beat = 4.0 * k / steps;
        // 4k/steps is always a multiple of 0.25 and exact in binary, so comparing with 0.5 finds
        // the off-beats exactly.
        bool offbeat = std::fmod(beat, 1.0) == 0.5;
        addHat(d, at(bar, beat), offbeat ? 0.1 : 0.05, offbeat && !fast, k % 2 ? 0.3 : -0.3);
    }
    // Terrain also fills every fourth bar, on top of the eight-bar fill.
    if (fill || (fast && inPart % 4 == 3))
        for (int k = 0; k < 8; ++k)
            addSnare(d, at(bar, 2 + k * 0.25), 0.15 + 0.04 * k, mix.bus(), 0.2);
    // These are the last bars before the knot, terrain and outro, each ending in a rising roll.
    if (bar == 39 || bar == 135 || bar == 159)
        for (int k = 0; k < 16; ++k)
            addSnare(d, at(bar, k * 0.25), 0.1 + 0.025 * k, mix.bus(), 0.25);
}

// Bass notes take the chord's root up an octave (+12), some up two.
void bass(Mix& mix, int bar, Section s, int inPart) {
    const Chord& c = chordAt(bar);
    Stereo& d = mix.dry;
    switch (s) {
    case Section::Intro:
        if (bar >= 8) addBass(d, at(bar, 0), beats(3.8), c.bass + 12, 0.22, 0.2);
        return;
    case Section::Crystal:
        addBass(d, at(bar, 0), beats(3.6), c.bass + 12, 0.2, 0.1);
        if (inPart >= 16)
            for (int e = 1; e < 8; e += 2)
                addBass(d, at(bar, e * 0.5), beats(0.4), c.bass + 12, 0.18, 0.5);
        return;
    case Section::Knot:
        if (inPart >= 22) {
            addBass(d, at(bar, 0), beats(3.8), c.bass + 12, 0.22, 0.2);
            return;
        }
        addBass(d, at(bar, 0), beats(1.4), c.bass + 12, 0.3, 0.6);
        addBass(d, at(bar, 1.5), beats(0.4), c.bass + 24, 0.22, 0.8);
        addBass(d, at(bar, 2.5), beats(1.4), c.bass + 12, 0.28, 0.6);
        return;
    case Section::City: {
        const int pattern[16] = {0, 0, 12, 0, 7, 0, 12, 10, 0, 0, 12, 0, 7, 12, 3, 7};
        for (int k = 0; k < 16; ++k)
            addBass(d, at(bar, k * 0.25), beats(0.2), c.bass + 12 + pattern[k], 0.24,
                    0.4 + 0.6 * (k % 3 == 0));
        return;
    }
    case Section::Terrain:
        for (int k = 0; k < 16; ++k)
            addBass(d, at(bar, k * 0.25), beats(0.22), c.bass + 12 + (k % 4 == 2 ? 12 : 0), 0.24,
                    0.5 + 0.5 * (k % 2));
        return;
    case Section::Outro:
        if (inPart < 16)
            addBass(d, at(bar, 0), beats(3.8), c.bass + 12, 0.22 * (1 - inPart / 20.0), 0.2);
        return;
    default:
        for (int e = 0; e < 8; ++e)
            addBass(d, at(bar, e * 0.5), beats(0.42), c.bass + 12 + (e % 4 == 2 ? 12 : 0), 0.26,
                    0.5 + 0.4 * (e % 2 == 0));
    }
}

void pads(Mix& mix, int bar, Section s, int inPart) {
    const Chord& c = chordAt(bar);
    double gain = 0.045, brightness = 1400;
    switch (s) {
    case Section::Intro:
        // The intro pads grow from a quarter of the gain to full at bar 8, and their brightness
        // rises from 500 to 1850 by bar 15.
        gain *= std::min(1.0, 0.25 + bar / 10.0);
        brightness = 500 + 90 * bar;
        break;
    case Section::Crystal:
        gain *= 1.3;
        brightness = 2200;
        break;
    case Section::City:
        gain *= 0.7;
        brightness = 900;
        break;
    case Section::Outro:
        // Full gain through the outro's bar 14; bar 15 drops to five sixths, and the early return
        // below takes over from bar 16.
        gain *= std::max(0.0, 1.0 - std::max(0, inPart - 14) / 6.0);
        brightness = 1200;
        break;
    case Section::Terrain: brightness = 1800; break;
    default: break;
    }
    if (s == Section::Outro && inPart >= 16) { // the final chord, held while the echo dies
        // Only bar 176 starts the 10-beat Am chord; the last 6 beats of the piece are left for the
        // echo and room to decay.
        if (inPart == 16)
            for (int t : Am.tones)
                addPadTone(mix.bus(), at(bar, 0), beats(10), t, 0.05, 1100, {0.1, 0.5});
        return;
    }
    if (gain <= 0) return;
    for (int t : c.tones)
        addPadTone(mix.bus(), at(bar, 0), beats(4), t, gain, brightness, {0.1, 0.4});
}

void bells(Mix& mix, int bar, Section s, int inPart) {
    const Chord& c = chordAt(bar);
    int rate = 0; // notes per bar
    switch (s) {
    case Section::Intro: rate = bar < 4 ? 0 : (bar < 8 ? 4 : 8); break;
    case Section::Tunnel: rate = inPart >= 8 ? 16 : 8; break;
    case Section::Knot: rate = 8; break;
    case Section::City: rate = 16; break;
    case Section::Crystal: rate = 8; break;
    case Section::Planets: rate = 16; break;
    case Section::Terrain: rate = 16; break;
    case Section::Outro: rate = inPart < 16 ? 4 : 0; break;
    }
    const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    for (int k = 0; k < rate; ++k) {
        // Bells sound an octave above the pad tones. In 16-note bars, the second half of each
        // eight-note run goes up another octave.
        int tone = c.tones[order[k % 8]] + 12 + (k % 8 >= 4 && rate == 16 ? 12 : 0);
        double gain = (k % 4 == 0 ? 0.085 : 0.055) * (s == Section::Crystal ? 1.4 : 1.0);
        // Notes are spread 4/rate beats apart and panned alternately left and right.
        addBell(mix.bus(), at(bar, 4.0 * k / rate), tone, gain, k % 2 ? 0.5 : -0.5, {0.35, 0.35});
    }
}

void compose(Mix& mix) {
    for (int bar = 0; bar < kBars; ++bar) {
        Part part = partOf(bar);
        int inPart = bar - part.first;
        drums(mix, bar, part.section, inPart);
        bass(mix, bar, part.section, inPart);
        pads(mix, bar, part.section, inPart);
        bells(mix, bar, part.section, inPart);
    }
    // Cymbals where sections land, risers into them.
    for (int bar : {16, 24, 32, 40, 48, 56, 64, 72, 80, 104, 112, 120, 128, 136, 144, 152, 160})
        addCrash(mix.bus(), at(bar, 0), 0.22);
    // Each riser spans 8 beats, two bars, and ends on the first bar of the next section.
    for (int bar : {14, 38, 62, 86, 110, 134, 158}) addRiser(mix.bus(), at(bar, 0), beats(8), 0.35);

    // The theme enters at bar 24, eight bars into the tunnel.
    playMelody(mix, kTheme, 24, 16, 0, 0.11, 2600);    // tunnel
    playMelody(mix, kKnotSong, 48, 14, 0, 0.11, 2000); // knot
    playMelody(mix, kTheme, 72, 16, -12, 0.1, 1800);   // city, an octave down
    // Bars 104 to 111, where the crystal's kick enters.
    playMelody(mix, kKnotSong, 104, 8, 0, 0.09, 1600); // crystal's rise
    playMelody(mix, kTheme, 112, 24, 0, 0.12, 3000);   // planets
    playMelody(mix, kTheme, 144, 16, 12, 0.085, 3500); // terrain, an octave up
    playMelody(mix, kKnotSong, 164, 8, 0, 0.08, 1500); // outro
}

// Sums the effects into the dry mix, fades the end, and brings the whole to -2 dBFS: a gentle
// saturation (tanh with a drive of 1.5 after scaling to the peak) rounds off the drum
// transients, so the music sits louder; the headroom keeps the decoded MP3 from clipping.
void master(Mix& mix, std::vector<int16_t>& left, std::vector<int16_t>& right) {
    // The echo repeats after three quarters of a beat.
    applyEcho(mix.echo, mix.dry, beats(0.75), 0.38, 0.55);
    applyRoom(mix.room, mix.dry, 0.9);
    // fade is four bars in samples.
    size_t frames = mix.dry.frames(), fade = at(4, 0);
    float peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        // Over the last four bars the gain falls linearly from 1 toward 0; halfway through the
        // fade it is 0.5.
        float f = i + fade > frames ? static_cast<float>(frames - i) / fade : 1.0f;
        mix.dry.left[i] *= f;
        mix.dry.right[i] *= f;
        peak = std::max({peak, std::abs(mix.dry.left[i]), std::abs(mix.dry.right[i])});
    }
    const double drive = 1.5, ceiling = 0.79;
    // scale maps the peak to 1 before the drive. output places tanh(1.5), the peak, at 0.79 of
    // full scale, about −2 dBFS, so no sample passes 32767. A silent mix keeps scale 1.
    double scale = peak > 0 ? 1.0 / peak : 1.0, output = ceiling / std::tanh(drive) * 32767;
    left.resize(frames);
    right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] =
            static_cast<int16_t>(std::lround(std::tanh(mix.dry.left[i] * scale * drive) * output));
        right[i] =
            static_cast<int16_t>(std::lround(std::tanh(mix.dry.right[i] * scale * drive) * output));
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The inner block frees the float mix buffers before encoding starts.
bool writeSoundtrack(Output& out, double& synthesisSeconds, double& encodingSeconds) {
    auto start = std::chrono::steady_clock::now();
    std::vector<int16_t> left, right;
    {
        size_t frames = at(kBars, 0);
        Mix mix{Stereo(frames), std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
        compose(mix);
        master(mix, left, right);
    }
    synthesisSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    std::vector<uint8_t> mp3;
    std::string error;
    if (!encodeMp3(left, right, kSampleRate, 128, mp3, error))
        return out.fail("music\\afterglow.mp3: " + error);
    encodingSeconds = secondsSince(start);
    return out.bytes("music\\afterglow.mp3", mp3);
}

} // namespace gen
