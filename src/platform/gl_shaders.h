// The shader pair of the OpenGL device: screen-space vertices in, two texture stages,
// alpha test and vertex fog out.
#pragma once

// Attribute locations shared by the device and the vertex shader.
enum : unsigned { kAttribPosition = 0, kAttribDiffuse = 1, kAttribSpecular = 2, kAttribTexCoord = 3 };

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
// the text below follows a block of #defines that the device writes (the stage settings as
// ivec3(operation, argument 1, argument 2), whether each stage's texture is bound, the
// alpha test's function, fog on or off), so each variant holds only the work it needs.
// Stage operations: 0 disable, 1 select argument 1, 2 modulate; arguments: 0 texture,
// 1 diffuse. Comparison functions in the order never, less, equal, less-equal, greater,
// not-equal, greater-equal, always; ALPHA_FUNC -1 means no alpha test.
inline const char* const kFragmentShaderBody = R"(
in vec4 vDiffuse;
in float vFog;
in vec2 vTexCoord;
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform float alphaRef;
uniform vec3 fogColour;
out vec4 fragColour;

vec4 pick(int arg, vec4 tex) { return arg == 0 ? tex : vDiffuse; }
vec4 combine(int op, vec4 a, vec4 b) { return op == 2 ? a * b : a; }

vec4 stage(vec4 current, vec4 tex, ivec3 colour, ivec3 alpha) {
    vec3 c = combine(colour.x, pick(colour.y, tex), pick(colour.z, tex)).rgb;
    float a = alpha.x == 0 ? current.a : combine(alpha.x, pick(alpha.y, tex), pick(alpha.z, tex)).a;
    return vec4(c, a);
}

bool passes(float a) {
    if (ALPHA_FUNC == 0) return false;
    if (ALPHA_FUNC == 1) return a < alphaRef;
    if (ALPHA_FUNC == 2) return a == alphaRef;
    if (ALPHA_FUNC == 3) return a <= alphaRef;
    if (ALPHA_FUNC == 4) return a > alphaRef;
    if (ALPHA_FUNC == 5) return a != alphaRef;
    if (ALPHA_FUNC == 6) return a >= alphaRef;
    return true;
}

void main() {
    vec4 current = vDiffuse;
#if COLOUR_OP0 != 0
    // An unbound texture reads opaque white.
    vec4 t0 = TEXTURE0 != 0 ? texture(texture0, vTexCoord) : vec4(1.0);
    current = stage(current, t0, COLOUR_STAGE0, ALPHA_STAGE0);
#if COLOUR_OP1 != 0
    vec4 t1 = TEXTURE1 != 0 ? texture(texture1, vTexCoord) : vec4(1.0);
    current = stage(current, t1, COLOUR_STAGE1, ALPHA_STAGE1);
#endif
#endif
#if ALPHA_FUNC >= 0
    if (!passes(floor(current.a * 255.0 + 0.5))) discard;
#endif
#if FOG != 0
    current.rgb = mix(fogColour, current.rgb, clamp(vFog, 0.0, 1.0));
#endif
    fragColour = current;
}
)";
