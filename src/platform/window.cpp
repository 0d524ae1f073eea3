/*
 * Opens and closes the program's single SDL window together with its OpenGL 3.3 core context, and
 * turns each missing piece into a one-line error with advice. open first clears any earlier state
 * through close. It then starts the video subsystem and rejects SDL's silent fallback drivers
 * unless headless mode or an SDL_VIDEODRIVER from the environment asked for them. Last, it creates
 * the window and then the context. close releases these in reverse and can run any number of
 * times, because each handle is cleared after release. The other methods work on whatever open
 * left, falling back to the settings or defaults when no window exists.
 */
#include "platform/window.h"

#include <SDL.h>

#include <cstdio>

namespace {

// Gives SDL's last error text as a message fragment, or a fixed phrase when SDL returns null or an
// empty string.
std::string sdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown reason";
}

} // namespace

Window::~Window() { close(); }

bool Window::open(const WindowSettings& settings, std::string& error) {
    // Closing first lets open run again on the same Window: the old context, window and video
    // subsystem are released before new ones are made.
    close();
    settings_ = settings;
    // An SDL_VIDEODRIVER set in the environment counts as the user's choice; it skips the display
    // check below and the fallback-driver rejection after start-up.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    bool driverChosen = chosen && *chosen;
    if (settings.headless) {
        // Override priority makes the offscreen driver win even over an SDL_VIDEODRIVER set in the
        // environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else if (!driverChosen && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        // No X11 or Wayland display variable is set, so opening could only reach a fallback
        // driver; fail early with the advice instead.
        error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                "run with --headless to play without one";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = "cannot open a display (" + sdlError() +
                "); run with --headless to play without one";
        return false;
    }
    // Recorded at once so that the close() on every later failure path quits the subsystem this
    // call started.
    videoStarted_ = true;
    // Without a display SDL falls back to drivers that show nothing.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Only a driver SDL picked by itself is rejected; headless mode and an explicit choice of
    // offscreen or dummy get through.
    if (!settings.headless && !driverChosen && (driver == "offscreen" || driver == "dummy")) {
        error = "no display could be opened; run with --headless to play without one";
        close();
        return false;
    }

    // These attributes apply to the next context created, so they are set before SDL_CreateWindow
    // and SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The picture is drawn into off-screen buffers; the window needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL;
    // A headless window stays hidden and ignores fullScreen; desktop full screen keeps the current
    // desktop mode instead of changing resolution.
    if (settings.headless) flags |= SDL_WINDOW_HIDDEN;
    else if (settings.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(settings.title.c_str(), 100, 100, settings.width,
                               settings.height, flags);
    if (!window_) {
        // The advice depends on the mode: a headless failure suggests a smaller picture, a
        // windowed one the headless switch.
        error = "cannot create the window (" + sdlError() + ")" +
                (settings.headless ? std::string("; try a smaller picture size")
                                   : std::string("; run with --headless to play without a display"));
        close();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = "OpenGL 3.3 core is not available (" + sdlError() +
                "); install Mesa (libgl1-mesa-dri, libegl-mesa0) or update the graphics driver";
        close();
        return false;
    }
    // Makes the new context current on this thread, so later GL calls and glFunction lookups reach
    // it.
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(0); // no frame limit: frames follow as fast as they are drawn
    // The cursor is hidden in full screen and shown in a window; headless mode leaves it as it is.
    if (!settings.headless) SDL_ShowCursor(settings.fullScreen ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

void Window::close() {
    // The context is deleted while its window still exists, and the video subsystem is quit only
    // when this object started it.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

WindowEvent Window::takeEvent() {
    SDL_Event event;
    // Takes one event per call, so draining the queue takes repeated calls until None.
    if (!SDL_PollEvent(&event)) return WindowEvent::None;
    switch (event.type) {
    case SDL_QUIT: return WindowEvent::Quit;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return WindowEvent::Quit;
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) return WindowEvent::Quit;
        break;
    default: break;
    }
    // Every event not matched above, including other keys and other window events, reports Other.
    return WindowEvent::Other;
}

void Window::swapBuffers() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void Window::drawableSize(int& width, int& height) const {
    // Starts from the requested size, then asks SDL for the real drawable size, which can differ
    // in full screen or on high-density displays.
    width = settings_.width;
    height = settings_.height;
    if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

int Window::desktopBitsPerPixel() const {
    SDL_DisplayMode mode;
    // With no window, or when SDL gives a negative display index, the first display is used.
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    // 32 is assumed when the desktop mode cannot be read.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 32;
    int bits = SDL_BITSPERPIXEL(mode.format);
    // A 24-bit desktop is reported as 32; a 16-bit mode returns 16 unchanged.
    return bits == 24 ? 32 : bits;
}

void* Window::glFunction(const char* name) { return SDL_GL_GetProcAddress(name); }

void showMessageBox(const std::string& title, const std::string& text) {
    // A nonzero result means no box could be shown, for example without a display, so the text
    // goes to standard error instead.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}
