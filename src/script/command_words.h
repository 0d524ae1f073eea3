// The words that begin a command of the script, as each pass's own table holds them
// (lower case; both passes compare a line's first word with them ignoring case).
#pragma once

#include <string_view>
#include <vector>

// The load and create commands of the resource pass.
std::vector<std::string_view> resourceCommandWords();
// The timed commands of the event pass, repeat, endrepeat and timeadd included.
std::vector<std::string_view> eventCommandWords();
