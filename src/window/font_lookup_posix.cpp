// Fonts found by name through fontconfig.
#include "window/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

// Lets a unique_ptr free a pattern with FcPatternDestroy, so both the query and the match are
// released on every return path below.
struct PatternCloser {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternHandle = std::unique_ptr<FcPattern, PatternCloser>;

} // namespace

// The file and face index fontconfig matches for the family, weight and slant.
bool resolveFont(const std::string& family, bool bold, bool italic, std::string& path, int& index,
                 std::string& error) {
    if (!FcInit()) {
        error = "fontconfig cannot be initialised";
        return false;
    }
    PatternHandle pattern(FcPatternCreate());
    if (!pattern) {
        error = "fontconfig: out of memory";
        return false;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // The configuration's substitutions and then the defaults fill in the fields the query leaves
    // out; FcFontMatch expects a pattern prepared this way.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternHandle match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) {
        error = "no font found for \"" + family + "\"";
        return false;
    }
    // The string belongs to the match pattern, so it is copied out before the handle destroys that
    // pattern at the end of the function.
    path = reinterpret_cast<const char*>(file);
    index = 0;
    // A match without FC_INDEX keeps index at 0, the first face of the file.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return true;
}

