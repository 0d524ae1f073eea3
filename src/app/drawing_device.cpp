/*
 * Picks the graphics back end from the command-line choice and the OpenGL probe, then builds the
 * device chain. That chain is an OpenGL or CPU back end, optionally wrapped in a ProfilingDevice,
 * under one GraphicsDevice. The present hook from setBeforePresent is read at each present, so it
 * may be set before or after create().
 */
#include "app/drawing_device.h"

DeviceDecision decideDevice(DeviceChoice choice, const std::string& renderer,
                            const std::string& probeError) {
    switch (choice) {
    case DeviceChoice::OpenGL: return {DeviceKind::OpenGL, "gl, as asked (--device gl)"};
    case DeviceChoice::Cpu: return {DeviceKind::Cpu, "cpu, as asked (--device cpu)"};
    case DeviceChoice::Auto: break;
    }
    // Under auto, an empty renderer name means the probe failed, and probeError gives the reason.
    if (renderer.empty())
        return {DeviceKind::Cpu, "cpu: no OpenGL context could be had (" + probeError + ")"};
    if (isSoftwareRenderer(renderer))
        return {DeviceKind::Cpu, "cpu: OpenGL renders in software here (" + renderer + ")"};
    return {DeviceKind::OpenGL, "gl: OpenGL renders on " + renderer};
}

bool DrawingDevice::create(DeviceKind kind, Window& window, const DeviceSettings& settings,
                           bool timed, std::string& error) {
    // Releasing first lets create() be called again to replace an existing device.
    release();
    if (!createBackEnd(kind, window, settings, error)) return false;
    DeviceBackEnd& backEnd = cpu_ ? static_cast<DeviceBackEnd&>(*cpu_) : *gl_;
    // When timed, the GraphicsDevice talks to the ProfilingDevice, which forwards each call to the
    // back end.
    if (timed) profiling_ = std::make_unique<ProfilingDevice>(backEnd);
    device_ = std::make_unique<GraphicsDevice>(timed ? *profiling_ : backEnd);
    return true;
}

bool DrawingDevice::createBackEnd(DeviceKind kind, Window& window, const DeviceSettings& settings,
                                  std::string& error) {
    if (kind == DeviceKind::OpenGL) {
        gl_ = std::make_unique<OpenGLDevice>();
        gl_->beforePresent = [this] {
            if (beforePresent_) beforePresent_();
        };
        if (gl_->create(window, settings, error)) return true;
        gl_.reset();
        return false;
    }
    cpu_ = std::make_unique<CpuDevice>();
    if (!cpu_->create(settings, error)) {
        cpu_.reset();
        return false;
    }
    // The window is captured by reference, so it must outlive the CPU device. The last argument
    // tells showPixels that the frame is 16-bit R5G6B5.
    cpu_->onPresent = [this, &window](const FrameView& frame) {
        if (beforePresent_) beforePresent_();
        window.showPixels(frame.pixels, frame.width, frame.height, frame.pitch,
                          frame.format == PixelFormat::R5G6B5);
    };
    return true;
}

void DrawingDevice::release() {
    // Torn down in the reverse order of building, since the GraphicsDevice refers to the profiler
    // and both refer to the back end.
    device_.reset();
    profiling_.reset();
    if (gl_) gl_->release();
    gl_.reset();
    if (cpu_) cpu_->release();
    cpu_.reset();
}

std::string DrawingDevice::rendererName() const {
    if (cpu_) return cpu_->rendererName();
    return gl_ ? gl_->rendererName() : std::string();
}

void DrawingDevice::setBeforePresent(std::function<void()> hook) {
    beforePresent_ = std::move(hook);
}
