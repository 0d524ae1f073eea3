// --author: the keys that pause, seek and reload the show, and the lines drawn over it.
#include "app/application.h"

#include "pictures/loader_font.h"
#include "window/timer.h"

#include <chrono>
#include <cstdio>

namespace {

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Application::steer(WindowEvent event, FrameSource& source) {
    const AuthorAction action = authorAction(event);
    const int32_t exitTick = source.exitTick ? source.exitTick() : -1;
    if (action.kind != AuthorAction::None) redraw_ = true;
    switch (action.kind) {
    case AuthorAction::None: return;
    case AuthorAction::Pause:
        paused_ = !paused_;
        if (source.holdSound) source.holdSound(paused_);
        pictureStands_ = false; // paused: the next frame is drawn and kept
        if (!paused_) frameRate_.restart();
        clock_.start(systemMilliseconds()); // the paused time is not show time
        return;
    case AuthorAction::ToggleStatus: showStatus_ = !showStatus_; return;
    case AuthorAction::Reload: restartShow(source, true, clock_.frameTime()); return;
    case AuthorAction::SeekToStart: restartShow(source, false, 0); return;
    case AuthorAction::Seek:
        restartShow(source, false, seekTarget(clock_.frameTime(), action.ticks, exitTick));
        return;
    }
}

void Application::restartShow(FrameSource& source, bool rereadScript, double tick) {
    if (!source.reload) return;
    redraw_ = true;
    std::string error;
    if (source.reload(rereadScript, error)) {
        pictureStands_ = false;
        loadMessage_.clear();
        if (source.startAt) source.startAt(tick);
        clock_.jumpTo(tick, systemMilliseconds());
        return;
    }
    loadMessage_ = error;
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    // The time the failed load took is not show time.
    clock_.start(systemMilliseconds());
}

void Application::reloadChangedFiles(FrameSource& source) {
    const double now = steadyNow();
    if (!source.filesChanged || now - lastWatch_ < 1.0) return;
    lastWatch_ = now;
    if (source.filesChanged()) restartShow(source, true, clock_.frameTime());
}

void Application::drawAuthorOverlay(double time) {
    // Paused frames are drawn only when something changes: they make no frame rate.
    if (!paused_) frameRate_.frame(steadyNow());
    if (!overlayFont_ || (!showStatus_ && loadMessage_.empty())) return;
    std::string text;
    if (showStatus_)
        text = statusLine(time, frameRate_.framesPerSecond()) + (paused_ ? "  paused" : "");
    if (!loadMessage_.empty()) {
        if (!text.empty()) text += '\n';
        // 8 pixels free on either side, as on the left.
        text += wrapToWidth(loadMessage_, float(options_.screenWidth - 16),
                            [&](unsigned char c) { return overlayFont_->charWidth(c); });
    }
    GraphicsDevice& target = device();
    target.beginScene();
    // A dark shadow keeps the text readable on any picture.
    overlayFont_->drawText(9, 9, 0xff000000, text, 0);
    overlayFont_->drawText(8, 8, loadMessage_.empty() ? 0xffffffff : 0xffff8080, text, 0);
    // The font gives back the states it changed but leaves its own vertex format and
    // buffer selected; the show's drawing relies on the screen vertex format.
    target.setVertexFormat(VertexFormat::Screen);
    target.setStreamSource(0, sizeof(TLVertex));
    target.endScene();
}

void Application::keepPausedPicture() {
    GraphicsDevice& target = drawing_.device();
    const SurfaceDesc back = target.surfaceDesc(target.backBuffer());
    if (pausedPicture_ == 0)
        pausedPicture_ = target.createImageSurface(back.width, back.height, back.format);
    pictureStands_ = target.copyRects(target.backBuffer(), nullptr, 1, pausedPicture_, nullptr);
}

void Application::showPausedPicture() {
    GraphicsDevice& target = drawing_.device();
    target.copyRects(pausedPicture_, nullptr, 1, target.backBuffer(), nullptr);
}
