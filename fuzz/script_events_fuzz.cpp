// The script's event pass on arbitrary text: every timed command becomes a record, loops
// included. The pass never fails; names too long to hold are noted.
//
// Seeds (fuzz/corpus/script_events/): short scripts with CR LF line ends using every timed
// command, time offsets, a repeat loop, quoted texts and switchmusic at the end of the text.
#include "fuzz_files.h"

#include "script/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Demo demo;
    demo.scriptText.assign(reinterpret_cast<const char*>(data), size);
    demo.readEvents();
    for (const ScriptProblem& problem : demo.scriptErrors)
        fuzzfiles::require(problem.message.find('\n') == std::string::npos,
                           "script error is not one line");
    return 0;
}
