// The script reference, docs/script.md, against the parser: every command word either pass
// recognises is documented, and every command the reference documents is recognised.
//
// A command counts as documented when a heading is exactly the word in backticks
// ("### `playscene`") or a row of a command table (one whose header's first cell is
// "Command") starts with it ("| `playscene` | ...").
#include "script/command_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The word inside `text` when it is exactly one backticked word, else "".
std::string backtickedWord(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.size() < 3 || text.front() != '`' || text.back() != '`') return "";
    text = text.substr(1, text.size() - 2);
    if (text.find_first_of("` \t") != std::string_view::npos) return "";
    return std::string(text);
}

// The first cell of a table row ("| a | b |" gives " a ").
std::string_view firstCell(std::string_view row) {
    row.remove_prefix(1);
    return row.substr(0, row.find('|'));
}

// The commands the reference documents, by the rules at the top of this file.
std::set<std::string> documentedCommands(const std::string& markdown) {
    std::set<std::string> words;
    std::istringstream lines(markdown);
    std::string line;
    bool inCommandTable = false;
    bool inFence = false; // ``` blocks hold examples, not headings
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) inFence = !inFence;
        if (inFence) continue;
        if (line.rfind("#", 0) == 0) {
            const std::string word = backtickedWord(line.substr(line.find_first_not_of('#')));
            if (!word.empty()) words.insert(word);
        }
        if (line.rfind("|", 0) != 0) {
            inCommandTable = false;
            continue;
        }
        const std::string_view cell = firstCell(line);
        if (cell.find("Command") != std::string_view::npos && backtickedWord(cell).empty()) {
            inCommandTable = true; // a header row
        } else if (inCommandTable) {
            const std::string word = backtickedWord(cell);
            if (!word.empty()) words.insert(word);
        }
    }
    return words;
}

std::string readReference() {
    std::ifstream file(DEMO_TEST_DIR "/../docs/script.md", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ScriptReferenceTest, FindsHeadingsAndCommandTableRowsOnly) {
    const std::string markdown = "# The script language\n"
                                 "### `alpha`\n"
                                 "## Time and `beta`\n"
                                 "| Command | Arguments |\n"
                                 "|---|---|\n"
                                 "| `gamma` | x |\n"
                                 "| `delta`, `epsilon` | y |\n"
                                 "\n"
                                 "| Quantity | Written as |\n"
                                 "| `zeta` | real |\n"
                                 "```\n"
                                 "### `eta`\n"
                                 "```\n";
    EXPECT_EQ(documentedCommands(markdown), (std::set<std::string>{"alpha", "gamma"}));
}

TEST(ScriptReferenceTest, DocumentsExactlyTheCommandsThePassesRecognise) {
    const std::string markdown = readReference();
    ASSERT_FALSE(markdown.empty()) << "cannot read " DEMO_TEST_DIR "/../docs/script.md";
    const std::set<std::string> documented = documentedCommands(markdown);

    std::set<std::string> recognised;
    for (std::string_view word : resourceCommandWords()) recognised.emplace(word);
    for (std::string_view word : eventCommandWords()) {
        EXPECT_TRUE(recognised.emplace(word).second) << word << " is a command of both passes";
    }

    for (const std::string& word : recognised)
        EXPECT_TRUE(documented.count(word)) << "docs/script.md does not document " << word;
    for (const std::string& word : documented)
        EXPECT_TRUE(recognised.count(word))
            << "docs/script.md documents " << word << ", which no pass recognises";
}

} // namespace
