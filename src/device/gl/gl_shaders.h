// The shader pair of the OpenGL device: screen-space vertices in, two texture stages,
// alpha test and vertex fog out.
#pragma once

#include "device/device.h"

#include <cstdint>
#include <string>

// Attribute locations shared by the device and the vertex shader.
enum : unsigned {
    kAttribPosition = 0,
    kAttribDiffuse = 1,
    kAttribSpecular = 2,
    kAttribTexCoord = 3
};

// x, y are pixels with centres on whole coordinates and row 0 at the top; the target's
// row 0 is its first row in memory, so no flip happens here. z is the depth in [0, 1],
// position.w the vertex's rhw.
inline const char* const kVertexShaderSource = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec4 specular;
layout(location = 3) in vec2 texCoord;
uniform vec2 targetSize;
out vec4 vDiffuse;
out float vFog;
out vec2 vTexCoord;
void main() {
    float w = position.w != 0.0 ? 1.0 / position.w : 1.0;
    vec2 ndc = (position.xy + 0.5) / targetSize * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, (2.0 * position.z - 1.0) * w, w);
    vDiffuse = diffuse;
    vFog = specular.a;
    vTexCoord = texCoord;
}
)";

// The fragment shader is compiled once for each combination of the states it depends on:
// the stage operations and arguments, whether each stage reads a bound texture (an unbound
// one reads opaque white), the alpha test's function, and fog on or off. The key packs
// them; settings that cannot change the result are left out, so equal work shares one
// program. `readable` tells for each stage whether a texture can be read.
uint32_t fragmentShaderKey(const uint32_t* renderStates,
                           const uint32_t (*stageStates)[static_cast<int>(StageState::Count)],
                           const bool readable[kTextureStages]);

// The fragment shader's source for a key.
std::string fragmentShaderSource(uint32_t key);
