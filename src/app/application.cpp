#include "app/application.h"

#include "platform/timer.h"

#include <cstdio>

void initDeviceStates(GraphicsDevice& device, VertexBatch& triangleBatch, VertexBatch& lineBatch) {
    device.setRenderState(RenderState::CullMode, Cull::None);
    device.setRenderState(RenderState::DepthTest, 1);
    device.setStageState(0, StageState::ColourOp, StageOp::Modulate);
    device.setStageState(0, StageState::ColourArg1, StageArg::Texture);
    device.setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
    device.setStageState(0, StageState::MinFilter, Filter::Linear);
    device.setStageState(0, StageState::MagFilter, Filter::Linear);
    device.setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    device.setStageState(0, StageState::AlphaOp, StageOp::SelectArg1);
    triangleBatch.capacity = kBatchCapacity;
    lineBatch.capacity = kBatchCapacity;
    // A batch that cannot be created stays unwritable; drawing then skips it.
    triangleBatch.create(device);
    lineBatch.create(device);
}

Application::Application(const LaunchOptions& options)
    : options_(options), clock_(options.startTick) {}

Application::~Application() { shutdown(); }

bool Application::start(std::string& error) {
    WindowSettings ws;
    ws.width = options_.screenWidth;
    ws.height = options_.screenHeight;
    ws.fullScreen = options_.fullScreen;
    ws.headless = options_.headless;
    ws.title = kWindowTitle;
    if (ws.width <= 0 || ws.height <= 0) {
        error = "the picture size " + std::to_string(ws.width) + "x" + std::to_string(ws.height) +
                " is not usable; give a width and height above 0";
        return false;
    }
    if (!window_.open(ws, error)) return false;
    DeviceSettings ds;
    ds.width = options_.screenWidth;
    ds.height = options_.screenHeight;
    ds.colorDepth = options_.colorDepth;
    ds.fullScreen = options_.fullScreen; // headless runs keep the full-screen format rule
    ds.desktopBits = options_.headless ? 32 : window_.desktopBitsPerPixel();
    if (!device_.create(window_, ds, error)) {
        window_.close();
        return false;
    }
    initDeviceStates(device_, triangleBatch_, lineBatch_);
    if (!options_.captureDir.empty() && !capture_.begin(options_.captureDir, error)) {
        shutdown();
        return false;
    }
    started_ = true;
    return true;
}

int Application::run(FrameSource& source) {
    if (!started_) return 1;
    std::string error;
    if (!options_.captureDir.empty()) {
        // The loader presents a progress figure after each resource; keep those too.
        device_.beforePresent = [this] {
            std::string captureError;
            if (!capture_.writeLoading(device_, captureError))
                std::fprintf(stderr, "demo: %s\n", captureError.c_str());
        };
    }
    const bool loaded = !source.load || source.load(error);
    device_.beforePresent = nullptr;
    if (!loaded) {
        std::fprintf(stderr, "demo: %s\n", error.empty() ? "loading failed" : error.c_str());
        return 1;
    }
    clock_.start(systemMilliseconds());
    int status = 0;
    for (;;) {
        WindowEvent event = window_.takeEvent();
        if (event == WindowEvent::Quit) break;
        if (event == WindowEvent::Other) continue;
        if (!frameTick(source, status)) break;
    }
    shutdown();
    return status;
}

bool Application::frameTick(FrameSource& source, int& status) {
    double time = clock_.frameTime();
    if (options_.toTick >= 0 && time >= options_.toTick) return false;
    if (source.playFrame) source.playFrame(time);
    bool capturing = !options_.captureDir.empty();
    if (capturing) clock_.advanceFrame(options_.fps);
    else clock_.advance(systemMilliseconds());
    if (capturing) {
        std::string error;
        if (!capture_.write(device_, time, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            status = 1;
            return false;
        }
    }
    device_.present();
    return true;
}

void Application::shutdown() {
    if (!started_) return;
    triangleBatch_.release(device_);
    lineBatch_.release(device_);
    device_.release();
    window_.close();
    started_ = false;
}
