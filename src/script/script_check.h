// The check of a production for its author: every error that would stop the load, not only
// the first, and warnings about what a player ignores without a word (lines read otherwise
// than written, names never loaded, events at or past the exit, spans that end before they
// start, scenes that never show, music that never plays).
#pragma once

#include "script/demo.h"

#include <vector>

// Loads `demo` for a check (Demo::loadForCheck) and adds lineWarnings and scriptWarnings. The Demo needs its
// script text and name, a device, both batches and an audio layer. The problems come in
// script order, by line; on one line errors before warnings; problems of no one line last.
std::vector<ScriptProblem> checkScript(Demo& demo);

// What a player of the loaded `demo` would pass over silently, one warning per script line
// and kind of fault (a repeated body warns once). Each message reads
// "NAME line N: warning: command: what is wrong".
std::vector<ScriptProblem> scriptWarnings(const Demo& demo);

// True when any problem is an error, not a warning.
bool hasErrors(const std::vector<ScriptProblem>& problems);
