#include "device/gl/gl_shaders.h"

#include <algorithm>

namespace {

// The fragment shader. Its text follows a block of #defines written for each key: the
// stage settings as ivec3(operation, argument 1, argument 2), whether each stage reads its
// texture, the alpha test's function, fog on or off; so each variant does only the work
// it needs. Stage operations: 0 disable, 1 select argument 1, 2 modulate; arguments:
// 0 texture, 1 diffuse. Comparison functions in the order never, less, equal, less-equal,
// greater, not-equal, greater-equal, always; ALPHA_FUNC -1 means no alpha test.
const char* const kFragmentShaderBody = R"(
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

// Key bits of one stage: operation (2), arguments (1 + 1), alpha operation (2), alpha
// arguments (1 + 1), texture read (1). Settings that cannot matter are left 0, so that
// equal work shares one program.
uint32_t stageKey(const uint32_t* s, bool readable) {
    uint32_t op = std::min<uint32_t>(s[int(StageState::ColourOp)], 2);
    if (op == StageOp::Disable) return 0;
    uint32_t a1 = s[int(StageState::ColourArg1)] ? 1 : 0,
             a2 = s[int(StageState::ColourArg2)] ? 1 : 0;
    uint32_t aop = std::min<uint32_t>(s[int(StageState::AlphaOp)], 2);
    uint32_t b1 = s[int(StageState::AlphaArg1)] ? 1 : 0, b2 = s[int(StageState::AlphaArg2)] ? 1 : 0;
    bool texture =
        a1 == StageArg::Texture || (op == StageOp::Modulate && a2 == StageArg::Texture) ||
        (aop != StageOp::Disable &&
         (b1 == StageArg::Texture || (aop == StageOp::Modulate && b2 == StageArg::Texture)));
    if (op != StageOp::Modulate) a2 = 0;
    if (aop == StageOp::Disable) b1 = 0;
    if (aop != StageOp::Modulate) b2 = 0;
    return op | a1 << 2 | a2 << 3 | aop << 4 | b1 << 6 | b2 << 7 |
           uint32_t(readable && texture) << 8;
}

} // namespace

std::string fragmentShaderSource(uint32_t key) {
    std::string defines = "#version 330 core\n";
    auto define = [&](const std::string& name, const std::string& value) {
        defines += "#define " + name + " " + value + "\n";
    };
    for (int stage = 0; stage < kTextureStages; ++stage) {
        uint32_t k = key >> (9 * stage);
        std::string n = std::to_string(stage);
        define("COLOUR_OP" + n, std::to_string(k & 3));
        define("COLOUR_STAGE" + n, "ivec3(" + std::to_string(k & 3) + ", " +
                                       std::to_string(k >> 2 & 1) + ", " +
                                       std::to_string(k >> 3 & 1) + ")");
        define("ALPHA_STAGE" + n, "ivec3(" + std::to_string(k >> 4 & 3) + ", " +
                                      std::to_string(k >> 6 & 1) + ", " +
                                      std::to_string(k >> 7 & 1) + ")");
        define("TEXTURE" + n, std::to_string(k >> 8 & 1));
    }
    define("ALPHA_FUNC", std::to_string(int(key >> 18 & 15) - 1));
    define("FOG", std::to_string(key >> 22 & 1));
    return defines + kFragmentShaderBody;
}

uint32_t fragmentShaderKey(const uint32_t* renderStates,
                           const uint32_t (*stageStates)[static_cast<int>(StageState::Count)],
                           const bool readable[kTextureStages]) {
    uint32_t key = stageKey(stageStates[0], readable[0]);
    if (key) key |= stageKey(stageStates[1], readable[1]) << 9;
    if (renderStates[int(RenderState::AlphaTestEnable)])
        key |= (std::min<uint32_t>(renderStates[int(RenderState::AlphaFunc)], Compare::Always) + 1)
               << 18;
    if (renderStates[int(RenderState::FogEnable)]) key |= 1u << 22;
    return key;
}
