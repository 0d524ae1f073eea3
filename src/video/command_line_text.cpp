#include "video/command_line_text.h"

namespace {

// Backslashes are literal except in a run that ends at a quote: then each one is doubled
// and the quote escaped, and a run at the end of a quoted argument is doubled too.
void appendQuoted(const std::string& arg, std::string& line) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

} // namespace

std::string commandLineText(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        appendQuoted(arg, line);
    }
    return line;
}
