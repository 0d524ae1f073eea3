#include "script/production_folder.h"

#include "script/line_check.h"
#include "script/program_location.h"
#include "script/text_scan.h"

namespace {

const char kBuiltinScript[] = {
#include "builtin_script.inc"
};

// The folder part of a path: "" for a bare file name, "/" for a file at the root.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of(kFolderSeparators);
    if (slash == std::string::npos) return "";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

} // namespace

std::string builtinScriptText() { return std::string(kBuiltinScript); }

bool loadScriptText(const std::string& scriptFile, std::string& text, std::string& error) {
    if (scriptFile.empty()) {
        text = builtinScriptText();
        return true;
    }
    if (!readWholeFile(scriptFile, kScriptFileLimit, text, error)) return false;
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = scriptFile + " line " + std::to_string(textscan::lineNumberAt(text.c_str(), nul)) +
                ": a NUL byte; a script holds text only";
        text.clear();
        return false;
    }
    // The passes go from CR to CR: a text with line feeds alone would read as one line.
    if (text.find('\n') != std::string::npos && text.find('\r') == std::string::npos) {
        error = scriptFile + ": lines must end with CR LF";
        return false;
    }
    // An empty script would play black until Escape; it is far more likely a file emptied
    // by mistake or caught half saved, and a reload keeps the show it has.
    if (!hasCommand(text)) {
        error = scriptFile + ": the script holds no command, so there is nothing to play";
        text.clear();
        return false;
    }
    return true;
}

bool enterProductionFolder(const std::string& scriptFile, const std::string& dataDir,
                           std::string& error) {
    std::string folder;
    if (!dataDir.empty()) {
        folder = dataDir;
    } else if (!scriptFile.empty()) {
        folder = folderOf(scriptFile);
        if (folder.empty()) return true; // the script lies in the working directory
    } else {
        if (!programFolder(folder, error)) return false;
        folder += "/production";
    }
    std::string reason;
    if (!enterFolder(folder, reason)) {
        error = "cannot enter the production folder " + folder + ": " + reason;
        return false;
    }
    return true;
}

bool openProduction(const std::string& scriptFile, const std::string& dataDir,
                    std::string& scriptText, std::string& error) {
    return loadScriptText(scriptFile, scriptText, error) &&
           enterProductionFolder(scriptFile, dataDir, error);
}
