// Private to the OpenGL device's sources: its state, the OpenGL entry points it loads, and
// how each pixel format is stored in OpenGL.
#pragma once

#include "device/gl/gl_device.h"
#include "device/gl/gl_functions.h"

#include <GL/glcorearb.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The entry points, loaded from the current context by loadFunctions.
namespace gl {
#define DEMO_GL_DECLARE(type, name) extern type name;
DEMO_GL_FUNCTIONS(DEMO_GL_DECLARE)
#undef DEMO_GL_DECLARE

// False with `error` naming the first missing function.
bool loadFunctions(std::string& error);
} // namespace gl

// How a pixel format is stored and moved in OpenGL: the memory layouts match the
// device's little-endian bit layouts exactly, so locks and uploads copy bytes as they are.
struct GlFormat {
    GLint internal = 0;
    GLenum format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// False for formats OpenGL does not store as textures (depth and Unknown).
bool glFormat(PixelFormat format, GlFormat& out);

struct OpenGLDevice::Impl {
    enum class Kind { Colour, Depth, Image };

    // A colour surface is one level of an OpenGL texture (the back buffer is a texture
    // too); a depth surface a renderbuffer; an image surface lives in memory only.
    struct Surface {
        SurfaceDesc desc;
        Kind kind = Kind::Image;
        GLuint name = 0; // texture or renderbuffer
        int level = 0;
        bool renderTarget = false;
        bool locked = false;
        std::vector<uint8_t> memory;
        int pitch = 0;
        bool live = true; // false once released
    };
    struct Texture {
        std::vector<SurfaceId> levels;
        GLuint name = 0;
    };

    Window* window = nullptr;
    int width = 0, height = 0;
    PixelFormat backFormat = PixelFormat::X8R8G8B8;
    PixelFormat backDepthFormat = PixelFormat::D24S8;
    DeviceCaps deviceCaps;
    uint64_t textureMemory = 256ull << 20;

    std::vector<Surface> surfaces; // id = index + 1
    std::vector<Texture> textures; // id = index + 1

    SurfaceId backColour = 0, backDepth = 0, target = 0, targetDepth = 0;
    GLuint drawFbo = 0, readFbo = 0, vertexShader = 0, vertexArray = 0, vertexBuffer = 0;
    GLuint whiteTexture = 0;
    GLuint samplers[kTextureStages] = {};
    // One linked program per combination of the states the fragment shader depends on.
    struct Program {
        GLuint name = 0;
        GLint targetSize = -1, alphaRef = -1, fogColour = -1;
    };
    std::map<uint32_t, Program> programs;

    Surface* surface(SurfaceId id) {
        return id >= 1 && id <= surfaces.size() && surfaces[id - 1].live ? &surfaces[id - 1]
                                                                         : nullptr;
    }
    // A released texture has no levels.
    Texture* texture(TextureId id) {
        return id >= 1 && id <= textures.size() && !textures[id - 1].levels.empty()
                   ? &textures[id - 1]
                   : nullptr;
    }
    SurfaceId addSurface(Surface s) {
        surfaces.push_back(std::move(s));
        return static_cast<SurfaceId>(surfaces.size());
    }

    bool compileVertexShader(std::string& error);
    const Program* program(uint32_t key, std::string& error);
    SurfaceId createColourTexture(int w, int h, int levels, PixelFormat f, bool rt, GLuint& name,
                                  std::vector<SurfaceId>* levelIds);
    SurfaceId createDepth(int w, int h, PixelFormat f);
    void attachTarget();
    void attachForReading(const Surface& s);
    void readColour(Surface& s);
    void uploadColour(Surface& s);
    bool applyState(const DrawState& state); // false when no program could be made for it
    void applySampler(int stage, const uint32_t* stageStates);
};
