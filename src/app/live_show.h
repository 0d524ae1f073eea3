// The Demo being played. An author's seek or reload replaces it with a fresh one loaded
// from the script, so that the show starts afresh at a tick as a late start does; the
// Demo before it stays until the fresh one has loaded, and plays on when that load fails.
#pragma once

#include "script/demo.h"

#include <functional>
#include <memory>
#include <string>

class LiveShow {
public:
    // `wire` sets a new Demo's device, batches, sizes and audio fields before it loads.
    // `scriptFile` is the script's path to read again on a reload (an absolute path, since
    // the working directory is the production folder by then); empty for the built-in one.
    // `scriptName` names the script in messages.
    LiveShow(std::function<void(Demo&)> wire, std::string scriptFile, std::string scriptName);
    ~LiveShow();

    // Sets the script text of the first Demo, to be loaded by load().
    void setScript(std::string text);
    // Loads the first Demo. False with `error` as Demo::load gives it.
    bool load(std::string& error);
    // Loads a fresh Demo from the current script text, or from the script file read again
    // when `rereadScript`, and every file it names; on success it replaces the current one,
    // whose device resources and sounds are released. False with `error` when the script
    // or a file cannot be loaded: the current Demo is left as it was.
    bool reload(bool rereadScript, std::string& error);

    // Before the first frame of the current Demo, which plays at `tick`: catches up on
    // what a run from tick 0 would have played before it (Demo::catchUp; it may take a
    // second or two).
    void startAt(double tick);
    // Plays the frame at `time`.
    void playFrame(double time);

    Demo& demo() { return *demo_; }

private:
    std::unique_ptr<Demo> makeDemo(std::string text) const;

    std::function<void(Demo&)> wire_;
    std::string scriptFile_;
    std::string scriptName_;
    std::unique_ptr<Demo> demo_;
    bool firstFrame_ = false;   // startAt was called and no frame has been played since
    uint32_t startReading_ = 0; // the system timer's reading the catch-up was timed from
};
