// The resource pass: every load or create command of the script builds its asset at once,
// and a progress figure is presented after each.
//
// A command's names are words read after the blanks that follow the previous item; a file
// path is the rest of the line after the blanks, up to the CR, trailing blanks included
// (so a "// comment" after a path is part of the path). Lines whose first word is no
// resource command are skipped whole.
#include "pictures/loader_font.h"
#include "pictures/picture.h"
#include "pictures/render_picture.h"
#include "scene/asset_path.h"
#include "scene/lens_flare.h"
#include "scene/scene_reader.h"
#include "script/command_words.h"
#include "script/demo.h"
#include "script/music.h"
#include "scene/file_read.h"
#include "script/resource_files.h"
#include "script/text_scan.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace textscan;

constexpr size_t kMaxNameLength = 255;

enum class Command {
    None,
    LoadScene,
    LoadKeys,
    LoadPic,
    LoadPict,
    LoadPica,
    LoadAlpha,
    LoadText,
    LoadKeyMap,
    SetFont,
    CreatePic,
    LoadMod,
    LoadStream
};

struct CommandWord {
    const char* word;
    Command command;
};

constexpr CommandWord kCommands[] = {
    {"loadscene", Command::LoadScene}, {"loadkeys", Command::LoadKeys},
    {"loadpic", Command::LoadPic},     {"loadpict", Command::LoadPict},
    {"loadpica", Command::LoadPica},   {"loadalpha", Command::LoadAlpha},
    {"loadtext", Command::LoadText},   {"loadkeymap", Command::LoadKeyMap},
    {"setfont", Command::SetFont},     {"createpic", Command::CreatePic},
    {"loadmod", Command::LoadMod},     {"loadstream", Command::LoadStream},
};

Command commandOf(const std::string& word) {
    for (const auto& c : kCommands)
        if (strcasecmp(word.c_str(), c.word) == 0) return c.command;
    return Command::None;
}

const char* commandName(Command command) {
    for (const auto& c : kCommands)
        if (c.command == command) return c.word;
    return "";
}

// Commands that a last line without CR LF leaves undone: their end-of-text test comes
// before they are performed.
bool needsLineEnd(Command command) {
    switch (command) {
    case Command::LoadScene:
    case Command::LoadKeys:
    case Command::LoadPic:
    case Command::LoadPict:
    case Command::LoadMod:
    case Command::LoadStream: return true;
    default: return false;
    }
}

bool hasPath(Command command) {
    return command != Command::SetFont && command != Command::CreatePic;
}

bool hasName(Command command) {
    return command != Command::LoadMod && command != Command::LoadStream;
}

// A word after the blanks; stops at white space, so it is empty at a line end.
std::string nextName(const char*& p) {
    skipBlanks(p);
    const char* start = p;
    while (*p != '\0' && !isSpace(*p)) ++p;
    return std::string(start, p);
}

// The rest of the line after the blanks, up to the CR or the end of the text.
std::string restOfLine(const char*& p) {
    skipBlanks(p);
    const char* start = p;
    while (*p != '\0' && *p != '\r') ++p;
    return std::string(start, p);
}

// Appends a loaded or created picture, drawn through the triangle batch at the screen size.
void addPicture(Demo& d, std::unique_ptr<Picture> picture) {
    picture->batch = d.triangleBatch;
    picture->width = d.screenWidth;
    picture->height = d.screenHeight;
    d.textures.append(std::move(picture));
}

// The arguments of one resource command as the script wrote them.
struct Arguments {
    std::string name;   // loadalpha: the existing picture; setfont: the key map
    std::string second; // loadpict: the colour key word; setfont: the picture
    std::string path;
};

class ResourcePass {
public:
    // With `problems`, a failing command is recorded there and the pass goes on; without,
    // the first failure ends the pass.
    ResourcePass(Demo& demo, std::vector<ScriptProblem>* problems)
        : demo_(demo), text_(demo.scriptText.c_str()), problems_(problems) {}
    bool run(std::string& error);

private:
    bool perform(Command command, const Arguments& args, std::string& reason);
    bool checkArguments(Command command, const Arguments& args, std::string& reason) const;
    void showProgress();
    void noteMissingImages(const char* lineStart, Command command, const Arguments& args);

    std::string messageAt(const char* lineStart, Command command, const Arguments& args,
                          const std::string& reason, bool warning = false) const;

    Demo& demo_;
    const char* text_;
    std::vector<ScriptProblem>* problems_;
    double progress_ = 0.0;
};

bool ResourcePass::run(std::string& error) {
    const char* p = text_;
    for (;;) {
        skipSpace(p);
        const char* lineStart = p;
        std::string word;
        const char* q = p;
        readWord(q, word);
        const Command command = commandOf(word);
        if (command == Command::None) {
            const char* cr = std::strchr(p, '\r');
            if (cr == nullptr) return true;
            p = cr + 1;
            if (*p == '\n') ++p;
            continue;
        }

        Arguments args;
        if (hasName(command)) args.name = nextName(q);
        if (command == Command::LoadPict || command == Command::SetFont) args.second = nextName(q);
        if (hasPath(command)) args.path = restOfLine(q);
        // Where the command's line ends: setfont's right after the picture name, the
        // others' at the CR.
        const char* lineEnd = q;
        if (command == Command::CreatePic) {
            while (*lineEnd != '\0' && *lineEnd != '\r') ++lineEnd;
        }
        const bool lastLine = *lineEnd == '\0';
        if (lastLine && needsLineEnd(command)) {
            if (problems_ != nullptr)
                problems_->push_back(
                    {lineNumberAt(text_, lineStart - text_),
                     messageAt(lineStart, command, args,
                               "not loaded: the script's last line does not end in CR LF", true),
                     true});
            return true;
        }

        std::string reason;
        if (!checkArguments(command, args, reason) || !perform(command, args, reason)) {
            error = messageAt(lineStart, command, args, reason);
            if (problems_ == nullptr) return false;
            problems_->push_back({lineNumberAt(text_, lineStart - text_), error});
        } else if (problems_ != nullptr && command == Command::LoadScene) {
            noteMissingImages(lineStart, command, args);
        }
        if (lastLine) return true;
        // Over the CR and LF (setfont: over the two characters after the picture name).
        p = lineEnd;
        if (command == Command::SetFont) {
            for (int i = 0; i < 2 && *p != '\0'; ++i) ++p;
        } else {
            ++p;
            if (*p == '\n') ++p;
        }
        showProgress();
    }
}

// "NAME line N: command "path": reason", the path as the script wrote it; a warning has
// "warning: " before the command.
std::string ResourcePass::messageAt(const char* lineStart, Command command, const Arguments& args,
                                    const std::string& reason, bool warning) const {
    return demo_.scriptName + " line " + std::to_string(lineNumberAt(text_, lineStart - text_)) +
           ": " + (warning ? "warning: " : "") + commandName(command) +
           (args.path.empty() ? "" : " \"" + args.path + "\"") + ": " + reason;
}

bool ResourcePass::checkArguments(Command command, const Arguments& args,
                                  std::string& reason) const {
    if (hasName(command) && args.name.empty()) {
        reason = "a name is missing";
        return false;
    }
    if ((command == Command::LoadPict || command == Command::SetFont) && args.second.empty()) {
        reason = command == Command::SetFont ? "the picture name is missing"
                                             : "the colour key is missing";
        return false;
    }
    if (hasPath(command) && args.path.empty()) {
        reason = "the file path is missing";
        return false;
    }
    if (args.name.size() > kMaxNameLength || args.second.size() > kMaxNameLength ||
        args.path.size() > kMaxNameLength) {
        reason = "a name or path longer than 255 characters";
        return false;
    }
    return true;
}

bool ResourcePass::perform(Command command, const Arguments& args, std::string& reason) {
    Demo& d = demo_;
    const std::string path = hasPath(command) ? resolveAssetPath(args.path) : std::string();
    switch (command) {
    case Command::LoadScene: {
        auto scene = std::make_unique<Scene>();
        d.textures.device = d.device;
        scene->textures = &d.textures;
        scene->name = args.name;
        if (!readScene(*scene, path, reason)) return false;
        d.scenes.append(std::move(scene));
        return true;
    }
    case Command::LoadKeys: {
        auto scene = std::make_unique<Scene>();
        scene->name = args.name;
        if (!readSceneKeys(*scene, path, reason)) return false;
        d.scenes.append(std::move(scene));
        return true;
    }
    case Command::LoadPic:
    case Command::LoadPict:
    case Command::LoadPica: {
        auto picture = std::make_unique<Picture>();
        picture->name = args.name;
        picture->device = d.device;
        bool loaded = false;
        if (command == Command::LoadPic) {
            loaded = picture->loadPlain(path);
        } else if (command == Command::LoadPica) {
            loaded = picture->loadWithAlpha(path);
        } else {
            uint32_t key = 0;
            const char* k = args.second.c_str();
            if (!readHex(k, key) || *k != '\0') {
                reason = "the colour key \"" + args.second + "\" is not a hexadecimal number";
                return false;
            }
            loaded = picture->loadKeyed(path, key);
        }
        if (!loaded) {
            reason = picture->lastError.empty() ? "cannot load the picture" : picture->lastError;
            return false;
        }
        addPicture(d, std::move(picture));
        return true;
    }
    case Command::LoadAlpha: {
        Texture* picture = d.textures.findByName(args.name);
        if (picture == nullptr) {
            reason = "no picture named \"" + args.name + "\" has been loaded";
            return false;
        }
        if (!picture->replaceAlpha(path)) {
            reason =
                picture->lastError.empty() ? "cannot load the alpha image" : picture->lastError;
            return false;
        }
        return true;
    }
    case Command::LoadText: {
        auto text = std::make_unique<TextResource>();
        text->name = args.name;
        if (!readWholeFile(path, kTextFileLimit, text->text, reason)) return false;
        d.texts.append(std::move(text));
        return true;
    }
    case Command::LoadKeyMap: {
        auto keyMap = std::make_unique<KeyMap>();
        keyMap->name = args.name;
        if (!readKeyMap(*keyMap, path, reason)) return false;
        d.keyMaps.append(std::move(keyMap));
        return true;
    }
    case Command::SetFont: {
        KeyMap* keyMap = d.keyMaps.findByName(args.name);
        if (keyMap == nullptr) {
            reason = "no key map named \"" + args.name + "\" has been loaded";
            return false;
        }
        auto* picture = dynamic_cast<Picture*>(d.textures.findByName(args.second));
        if (picture == nullptr) {
            reason = "no picture named \"" + args.second + "\" has been loaded";
            return false;
        }
        keyMap->picture = picture;
        return true;
    }
    case Command::CreatePic: {
        auto picture =
            createRenderPicture(d.device, d.depthFormat, args.name, d.pictureTarget, reason);
        if (!picture) return false;
        if (d.pictureTarget.depthSurface != 0)
            d.pictureDepthSurfaces.push_back(d.pictureTarget.depthSurface);
        addPicture(d, std::move(picture));
        return true;
    }
    case Command::LoadMod:
    case Command::LoadStream: {
        // A Music of an earlier loadmod or loadstream is replaced.
        d.music = std::make_unique<Music>(*d.audioLayer, d.audioMode);
        return command == Command::LoadMod ? d.music->loadModule(path, reason)
                                           : d.music->loadStream(path, reason);
    }
    case Command::None: break;
    }
    return true;
}

// A check's warnings for the scene just loaded: an object whose texture image could not be
// loaded is drawn plain, and lens flares without their image as plain squares, without a
// word in a run.
void ResourcePass::noteMissingImages(const char* lineStart, Command command,
                                     const Arguments& args) {
    const Scene& scene = *demo_.scenes.at(demo_.scenes.count() - 1);
    const int32_t line = lineNumberAt(text_, lineStart - text_);
    bool flareNoted = false;
    for (const RenderList* list : {&scene.plainList, &scene.smoothList, &scene.outlineList,
                                   &scene.transparentList, &scene.transparentOutlineList})
        for (const auto& object : list->objects) {
            if (!object->emptyTexture) continue;
            const std::string why = object->emptyTexture->lastError.empty()
                                        ? "cannot be loaded"
                                        : object->emptyTexture->lastError;
            std::string reason;
            if (dynamic_cast<const LensFlare*>(object.get()) == nullptr) {
                reason = "object \"" + object->name + "\": texture image " + why +
                         "; the object is drawn plain";
            } else if (!flareNoted) {
                reason = "lens flare image " + why + "; the flares are drawn as plain squares";
                flareNoted = true;
            } else {
                continue;
            }
            problems_->push_back({line, messageAt(lineStart, command, args, reason, true), true});
        }
}

// Clears the screen and shows the progress as a number that moves right and grows more
// opaque with each command: 0.10, 0.19, 0.27, ... approaching 1.
void ResourcePass::showProgress() {
    GraphicsDevice& device = *demo_.device;
    device.clear(true, true, 0x00000000, 1.0f);
    progress_ = 1.0 - (1.0 - progress_) * 0.9;
    char label[32];
    std::snprintf(label, sizeof label, "%.2lf", progress_);
    device.beginScene();
    if (demo_.loaderFont) {
        const uint32_t alpha = static_cast<uint32_t>(progress_ * 255);
        demo_.loaderFont->drawText(static_cast<float>(demo_.screenWidth * progress_ * 0.5),
                                   static_cast<float>(demo_.screenHeight / 4),
                                   (alpha << 24) | 0x00FFFFFF, label, 0);
    }
    device.endScene();
    // The text drawing selected its own vertex format.
    device.setVertexFormat(VertexFormat::Screen);
    device.present();
}

} // namespace

std::vector<std::string_view> resourceCommandWords() {
    std::vector<std::string_view> words;
    for (const auto& c : kCommands) words.push_back(c.word);
    return words;
}

bool Demo::loadResources(std::string& error) {
    script = scriptText.c_str();
    return ResourcePass(*this, nullptr).run(error);
}

void Demo::loadEveryResource(std::vector<ScriptProblem>& problems) {
    script = scriptText.c_str();
    std::string lastError;
    ResourcePass(*this, &problems).run(lastError);
}
