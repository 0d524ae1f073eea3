// The author's check of each script line as the two passes read it: words that are no
// command, numbers read only in part, fields missing or taken from a later line, values
// past a command's last field. It reads the text on its own and changes nothing a run does.
#pragma once

#include "script/demo.h"

#include <string>
#include <vector>

// One warning per line at most, "NAME line N: warning: WORD: what was read", in script
// order. A line whose first word starts with a letter and is no command is named (with the
// closest command word when one is near); other first words ("//", "#") make comments.
std::vector<ScriptProblem> lineWarnings(const std::string& text, const std::string& scriptName);

// True when some line of `text` begins with a command word of either pass.
bool hasCommand(const std::string& text);

// The command word closest to `word` by letters added, dropped, changed or swapped,
// ignoring case, when it is near enough to be a slip; empty otherwise.
std::string closestCommandWord(const std::string& word);
