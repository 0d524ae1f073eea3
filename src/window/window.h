// The program's one window (SDL2), either with an OpenGL 3.3 core context for the OpenGL
// device or with SDL's 2D renderer for a device that draws into memory.
//
// In headless mode SDL's offscreen video driver is used: no display is needed and the
// window is never shown, but an OpenGL context renders just the same. A headless window
// without OpenGL needs neither OpenGL nor EGL.
#pragma once

#include <string>

struct SDL_Window;

struct WindowSettings {
    int width = 640; // drawable size in a window; the picture size in full screen
    int height = 480;
    bool fullScreen = false; // covers the desktop; the picture is scaled to fit
    bool headless = false;
    bool openGL = true; // false: the pictures come from memory through showPixels
    std::string title;
};

// What a user did since the last look. Escape and closing the window give Quit; the other
// keys are named for an author's controls, and a key held down does not repeat them.
enum class WindowEvent {
    None,
    Other,
    Quit,
    Space,
    Left,
    Right,
    ShiftLeft, // Left or Right with a Shift key held
    ShiftRight,
    PageUp,
    PageDown,
    Home,
    KeyR,
    KeyT,
    Exposed, // the window's picture was lost or resized and must be drawn again
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window with a current OpenGL 3.3 core context, or without OpenGL and with a
    // 2D renderer (none when headless). On failure `error` is one line saying what is
    // missing and what to do.
    bool open(const WindowSettings& settings, std::string& error);
    void close();

    // Shows a picture of 32-bit 0xXXRRGGBB pixels (or 16-bit R5G6B5 ones when `sixteenBit`)
    // whose row 0 is the top row, scaled to fit the drawable with its shape kept and black
    // bars where the shapes differ. Only for a window opened without OpenGL; does nothing
    // when headless.
    void showPixels(const void* pixels, int width, int height, int pitch, bool sixteenBit);

    // Takes one waiting event, if there is one.
    WindowEvent takeEvent();
    // Waits up to `milliseconds` for an event and takes it; None when none came.
    WindowEvent waitEvent(int milliseconds);
    void swapBuffers();
    void drawableSize(int& width, int& height) const;
    bool fullScreen() const { return settings_.fullScreen; }
    bool headless() const { return settings_.headless; }
    // Bits per pixel of the desktop the window is on (16 for a 16-bit desktop).
    int desktopBitsPerPixel() const;

    // Finds an OpenGL function of the current context; null when it does not exist.
    static void* glFunction(const char* name);

private:
    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    struct Presenter;
    Presenter* presenter_ = nullptr; // the 2D renderer and its streaming texture
    bool videoStarted_ = false;
};

// The OpenGL renderer a window like `settings` would get, e.g. "llvmpipe (LLVM 15.0.6, 256
// bits)", found through a hidden window of its own that is closed again. Empty with
// `error` set when no OpenGL 3.3 core context can be had.
std::string probeOpenGLRenderer(const WindowSettings& settings, std::string& error);

// True for renderers that draw on the CPU: Mesa's llvmpipe, softpipe and swrast.
bool isSoftwareRenderer(const std::string& renderer);

// A modal message box, or the text on standard error when no display can show one.
void showMessageBox(const std::string& title, const std::string& text);
