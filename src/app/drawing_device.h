// The graphics device the program draws with: OpenGL, or our CPU rasteriser where OpenGL
// would render in software (Mesa's llvmpipe, softpipe, swrast) or cannot be had at all.
// The choice is made once at start, before the window opens, because a window for
// OpenGL carries its context while one for the CPU rasteriser shows pictures from memory.
#pragma once

#include "app/command_line.h"
#include "app/profiling_device.h"
#include "device/cpu/cpu_device.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/gl/gl_device.h"
#include "window/window.h"

#include <functional>
#include <memory>
#include <string>

enum class DeviceKind { OpenGL, Cpu };

struct DeviceDecision {
    DeviceKind kind = DeviceKind::OpenGL;
    std::string reason; // one line for a benchmark: why this device
};

// Decides from the command line's choice and, for auto, from the OpenGL renderer a probe
// found (empty with `probeError` when no context could be had).
DeviceDecision decideDevice(DeviceChoice choice, const std::string& renderer,
                            const std::string& probeError);

class DrawingDevice {
public:
    // Creates the device of `kind` for `window`, which must have been opened for it (with
    // OpenGL for OpenGL, without it for the CPU rasteriser); `timed`: its back end's calls
    // are timed (profiling() gives the times). On failure `error` says what is missing.
    bool create(DeviceKind kind, Window& window, const DeviceSettings& settings, bool timed,
                std::string& error);
    void release();

    GraphicsDevice& device() { return *device_; }
    // The timing of the back end's calls; null unless created timed.
    ProfilingDevice* profiling() { return profiling_.get(); }
    DeviceKind kind() const { return cpu_ ? DeviceKind::Cpu : DeviceKind::OpenGL; }
    std::string rendererName() const;
    // Called at the start of every present, while the back buffer still holds the frame
    // (frame capture keeps the loader's frames through it); empty: nothing.
    void setBeforePresent(std::function<void()> hook);

private:
    bool createBackEnd(DeviceKind kind, Window& window, const DeviceSettings& settings,
                       std::string& error);

    std::unique_ptr<OpenGLDevice> gl_;
    std::unique_ptr<CpuDevice> cpu_;
    std::unique_ptr<ProfilingDevice> profiling_;
    std::unique_ptr<GraphicsDevice> device_;
    std::function<void()> beforePresent_;
};
