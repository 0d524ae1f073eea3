// The author's check: every error of the load and every warning of what a player ignores,
// one line each in script order, and whether the script would load at all.
#include "script_fixture.h"

#include "imagefile/png_file.h"
#include "scene/lightwave_builder.h"
#include "script/command_words.h"
#include "script/line_check.h"
#include "script/production_folder.h"
#include "script/script_check.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A folder with a scene, a picture, a text and a key map, made the working directory as
// the program does, so that scripts name the files by relative paths.
struct ScriptCheckTest : ScriptFixture {
    // Taken before SetUp moves into the folder, so that TearDown can return the process to it.
    fs::path home = fs::current_path();
    // The name depends only on the process id, so each test in the process reuses this path;
    // TearDown removes it after each test.
    fs::path folder = fs::temp_directory_path() / ("script_check_" + std::to_string(::getpid()));

    void SetUp() override {
        ScriptFixture::SetUp();
        fs::create_directories(folder);
        write("show.lws", lwtest::SceneFile{}.text());
        write("hello.txt", "hello");
        // A one-glyph key map with no picture. Only setfont gives it one, so showtext without
        // setfont warns.
        write("font.map", "w 16 h 16 c 8\r\nA 0 0 8\r\n");
        std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
        std::string error;
        ASSERT_TRUE(writePng((folder / "sheet.png").string(), 16, 16, pixels.data(), error))
            << error;
        // The move comes last, once the files exist, so scripts and the scene reader find them by
        // relative names.
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(folder);
    }
    // Binary mode keeps the bytes, line ends included, exactly as given.
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(folder / name, std::ios::binary) << contents;
    }

    // Checks `text` (line ends as written) on a Demo of its own.
    std::vector<ScriptProblem> check(const std::string& text) {
        // A fresh Demo per check keeps one case's assets out of the next. It shares the fixture's
        // device, both batches and the audio layer, with sound sent to a null sink.
        Demo fresh;
        fresh.device = &device;
        fresh.triangleBatch = &triangles;
        fresh.lineBatch = &lines;
        fresh.audioLayer = &audio;
        fresh.audioMode = AudioMode::NullSink;
        // Every message must begin with this name, followed by " line ".
        fresh.scriptName = "show.txt";
        fresh.scriptText = text;
        return checkScript(fresh);
    }
};

// Joins the messages, one per line, so a failed assertion shows the whole check.
std::string listed(const std::vector<ScriptProblem>& problems) {
    std::string out;
    for (const ScriptProblem& p : problems) out += p.message + "\n";
    return out;
}

// One expected problem: its script line, whether it is a warning rather than an error, and a part
// its message must contain.
struct Expected {
    int32_t line;
    bool warning;
    std::string says;
};
struct Case {
    const char* title;
    std::string script; // "\n" becomes CR LF
    std::vector<Expected> expected;
};

// Each case's script gives exactly its expected problems, in that order.
template <size_t N>
void expectProblems(ScriptCheckTest& test, const Case (&cases)[N]) {
    for (const Case& c : cases) {
        // crlf converts the case's "\n" to CR LF, so a last line written without "\n" stays
        // without a line end.
        const std::vector<ScriptProblem> problems = test.check(crlf(c.script));
        // A count mismatch stops at once and lists every problem found, because pairing them by
        // index would then mislead.
        ASSERT_EQ(problems.size(), c.expected.size()) << c.title << ":\n" << listed(problems);
        bool anyError = false;
        for (size_t i = 0; i < problems.size(); ++i) {
            const ScriptProblem& got = problems[i];
            const Expected& want = c.expected[i];
            EXPECT_EQ(got.line, want.line) << c.title << ": " << got.message;
            EXPECT_EQ(got.warning, want.warning) << c.title << ": " << got.message;
            EXPECT_EQ(got.message.rfind("show.txt line ", 0), 0u) << got.message;
            EXPECT_NE(got.message.find(want.says), std::string::npos)
                << c.title << ": '" << want.says << "' in: " << got.message;
            EXPECT_EQ(got.message.find('\n'), std::string::npos) << got.message;
            anyError = anyError || !want.warning;
        }
        // hasErrors must be true exactly when at least one expected problem is an error. A script
        // with warnings only still loads.
        EXPECT_EQ(hasErrors(problems), anyError) << c.title;
    }
}

TEST_F(ScriptCheckTest, TheBuiltInProductionHasNoProblem) {
    // The built-in script names its files relative to the production folder in the build tree, so
    // the check runs from there.
    fs::current_path(fs::path(DEMO_BINARY_DIR) / "production");
    const std::vector<ScriptProblem> problems = check(builtinScriptText());
    EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST_F(ScriptCheckTest, EveryProblemIsOneLineInScriptOrder) {
    const Case cases[] = {
        {"several mistakes: the failed assets are absent afterwards",
         "loadscene show show.lws\n"
         "loadscene gone none.lws\n"
         "loadpic bad hello.txt\n"
         "loadalpha bad sheet.png\n"
         "playscene show 0 1\n"
         "playscene tunnle 100 1\n"
         "showpic bad 0 50 0.5 0.5 1 1 1\n"
         "fadeto 0 400 420\n"
         "exit 300\n",
         {{2, false, "line 2: loadscene \"none.lws\": "},
          {3, false, "line 3: loadpic \"hello.txt\": "},
          {4, false, "line 4: loadalpha \"sheet.png\": no picture named \"bad\""},
          {6, true, "line 6: warning: playscene: no scene named \"tunnle\""},
          {7, true, "line 7: warning: showpic: no picture named \"bad\""},
          {8, true, "line 8: warning: fadeto: starts at tick 400, after the exit at tick 300"}}},
        {"errors of both passes, sorted by line",
         "loadtext t none.txt\n"
         "playscene " +
             std::string(256, 'a') +
             " 0 1\n"
             "loadkeymap k none.map\n",
         {{1, false, "line 1: loadtext \"none.txt\": "},
          {2, false, "line 2: playscene: a name or text longer than 255 characters"},
          {2, true, "line 2: warning: playscene: no scene named"},
          {3, false, "line 3: loadkeymap \"none.map\": "}}},
        {"warnings only; a repeated body warns once",
         "loadscene show show.lws\n"
         "loadkeys moves show.lws\n"
         "loadkeymap font font.map\n"
         "playscene show 0 1\n"
         "playscene moves 10 1\n"
         "showtext \"hi\" font 0 40 0 0 0.1 1\n"
         "showtext hello font 0 40 0 0 0.1 1\n"
         "switchkeys show 50\n"
         "repeat 2 40\n"
         "rotatepic nothing 30 10 0.5 0.5 0 90\n"
         "endrepeat\n"
         "rottexture show Ring 0 100 0 0 1\n"
         "switchmusic 60 next.mp3\n"
         "playmusic 0\n"
         "loadpic late sheet.png", // no CR LF: never loaded
         {{5, true, "line 5: warning: playscene: \"moves\" is read by loadkeys"},
          {6, true, "line 6: warning: showtext: key map \"font\" has no glyph picture"},
          {7, true, "line 7: warning: showtext: no text named \"hello\""},
          {7, true, "line 7: warning: showtext: key map \"font\" has no glyph picture"},
          {8, true, "line 8: warning: switchkeys: \"show\" is not a loadkeys scene"},
          {10, true, "line 10: warning: rotatepic: no picture named \"nothing\""},
          {10, true, "line 10: warning: rotatepic: ends at tick 10, before it starts at tick 30"},
          {10, true, "line 10: warning: rotatepic: no showpic or addpic layers \"nothing\""},
          {12, true, "line 12: warning: rottexture: scene \"show\" has no object"},
          {13, true, "line 13: warning: switchmusic \"next.mp3\": no such file"},
          {14, true, "line 14: warning: playmusic: no music has been loaded"},
          {15, true,
           "line 15: warning: loadpic \"sheet.png\": not loaded: the script's last "
           "line does not end in CR LF"}}},
        {"a script that uses everything it loads",
         "loadscene show show.lws\n"
         "loadscene other show.lws\n"
         "loadkeys moves show.lws\n"
         "loadpic sheet sheet.png\n"
         "loadtext hello hello.txt\n"
         "loadkeymap font font.map\n"
         "setfont font sheet\n"
         "createpic glow\n"
         "playscene show 0 1\n"
         "crossfade other 40 60 1 0\n"
         "switchkeys moves 45\n"
         "switchkeys other 50\n" // gives the crossfaded scene its own motions back
         "renderinpic show glow 0 100 1 0\n"
         "addpic glow 0 100 0.5 0.5 1 1 0.2\n"
         "rotatepic glow 0 100 0.5 0.5 0 90\n"
         "showtext hello font 0 100 0 0 0.1 1\n"
         "flaresize show 10 2\n"
         "fadeto 0 80 100\n"
         "exit 100\n",
         {}},
    };
    expectProblems(*this, cases);
}

// What a run reads differently from what was written, or passes over without a word.
TEST_F(ScriptCheckTest, MistakesARunPassesOverSilentlyAreNamed) {
    // An object whose image is missing, and a lens flare without data\lens.jpg.
    lwtest::ObjectFile object;
    // The only surface, Skin, maps an image that does not exist. Its scene has one light with a
    // flare, so both missing images are reported against the loadscene line.
    object.surfaces[0].name = "Skin";
    object.surfaces[0].texture = lwtest::TextureMap{"Planar Image Map", "nothere.png"};
    const lwtest::Bytes bytes = lwtest::form(object.body());
    write("textured.lwo", std::string(bytes.begin(), bytes.end()));
    lwtest::SceneFile textured;
    textured.objects = {{"textured.lwo", {lwtest::Key{}}}};
    textured.lights = {lwtest::LightSpec{}};
    textured.lights[0].flare = 1.0;
    write("textured.lws", textured.text());
    std::string bad = lwtest::SceneFile{}.text();
    // 19 is the length of "ZoomFactor 3.200000", so only the value becomes the word wide, an error
    // inside the scene file.
    bad.replace(bad.find("ZoomFactor 3.200000"), 19, "ZoomFactor wide");
    write("bad.lws", bad);
    // The newlines before ZoomFactor, plus one, give its 1-based line in bad.lws, which the error
    // must name.
    const std::string zoomLine =
        std::to_string(std::count(bad.begin(), bad.begin() + bad.find("ZoomFactor"), '\n') + 1);

    const Case cases[] = {
        {"a word close to a timed command",
         "shwopic sheet 0 10 0.5 0.5 1 1 1\n",
         {{1, true,
           "line 1: warning: shwopic: no such command, so the line is skipped; did you "
           "mean showpic?"}}},
        {"a word close to a load command, in any case",
         "LoadPci sheet sheet.png\n",
         {{1, true,
           "warning: LoadPci: no such command, so the line is skipped; did you mean "
           "loadpic?"}}},
        {"a word far from every command; comments that begin otherwise are quiet",
         "// a comment\n#another\n;and another\nIntro of the show\n",
         {{4, true,
           "warning: Intro: no such command, so the line is skipped (a comment begins "
           "with //)"}}},
        {"a number read in part, the rest ignored",
         "loadscene show show.lws\nplayscene show 36O 1 0\n",
         {{2, true,
           "warning: playscene: start \"36O\": read 36, ignored 'O', so speed keeps its "
           "default"}}},
        {"a decimal comma",
         "loadpic sheet sheet.png\nshowpic sheet 0 10 0.5 0.5 1,5 1 1\n",
         {{2, true,
           "warning: showpic: width \"1,5\": read 1, ignored ',5', so height and opacity keep "
           "their defaults"}}},
        {"a number read in part, the rest taken by the next field",
         "loadscene show show.lws\nplayscene show 10.5 1 0\n",
         {{2, true,
           "warning: playscene: start \"10.5\": read 10, then \".5\" as the speed; \"0\" after "
           "the last field is ignored"}}},
        {"a comment where a number belongs",
         "loadscene show show.lws\nplayscene show // 1\n",
         {{2, true,
           "warning: playscene: \"//\" stands where the start belongs, so start and speed "
           "keep their defaults"}}},
        {"fields missing",
         "loadscene show show.lws\nplayscene show 0\nfadeto\n",
         {{2, true, "warning: playscene: the line ends, so speed keeps its default"},
          {3, true,
           "warning: fadeto: the line ends, so colour, start and end keep their defaults"}}},
        {"a field taken from the next line",
         "loadscene show show.lws\ncrossfade show 0\n20 1 0\n",
         {{2, true, "warning: crossfade: end \"20\" is read from line 3"}}},
        {"end values given in part",
         "loadpic sheet sheet.png\nshowpic sheet 0 10 0.5 0.5 1 1 1 0.5 0.5\n",
         {{2, true,
           "warning: showpic: end values: read 2 of 5, so they are thrown away and the start "
           "values hold"}}},
        {"reversed spans",
         "loadscene show show.lws\nplayscene show 0 1\ncrossfade show 100 50 1 0\n"
         "fadeto 0 300 250\nfadefrom 0 200 150\n",
         {{3, true,
           "warning: crossfade: ends at tick 50, before it starts at tick 100, so it never "
           "fades its scene in"},
          {4, true,
           "warning: fadeto: ends at tick 250, before it starts at tick 300, so it covers the "
           "screen at once"},
          {5, true,
           "warning: fadefrom: ends at tick 150, before it starts at tick 200, so it shows "
           "nothing"}}},
        {"two playscene at one tick, and a crossfade at a playscene's tick",
         "loadscene show show.lws\nplayscene show 0 1\ntimeadd 40\nplayscene show -40 2\n"
         "crossfade show -40 0 1 0\n",
         {{4, true,
           "warning: playscene: starts at tick 0 like the playscene of line 2, which is written "
           "first and wins, so this one never shows"},
          {5, true,
           "warning: crossfade: starts at tick 0 like the playscene of line 2, which overrules "
           "it, so \"show\" never fades in"}}},
        {"an event at the exit tick",
         "loadscene show show.lws\nplayscene show 0 1\nfadeto 0 100 120\nexit 100\n",
         {{3, true,
           "warning: fadeto: starts at tick 100, the exit tick: the player exits before "
           "drawing it, so it never happens"}}},
        {"images that a scene's object and lens flare miss",
         "loadscene tex textured.lws\n",
         {{1, true, "warning: loadscene \"textured.lws\": object \"Skin\": texture image "},
          {1, true, "warning: loadscene \"textured.lws\": lens flare image "}}},
        {"a scene file error names its line",
         "loadscene bad bad.lws\n",
         {{1, false,
           "loadscene \"bad.lws\": bad.lws line " + zoomLine +
               ": expected a number after ZoomFactor, found 'wide'"}}},
        {"text after setfont's names",
         "loadkeymap font font.map\nloadpic sheet sheet.png\nsetfont font sheet // glyphs\n",
         {{3, true,
           "warning: setfont: \"// glyphs\" after the two names is read as a line of its own"}}},
        {"switchmusic on a last line without CR LF",
         "switchmusic 5 next.mp3",
         {{1, true, "warning: switchmusic: the script's last line does not end in CR LF"}}},
        {"a quoted text closed on a later line",
         "loadkeymap font font.map\nloadpic sheet sheet.png\nsetfont font sheet\n"
         "showtext \"hello font 0 10 0 0 0.1 1\nshowtext \"world\" font 0 10 0 0 0.1 1\n",
         {{4, true,
           "warning: showtext: the text runs on to the quote on line 5 (a text is one line; is "
           "its closing quote missing?); key map \"world\"\" is read from line 5"},
          {4, true, "warning: showtext: no key map named \"world\"\""}}},
        {"switchmusic's tick left out or read in part",
         "switchmusic next.mp3\nswitchmusic 1e3 next.mp3\nswitchmusic -x.mp3\n",
         {{1, true, "warning: switchmusic: no tick before the file name, so the switch is at "
                    "tick 0"},
          {1, true, "warning: switchmusic \"next.mp3\": no such file"},
          {2, true, "warning: switchmusic: tick \"1e3\": read 1, then \"e3 next.mp3\" as the "
                    "file name"},
          {2, true, "warning: switchmusic \"e3 next.mp3\": no such file"},
          {3, true, "warning: switchmusic: no tick before the file name"},
          {3, true, "warning: switchmusic \"-x.mp3\": no such file"}}},
        {"whole numbers beyond 32 bits",
         "loadscene show show.lws\nplayscene show 3000000000 1\nswitchmusic -9999999999 "
         "next.mp3\n",
         {{2, true, "warning: playscene: start \"3000000000\" is beyond 32 bits, so it is read "
                    "as 2147483647"},
          {3, true, "warning: switchmusic: tick \"-9999999999\" is beyond 32 bits, so it is "
                    "read as -2147483648"},
          {3, true, "warning: switchmusic \"next.mp3\": no such file"}}},
        {"comments after the fields and optional fields left out are quiet",
         "loadscene show show.lws\nloadpic sheet sheet.png\n"
         "playscene show 0 1 0 // the intro\n"
         "showpic sheet 0 10 0.5 0.5 1 1 1  // held\n"
         "showpic sheet 0 10 0.5 0.5 1 1 1  0.5 0.5 1 1 -1\n"
         "fadeto 0x000000 0 10 // black\n"
         "exit 100\n",
         {}},
    };
    expectProblems(*this, cases);
}

// The check knows the fields of every timed command the event pass knows.
TEST(LineCheck, EveryTimedCommandAloneOnItsLineLacksItsFields) {
    // Every word the event pass lists, alone on a CR LF line, must give exactly one warning saying
    // the line ends. So lineWarnings has to know the fields of each one.
    for (std::string_view word : eventCommandWords()) {
        if (word == "endrepeat" || word == "switchmusic") continue; // no fields to lack
        // lineWarnings checks one line on its own, without loading anything, under the script name
        // show.txt.
        const std::vector<ScriptProblem> warnings =
            lineWarnings(std::string(word) + "\r\n", "show.txt");
        ASSERT_EQ(warnings.size(), 1u) << word;
        EXPECT_NE(
            warnings[0].message.find("warning: " + std::string(word) + ": the line ends, so "),
            std::string::npos)
            << warnings[0].message;
    }
}

} // namespace
