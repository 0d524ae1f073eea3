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
constexpr long kMaxLinesRead = 1000000;

// Every word act() takes as a command. `is` receives its command through TimedCommand,
// which does not compile for a word missing here, so act() cannot know more words than
// this table.
constexpr std::string_view kTimedCommands[] = {
    "timeadd", "repeat", "endrepeat",
    "playscene", "crossfade", "renderinpic", "switchkeys", "playmusic",
    "showpic", "addpic", "showtext", "rotatepic", "fadeto", "fadefrom",
    "hidetranspinfog", "slowflares", "flaresize", "rottexture", "switchmusic", "exit",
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

class EventPass {
public:
    explicit EventPass(Demo& demo) : demo_(demo), text_(demo.scriptText.c_str()) {}

    void run() {
        const char* p = text_;
        for (long lines = 0;; ++lines) {
            if (lines == kMaxLinesRead) {
                demo_.scriptErrors.push_back(
                    demo_.scriptName + " line " + std::to_string(lineNumberAt(text_, p - text_)) +
                    ": repeat: the loops read more than " + std::to_string(kMaxLinesRead) +
                    " lines");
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
    void readSwitchMusic(const char* at, const char* args);
    void readShowText(const char* at, const char* args);

    void checkName(const char* at, const char* command, const std::string& name) {
        if (name.size() <= kMaxNameLength) return;
        demo_.scriptErrors.push_back(
            demo_.scriptName + " line " + std::to_string(lineNumberAt(text_, at - text_)) +
            ": " + command + ": a name or text longer than 255 characters");
    }

    Demo& demo_;
    const char* text_;
    int32_t timeOffset_ = 0;
    // The one loop record: a repeat inside an open loop replaces it.
    int32_t loopCount_ = 0;
    int32_t loopPeriod_ = 0;
    const char* loopStart_ = nullptr;  // just after the word "repeat"; null before any repeat
    int32_t loopBaseOffset_ = 0;
};

const char* EventPass::act(const std::string& word, const char* at, const char* args) {
    if (is(word, "timeadd")) {
        int32_t ticks = 0;
        if (readInt(args, ticks)) timeOffset_ = addTicks(timeOffset_, ticks);
    } else if (is(word, "repeat")) {
        FieldReader(args).integer(loopCount_).integer(loopPeriod_);
        loopStart_ = args;
        loopBaseOffset_ = timeOffset_;
    } else if (is(word, "endrepeat")) {
        // An endrepeat before any repeat has no loop to close and does nothing.
        if (loopStart_ == nullptr) return at;
        if (loopCount_ >= 1) {
            --loopCount_;
            timeOffset_ = addTicks(timeOffset_, loopPeriod_);
            return loopStart_;  // the next line read is the one after the repeat line
        }
        timeOffset_ = loopBaseOffset_;
    } else if (is(word, "playscene")) {
        auto e = std::make_unique<PlaySceneEvent>();
        FieldReader(args).word(e->sceneName).integer(e->start).real(e->speed)
            .integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        checkName(at, "playscene", e->sceneName);
        demo_.playScenes.append(std::move(e));
    } else if (is(word, "crossfade")) {
        auto e = std::make_unique<CrossfadeEvent>();
        FieldReader(args).word(e->sceneName).integer(e->start).integer(e->end).real(e->speed)
            .integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName(at, "crossfade", e->sceneName);
        demo_.crossfades.append(std::move(e));
    } else if (is(word, "renderinpic")) {
        auto e = std::make_unique<RenderInPictureEvent>();
        FieldReader(args).word(e->sceneName).word(e->pictureName).integer(e->start)
            .integer(e->end).real(e->speed).integer(e->sceneTimeOffset);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName(at, "renderinpic", e->sceneName);
        checkName(at, "renderinpic", e->pictureName);
        demo_.sceneRenders.append(std::move(e));
    } else if (is(word, "switchkeys")) {
        auto e = std::make_unique<SwitchKeysEvent>();
        FieldReader(args).word(e->sceneName).integer(e->tick);
        e->tick = addTicks(e->tick, timeOffset_);
        checkName(at, "switchkeys", e->sceneName);
        demo_.keySwitches.append(std::move(e));
    } else if (is(word, "playmusic")) {
        int32_t tick = 0;
        if (readInt(args, tick)) demo_.musicStartTick = addTicks(tick, timeOffset_);
    } else if (is(word, "showpic") || is(word, "addpic")) {
        auto e = std::make_unique<PictureLayer>();
        e->to[PictureLayer::Opacity] = kHoldStart;
        FieldReader(args).word(e->pictureName).integer(e->start).integer(e->end)
            .reals(e->from, PictureLayer::ValueCount).reals(e->to, PictureLayer::ValueCount);
        holdStartValuesIfUnset(e->from, e->to);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        e->additive = is(word, "addpic") ? 1 : 0;
        checkName(at, is(word, "addpic") ? "addpic" : "showpic", e->pictureName);
        demo_.layers.append(std::move(e));
    } else if (is(word, "showtext")) {
        readShowText(at, args);
    } else if (is(word, "rotatepic")) {
        auto e = std::make_unique<RotatePictureEvent>();
        FieldReader(args).word(e->pictureName).integer(e->start).integer(e->end).real(e->centreX)
            .real(e->centreY).real(e->fromAngle).real(e->toAngle);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName(at, "rotatepic", e->pictureName);
        demo_.pictureTurns.append(std::move(e));
    } else if (is(word, "fadeto") || is(word, "fadefrom")) {
        auto e = std::make_unique<FadeEvent>();
        FieldReader(args).hex(e->colour).integer(e->start).integer(e->end).real(e->fullOpacity);
        e->start = addTicks(e->start, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        e->fadeFrom = is(word, "fadefrom") ? 1 : 0;
        demo_.fades.append(std::move(e));
    } else if (is(word, "hidetranspinfog") || is(word, "slowflares")) {
        auto e = std::make_unique<SceneFlagEvent>();
        int32_t onOff = 0;
        FieldReader(args).word(e->sceneName).integer(e->tick).integer(onOff);
        e->tick = addTicks(e->tick, timeOffset_);
        e->kind = is(word, "slowflares") ? SceneFlagEvent::SlowFlares
                                         : SceneFlagEvent::HideTranspInFog;
        e->flag = static_cast<uint8_t>(onOff & 0xFF);
        checkName(at, word.c_str(), e->sceneName);
        demo_.sceneFlags.append(std::move(e));
    } else if (is(word, "flaresize")) {
        auto e = std::make_unique<SceneFlagEvent>();
        FieldReader(args).word(e->sceneName).integer(e->tick).real(e->value);
        e->tick = addTicks(e->tick, timeOffset_);
        e->kind = SceneFlagEvent::FlareSize;
        checkName(at, "flaresize", e->sceneName);
        demo_.sceneFlags.append(std::move(e));
    } else if (is(word, "rottexture")) {
        auto e = std::make_unique<RotateTextureEvent>();
        FieldReader(args).word(e->sceneName).word(e->objectName).integer(e->tick)
            .integer(e->end).reals(e->rate, 3);
        e->tick = addTicks(e->tick, timeOffset_);
        e->end = addTicks(e->end, timeOffset_);
        checkName(at, "rottexture", e->sceneName);
        checkName(at, "rottexture", e->objectName);
        demo_.textureTurns.append(std::move(e));
    } else if (is(word, "switchmusic")) {
        readSwitchMusic(at, args);
    } else if (is(word, "exit")) {
        int32_t tick = 0;
        if (readInt(args, tick)) demo_.exitTick = addTicks(tick, timeOffset_);
    }
    return at;
}

// showtext "literal text" keymap ... or showtext textname keymap ...
void EventPass::readShowText(const char* at, const char* args) {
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
    in.word(e->keyMapName).integer(e->start).integer(e->end)
        .reals(e->from, TextEvent::ValueCount).reals(e->to, TextEvent::ValueCount);
    holdStartValuesIfUnset(e->from, e->to);
    e->start = addTicks(e->start, timeOffset_);
    e->end = addTicks(e->end, timeOffset_);
    checkName(at, "showtext", e->text);
    checkName(at, "showtext", e->keyMapName);
    demo_.textEvents.append(std::move(e));
}

// switchmusic tick file: the file name is the rest of the line, blanks included. Without a
// CR after it (the last line of the text) no event is made.
void EventPass::readSwitchMusic(const char* at, const char* args) {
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
    e->line = lineNumberAt(text_, at - text_);
    e->tick = addTicks(tick, timeOffset_);
    checkName(at, "switchmusic", e->fileName);
    demo_.musicSwitches.append(std::move(e));
}

}  // namespace

std::vector<std::string_view> eventCommandWords() {
    return {std::begin(kTimedCommands), std::end(kTimedCommands)};
}

void Demo::readEvents() {
    script = scriptText.c_str();
    EventPass(*this).run();
}
