/*
 * Implements the device over an OpenGL 3.3 core context, keeping a CPU copy of every colour
 * surface, texture level and vertex buffer. Colour surfaces are texture levels whose memory is
 * read back when locked and uploaded when unlocked. Each draw copies its vertices into one stream
 * buffer, then applies the current render and stage states and a fragment program cached by a key
 * of those states. All drawing goes through drawFbo into an off-screen back texture, which
 * present() scales and flips into the window. create() must succeed before anything else: most
 * methods do nothing, or return 0, while no window is set, and release() puts the device back into
 * that state.
 */
#include "platform/gl_device.h"

#include "platform/vertex.h"
#include "platform/gl_functions.h"
#include "platform/gl_shaders.h"
#include "platform/window.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace {


// Declares one null function pointer for each entry of DEMO_GL_FUNCTIONS; loadFunctions fills them
// in.
#define DEMO_GL_DECLARE(type, name) type name = nullptr;
DEMO_GL_FUNCTIONS(DEMO_GL_DECLARE)
#undef DEMO_GL_DECLARE

bool loadFunctions(std::string& error) {
// Each function is looked up by its own name; the first one missing stops loading, with an error
// that names it.
#define DEMO_GL_LOAD(type, name)                                                               \
    name = reinterpret_cast<type>(Window::glFunction(#name));                                  \
    if (!name) {                                                                               \
        error = "the OpenGL function " #name " is missing; OpenGL 3.3 core is needed";        \
        return false;                                                                          \
    }
    DEMO_GL_FUNCTIONS(DEMO_GL_LOAD)
#undef DEMO_GL_LOAD
    return true;
}

// How a pixel format is stored and moved in OpenGL: the memory layouts match the
// device's little-endian bit layouts exactly, so locks and uploads copy bytes as they are.
struct GlFormat {
    // The sized format for storage, plus the format and type that lock, upload and copy pass to
    // OpenGL.
    GLint internal = 0;
    GLenum format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// Returns false for any format without a mapping, including both depth formats; callers treat that
// as "unsupported".
bool glFormat(PixelFormat format, GlFormat& out) {
    constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE;
    switch (format) {
    case PixelFormat::A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, A}}; return true;
    // Same storage as A8R8G8B8, but the swizzle makes shaders read alpha as one, whatever the
    // stored byte.
    case PixelFormat::X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {R, G, B, ONE}}; return true;
    case PixelFormat::R5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}}; return true;
    case PixelFormat::A1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}}; return true;
    // Stored as RGB5_A1 like A1R5G5B5; the unused top bit is ignored because alpha is swizzled to
    // one.
    case PixelFormat::X1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}}; return true;
    case PixelFormat::A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}}; return true;
    // One channel stored, replicated to red, green and blue when sampled, so the texture reads as
    // grey.
    case PixelFormat::L8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}}; return true;
    case PixelFormat::A8L8: out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}}; return true;
    default: return false;
    }
}

bool isDepthFormat(PixelFormat format) {
    return format == PixelFormat::D16 || format == PixelFormat::D24S8;
}

// Values not listed here fall back to GL_ONE.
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

// Counts levels until both sides reach 1, each side floored at 1: 256x64 goes 256x64, 128x32, …
// 2x1, 1x1, which is 9 levels.
int fullChainLength(int width, int height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

// n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 = 0, 12 & 11 =
// 8.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

constexpr int kRenderStates = static_cast<int>(RenderState::Count);
constexpr int kStageStates = static_cast<int>(StageState::Count);

} // namespace

struct OpenGLDevice::Impl {
    enum class Kind { Colour, Depth, Image };

    // A colour surface is one level of an OpenGL texture (the back buffer is a texture
    // too); a depth surface a renderbuffer; an image surface lives in memory only.
    struct Surface {
        // The CPU copy of the pixels, with rows packed at pitch = width * bytes per pixel. For
        // colour surfaces it is kept in step with the texture only by lock and unlock. Depth
        // surfaces leave it empty.
        SurfaceDesc desc;
        Kind kind = Kind::Image;
        GLuint name = 0; // texture or renderbuffer
        int level = 0;
        bool renderTarget = false;
        bool locked = false;
        std::vector<uint8_t> memory;
        int pitch = 0;
    };
    struct Texture {
        std::vector<SurfaceId> levels;
        GLuint name = 0;
    };
    struct Buffer {
        std::vector<uint8_t> memory;
        // False once released; the slot is kept, so later buffer ids do not shift.
        bool live = true;
    };

    Window* window = nullptr;
    int width = 0, height = 0;
    PixelFormat backFormat = PixelFormat::X8R8G8B8;
    PixelFormat backDepthFormat = PixelFormat::D24S8;
    DeviceCaps deviceCaps;
    // 256 MiB unless applyCapabilityOverrides changes it in create().
    uint64_t textureMemory = 256ull << 20;

    // Entries are only ever appended (release() replaces the whole Impl), so an id stays valid and
    // 0 always means none.
    std::vector<Surface> surfaces;  // id = index + 1
    std::vector<Texture> textures;  // id = index + 1
    std::vector<Buffer> buffers;    // id = index + 1
    std::vector<StateBlockValues> blocks; // id = index + 1

    // The live state read by applyState and drawPrimitive; while `recording` is set, the setters
    // write recordingBlock instead.
    uint32_t renderStates[kRenderStates] = {};
    uint32_t stageStates[kTextureStages][kStageStates] = {};
    TextureId boundTextures[kTextureStages] = {};
    VertexFormat format = VertexFormat::Screen;
    BufferId stream = 0;
    uint32_t stride = 0;
    bool recording = false;
    StateBlockValues recordingBlock;

    // Pointers into the live state, so state blocks capture from it and apply to it in place.
    DeviceStateRefs current() {
        return {renderStates, stageStates, boundTextures, &format, &stream, &stride};
    }

    // The surfaces being drawn into; targetDepth 0 means the target has no depth buffer.
    SurfaceId backColour = 0, backDepth = 0, target = 0, targetDepth = 0;
    GLuint drawFbo = 0, readFbo = 0, vertexShader = 0, vertexArray = 0, vertexBuffer = 0;
    GLuint whiteTexture = 0;
    // One sampler object per stage, bound to the unit of the same number; its parameters are
    // rewritten at every draw.
    GLuint samplers[kTextureStages] = {};
    // One linked program per combination of the states the fragment shader depends on.
    struct Program {
        GLuint name = 0;
        // Uniform locations, -1 when the linked program does not use that uniform; OpenGL ignores
        // glUniform calls at -1.
        GLint targetSize = -1, alphaRef = -1, fogColour = -1;
    };
    // Keyed by fragmentShaderKey; entries are never removed, and std::map keeps returned pointers
    // valid as others are added.
    std::map<uint32_t, Program> programs;

    // Null for 0 or for any id past the end.
    Surface* surface(SurfaceId id) {
        return id >= 1 && id <= surfaces.size() ? &surfaces[id - 1] : nullptr;
    }
    Texture* texture(TextureId id) {
        return id >= 1 && id <= textures.size() ? &textures[id - 1] : nullptr;
    }
    SurfaceId addSurface(Surface s) {
        surfaces.push_back(std::move(s));
        // The new id is the size after the push, so the first surface gets 1.
        return static_cast<SurfaceId>(surfaces.size());
    }

    bool compileVertexShader(std::string& error);
    uint32_t shaderKey(const bool readable[kTextureStages]) const;
    const Program* program(uint32_t key, std::string& error);
    SurfaceId createColourTexture(int w, int h, int levels, PixelFormat f, bool rt, GLuint& name,
                                  std::vector<SurfaceId>* levelIds);
    SurfaceId createDepth(int w, int h, PixelFormat f);
    void attachTarget();
    void attachForReading(const Surface& s);
    void readColour(Surface& s);
    void uploadColour(Surface& s);
    bool applyState(); // false when no program could be made for the state
    void applySampler(int stage);
};

namespace {

// Returns 0 on failure, with up to 1023 bytes of the driver's log in `error`; the failed shader
// object is deleted.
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

bool OpenGLDevice::Impl::compileVertexShader(std::string& error) {
    vertexShader = compileShader(GL_VERTEX_SHADER, kVertexShaderSource, error);
    return vertexShader != 0;
}

uint32_t OpenGLDevice::Impl::shaderKey(const bool readable[kTextureStages]) const {
    return fragmentShaderKey(renderStates, stageStates, readable);
}

// Looks in the cache first. On a miss it compiles the key's fragment shader and links it with the
// shared vertex shader. The fragment shader is deleted after linking, which the program does not
// need it for.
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
    // glUniform acts on the current program. Sampler uniforms keep their values, so texture0 and
    // texture1 are tied to units 0 and 1 once, here.
    glUseProgram(p.name);
    glUniform1i(glGetUniformLocation(p.name, "texture0"), 0);
    glUniform1i(glGetUniformLocation(p.name, "texture1"), 1);
    p.targetSize = glGetUniformLocation(p.name, "targetSize");
    p.alphaRef = glGetUniformLocation(p.name, "alphaRef");
    p.fogColour = glGetUniformLocation(p.name, "fogColour");
    return &programs.emplace(key, p).first->second;
}

// Makes one Surface per level, so a texture's level ids are consecutive, and returns the id of
// level 0, or 0 for an unmapped format. Each level gets zeroed memory, uploaded as its first
// contents. Sizes halve with a floor of 1: 640x480 with three levels gives 640x480, 320x240 and
// 160x120.
SurfaceId OpenGLDevice::Impl::createColourTexture(int w, int h, int levels, PixelFormat f,
                                                  bool rt, GLuint& name,
                                                  std::vector<SurfaceId>* levelIds) {
    GlFormat gf;
    if (!glFormat(f, gf)) return 0;
    glGenTextures(1, &name);
    // Binding here leaves the textures bound to the stages' units 0 .. kTextureStages-1 as they
    // were.
    glActiveTexture(GL_TEXTURE0 + kTextureStages); // a unit no stage uses
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Caps the chain at the levels actually created, so the texture is complete even with fewer
    // than the full chain.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
    SurfaceId first = 0;
    for (int level = 0; level < levels; ++level) {
        Surface s;
        s.desc = {w, h, f};
        s.kind = Kind::Colour;
        s.name = name;
        s.level = level;
        s.renderTarget = rt;
        s.pitch = w * bytesPerPixel(f);
        s.memory.assign(static_cast<size_t>(s.pitch) * h, 0);
        glTexImage2D(GL_TEXTURE_2D, level, gf.internal, w, h, 0, gf.format, gf.type,
                     s.memory.data());
        SurfaceId id = addSurface(std::move(s));
        if (!first) first = id;
        if (levelIds) levelIds->push_back(id);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return first;
}

// A renderbuffer only, with no CPU copy, so depth surfaces cannot be locked or copied. D16 gets 16
// bits; the only other depth format, D24S8, gets depth with stencil.
SurfaceId OpenGLDevice::Impl::createDepth(int w, int h, PixelFormat f) {
    if (!isDepthFormat(f) || w <= 0 || h <= 0) return 0;
    Surface s;
    s.desc = {w, h, f};
    s.kind = Kind::Depth;
    glGenRenderbuffers(1, &s.name);
    glBindRenderbuffer(GL_RENDERBUFFER, s.name);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          f == PixelFormat::D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, w, h);
    return addSurface(std::move(s));
}

// Needs `target` to name a colour surface: its level becomes colour attachment 0, and the viewport
// takes its size.
void OpenGLDevice::Impl::attachTarget() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    const Surface* colour = surface(target);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           colour->name, colour->level);
    // Clearing the combined depth-stencil point detaches both depth and stencil. A previous
    // target's buffer cannot stay attached when the new one has none, or uses the other point.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (const Surface* depth = surface(targetDepth)) {
        GLenum point = depth->desc.format == PixelFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, depth->name);
    }
    glViewport(0, 0, colour->desc.width, colour->desc.height);
}

// Read framebuffer used by readback-free copies and by present's blit; drawing keeps using
// drawFbo.
void OpenGLDevice::Impl::attachForReading(const Surface& s) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.name,
                           s.level);
}

void OpenGLDevice::Impl::readColour(Surface& s) {
    GlFormat gf;
    glFormat(s.desc.format, gf);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, s.name);
    // Reads the whole level into memory; rows come out packed at `pitch` because create() set pack
    // alignment to 1.
    glGetTexImage(GL_TEXTURE_2D, s.level, gf.format, gf.type, s.memory.data());
}

void OpenGLDevice::Impl::uploadColour(Surface& s) {
    GlFormat gf;
    glFormat(s.desc.format, gf);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, s.name);
    // Uploads the whole level, the inverse of readColour.
    glTexSubImage2D(GL_TEXTURE_2D, s.level, 0, 0, s.desc.width, s.desc.height, gf.format,
                    gf.type, s.memory.data());
}

// Stage states map onto a sampler: MipFilter Point or Linear picks a mipmapped min filter, and any
// other value keeps a plain filter, which samples level 0 only. Any address mode but Clamp
// repeats.
void OpenGLDevice::Impl::applySampler(int stage) {
    const uint32_t* s = stageStates[stage];
    bool linearMin = s[int(StageState::MinFilter)] == Filter::Linear;
    bool linearMag = s[int(StageState::MagFilter)] == Filter::Linear;
    GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
    switch (s[int(StageState::MipFilter)]) {
    case Filter::Point: min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case Filter::Linear: min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: break; // none: level 0 only
    }
    GLuint sampler = samplers[stage];
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    auto wrap = [](uint32_t a) { return a == Address::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; };
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(s[int(StageState::AddressU)]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(s[int(StageState::AddressV)]));
}

bool OpenGLDevice::Impl::applyState() {
    const uint32_t* rs = renderStates;
    // The depth mask is only set while the test is on; with the test off OpenGL writes no depth
    // anyway.
    if (rs[int(RenderState::DepthTest)]) {
        glEnable(GL_DEPTH_TEST);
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
    case Cull::Clockwise: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case Cull::CounterClockwise: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
    }
    switch (rs[int(RenderState::FillMode)]) {
    case Fill::Point: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case Fill::Wireframe: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }

    const Surface* colour = surface(target);
    bool readable[kTextureStages];
    for (int stage = 0; stage < kTextureStages; ++stage) {
        // The texture being drawn into cannot be read in the same draw; it reads white.
        const Texture* t = texture(boundTextures[stage]);
        // A stage with no texture, or with the one being drawn into, samples a 1x1 white texture.
        // The flags also go into the shader key, so the program can depend on them.
        readable[stage] = t && t->name != colour->name;
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, readable[stage] ? t->name : whiteTexture);
        glBindSampler(stage, samplers[stage]);
        applySampler(stage);
    }
    std::string error;
    const Program* p = program(shaderKey(readable), error);
    if (!p) return false;
    glUseProgram(p->name);
    glUniform2f(p->targetSize, float(colour->desc.width), float(colour->desc.height));
    // Only the low byte of AlphaRef counts, passed as 0..255.
    glUniform1f(p->alphaRef, float(renderStates[int(RenderState::AlphaRef)] & 0xFF));
    // The fog colour is 0x..RRGGBB; each byte becomes 0..1.
    uint32_t fog = renderStates[int(RenderState::FogColour)];
    glUniform3f(p->fogColour, float((fog >> 16) & 0xFF) / 255.0f, float((fog >> 8) & 0xFF) / 255.0f,
                float(fog & 0xFF) / 255.0f);
    return true;
}

OpenGLDevice::OpenGLDevice() : impl_(std::make_unique<Impl>()) {}

OpenGLDevice::~OpenGLDevice() = default;

// Fails with a message at the first step that cannot be done. Steps run in order: load functions,
// check the version, compile the vertex shader, check the size, set global state, make the shared
// objects and the back buffer, check the framebuffer, and make a first program.
bool OpenGLDevice::create(Window& window, const DeviceSettings& settings, std::string& error) {
    Impl& d = *impl_;
    if (!loadFunctions(error)) return false;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        error = "OpenGL 3.3 core is needed, the driver offers " + std::to_string(major) + "." +
                std::to_string(minor);
        return false;
    }
    if (!d.compileVertexShader(error)) return false;

    d.window = &window;
    d.width = settings.width;
    d.height = settings.height;
    // Full screen takes the requested colour depth, and anything but 32 means 16-bit. In a window,
    // a desktop of 16 bits or fewer means 16-bit.
    bool sixteenBit = settings.fullScreen ? settings.colorDepth != 32 : settings.desktopBits <= 16;
    d.backFormat = sixteenBit ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
    d.backDepthFormat = sixteenBit ? PixelFormat::D16 : PixelFormat::D24S8;

    // These defaults stay if the queries write nothing.
    GLint maxSize = 4096, maxTarget = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxTarget);
    // The back buffer is a texture, so it is bound by the texture limit too.
    maxTarget = std::min(maxTarget, maxSize);
    if (d.width <= 0 || d.height <= 0 || d.width > maxTarget || d.height > maxTarget) {
        error = "the picture size " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                " is not usable; this driver draws at most " + std::to_string(maxTarget) + " a side";
        return false;
    }
    d.deviceCaps.maxTextureWidth = d.deviceCaps.maxTextureHeight = maxSize;
    applyCapabilityOverrides(settings, d.deviceCaps, d.textureMemory);

    // Rows move with no padding, matching pitch = width * bytes per pixel even for odd widths of
    // 2-byte formats.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_CLAMP); // nothing is cut at the near or far plane
    // Counter-clockwise front faces, which the cull mapping in applyState relies on.
    glFrontFace(GL_CCW);
    glPointSize(1.0f);

    glGenFramebuffers(1, &d.drawFbo);
    glGenFramebuffers(1, &d.readFbo);
    glGenVertexArrays(1, &d.vertexArray);
    glBindVertexArray(d.vertexArray);
    glGenBuffers(1, &d.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    glGenSamplers(kTextureStages, d.samplers);

    const uint32_t white = 0xFFFFFFFFu;
    glGenTextures(1, &d.whiteTexture);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    // A single-level texture is complete only with the max level at 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);

    GLuint backName = 0;
    // The back buffer is a render-target colour texture that is not in `textures`, so it has no
    // TextureId and release() deletes it separately.
    d.backColour = d.createColourTexture(d.width, d.height, 1, d.backFormat, true, backName, nullptr);
    d.backDepth = d.createDepth(d.width, d.height, d.backDepthFormat);
    if (!d.backColour || !d.backDepth) {
        error = "cannot create a " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                " back buffer";
        return false;
    }
    d.target = d.backColour;
    d.targetDepth = d.backDepth;
    d.attachTarget();
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = std::string("the driver cannot draw into a ") + pixelFormatName(d.backFormat) +
                " back buffer with a " + pixelFormatName(d.backDepthFormat) + " depth buffer";
        return false;
    }
    setDefaultDeviceStates(d.renderStates, d.stageStates);
    const bool noTextures[kTextureStages] = {};
    // Builds the program for the default state now, so a shader the driver rejects is reported
    // here rather than at the first draw.
    if (!d.program(d.shaderKey(noTextures), error)) return false;
    clear(true, true, 0, 1.0f);
    return true;
}

// Deletes the GL objects made so far, then replaces the Impl with a fresh one: window becomes
// null, every id is dropped, and most methods return at once until create() runs again.
void OpenGLDevice::release() {
    Impl& d = *impl_;
    if (!d.window) return;
    for (auto& t : d.textures)
        if (t.name) glDeleteTextures(1, &t.name);
    for (auto& s : d.surfaces)
        if (s.kind == Impl::Kind::Depth && s.name) glDeleteRenderbuffers(1, &s.name);
    // Image surfaces own no GL name; texture levels are freed through `textures` and the back
    // buffer here.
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

// Empty before create(); otherwise the driver's renderer and version strings.
std::string OpenGLDevice::rendererName() const {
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

bool OpenGLDevice::supportsTextureFormat(PixelFormat format) {
    GlFormat gf;
    return glFormat(format, gf);
}

PixelFormat OpenGLDevice::depthFormat() { return impl_->backDepthFormat; }

void OpenGLDevice::beginScene() {}
void OpenGLDevice::endScene() {}

void OpenGLDevice::present() {
    if (beforePresent) beforePresent();
    Impl& d = *impl_;
    if (!d.window) return;
    int dw = 0, dh = 0;
    d.window->drawableSize(dw, dh);
    // Fit the picture into the drawable, keeping its shape; bars stay black.
    int w = dw, h = dh;
    // Fits by the narrower ratio. A 1920x1080 drawable with a 640x480 picture: 1920*480 >
    // 1080*640, so w = 1080*640/480 = 1440, h = 1080, and x = 240, y = 0.
    if (int64_t(dw) * d.height > int64_t(dh) * d.width) w = int(int64_t(dh) * d.width / d.height);
    else h = int(int64_t(dw) * d.height / d.width);
    int x = (dw - w) / 2, y = (dh - h) / 2;
    d.attachForReading(*d.surface(d.backColour));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Only clears when bars are left; a picture that fills the drawable overwrites every pixel.
    if (w != dw || h != dh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Row 0 of the back buffer is the top row: turn it upright for the window.
    glBlitFramebuffer(0, 0, d.width, d.height, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT,
                      w == d.width && h == d.height ? GL_NEAREST : GL_LINEAR);
    d.window->swapBuffers();
    // Later draws and clears must go to the back buffer again, not to the window.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFbo);
}

void OpenGLDevice::finish() {
    if (impl_->window) glFinish();
}

// Clears whatever is bound for drawing, normally drawFbo with the current target. The colour is
// 0xAARRGGBB, each byte scaled to 0..1.
void OpenGLDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    GLbitfield mask = 0;
    if (target) {
        glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth && impl_->targetDepth) {
        // glClear obeys the depth mask, so it is forced on; it stays on until applyState sets it
        // again.
        glDepthMask(GL_TRUE);
        glClearDepth(depthValue);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
}

void OpenGLDevice::setRenderState(RenderState state, uint32_t value) {
    Impl& d = *impl_;
    if (int(state) >= kRenderStates) return;
    // While recording, only the block changes; the live state is left as it was.
    if (d.recording) d.recordingBlock.renderStates[uint32_t(state)] = value;
    else d.renderStates[int(state)] = value;
}

uint32_t OpenGLDevice::renderState(RenderState state) {
    // Reads the live value even while recording, not the recorded one.
    return int(state) < kRenderStates ? impl_->renderStates[int(state)] : 0;
}

void OpenGLDevice::setStageState(int stage, StageState state, uint32_t value) {
    Impl& d = *impl_;
    if (stage < 0 || stage >= kTextureStages || int(state) >= kStageStates) return;
    if (d.recording) d.recordingBlock.stageStates[{stage, uint32_t(state)}] = value;
    else d.stageStates[stage][int(state)] = value;
}

uint32_t OpenGLDevice::stageState(int stage, StageState state) {
    if (stage < 0 || stage >= kTextureStages || int(state) >= kStageStates) return 0;
    return impl_->stageStates[stage][int(state)];
}

void OpenGLDevice::setTexture(int stage, TextureId texture) {
    Impl& d = *impl_;
    if (stage < 0 || stage >= kTextureStages) return;
    if (d.recording) d.recordingBlock.textures[stage] = texture;
    else d.boundTextures[stage] = texture;
}

// Rejects sizes and formats beyond the caps, and render targets when render-to-texture is off. A
// level count of 0 or too many gives the full chain: 256x64 with 0 levels gets 9. The memory pool
// is ignored.
TextureId OpenGLDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                      PixelFormat format, MemoryPool) {
    Impl& d = *impl_;
    const DeviceCaps& c = d.deviceCaps;
    GlFormat gf;
    if (!d.window || !glFormat(format, gf) || width <= 0 || height <= 0 ||
        width > c.maxTextureWidth || height > c.maxTextureHeight)
        return 0;
    if (c.powerOfTwoOnly && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) return 0;
    if (c.squareOnly && width != height) return 0;
    bool rt = usage == TextureUsage::RenderTarget;
    if (rt && !c.renderToTexture) return 0;
    int full = fullChainLength(width, height);
    if (levels <= 0 || levels > full) levels = full;
    Impl::Texture t;
    if (!d.createColourTexture(width, height, levels, format, rt, t.name, &t.levels)) return 0;
    d.textures.push_back(std::move(t));
    return static_cast<TextureId>(d.textures.size());
}

int OpenGLDevice::textureLevelCount(TextureId texture) {
    const Impl::Texture* t = impl_->texture(texture);
    return t ? int(t->levels.size()) : 0;
}

SurfaceDesc OpenGLDevice::textureLevelDesc(TextureId texture, int level) {
    SurfaceId s = textureSurface(texture, level);
    return s ? impl_->surface(s)->desc : SurfaceDesc{};
}

bool OpenGLDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    SurfaceId s = textureSurface(texture, level);
    return s && lockSurface(s, out);
}

void OpenGLDevice::unlockTexture(TextureId texture, int level) {
    if (SurfaceId s = textureSurface(texture, level)) unlockSurface(s);
}

SurfaceId OpenGLDevice::textureSurface(TextureId texture, int level) {
    const Impl::Texture* t = impl_->texture(texture);
    // Level ids come from the texture, so a level past its chain gives 0.
    if (!t || level < 0 || level >= int(t->levels.size())) return 0;
    return t->levels[level];
}

SurfaceId OpenGLDevice::createDepthSurface(int width, int height, PixelFormat format) {
    return impl_->window ? impl_->createDepth(width, height, format) : 0;
}

SurfaceId OpenGLDevice::createImageSurface(int width, int height, PixelFormat format) {
    GlFormat gf;
    if (width <= 0 || height <= 0 || !glFormat(format, gf)) return 0;
    Impl::Surface s;
    s.desc = {width, height, format};
    s.kind = Impl::Kind::Image;
    s.pitch = width * bytesPerPixel(format);
    s.memory.assign(size_t(s.pitch) * height, 0);
    return impl_->addSurface(std::move(s));
}

SurfaceDesc OpenGLDevice::surfaceDesc(SurfaceId surface) {
    const Impl::Surface* s = impl_->surface(surface);
    return s ? s->desc : SurfaceDesc{};
}

// An image surface hands out its memory directly. A colour surface is read back first, so each
// lock costs a full readback. The pitch is always packed, width * bytes per pixel.
bool OpenGLDevice::lockSurface(SurfaceId surface, LockedRect& out) {
    Impl::Surface* s = impl_->surface(surface);
    if (!s || s->kind == Impl::Kind::Depth) return false;
    // A colour surface is read back whole, so that render targets show what was drawn.
    if (s->kind == Impl::Kind::Colour) impl_->readColour(*s);
    s->locked = true;
    out.bits = s->memory.data();
    out.pitch = s->pitch;
    return true;
}

void OpenGLDevice::unlockSurface(SurfaceId surface) {
    Impl::Surface* s = impl_->surface(surface);
    // Unlocking twice, or a surface never locked, uploads nothing.
    if (!s || !s->locked) return;
    s->locked = false;
    if (s->kind == Impl::Kind::Colour) impl_->uploadColour(*s);
}

SurfaceId OpenGLDevice::backBuffer() { return impl_->backColour; }
SurfaceId OpenGLDevice::renderTarget() { return impl_->target; }
SurfaceId OpenGLDevice::depthSurface() { return impl_->targetDepth; }

// The colour surface must be a render-target texture level. Depth id 0 is accepted and means no
// depth buffer, but any other id must be a depth surface.
bool OpenGLDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    Impl& d = *impl_;
    const Impl::Surface* c = d.surface(colour);
    if (!c || c->kind != Impl::Kind::Colour || !c->renderTarget) return false;
    const Impl::Surface* z = d.surface(depth);
    if (depth && (!z || z->kind != Impl::Kind::Depth)) return false;
    d.target = colour;
    d.targetDepth = depth;
    d.attachTarget();
    return true;
}

bool OpenGLDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                             const PixelPoint* points) {
    Impl& d = *impl_;
    Impl::Surface* src = d.surface(source);
    Impl::Surface* dst = d.surface(dest);
    if (!src || !dst || source == dest || src->kind == Impl::Kind::Depth ||
        dst->kind == Impl::Kind::Depth || src->desc.format != dst->desc.format)
        return false;
    // With no rects, one placement at index 0 is used.
    int total = rects ? count : 1;
    PixelRect r;
    PixelPoint p;
    // Every placement is checked before anything is copied, so a bad rect leaves the destination
    // unchanged.
    for (int i = 0; i < total; ++i)
        if (!copyPlacement(rects, points, i, src->desc, dst->desc, r, p)) return false;
    GlFormat gf;
    glFormat(src->desc.format, gf);
    const int bpp = bytesPerPixel(src->desc.format);
    // glReadPixels and glCopyTexSubImage2D read from the read framebuffer, so a colour source is
    // attached there.
    if (src->kind == Impl::Kind::Colour) d.attachForReading(*src);
    glActiveTexture(GL_TEXTURE0 + kTextureStages);
    if (dst->kind == Impl::Kind::Colour) glBindTexture(GL_TEXTURE_2D, dst->name);
    for (int i = 0; i < total; ++i) {
        copyPlacement(rects, points, i, src->desc, dst->desc, r, p);
        int w = r.right - r.left, h = r.bottom - r.top;
        const uint8_t* from = src->memory.data() + size_t(r.top) * src->pitch + size_t(r.left) * bpp;
        uint8_t* to = dst->memory.data() + size_t(p.y) * dst->pitch + size_t(p.x) * bpp;
        // Colour to colour copies on the GPU and leaves dst->memory stale; a later lock reads the
        // level back anyway.
        if (src->kind == Impl::Kind::Colour && dst->kind == Impl::Kind::Colour) {
            glCopyTexSubImage2D(GL_TEXTURE_2D, dst->level, p.x, p.y, r.left, r.top, w, h);
        } else if (src->kind == Impl::Kind::Colour) {
            // dst memory has dst-width rows, so the row length makes the read step over the rest
            // of each destination row; it is reset afterwards.
            glPixelStorei(GL_PACK_ROW_LENGTH, dst->desc.width);
            glReadPixels(r.left, r.top, w, h, gf.format, gf.type, to);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else if (dst->kind == Impl::Kind::Colour) {
            // Likewise for uploading from a source row that is wider than the rect.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, src->desc.width);
            glTexSubImage2D(GL_TEXTURE_2D, dst->level, p.x, p.y, w, h, gf.format, gf.type, from);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            // Two image surfaces copy row by row at each one's own pitch.
            for (int y = 0; y < h; ++y)
                std::memcpy(to + size_t(y) * dst->pitch, from + size_t(y) * src->pitch, size_t(w) * bpp);
        }
    }
    return true;
}

// Only CPU memory; the format and flag are ignored, since each draw uploads what it uses.
BufferId OpenGLDevice::createVertexBuffer(uint32_t bytes, VertexFormat, bool) {
    Impl::Buffer b;
    b.memory.assign(bytes, 0);
    impl_->buffers.push_back(std::move(b));
    return static_cast<BufferId>(impl_->buffers.size());
}

void* OpenGLDevice::lockVertexBuffer(BufferId buffer, bool) {
    auto& buffers = impl_->buffers;
    // Null for an unknown or released buffer. No unlock is needed, because the memory is read at
    // each draw.
    if (buffer < 1 || buffer > buffers.size() || !buffers[buffer - 1].live) return nullptr;
    return buffers[buffer - 1].memory.data();
}

void OpenGLDevice::unlockVertexBuffer(BufferId) {}

void OpenGLDevice::releaseVertexBuffer(BufferId buffer) {
    auto& buffers = impl_->buffers;
    if (buffer < 1 || buffer > buffers.size()) return;
    buffers[buffer - 1].live = false;
    // Frees the memory but keeps the slot; a stream still set to it is unset, so draws stop using
    // it.
    buffers[buffer - 1].memory = {};
    if (impl_->stream == buffer) impl_->stream = 0;
}

void OpenGLDevice::setVertexFormat(VertexFormat format) {
    Impl& d = *impl_;
    if (d.recording) {
        d.recordingBlock.hasFormat = true;
        d.recordingBlock.format = format;
    } else {
        d.format = format;
    }
}

void OpenGLDevice::setStreamSource(BufferId buffer, uint32_t stride) {
    Impl& d = *impl_;
    if (d.recording) {
        d.recordingBlock.hasStream = true;
        d.recordingBlock.stream = buffer;
        d.recordingBlock.stride = stride;
    } else {
        d.stream = buffer;
        d.stride = stride;
    }
}

// Draws the whole primitives that the buffer holds from startVertex on. For stride 32, a 320-byte
// buffer, startVertex 2 and 4 triangles: available = (320-64)/32 = 8, 12 is cut to 8, then to 6,
// so 2 triangles.
void OpenGLDevice::drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
    Impl& d = *impl_;
    if (!d.window || d.stream < 1 || d.stream > d.buffers.size()) return;
    const Impl::Buffer& b = d.buffers[d.stream - 1];
    bool screen = d.format == VertexFormat::Screen;
    // A stride of 0 falls back to the size of the vertex type for the format.
    uint32_t stride = d.stride ? d.stride : uint32_t(screen ? sizeof(TLVertex) : sizeof(TextVertex));
    uint32_t perPrimitive = type == Primitive::TriangleList ? 3 : type == Primitive::LineList ? 2 : 1;
    uint64_t first = uint64_t(startVertex) * stride;
    uint64_t available = b.memory.size() > first ? (b.memory.size() - first) / stride : 0;
    uint64_t vertexCount = std::min<uint64_t>(uint64_t(primitiveCount) * perPrimitive, available);
    vertexCount -= vertexCount % perPrimitive;
    if (vertexCount == 0) return;

    glBindVertexArray(d.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    // Only the used range is copied into the one shared GL buffer, replacing its contents at every
    // draw.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * stride), b.memory.data() + first,
                 GL_STREAM_DRAW);
    auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(kAttribPosition);
    // The position is four floats at offset 0 and the diffuse colour starts at byte 16, in both
    // vertex formats.
    glVertexAttribPointer(kAttribPosition, 4, GL_FLOAT, GL_FALSE, GLsizei(stride), offset(0));
    // Colours are 0xAARRGGBB words: blue first in memory.
    glEnableVertexAttribArray(kAttribDiffuse);
    glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                          offset(16));
    glEnableVertexAttribArray(kAttribTexCoord);
    if (screen) {
        glEnableVertexAttribArray(kAttribSpecular);
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                              GLsizei(stride), offset(offsetof(TLVertex, specular)));
        glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              offset(offsetof(TLVertex, u)));
    } else {
        glDisableVertexAttribArray(kAttribSpecular);
        glVertexAttrib4f(kAttribSpecular, 0, 0, 0, 1); // no fog
        glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              offset(offsetof(TextVertex, u)));
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFbo);
    // A state no program can be made for skips the draw without any report.
    if (!d.applyState()) return;
    GLenum mode = type == Primitive::TriangleList ? GL_TRIANGLES
                  : type == Primitive::LineList   ? GL_LINES
                                                  : GL_POINTS;
    glDrawArrays(mode, 0, GLsizei(vertexCount));
}

void OpenGLDevice::beginStateBlock() {
    // Starts from an empty block, so only the settings made while recording go into it.
    impl_->recordingBlock = StateBlockValues{};
    impl_->recording = true;
}

StateBlockId OpenGLDevice::endStateBlock() {
    Impl& d = *impl_;
    // Returns 0 when no recording is in progress; block ids start at 1.
    if (!d.recording) return 0;
    d.recording = false;
    d.blocks.push_back(d.recordingBlock);
    return static_cast<StateBlockId>(d.blocks.size());
}

void OpenGLDevice::captureStateBlock(StateBlockId block) {
    Impl& d = *impl_;
    // Unknown ids are ignored; capture reads the live state through current().
    if (block >= 1 && block <= d.blocks.size()) d.blocks[block - 1].capture(d.current());
}

void OpenGLDevice::applyStateBlock(StateBlockId block) {
    Impl& d = *impl_;
    // Unknown ids are ignored; apply writes into the live state through current(), taking effect
    // at the next draw.
    if (block >= 1 && block <= d.blocks.size()) d.blocks[block - 1].apply(d.current());
}
