// The OpenGL device's set-up, states, drawing and presentation; its surfaces and textures
// are in gl_surfaces.cpp.
#include "device/gl/gl_device_impl.h"

#include "device/vertex.h"
#include "device/gl/gl_shaders.h"
#include "window/window.h"

#include <algorithm>
#include <cstddef>

namespace gl {

// Expands the function list into one pointer variable per OpenGL entry point, each null until
// loadFunctions fills it.
#define DEMO_GL_DEFINE(type, name) type name = nullptr;
DEMO_GL_FUNCTIONS(DEMO_GL_DEFINE)
#undef DEMO_GL_DEFINE

bool loadFunctions(std::string& error) {
// Each name is looked up through the window. The first missing one stops the load, so the error
// names exactly one function; pointers loaded before it stay set.
#define DEMO_GL_LOAD(type, name)                                                                   \
    name = reinterpret_cast<type>(Window::glFunction(#name));                                      \
    if (!name) {                                                                                   \
        error = "the OpenGL function " #name " is missing; OpenGL 3.3 core is needed";             \
        return false;                                                                              \
    }
    DEMO_GL_FUNCTIONS(DEMO_GL_LOAD)
#undef DEMO_GL_LOAD
    return true;
}

} // namespace gl

using namespace gl;

namespace {

// Maps the Blend values to OpenGL factors. Any unknown value falls back to GL_ONE.
GLenum blendFactor(uint32_t blend) {
    switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::SrcColour: return GL_SRC_COLOR;
    default: return GL_ONE;
    }
}

// Compiles one shader stage. On failure the driver's log, cut to fit 1024 bytes, goes into error
// and 0 is returned, which callers take as failure.
GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("the device's shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Compiled once in create; every program the cache builds links this one vertex shader.
bool OpenGLDevice::Impl::compileVertexShader(std::string& error) {
    vertexShader = compileShader(GL_VERTEX_SHADER, kVertexShaderSource, error);
    return vertexShader != 0;
}

// Programs are cached by fragment shader key, so each combination of states compiles and links
// only once. The fragment shader is deleted after linking because the linked program keeps its own
// reference.
const OpenGLDevice::Impl::Program* OpenGLDevice::Impl::program(uint32_t key, std::string& error) {
    if (auto found = programs.find(key); found != programs.end()) return &found->second;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource(key), error);
    if (!fs) return nullptr;
    Program p;
    p.name = glCreateProgram();
    glAttachShader(p.name, vertexShader);
    glAttachShader(p.name, fs);
    glLinkProgram(p.name);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
        error = std::string("the device's shaders do not link: ") + log;
        glDeleteProgram(p.name);
        return nullptr;
    }
    // The program must be bound for its sampler uniforms to be set: texture0 and texture1 read
    // units 0 and 1, the units applyState binds the stages to.
    glUseProgram(p.name);
    glUniform1i(glGetUniformLocation(p.name, "texture0"), 0);
    glUniform1i(glGetUniformLocation(p.name, "texture1"), 1);
    // Uniform locations are looked up once and kept with the cache entry; applyState sets their
    // values on every draw.
    p.targetSize = glGetUniformLocation(p.name, "targetSize");
    p.alphaRef = glGetUniformLocation(p.name, "alphaRef");
    p.fogColour = glGetUniformLocation(p.name, "fogColour");
    return &programs.emplace(key, p).first->second;
}

// Turns one stage's filter and address states into that stage's sampler object.
void OpenGLDevice::Impl::applySampler(int stage, const uint32_t* s) {
    bool linearMin = s[int(StageState::MinFilter)] == Filter::Linear;
    bool linearMag = s[int(StageState::MagFilter)] == Filter::Linear;
    GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
    // The mip filter chooses the minifying mode: Linear min with Point mip gives
    // GL_LINEAR_MIPMAP_NEAREST. None keeps the plain filter, so only level 0 is sampled.
    switch (s[int(StageState::MipFilter)]) {
    case Filter::Point:
        min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        break;
    case Filter::Linear:
        min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
    default: break; // none: level 0 only
    }
    GLuint sampler = samplers[stage];
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    // Wrap and any unknown value repeat; only Clamp clamps to the edge.
    auto wrap = [](uint32_t a) { return a == Address::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; };
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s[int(StageState::AddressU)]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s[int(StageState::AddressV)]));
}

// Sets OpenGL's fixed state from a DrawState, binds each stage's texture and sampler, then picks
// the fragment program for the shader-side states, building it if needed, and sets its uniforms.
// Returns false when that program cannot be built.
bool OpenGLDevice::Impl::applyState(const DrawState& state) {
    const uint32_t* rs = state.renderStates;
    if (rs[int(RenderState::DepthTest)]) {
        glEnable(GL_DEPTH_TEST);
        // Depth writing is only applied while the test is on; with the test off, OpenGL writes no
        // depth at all.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(rs[int(RenderState::DepthWrite)] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (rs[int(RenderState::BlendEnable)]) {
        glEnable(GL_BLEND);
        glBlendFunc(blendFactor(rs[int(RenderState::SrcBlend)]),
                    blendFactor(rs[int(RenderState::DestBlend)]));
    } else {
        glDisable(GL_BLEND);
    }
    // Screen y runs down while the target's rows run up in OpenGL's terms, so a triangle
    // clockwise on screen is counter-clockwise to OpenGL.
    switch (rs[int(RenderState::CullMode)]) {
    case Cull::Clockwise:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case Cull::CounterClockwise:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    // None and any unknown value turn culling off.
    default: glDisable(GL_CULL_FACE); break;
    }
    switch (rs[int(RenderState::FillMode)]) {
    case Fill::Point: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case Fill::Wireframe: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    // Solid and any unknown value fill.
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }

    // The current render target's surface: its texture name shows which texture is being drawn
    // into, and its size goes to the shader.
    const Surface* colour = surface(target);
    bool readable[kTextureStages];
    for (int stage = 0; stage < kTextureStages; ++stage) {
        // The texture being drawn into cannot be read in the same draw; it reads white.
        const Texture* t = texture(state.textures[stage]);
        readable[stage] = t && t->name != colour->name;
        glActiveTexture(GL_TEXTURE0 + stage);
        // A stage that cannot read its texture samples the 1x1 white texture instead.
        glBindTexture(GL_TEXTURE_2D, readable[stage] ? t->name : whiteTexture);
        // Each stage has its own sampler object, and a bound sampler's filter and wrap settings
        // take precedence over the texture's own.
        glBindSampler(stage, samplers[stage]);
        applySampler(stage, state.stageStates[stage]);
    }
    std::string error;
    // The key comes from the render states, the stage states and which stages are readable, so a
    // change in any of them can select a different program.
    const Program* p = program(fragmentShaderKey(rs, state.stageStates, readable), error);
    if (!p) return false;
    glUseProgram(p->name);
    // The shader receives the current target's size in pixels, so the same program serves the back
    // buffer and any render-target texture.
    glUniform2f(p->targetSize, float(colour->desc.width), float(colour->desc.height));
    // Only the low byte counts: an AlphaRef of 0x180 tests against 128, passed as a float in
    // 0..255.
    glUniform1f(p->alphaRef, float(rs[int(RenderState::AlphaRef)] & 0xFF));
    uint32_t fog = rs[int(RenderState::FogColour)];
    // Splits 0x00RRGGBB into channels in 0..1, so 0x00FF8000 gives (1, 0.502, 0).
    glUniform3f(p->fogColour, float((fog >> 16) & 0xFF) / 255.0f, float((fog >> 8) & 0xFF) / 255.0f,
                float(fog & 0xFF) / 255.0f);
    return true;
}

OpenGLDevice::OpenGLDevice() : impl_(std::make_unique<Impl>()) {}

OpenGLDevice::~OpenGLDevice() = default;

// Loads the entry points and checks the version. It then compiles the shared vertex shader and
// picks the back-buffer formats. Next it checks the size against the driver's limits and creates
// the shared objects and the back buffer. Last it builds the default program. Each failing check
// sets error and returns false.
bool OpenGLDevice::create(Window& window, const DeviceSettings& settings, std::string& error) {
    Impl& d = *impl_;
    if (!loadFunctions(error)) return false;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // 3.2 and 2.1 fail. 4.0 passes, because the minor version is only looked at when the major is
    // 3.
    if (major < 3 || (major == 3 && minor < 3)) {
        error = "OpenGL 3.3 core is needed, the driver offers " + std::to_string(major) + "." +
                std::to_string(minor);
        return false;
    }
    if (!d.compileVertexShader(error)) return false;

    d.window = &window;
    d.width = settings.width;
    d.height = settings.height;
    // Full screen follows the requested colour depth, a window follows the desktop: a 16-bit
    // desktop gives R5G6B5 with D16, while a 24- or 32-bit one gives X8R8G8B8 with D24S8.
    bool sixteenBit = settings.fullScreen ? settings.colorDepth != 32 : settings.desktopBits <= 16;
    d.backFormat = sixteenBit ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
    d.backDepthFormat = sixteenBit ? PixelFormat::D16 : PixelFormat::D24S8;

    GLint maxSize = 4096, maxTarget = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxTarget);
    // The back buffer must fit both the texture and the renderbuffer limit. With 16384 and 8192,
    // at most 8192 a side is allowed.
    maxTarget = std::min(maxTarget, maxSize);
    if (d.width <= 0 || d.height <= 0 || d.width > maxTarget || d.height > maxTarget) {
        error = "the picture size " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                " is not usable; this driver draws at most " + std::to_string(maxTarget) +
                " a side";
        return false;
    }
    // The context's texture limit is the starting point. The overrides can only lower that size,
    // but they may set the flags and texture memory outright.
    d.deviceCaps.maxTextureWidth = d.deviceCaps.maxTextureHeight = maxSize;
    applyCapabilityOverrides(settings, d.deviceCaps, d.textureMemory);

    // Pixel transfers use rows with no padding, so a 3-pixel R5G6B5 row is 6 bytes, not rounded up
    // to 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_CLAMP); // nothing is cut at the near or far plane
    // Counter-clockwise front faces are what the cull mapping in applyState relies on.
    glFrontFace(GL_CCW);
    glPointSize(1.0f);

    // drawFbo is the framebuffer that draw binds, and present binds it again before returning.
    glGenFramebuffers(1, &d.drawFbo);
    glGenFramebuffers(1, &d.readFbo);
    // One vertex array and one vertex buffer serve every draw, and draw refills the buffer each
    // call.
    glGenVertexArrays(1, &d.vertexArray);
    glBindVertexArray(d.vertexArray);
    glGenBuffers(1, &d.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    glGenSamplers(kTextureStages, d.samplers);

    const uint32_t white = 0xFFFFFFFFu;
    glGenTextures(1, &d.whiteTexture);
    // The white texture is set up on unit kTextureStages, past the stage units, so the bindings of
    // units 0 and 1 stay as they are.
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    // With a maximum level of 0, the single level is complete under any min filter, mipmapped ones
    // included.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Every byte of 0xFFFFFFFF is 0xFF, so the texel is opaque white whatever the byte order.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);

    GLuint backName = 0;
    d.backColour =
        d.createColourTexture(d.width, d.height, 1, d.backFormat, true, backName, nullptr);
    d.backDepth = d.createDepth(d.width, d.height, d.backDepthFormat);
    if (!d.backColour || !d.backDepth) {
        error = backBufferFailure(settings);
        return false;
    }
    // Drawing starts into the back buffer with its depth buffer.
    d.target = d.backColour;
    d.targetDepth = d.backDepth;
    d.attachTarget();
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = std::string("the driver cannot draw into a ") + pixelFormatName(d.backFormat) +
                " back buffer with a " + pixelFormatName(d.backDepthFormat) + " depth buffer";
        return false;
    }
    // Builds the default state's program now, with no stage readable, so that a shader that cannot
    // compile or link fails create instead of the first draw.
    const bool noTextures[kTextureStages] = {};
    const DrawState defaults = defaultDrawState();
    if (!d.program(fragmentShaderKey(defaults.renderStates, defaults.stageStates, noTextures),
                   error))
        return false;
    // The new back buffer starts transparent black (colour 0) with every depth at 1.
    clear(true, true, 0, 1.0f);
    return true;
}

// Does nothing on a device that was never created or was already released. Otherwise it deletes
// the objects it made and replaces impl_ with a fresh Impl, so the device is left as if new.
void OpenGLDevice::release() {
    Impl& d = *impl_;
    if (!d.window) return;
    for (auto& t : d.textures)
        if (t.name) glDeleteTextures(1, &t.name);
    for (auto& s : d.surfaces)
        if (s.kind == Impl::Kind::Depth && s.name) glDeleteRenderbuffers(1, &s.name);
    // The back buffer's colour texture is deleted through its surface's name.
    if (Impl::Surface* back = d.surface(d.backColour)) glDeleteTextures(1, &back->name);
    glDeleteTextures(1, &d.whiteTexture);
    glDeleteSamplers(kTextureStages, d.samplers);
    glDeleteBuffers(1, &d.vertexBuffer);
    glDeleteVertexArrays(1, &d.vertexArray);
    glDeleteFramebuffers(1, &d.drawFbo);
    glDeleteFramebuffers(1, &d.readFbo);
    for (auto& [key, program] : d.programs) glDeleteProgram(program.name);
    glDeleteShader(d.vertexShader);
    impl_ = std::make_unique<Impl>();
}

PixelFormat OpenGLDevice::backBufferFormat() const { return impl_->backFormat; }

std::string OpenGLDevice::rendererName() const {
    // Before create there is no context to ask, so the name is empty.
    if (!impl_->window) return {};
    auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    return text(GL_RENDERER) + ", OpenGL " + text(GL_VERSION);
}

DisplayMode OpenGLDevice::displayMode() { return {impl_->width, impl_->height, impl_->backFormat}; }
DeviceCaps OpenGLDevice::caps() { return impl_->deviceCaps; }
uint64_t OpenGLDevice::availableTextureMemory() { return impl_->textureMemory; }

PixelFormat OpenGLDevice::depthFormat() { return impl_->backDepthFormat; }

void OpenGLDevice::beginScene() {}
void OpenGLDevice::endScene() {}

// beforePresent runs first, even on a device that was never created.
void OpenGLDevice::present() {
    if (beforePresent) beforePresent();
    Impl& d = *impl_;
    if (!d.window) return;
    int dw = 0, dh = 0;
    d.window->drawableSize(dw, dh);
    // Fit the picture into the drawable, keeping its shape; bars stay black.
    int w = dw, h = dh;
    // Compares shapes by cross-multiplying in 64 bits. For 640x480 in a 1920x1080 drawable,
    // 1920*480 > 1080*640, so the height stays 1080, the width becomes 1440 and x is 240.
    if (int64_t(dw) * d.height > int64_t(dh) * d.width)
        w = int(int64_t(dh) * d.width / d.height);
    else
        h = int(int64_t(dw) * d.height / d.width);
    int x = (dw - w) / 2, y = (dh - h) / 2;
    d.attachForReading(*d.surface(d.backColour));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The bars are cleared only when the picture does not fill the drawable.
    if (w != dw || h != dh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Row 0 of the back buffer is the top row: turn it upright for the window.
    glBlitFramebuffer(0, 0, d.width, d.height, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT,
                      w == d.width && h == d.height ? GL_NEAREST : GL_LINEAR);
    d.window->swapBuffers();
    // The device's draw framebuffer is bound again so that later clears and draws reach the
    // current target.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFbo);
}

void OpenGLDevice::finish() {
    if (impl_->window) glFinish();
}

// Clears whatever is attached to the bound draw framebuffer; colour is 0xAARRGGBB, and depth is
// skipped when the target has no depth surface.
void OpenGLDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    GLbitfield mask = 0;
    if (target) {
        glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth && impl_->targetDepth) {
        // A draw may have turned depth writing off, and glClear honours the depth mask, so it is
        // forced on here.
        glDepthMask(GL_TRUE);
        glClearDepth(depthValue);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
}

// Uploads the vertices into the shared stream buffer and points the attributes at the Screen or
// Text layout. It then applies the draw state and draws. It returns without drawing when there is
// no device or the state's program cannot be built.
void OpenGLDevice::draw(const DrawState& state, const DrawVertices& vertices) {
    Impl& d = *impl_;
    if (!d.window) return;
    const bool screen = vertices.format == VertexFormat::Screen;
    const uint32_t stride = vertices.stride;
    glBindVertexArray(d.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    // count times stride bytes are copied, so 3 Screen vertices 32 bytes apart upload 96 bytes.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(vertices.count) * stride), vertices.first,
                 GL_STREAM_DRAW);
    auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(kAttribPosition);
    // x, y, z and rhw are four floats at offset 0 in both layouts.
    glVertexAttribPointer(kAttribPosition, 4, GL_FLOAT, GL_FALSE, GLsizei(stride), offset(0));
    // Colours are 0xAARRGGBB words: blue first in memory.
    glEnableVertexAttribArray(kAttribDiffuse);
    // A size of GL_BGRA with normalised bytes gives the shader each colour's R, G, B, A in 0..1.
    glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                          offset(16));
    glEnableVertexAttribArray(kAttribTexCoord);
    if (screen) {
        glEnableVertexAttribArray(kAttribSpecular);
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                              offset(offsetof(TLVertex, specular)));
        glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              offset(offsetof(TLVertex, u)));
    } else {
        glDisableVertexAttribArray(kAttribSpecular);
        // Text vertices carry no specular, so a constant attribute gives every one of them a
        // specular alpha of 1.
        glVertexAttrib4f(kAttribSpecular, 0, 0, 0, 1); // no fog
        glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              offset(offsetof(TextVertex, u)));
    }
    // Draws always go to the device's framebuffer holding the current target, whatever was bound
    // before.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFbo);
    if (!d.applyState(state)) return;
    GLenum mode = vertices.type == Primitive::TriangleList ? GL_TRIANGLES
                  : vertices.type == Primitive::LineList   ? GL_LINES
                                                           : GL_POINTS;
    glDrawArrays(mode, 0, GLsizei(vertices.count));
}
