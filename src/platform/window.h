// The program's one window and its OpenGL 3.3 core context (SDL2).
//
// In headless mode SDL's offscreen video driver is used: no display is needed and the
// window is never shown, but the context renders just the same.
#pragma once

#include <string>

struct SDL_Window;

struct WindowSettings {
    int width = 640;   // drawable size in a window; the picture size in full screen
    int height = 480;
    bool fullScreen = false; // covers the desktop; the picture is scaled to fit
    bool headless = false;
    std::string title;
};

// What a user did since the last look.
enum class WindowEvent { None, Other, Quit };

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window with a current OpenGL 3.3 core context. On failure `error` is one
    // line saying what is missing and what to do.
    bool open(const WindowSettings& settings, std::string& error);
    void close();

    // Takes one waiting event, if there is one. Escape and closing the window give Quit.
    WindowEvent takeEvent();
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
    bool videoStarted_ = false;
};

// A modal message box, or the text on standard error when no display can show one.
void showMessageBox(const std::string& title, const std::string& text);
