/*
 * Reports, without changing anything, how the resource and event passes would read each line of a
 * script's text. lineWarnings finds each line's first word and then takes one of four paths. A
 * timed command has its fields checked against its Layout by FieldCheck. switchmusic and setfont
 * have the rest of their line checked. An unknown word that starts with a letter gets the closest
 * command word from editDistance. FieldCheck gathers notes while reading fields with the same
 * readers the passes use, and joined makes them one warning text per line.
 */
#include "script/line_check.h"

#include "script/command_words.h"
#include "script/text_scan.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace textscan;

// Chooses the reader readField uses: Word and Text both go through readWord, Int through readInt
// into 32 bits, Real through readReal and Hex through readHex.
enum class Kind { Word, Int, Real, Hex, Text };

struct Field {
    // Used only in note texts.
    const char* name;
    Kind kind;
};

// The fields of a timed command in the order the event pass reads them. The fields from
// `required` on may be left out; the last `endValues` of them go together, all or none.
struct Layout {
    const char* word;
    std::vector<Field> fields;
    // Index of the first field that may be left out. For example, showpic has 13 fields, required
    // 8 and endValues 5, so start to opacity must be present and the five end values form one
    // all-or-none group.
    size_t required;
    size_t endValues = 0;
};

// The table is built once, in a function-local static, on the first call. The local Fields only
// feed that first build, and layoutOf's pointers into the table stay valid for the whole run.
const std::vector<Layout>& timedLayouts() {
    const Field scene{"scene", Kind::Word}, picture{"picture", Kind::Word};
    const Field start{"start", Kind::Int}, end{"end", Kind::Int}, tick{"tick", Kind::Int};
    const Field speed{"speed", Kind::Real}, offset{"scene time offset", Kind::Int};
    // Shared by showpic and addpic: the picture, start and end, then five start values and the
    // five matching end values.
    const std::vector<Field> layer = {picture,
                                      start,
                                      end,
                                      {"x", Kind::Real},
                                      {"y", Kind::Real},
                                      {"width", Kind::Real},
                                      {"height", Kind::Real},
                                      {"opacity", Kind::Real},
                                      {"end x", Kind::Real},
                                      {"end y", Kind::Real},
                                      {"end width", Kind::Real},
                                      {"end height", Kind::Real},
                                      {"end opacity", Kind::Real}};
    const std::vector<Field> fade = {{"colour", Kind::Hex}, start, end, {"opacity", Kind::Real}};
    const std::vector<Field> flag = {scene, tick, {"on", Kind::Int}};
    static const std::vector<Layout> layouts = {
        {"timeadd", {{"ticks", Kind::Int}}, 1},
        {"repeat", {{"count", Kind::Int}, {"period", Kind::Int}}, 2},
        {"endrepeat", {}, 0},
        {"playscene", {scene, start, speed, offset}, 3},
        {"crossfade", {scene, start, end, speed, offset}, 4},
        {"renderinpic", {scene, picture, start, end, speed, offset}, 5},
        {"switchkeys", {scene, tick}, 2},
        {"playmusic", {tick}, 1},
        {"showpic", layer, 8, 5},
        {"addpic", layer, 8, 5},
        {"showtext",
         {{"text", Kind::Text},
          {"key map", Kind::Word},
          start,
          end,
          {"x", Kind::Real},
          {"y", Kind::Real},
          {"size", Kind::Real},
          {"opacity", Kind::Real},
          {"end x", Kind::Real},
          {"end y", Kind::Real},
          {"end size", Kind::Real},
          {"end opacity", Kind::Real}},
         8,
         4},
        {"rotatepic",
         {picture,
          start,
          end,
          {"centre x", Kind::Real},
          {"centre y", Kind::Real},
          {"start angle", Kind::Real},
          {"end angle", Kind::Real}},
         7},
        {"fadeto", fade, 3},
        {"fadefrom", fade, 3},
        {"hidetranspinfog", flag, 3},
        {"slowflares", flag, 3},
        {"flaresize", {scene, tick, {"size", Kind::Real}}, 3},
        {"rottexture",
         {scene,
          {"object", Kind::Word},
          start,
          end,
          {"x rate", Kind::Real},
          {"y rate", Kind::Real},
          {"z rate", Kind::Real}},
         7},
        {"exit", {tick}, 1},
    };
    return layouts;
}

// Linear, case-insensitive search. Null for every word without a timed layout, including
// switchmusic, setfont and all resource words.
const Layout* layoutOf(const std::string& word) {
    for (const Layout& layout : timedLayouts())
        if (strcasecmp(word.c_str(), layout.word) == 0) return &layout;
    return nullptr;
}

// Matches whole words only, ignoring case. The lengths are compared first, so strncasecmp over
// w.size() cannot accept a prefix such as "show" for "showpic".
bool isCommandWord(const std::vector<std::string_view>& words, const std::string& word) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) {
        return w.size() == word.size() && strncasecmp(w.data(), word.c_str(), w.size()) == 0;
    });
}

// Letters added, dropped, changed or two neighbours swapped, ignoring case.
size_t editDistance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // An (a+1) x (b+1) table where d[i][j] is the cost of turning the first i letters of a into
    // the first j of b. Row 0 and column 0 are the cost of building from nothing.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Adds a swap of two neighbours at cost 1: "ab" against "ba" gives 1 instead of the 2
            // that two changes would cost.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The run of characters other than white space at `p`.
std::string tokenAt(const char* p) {
    // Empty when p already stands on white space or the terminating NUL.
    const char* end = p;
    while (*end != '\0' && !isSpace(*end)) ++end;
    return std::string(p, end);
}

bool readField(Kind kind, const char*& p) {
    // The values read are thrown away. Only success and how far `p` moves matter to the callers.
    std::string word;
    int32_t i = 0;
    double r = 0;
    uint32_t h = 0;
    switch (kind) {
    case Kind::Word:
    case Kind::Text: return readWord(p, word);
    case Kind::Int: return readInt(p, i);
    case Kind::Real: return readReal(p, r);
    case Kind::Hex: return readHex(p, h);
    }
    // Reached only for a value outside the enum.
    return false;
}

// Accepts an optional sign, then an optional dot, then a digit. "-.5" passes and "//" does not, so
// a comment after the last field raises no note.
bool looksLikeNumber(const char* p) {
    if (*p == '+' || *p == '-') ++p;
    if (*p == '.') ++p;
    return *p >= '0' && *p <= '9';
}

// A whole number read from `from` to `to` beyond 32 bits is read as the nearest 32-bit one;
// says so, or gives "".
std::string clampNote(const char* name, const char* from, const char* to) {
    // strtoll saturates a value too large for long long, and that still lies outside int32, so the
    // note is still given. For example, "3000000000" gives "is read as 2147483647"; a negative
    // value names INT32_MIN.
    const long long value = std::strtoll(std::string(from, to).c_str(), nullptr, 10);
    if (value >= INT32_MIN && value <= INT32_MAX) return "";
    return std::string(name) + " \"" + std::string(from, to) +
           "\" is beyond 32 bits, so it is read as " +
           std::to_string(value > 0 ? INT32_MAX : INT32_MIN);
}

int32_t linesBetween(const char* from, const char* to) {
    // Counts '\n' between two pointers. Added to the number of the command's line, this gives the
    // line a later pointer lies on.
    return static_cast<int32_t>(std::count(from, to, '\n'));
}

// Notes on one command, as one text.
std::string joined(const std::vector<std::string>& notes) {
    std::string what;
    for (const std::string& n : notes) what += (what.empty() ? "" : "; ") + n;
    return what;
}

// Lists the names with commas and a final "and": {"x", "y", "width"} gives "x, y and width keep
// their defaults", and a single name gives "x keeps its default".
std::string keepDefaults(const std::vector<const char*>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list + (names.size() == 1 ? " keeps its default" : " keep their defaults");
}

// What the event pass reads of one timed command's fields, from `args` (just after the
// word); `lineEnd` is the CR (or the end of the text) that ends the command's line.
class FieldCheck {
public:
    // Every pointer points into the script text. lineStart_ is the command word itself, so line_
    // plus the newlines counted from it gives the line of any later pointer.
    FieldCheck(const Layout& layout, const char* lineStart, int32_t line, const char* lineEnd)
        : layout_(layout), lineStart_(lineStart), line_(line), lineEnd_(lineEnd) {}

    std::string run(const char* args);

private:
    // Reads a quoted text the way showtext does; false when the text is one word.
    bool quotedText(const char*& q);
    void stopped(size_t index, const char* at, bool restIgnored);
    void note(const std::string& text) { notes_.push_back(text); }

    const Layout& layout_;
    const char* lineStart_;
    int32_t line_;
    const char* lineEnd_;
    // Kept in reading order. stopped may extend the last note rather than add one.
    std::vector<std::string> notes_;
};

// Reads the fields one by one from a working pointer. It notes the first field taken from a later
// line, Int values clamped to 32 bits, and numbers read only in part. Reading stops at the first
// field its reader rejects, and stopped then explains what was left out.
std::string FieldCheck::run(const char* args) {
    const char* q = args;
    const size_t count = layout_.fields.size();
    bool laterLineNoted = false, restIgnored = false;
    size_t i = 0;
    for (; i < count; ++i) {
        const Field& field = layout_.fields[i];
        // A quoted text counts as read. An unquoted one falls through and is read as one word,
        // which is how the pass treats it.
        if (field.kind == Kind::Text && quotedText(q)) continue;
        const char* start = q;
        // `start` skips leading space only so that notes quote the token and find its line. The
        // reader itself starts from q.
        skipSpace(start);
        const char* after = q;
        if (!readField(field.kind, after)) break;
        // Past the CR means the pass ran on into a following line for this value. Only the first
        // such field is noted, since every later field is then also off the line.
        if (start > lineEnd_ && !laterLineNoted) {
            note(std::string(field.name) + " \"" + tokenAt(start) + "\" is read from line " +
                 std::to_string(line_ + linesBetween(lineStart_, start)));
            laterLineNoted = true;
        }
        q = after;
        if (field.kind == Kind::Int) {
            const std::string clamped = clampNote(field.name, start, q);
            if (!clamped.empty()) note(clamped);
        }
        // The value ended at white space or at the end of the text, so it was read whole.
        if (*q == '\0' || isSpace(*q)) continue;
        // A number read only in part: the rest is where the next field is read.
        const std::string token = tokenAt(start), read(start, q), rest = tokenAt(q);
        const char* next = q;
        // When the next field's reader accepts the leftover characters, the pass takes them as
        // that field, and the note names it. Otherwise the rest is dropped, and restIgnored lets
        // stopped finish this same note.
        if (i + 1 < count && readField(layout_.fields[i + 1].kind, next)) {
            note(std::string(field.name) + " \"" + token + "\": read " + read + ", then \"" + rest +
                 "\" as the " + layout_.fields[i + 1].name);
        } else {
            note(std::string(field.name) + " \"" + token + "\": read " + read + ", ignored '" +
                 rest + "'");
            restIgnored = true;
        }
    }
    // i < count only after a reader failed at field i.
    if (i < count) {
        const char* at = q;
        skipSpace(at);
        stopped(i, at, restIgnored);
    } else if (!restIgnored) {
        // Values after the last field are ignored; a comment after it is not a mistake.
        skipBlanks(q);
        // Limited to the command's own line: a number on the next line starts no field of this
        // command.
        if (q < lineEnd_ && looksLikeNumber(q))
            note("\"" + tokenAt(q) + "\" after the last field is ignored");
    }
    return joined(notes_);
}

bool FieldCheck::quotedText(const char*& q) {
    const char* p = q;
    skipBlanks(p);
    if (*p != '"') return false;
    // The search for the closing quote is not limited to the line and may run on to a later one.
    const char* close = std::strchr(p + 1, '"');
    if (close == nullptr) {
        note("the text has no closing quote, so it runs to the end of the script");
        // Moves to the end of the text, so every later field fails to read and stopped reports
        // them.
        q = p + std::strlen(p);
    } else {
        // Line ends in a text are drawn as characters, not new lines: most likely a closing
        // quote left out, and the next quote taken for it.
        if (close > lineEnd_)
            note("the text runs on to the quote on line " +
                 std::to_string(line_ + linesBetween(lineStart_, close)) +
                 " (a text is one line; is its closing quote missing?)");
        q = close + 1;
    }
    return true;
}

// Reading stopped before field `index`, at `at`.
void FieldCheck::stopped(size_t index, const char* at, bool restIgnored) {
    const size_t count = layout_.fields.size();
    // Stopping at or after `required` only loses optional fields, so the only case still worth a
    // note is an end group read in part.
    if (index >= layout_.required) {
        // Optional fields may be left out, and a comment may follow; an end value group
        // read only in part is thrown away.
        const size_t group = count - layout_.endValues;
        if (layout_.endValues > 0 && index > group)
            note("end values: read " + std::to_string(index - group) + " of " +
                 std::to_string(layout_.endValues) +
                 ", so they are thrown away and the start values hold");
        return;
    }
    std::vector<const char*> missing;
    // Only the required fields from `index` on are named. Optional ones after them are not.
    for (size_t k = index; k < layout_.required; ++k) missing.push_back(layout_.fields[k].name);
    if (restIgnored) {
        // The partly read token already has its own note, so the defaults are added to it. A note
        // always exists here, because restIgnored is only set right after one is pushed.
        notes_.back() += ", so " + keepDefaults(missing);
    } else if (*at == '\0' || at > lineEnd_) {
        note("the line ends, so " + keepDefaults(missing));
    } else {
        // Built by appending: GCC 12 at -O3 warns (-Wrestrict, wrongly) about "\"" + a
        // temporary string.
        std::string text = "\"";
        text += tokenAt(at);
        note(text + "\" stands where the " + layout_.fields[index].name + " belongs, so " +
             keepDefaults(missing));
    }
}

// setfont: the resource pass goes on two characters after the picture name.
std::string setfontRest(const char* args, const char* lineEnd) {
    // Skips two runs of characters other than white space, both kept within the line, to reach
    // whatever follows the two names. For example, "setfont a b c" reports "c".
    const char* q = args;
    for (int k = 0; k < 2; ++k) {
        skipBlanks(q);
        while (q < lineEnd && !isSpace(*q)) ++q;
    }
    skipBlanks(q);
    if (q >= lineEnd) return "";
    return "\"" + std::string(q, lineEnd) +
           "\" after the two names is read as a line of its own; put nothing after them";
}

// switchmusic: an optional tick, then the rest of the line up to its CR is the file name.
std::string switchmusicRest(const char* args, const char* lineEnd) {
    std::vector<std::string> notes;
    const char* p = args;
    skipBlanks(p);
    const char* start = p;
    int32_t tick = 0;
    // readInt is only tried when the rest starts like a number, so a file name beginning with a
    // letter is not read as a tick.
    if ((*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')) && readInt(p, tick)) {
        const std::string clamped = clampNote("tick", start, p);
        if (!clamped.empty()) notes.push_back(clamped);
        // The tick ran straight into the name, as in "120song.mp3", so the pass takes the
        // remaining characters as the file name.
        if (p < lineEnd && !isSpace(*p))
            notes.push_back("tick \"" + tokenAt(start) + "\": read " + std::string(start, p) +
                            ", then \"" + std::string(p, lineEnd) + "\" as the file name");
    } else if (p < lineEnd) {
        notes.push_back("no tick before the file name, so the switch is at tick 0");
    }
    // `*lineEnd` is the CR, or the NUL at the end of the text when the last line has no CR.
    if (*lineEnd != '\r')
        notes.push_back(
            "the script's last line does not end in CR LF, so the switch is never made");
    return joined(notes);
}

} // namespace

std::string closestCommandWord(const std::string& word) {
    // Resource words come first, and only a strictly smaller distance replaces the best, so ties
    // go to the earlier word in that order.
    std::vector<std::string_view> words = resourceCommandWords();
    const std::vector<std::string_view> timed = eventCommandWords();
    words.insert(words.end(), timed.begin(), timed.end());
    std::string_view best;
    size_t bestDistance = SIZE_MAX;
    for (std::string_view w : words) {
        const size_t d = editDistance(word, w);
        if (d < bestDistance) {
            bestDistance = d;
            best = w;
        }
    }
    // Rejects distances over 2 and any distance at least half the word's length. A six-letter word
    // one letter off is accepted, while a four-letter word two letters off returns "".
    if (bestDistance > 2 || bestDistance * 2 >= word.size()) return "";
    return std::string(best);
}

bool hasCommand(const std::string& text) {
    const std::vector<std::string_view> resourceWords = resourceCommandWords();
    const std::vector<std::string_view> timedWords = eventCommandWords();
    // Checks only the first word of each CR-separated line. The search for the next CR starts at
    // that word.
    for (const char* p = text.c_str();;) {
        skipSpace(p);
        const std::string word = tokenAt(p);
        if (isCommandWord(resourceWords, word) || isCommandWord(timedWords, word)) return true;
        p = std::strchr(p, '\r');
        if (p == nullptr) return false;
        ++p;
    }
}

std::vector<ScriptProblem> lineWarnings(const std::string& text, const std::string& scriptName) {
    std::vector<ScriptProblem> warnings;
    const std::vector<std::string_view> resourceWords = resourceCommandWords();
    const std::vector<std::string_view> timedWords = eventCommandWords();
    const char* const begin = text.c_str();
    const char* p = begin;
    // Newlines are counted only between `counted` and the next word, so each one is counted once,
    // including those inside a quoted text that ran on.
    const char* counted = begin;
    int32_t line = 1;
    for (;;) {
        // Like both passes: white space and blank lines up to the next word, then the line
        // runs from that word to the next CR.
        skipSpace(p);
        // White space to the end of the text ends the scan with no empty last line.
        if (*p == '\0') break;
        line += linesBetween(counted, p);
        counted = p;
        const char* cr = std::strchr(p, '\r');
        const char* lineEnd = cr != nullptr ? cr : p + std::strlen(p);
        const std::string word = tokenAt(p);
        // The fields start right after the word, so a glued token stays part of the word.
        const char* args = p + word.size();

        std::string command = word, what;
        if (const Layout* layout = layoutOf(word)) {
            command = layout->word;
            what = FieldCheck(*layout, p, line, lineEnd).run(args);
        } else if (strcasecmp(word.c_str(), "switchmusic") == 0) {
            command = "switchmusic";
            what = switchmusicRest(args, lineEnd);
        } else if (strcasecmp(word.c_str(), "setfont") == 0) {
            command = "setfont";
            what = setfontRest(args, lineEnd);
        } else if (!isCommandWord(resourceWords, word) && !isCommandWord(timedWords, word) &&
                   std::isalpha(static_cast<unsigned char>(word[0]))) {
            const std::string near = closestCommandWord(word);
            what = "no such command, so the line is skipped" +
                   (near.empty() ? std::string(" (a comment begins with //)")
                                 : "; did you mean " + near + "?");
        }
        // An empty text means the line read as intended, so each line gives one warning at most.
        if (!what.empty())
            warnings.push_back({line,
                                scriptName + " line " + std::to_string(line) +
                                    ": warning: " + command + ": " + what,
                                true});
        // No CR means this was the last line.
        if (cr == nullptr) break;
        p = cr + 1;
    }
    return warnings;
}
