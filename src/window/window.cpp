/*
 * Wraps SDL's video for the player: open starts the video subsystem, creates the window and then
 * either an OpenGL 3.3 core context or, for a visible window without OpenGL, an SDL renderer
 * through which showPixels presents software pictures. close undoes all of it in reverse order and
 * runs from open, each failure path and the destructor, so a Window can be reopened. Events are
 * polled or awaited from SDL and mapped to the few WindowEvent values the player reacts to, and
 * the probe helpers check the OpenGL implementation before a real open.
 */
#include "window/window.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>

namespace {

// An empty or absent SDL message becomes "unknown reason", so the error texts below never show
// empty parentheses.
std::string sdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown reason";
}

// Starts SDL's video for `settings`: the offscreen driver when headless, and a clear
// refusal when no display can be had.
bool startVideo(const WindowSettings& settings, std::string& error) {
    // A driver named through SDL_VIDEODRIVER is respected: it skips both the display check before
    // starting and the fallback check after it.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    const bool driverChosen = chosen && *chosen;
    if (settings.headless) {
        // Override priority makes headless runs use the offscreen driver even when the environment
        // names another.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else if (!driverChosen && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                "run with --headless to play without one";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error =
            "cannot open a display (" + sdlError() + "); run with --headless to play without one";
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!settings.headless && !driverChosen && (driver == "offscreen" || driver == "dummy")) {
        error = "no display could be opened; run with --headless to play without one";
        // The caller records the started subsystem only on success, so this path quits it itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// These attributes only affect windows and contexts created after them, which is why open and
// probeOpenGLRenderer set them before SDL_CreateWindow.
void setContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The picture is drawn into off-screen buffers; the window needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Headless runs never wait for the refresh, even when full screen is asked for.
bool waitsForRefresh(const WindowSettings& settings) {
    return settings.fullScreen && !settings.headless;
}

// Starts with a closing parenthesis because it ends the "(reason" opened by the messages it is
// appended to.
const char* kNoOpenGL =
    "); install Mesa (libgl1-mesa-dri, libegl-mesa0) or update the graphics driver";

} // namespace

// Made only for a visible window without OpenGL; it keeps the streaming texture together with the
// size and format it was made for, so showPixels can reuse it.
struct Window::Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool sixteenBit = false;

    // The texture is destroyed before the renderer it belongs to.
    ~Presenter() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
    }
};

Window::~Window() { close(); }

bool Window::open(const WindowSettings& settings, std::string& error) {
    // A window already open is torn down first, so open can be called again with new settings.
    close();
    settings_ = settings;
    if (!startVideo(settings, error)) return false;
    videoStarted_ = true;
    if (settings.openGL) setContextAttributes();

    Uint32 flags = settings.openGL ? SDL_WINDOW_OPENGL : 0;
    // A plain window goes at (100, 100) with the asked size; full screen takes the first display's
    // bounds, or the asked size at the origin when those cannot be read.
    SDL_Rect place{100, 100, settings.width, settings.height};
    if (settings.headless) {
        flags |= SDL_WINDOW_HIDDEN;
    } else if (settings.fullScreen) {
        // Made borderless over the whole desktop from the start, so that it covers the
        // screen also where no window manager puts it into full screen (kiosks, test rigs).
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        if (SDL_GetDisplayBounds(0, &place) != 0)
            place = SDL_Rect{0, 0, settings.width, settings.height};
    }
    window_ = SDL_CreateWindow(settings.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!window_) {
        error =
            "cannot create the window (" + sdlError() + ")" +
            (settings.headless ? std::string("; try a smaller picture size")
                               : std::string("; run with --headless to play without a display"));
        // close also quits the video subsystem started above, since videoStarted_ is already set.
        close();
        return false;
    }
    if (settings.openGL) {
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = "OpenGL 3.3 core is not available (" + sdlError() + kNoOpenGL;
            close();
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        // Full screen waits for the display's refresh, so that a picture never tears; a
        // window has no frame limit: frames follow as fast as they are drawn.
        SDL_GL_SetSwapInterval(waitsForRefresh(settings) ? 1 : 0);
    } else if (!settings.headless) {
        // Headless without OpenGL gets neither a context nor a presenter; showPixels then does
        // nothing.
        presenter_ = new Presenter;
        presenter_->renderer = SDL_CreateRenderer(
            window_, -1, waitsForRefresh(settings) ? SDL_RENDERER_PRESENTVSYNC : 0);
        if (!presenter_->renderer) {
            error = "cannot draw into the window (" + sdlError() + ")";
            close();
            return false;
        }
    }
    if (!settings.headless) SDL_ShowCursor(settings.fullScreen ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

void Window::close() {
    // Reverse order of creation: renderer and texture, then the GL context, then the window, and
    // last the video subsystem they all need.
    delete presenter_;
    presenter_ = nullptr;
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

void Window::showPixels(const void* pixels, int width, int height, int pitch, bool sixteenBit) {
    if (!presenter_ || !pixels || width <= 0 || height <= 0) return;
    Presenter& p = *presenter_;
    // The texture is reused while size and format stay the same; any change makes a new one and
    // resets the logical size.
    if (!p.texture || p.width != width || p.height != height || p.sixteenBit != sixteenBit) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        // Scaled pictures are filtered; one at its own size lands pixel for pixel.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        p.texture = SDL_CreateTexture(p.renderer,
                                      sixteenBit ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
        // On failure p.texture is null, so this frame shows nothing and the next call tries again.
        if (!p.texture) return;
        p.width = width;
        p.height = height;
        p.sixteenBit = sixteenBit;
        // Fit the picture into the drawable keeping its shape; the bars stay black.
        SDL_RenderSetLogicalSize(p.renderer, width, height);
    }
    // pitch is the caller's row length in bytes; RGB888 reads four bytes per pixel, RGB565 two.
    SDL_UpdateTexture(p.texture, nullptr, pixels, pitch);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    // Clearing to black each frame paints the bars around a picture whose shape differs from the
    // drawable's.
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
}

namespace {

WindowEvent keyEvent(const SDL_KeyboardEvent& key) {
    // Escape quits even when it arrives as a key repeat; every other repeated key is ignored.
    if (key.keysym.sym == SDLK_ESCAPE) return WindowEvent::Quit;
    if (key.repeat) return WindowEvent::Other;
    // Shift only changes the arrow keys, giving the Shift variants of Left and Right.
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    switch (key.keysym.sym) {
    case SDLK_SPACE: return WindowEvent::Space;
    case SDLK_LEFT: return shift ? WindowEvent::ShiftLeft : WindowEvent::Left;
    case SDLK_RIGHT: return shift ? WindowEvent::ShiftRight : WindowEvent::Right;
    case SDLK_PAGEUP: return WindowEvent::PageUp;
    case SDLK_PAGEDOWN: return WindowEvent::PageDown;
    case SDLK_HOME: return WindowEvent::Home;
    case SDLK_r: return WindowEvent::KeyR;
    case SDLK_t: return WindowEvent::KeyT;
    default: return WindowEvent::Other;
    }
}

WindowEvent windowEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: return WindowEvent::Quit;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return WindowEvent::Quit;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: return WindowEvent::Exposed;
        default: break;
        }
        break;
    case SDL_KEYDOWN: return keyEvent(event.key);
    default: break;
    }
    return WindowEvent::Other;
}

} // namespace

// None means the queue is empty; unmapped events come back as Other, so a caller draining events
// loops until None.
WindowEvent Window::takeEvent() {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return WindowEvent::None;
    return windowEvent(event);
}

WindowEvent Window::waitEvent(int milliseconds) {
    SDL_Event event;
    // A timeout and an SDL error both give None.
    if (!SDL_WaitEventTimeout(&event, milliseconds)) return WindowEvent::None;
    return windowEvent(event);
}

void Window::swapBuffers() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void Window::drawableSize(int& width, int& height) const {
    // Without a window, or with one that has neither context nor presenter, the size from the
    // settings stands; otherwise it is the drawable's real size in pixels, which can differ from
    // it on high-density displays.
    width = settings_.width;
    height = settings_.height;
    if (!window_) return;
    if (context_)
        SDL_GL_GetDrawableSize(window_, &width, &height);
    else if (presenter_)
        SDL_GetRendererOutputSize(presenter_->renderer, &width, &height);
}

int Window::desktopBitsPerPixel() const {
    SDL_DisplayMode mode;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 32;
    int bits = SDL_BITSPERPIXEL(mode.format);
    // A 24-bit desktop counts as 32, as does a mode that cannot be read.
    return bits == 24 ? 32 : bits;
}

void* Window::glFunction(const char* name) { return SDL_GL_GetProcAddress(name); }

void showMessageBox(const std::string& title, const std::string& text) {
    // When the box cannot be shown, for example without a display, the text goes to stderr
    // instead.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

std::string probeOpenGLRenderer(const WindowSettings& settings, std::string& error) {
    // Starts the video subsystem for its own use and quits it before returning, whether or not a
    // context could be made.
    if (!startVideo(settings, error)) return {};
    setContextAttributes();
    std::string renderer;
    SDL_Window* window =
        SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        error = "OpenGL 3.3 core is not available (" + sdlError() + kNoOpenGL;
    } else {
        using GetString = const unsigned char* (*)(unsigned int);
        // glGetString is looked up through SDL, so no OpenGL header or link is needed; it runs
        // while the probe context is current, which SDL_GL_CreateContext makes it.
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kRenderer = 0x1F01; // GL_RENDERER
        const unsigned char* name = getString ? getString(kRenderer) : nullptr;
        if (name)
            renderer = reinterpret_cast<const char*>(name);
        else
            error = "the OpenGL context does not name its renderer";
        SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // An empty result always comes with error set.
    return renderer;
}

// Case-insensitive substring match on the renderer's name: "LLVMPIPE" or any name containing
// "swrast" counts as software.
bool isSoftwareRenderer(const std::string& renderer) {
    std::string lower = renderer;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}
