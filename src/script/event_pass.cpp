// The event pass: every timed command of the script becomes one record.
//
// The pass reads the first word of each line; a command's arguments are read from just
// after its word, skipping white space and line ends, and stop at the first text that does
// not fit (the fields not read keep their defaults). The pass then goes on at the line after
// the next CR, so anything after a command's arguments on its line is ignored, and a line
// whose first word is no timed command (a resource command, "//", ...) is skipped whole.
#include "script/command_words.h"
#include "script/demo.h"
#include "script/text_scan.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string_view>

namespace {

using namespace textscan;

constexpr size_t kMaxNameLength = 255;
// Lines the pass reads at most, repeated bodies included: far beyond any real timeline,
// while a repeat count such as 2000000000 would make records until memory runs out.
// The fuzz build stops far sooner: inputs that reach the limit would otherwise take the
// fuzzer's whole time, and the limit's path is the same either way.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr long kMaxLinesRead = 20000;
#else
constexpr long kMaxLinesRead = 1000000;
#endif

// Every word act() takes as a command. `is` receives its command through TimedCommand,
// which does not compile for a word missing here, so act() cannot know more words than
// this table.
constexpr std::string_view kTimedCommands[] = {
    "timeadd",     "repeat",     "endrepeat",  "playscene",   "crossfade",
    "renderinpic", "switchkeys", "playmusic",  "showpic",     "addpic",
    "showtext",    "rotatepic",  "fadeto",     "fadefrom",    "hidetranspinfog",
    "slowflares",  "flaresize",  "rottexture", "switchmusic", "exit",
};

struct TimedCommand {
    consteval TimedCommand(const char* word) : word(word) {
        bool listed = false;
        for (std::string_view known : kTimedCommands) listed = listed || known == word;
        if (!listed) throw "a command word missing from kTimedCommands";
    }
    const char* word;
};

bool is(const std::string& word, TimedCommand command) {
    return strcasecmp(word.c_str(), command.word) == 0;
}

int32_t addTicks(int32_t ticks, int32_t offset) {
    int64_t sum = int64_t{ticks} + offset;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// An end opacity still at this value after reading makes the record hold its start values.
constexpr double kHoldStart = -1.0;

template <size_t N>
void holdStartValuesIfUnset(double (&from)[N], double (&to)[N]) {
    if (to[N - 1] != kHoldStart) return;
    for (size_t i = 0; i < N; ++i) to[i] = from[i];
}

// The line number of a position in the text, counted on from the position asked for
// last, so that a pass moving forward counts each line once. A position before the last
// one is counted from the start, unless the counter is first set back to a copy kept
// from there.
class LineCounter {
public:
    explicit LineCounter(const char* text) : text_(text), at_(text) {}
    int32_t lineOf(const char* p) {
        if (p < at_) *this = LineCounter(text_);
        for (; at_ < p && *at_ != '\0'; ++at_)
            if (*at_ == '\n') ++line_;
        return line_;
    }

private:
    const char* text_;
    const char* at_;
    int32_t line_ = 1;
};

class EventPass {
public:
    explicit EventPass(Demo& demo)
        : demo_(demo), text_(demo.scriptText.c_str()), lines_(text_), loopLines_(text_) {}

    void run() {
        const char* p = text_;
        for (long lines = 0;; ++lines) {
            if (lines == kMaxLinesRead) {
                const int32_t line = lines_.lineOf(p);
                demo_.scriptErrors.push_back({line, demo_.scriptName + " line " +
                                                        std::to_string(line) +
                                                        ": repeat: the loops read more than " +
                                                        std::to_string(kMaxLinesRead) + " lines"});
                return;
            }
            std::string word;
            const char* afterWord = p;
            readWord(afterWord, word);
            skipSpace(p);
            p = act(word, p, afterWord);
            const char* cr = std::strchr(p, '\r');
            if (cr == nullptr) return;
            p = cr + 1;
            if (*p == '\n') ++p;
        }
    }

private:
    // Performs one command; returns the position from which the next CR is looked for.
    const char* act(const std::string& word, const char* at, const char* args);
    void readSwitchMusic(const char* args);
    void readShowText(const char* args);

    void checkName(const char* command, const std::string& name) {
        if (name.size() <= kMaxNameLength) return;
        demo_.scriptErrors.push_back({line_, demo_.scriptName + " line " + std::to_string(line_) +
                                                 ": " + command +
                                                 ": a name or text longer than 255 characters"});
    }

    Demo& demo_;
    const char* text_;
    int32_t timeOffset_ = 0;
    // The one loop record: a repeat inside an open loop replaces it.
    int32_t loopCount_ = 0;
    int32_t loopPeriod_ = 0;
    const char* loopStart_ = nullptr; // just after the word "repeat"; null before any repeat
    int32_t loopBaseOffset_ = 0;
    LineCounter lines_;
    LineCounter loopLines_; // as it stood at the loop's repeat
    int32_t line_ = 1;      // the line of the command being performed
};

const char* EventPass::act(const std::string& word, const char* at, const char* args) {
    line_ = lines_.lineOf(at);
    if (is(word, "timeadd")) {
        int32_t ticks = 0;
        if (readInt(args, ticks)) timeOffset_ = addTicks(timeOffset_, ticks);
    } else if (is(word, "repeat")) {
        FieldReader(args).integer(loopCount_).integer(loopPeriod_);
        loopStart_ = args;
        loopBaseOffset_ = timeOffset_;
        loopLines_ = lines_;
    } else if (is(word, "endrepeat")) {
        // An endrepeat before any repeat has no loop to close and does nothing.
        if (loopStart_ == nullptr) return at;
        if (loopCount_ >= 1) {
            --loopCount_;
            timeOffset_ = addTicks(timeOffset_, loopPeriod_);
            lines_ = loopLines_;
            return loopStart_; // the next line read is the one after the repeat line
        }
        timeOffset_ = loopBaseOffset_;
    } else if (is(word, "playscene")) {
        auto e = std::make_unique<PlaySceneEvent>();
        FieldReader(args)
            .word(e->sceneName)
            .integer(e->start)
            .real(e->speed)
            .integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        checkName("playscene", e->sceneName);
        e->line = line_;
        demo_.playScenes.append(std::move(e));
    } else if (is(word, "crossfade")) {
        auto e = std::make_unique<CrossfadeEvent>();
        FieldReader(args)
            .word(e->sceneName)
            .integer(e->start)
            .integer(e->end)
            .real(e->speed)
            .integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName("crossfade", e->sceneName);
        e->line = line_;
        demo_.crossfades.append(std::move(e));
    } else if (is(word, "renderinpic")) {
        auto e = std::make_unique<RenderInPictureEvent>();
        FieldReader(args)
            .word(e->sceneName)
            .word(e->pictureName)
            .integer(e->start)
            .integer(e->end)
            .real(e->speed)
            .integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName("renderinpic", e->sceneName);
        checkName("renderinpic", e->pictureName);
        e->line = line_;
        demo_.sceneRenders.append(std::move(e));
    } else if (is(word, "switchkeys")) {
        auto e = std::make_unique<SwitchKeysEvent>();
        FieldReader(args).word(e->sceneName).integer(e->tick);
        e->tick = addTicks(e->tick, timeOffset_);
        checkName("switchkeys", e->sceneName);
        e->line = line_;
        demo_.keySwitches.append(std::move(e));
    } else if (is(word, "playmusic")) {
        int32_t tick = 0;
        if (readInt(args, tick)) {
            demo_.musicStartTick = addTicks(tick, timeOffset_);
            demo_.musicStartLine = line_;
        }
    } else if (is(word, "showpic") || is(word, "addpic")) {
        auto e = std::make_unique<PictureLayer>();
        e->to[PictureLayer::Opacity] = kHoldStart;
        FieldReader(args)
            .word(e->pictureName)
            .integer(e->start)
            .integer(e->end)
            .reals(e->from, PictureLayer::ValueCount)
            .reals(e->to, PictureLayer::ValueCount);
        holdStartValuesIfUnset(e->from, e->to);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        e->additive = is(word, "addpic") ? 1 : 0;
        checkName(is(word, "addpic") ? "addpic" : "showpic", e->pictureName);
        e->line = line_;
        demo_.layers.append(std::move(e));
    } else if (is(word, "showtext")) {
        readShowText(args);
    } else if (is(word, "rotatepic")) {
        auto e = std::make_unique<RotatePictureEvent>();
        FieldReader(args)
            .word(e->pictureName)
            .integer(e->start)
            .integer(e->end)
            .real(e->centreX)
            .real(e->centreY)
            .real(e->fromAngle)
            .real(e->toAngle);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName("rotatepic", e->pictureName);
        e->line = line_;
        demo_.pictureTurns.append(std::move(e));
    } else if (is(word, "fadeto") || is(word, "fadefrom")) {
        auto e = std::make_unique<FadeEvent>();
        FieldReader(args).hex(e->colour).integer(e->start).integer(e->end).real(e->fullOpacity);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        e->fadeFrom = is(word, "fadefrom") ? 1 : 0;
        e->line = line_;
        demo_.fades.append(std::move(e));
    } else if (is(word, "hidetranspinfog") || is(word, "slowflares")) {
        auto e = std::make_unique<SceneFlagEvent>();
        int32_t onOff = 0;
        FieldReader(args).word(e->sceneName).integer(e->tick).integer(onOff);
        e->tick = addTicks(e->tick, timeOffset_);
        e->kind =
            is(word, "slowflares") ? SceneFlagEvent::SlowFlares : SceneFlagEvent::HideTranspInFog;
        e->flag = static_cast<uint8_t>(onOff & 0xFF);
        checkName(word.c_str(), e->sceneName);
        e->line = line_;
        demo_.sceneFlags.append(std::move(e));
    } else if (is(word, "flaresize")) {
        auto e = std::make_unique<SceneFlagEvent>();
        FieldReader(args).word(e->sceneName).integer(e->tick).real(e->value);
        e->tick = addTicks(e->tick, timeOffset_);
        e->kind = SceneFlagEvent::FlareSize;
        checkName("flaresize", e->sceneName);
        e->line = line_;
        demo_.sceneFlags.append(std::move(e));
    } else if (is(word, "rottexture")) {
        auto e = std::make_unique<RotateTextureEvent>();
        FieldReader(args)
            .word(e->sceneName)
            .word(e->objectName)
            .integer(e->tick)
            .integer(e->end)
            .reals(e->rate, 3);
        e->tick = addTicks(e->tick, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName("rottexture", e->sceneName);
        checkName("rottexture", e->objectName);
        e->line = line_;
        demo_.textureTurns.append(std::move(e));
    } else if (is(word, "switchmusic")) {
        readSwitchMusic(args);
    } else if (is(word, "exit")) {
        int32_t tick = 0;
        if (readInt(args, tick)) demo_.exitTick = addTicks(tick, timeOffset_);
    }
    return at;
}

// showtext "literal text" keymap ... or showtext textname keymap ...
void EventPass::readShowText(const char* args) {
    auto e = std::make_unique<TextEvent>();
    e->to[TextEvent::Opacity] = kHoldStart;
    const char* p = args;
    skipBlanks(p);
    FieldReader in(args);
    if (*p == '"') {
        const char* close = p + 1;
        while (*close != '\0' && *close != '"') ++close;
        e->text.assign(p + 1, close);
        e->quoted = 1;
        in = FieldReader(*close == '"' ? close + 1 : close);
    } else {
        in.word(e->text);
    }
    in.word(e->keyMapName)
        .integer(e->start)
        .integer(e->end)
        .reals(e->from, TextEvent::ValueCount)
        .reals(e->to, TextEvent::ValueCount);
    holdStartValuesIfUnset(e->from, e->to);
    e->start = addTicks(e->start, timeOffset_);
    e->end = addTicks(e->end, timeOffset_);
    checkName("showtext", e->text);
    checkName("showtext", e->keyMapName);
    e->line = line_;
    demo_.textEvents.append(std::move(e));
}

// switchmusic tick file: the file name is the rest of the line, blanks included. Without a
// CR after it (the last line of the text) no event is made.
void EventPass::readSwitchMusic(const char* args) {
    const char* p = args;
    skipBlanks(p);
    int32_t tick = 0;
    if (*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')) {
        readInt(p, tick);
        skipBlanks(p);
    }
    const char* cr = std::strchr(p, '\r');
    if (cr == nullptr) return;
    auto e = std::make_unique<SwitchMusicEvent>();
    e->fileName.assign(p, cr);
    e->tick = addTicks(tick, timeOffset_);
    checkName("switchmusic", e->fileName);
    e->line = line_;
    demo_.musicSwitches.append(std::move(e));
}

} // namespace

std::vector<std::string_view> eventCommandWords() {
    return {std::begin(kTimedCommands), std::end(kTimedCommands)};
}

void Demo::readEvents() {
    script = scriptText.c_str();
    EventPass(*this).run();
}
