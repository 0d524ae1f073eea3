// The key map reader of bitmap fonts on arbitrary text (NULs included: the reader stops
// at the first one).
//
// Seeds (fuzz/corpus/key_map/): a header and a few glyph lines, with CR LF and LF ends,
// a blank glyph and a line without its numbers.
#include "fuzz_files.h"

#include "script/resource_files.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyMap keyMap;
    keyMap.fileText.assign(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (parseKeyMap(keyMap, error))
        fuzzfiles::require(keyMap.textureWidth > 0 && keyMap.textureHeight > 0,
                           "texture size not positive");
    else
        fuzzfiles::require(!error.empty(), "failed without a reason");
    return 0;
}
