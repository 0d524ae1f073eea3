/*
 * Keeps the current Demo behind a pointer and builds each replacement through makeDemo, which runs
 * the wiring before any load. When no frame clock is set, startAt and the first playFrame after it
 * both pin the frame clock to the same system-timer reading and clear it afterwards.
 */
#include "app/live_show.h"

#include "script/production_folder.h"
#include "window/timer.h"

LiveShow::LiveShow(std::function<void(Demo&)> wire, std::string scriptFile, std::string scriptName)
    : wire_(std::move(wire)), scriptFile_(std::move(scriptFile)),
      scriptName_(std::move(scriptName)), demo_(makeDemo({})) {}

LiveShow::~LiveShow() = default;

std::unique_ptr<Demo> LiveShow::makeDemo(std::string text) const {
    auto demo = std::make_unique<Demo>();
    demo->scriptText = std::move(text);
    demo->scriptName = scriptName_;
    if (wire_) wire_(*demo);
    return demo;
}

void LiveShow::setScript(std::string text) { demo_->scriptText = std::move(text); }

bool LiveShow::load(std::string& error) { return demo_->load(error); }

bool LiveShow::reload(bool rereadScript, std::string& error) {
    std::string text = demo_->scriptText;
    if (rereadScript && !scriptFile_.empty() && !loadScriptText(scriptFile_, text, error))
        return false;
    std::unique_ptr<Demo> fresh = makeDemo(std::move(text));
    if (!fresh->load(error)) {
        fresh->releaseDeviceResources();
        return false;
    }
    // The old Demo is released only after the fresh one has loaded, so a failed load never leaves
    // the show without one.
    demo_->releaseDeviceResources();
    demo_ = std::move(fresh);
    return true;
}

void LiveShow::startAt(double tick) {
    // The catch-up's unseen frames are timed back from one reading of the clock.
    const bool clockSet = frameClockMilliseconds() >= 0;
    startReading_ = systemMilliseconds();
    // A frame clock that was already set is left alone; only one set here is cleared again.
    if (!clockSet) setFrameClockMilliseconds(startReading_);
    demo_->catchUp(tick);
    if (!clockSet) clearFrameClock();
    firstFrame_ = true;
}

void LiveShow::playFrame(double time) {
    // The first frame reads the clock the catch-up was timed back from, as in a capture,
    // however long the catch-up took.
    const bool holdClock = firstFrame_ && frameClockMilliseconds() < 0;
    if (holdClock) setFrameClockMilliseconds(startReading_);
    demo_->playFrame(time);
    if (holdClock) clearFrameClock();
    firstFrame_ = false;
}
