/*
 * Implements the recording back end for tests. Most overridden back-end calls append a
 * RecordedCall holding the call's name, its integer arguments and a readable text. The calls that
 * create, release, bind or copy resources then forward to MemoryBackEnd, so textures and surfaces
 * keep real memory. Draws also keep a copy of their state and vertices. The log functions turn the
 * calls vector into text lines, optionally filtered by name and with each draw's state compared
 * against a standing state. RecordingDevice puts a RecordingBackEnd under GraphicsDevice and binds
 * reference members to that back end's fields.
 */
#include "support/recording_device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

// The array is indexed by the enum's numeric value, so its order has to follow RenderState from 0;
// any value past the end gives "?".
const char* renderStateName(RenderState state) {
    static const char* const names[] = {
        "DepthTest",       "DepthWrite", "BlendEnable",  "SrcBlend",  "DestBlend",
        "AlphaTestEnable", "AlphaRef",   "AlphaFunc",    "FogEnable", "FogColour",
        "CullMode",        "FillMode",   "StencilEnable"};
    auto i = static_cast<size_t>(state);
    return i < std::size(names) ? names[i] : "?";
}

// Indexed the same way by StageState, with "?" for values past the end.
const char* stageStateName(StageState state) {
    static const char* const names[] = {"ColourOp",  "ColourArg1", "ColourArg2", "AlphaOp",
                                        "AlphaArg1", "AlphaArg2",  "MinFilter",  "MagFilter",
                                        "MipFilter", "AddressU",   "AddressV"};
    auto i = static_cast<size_t>(state);
    return i < std::size(names) ? names[i] : "?";
}

// Values outside the three listed cases fall through the switch and give "?".
const char* primitiveName(Primitive type) {
    switch (type) {
    case Primitive::TriangleList: return "TriangleList";
    case Primitive::LineList: return "LineList";
    case Primitive::PointList: return "PointList";
    }
    return "?";
}

namespace {

// Turns any integer, enum or bool into uint64_t for args and str; a bool gives 0 or 1.
template <class T>
uint64_t n(T value) {
    return static_cast<uint64_t>(value);
}

// For example, joined("f", {"a", "b"}) gives "f(a, b)", and an empty list gives "f()".
std::string joined(const std::string& name, const std::vector<std::string>& parts) {
    std::string s = name + "(";
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
    return s + ")";
}

std::string str(uint64_t v) { return std::to_string(v); }

// Reads sizeof(Vertex) bytes at each stride step, so stride may be larger than the vertex. For
// example, a count of 3 and a stride of 32 read from offsets 0, 32 and 64.
template <class Vertex>
std::vector<Vertex> copied(const DrawVertices& in) {
    std::vector<Vertex> out(in.count);
    for (uint32_t i = 0; i < in.count; ++i)
        std::memcpy(&out[i], in.first + size_t(i) * in.stride, sizeof(Vertex));
    return out;
}

} // namespace

RecordingBackEnd::RecordingBackEnd(int width, int height) : MemoryBackEnd(width, height) {
    // 64 << 20 bytes is 64 MiB, the memory reported until a test changes it.
    textureMemory = 64ull << 20;
}

// The returned reference points into calls and holds only until the next record, since push_back
// may reallocate; draw fills it in before recording anything else.
RecordedCall& RecordingBackEnd::record(const std::string& name, std::vector<uint64_t> args,
                                       std::string text) {
    RecordedCall call;
    call.name = name;
    call.args = std::move(args);
    call.text = std::move(text);
    calls.push_back(std::move(call));
    return calls.back();
}

std::vector<std::string> RecordingBackEnd::log() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.text);
    return out;
}

// Keeps the recorded order; a name listed twice does not duplicate lines.
std::vector<std::string> RecordingBackEnd::log(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (std::find(names.begin(), names.end(), c.name) != names.end()) out.push_back(c.text);
    return out;
}

// Appends " Name=value" for each differing render state, " Name[stage]=value" for each differing
// stage state (e.g. " AlphaOp[1]=2"), then " Texture[stage]=id". Identical states give an empty
// string.
std::string stateChanges(const DrawState& state, const DrawState& standing) {
    std::string out;
    for (int i = 0; i < kRenderStateCount; ++i)
        if (state.renderStates[i] != standing.renderStates[i])
            out += std::string(" ") + renderStateName(RenderState(i)) + "=" +
                   str(state.renderStates[i]);
    for (int stage = 0; stage < kTextureStages; ++stage)
        for (int i = 0; i < kStageStateCount; ++i)
            if (state.stageStates[stage][i] != standing.stageStates[stage][i])
                out += std::string(" ") + stageStateName(StageState(i)) + "[" + str(n(stage)) +
                       "]=" + str(state.stageStates[stage][i]);
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (state.textures[stage] != standing.textures[stage])
            out += " Texture[" + str(n(stage)) + "]=" + str(state.textures[stage]);
    return out;
}

// Only lines named "draw" get the state differences appended; every other call keeps its plain
// text.
std::vector<std::string> RecordingBackEnd::log(const std::vector<std::string>& names,
                                               const DrawState& standing) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (std::find(names.begin(), names.end(), c.name) != names.end())
            out.push_back(c.name == "draw" ? c.text + stateChanges(c.state, standing) : c.text);
    return out;
}

// The pointers point into calls and are invalidated when calls grows or is cleared.
std::vector<const RecordedCall*> RecordingBackEnd::callsNamed(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : calls)
        if (c.name == name) out.push_back(&c);
    return out;
}

DisplayMode RecordingBackEnd::displayMode() {
    record("displayMode", {}, "displayMode()");
    return mode;
}

DeviceCaps RecordingBackEnd::caps() {
    record("caps", {}, "caps()");
    return deviceCaps;
}

uint64_t RecordingBackEnd::availableTextureMemory() {
    record("availableTextureMemory", {}, "availableTextureMemory()");
    return textureMemory;
}

// Unrecorded. Only the presence of a key counts: a format mapped to false is still unsupported.
bool RecordingBackEnd::supportsTextureFormat(PixelFormat format) {
    return unsupportedFormats.find(format) == unsupportedFormats.end();
}

void RecordingBackEnd::beginScene() { record("beginScene", {}, "beginScene()"); }
void RecordingBackEnd::endScene() { record("endScene", {}, "endScene()"); }
void RecordingBackEnd::present() { record("present", {}, "present()"); }
void RecordingBackEnd::finish() { record("finish", {}, "finish()"); }

void RecordingBackEnd::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    std::ostringstream t;
    // The colour is printed in lowercase hex without leading zeros, e.g. "clear(target|depth,
    // 0xff000000, 1)"; with neither flag the first argument is empty.
    t << "clear(" << (target ? "target" : "") << (target && depth ? "|" : "")
      << (depth ? "depth" : "") << ", 0x" << std::hex << colour << std::dec << ", " << depthValue
      << ")";
    record("clear", {n(target), n(depth), colour}, t.str());
    // Only the colour target is changed; depth is recorded but not stored. Every pixel of the
    // current render target is filled if the store holds that surface.
    if (!target) return;
    if (const StoredSurface* s = store.surface(renderTarget()))
        for (int y = 0; y < s->desc.height; ++y)
            for (int x = 0; x < s->desc.width; ++x) store.setPixel(renderTarget(), x, y, colour);
}

TextureId RecordingBackEnd::createTexture(int width, int height, int levels, TextureUsage usage,
                                          PixelFormat format, MemoryPool pool) {
    // Any usage other than RenderTarget prints as "Plain", and the pool prints as its number.
    record("createTexture", {n(width), n(height), n(levels), n(usage), n(format), n(pool)},
           joined("createTexture", {str(width), str(height), str(levels),
                                    usage == TextureUsage::RenderTarget ? "RenderTarget" : "Plain",
                                    pixelFormatName(format), str(n(pool))}));
    return MemoryBackEnd::createTexture(width, height, levels, usage, format, pool);
}

void RecordingBackEnd::releaseTexture(TextureId texture) {
    record("releaseTexture", {texture}, joined("releaseTexture", {str(texture)}));
    MemoryBackEnd::releaseTexture(texture);
}

void RecordingBackEnd::releaseSurface(SurfaceId surface) {
    record("releaseSurface", {surface}, joined("releaseSurface", {str(surface)}));
    MemoryBackEnd::releaseSurface(surface);
}

SurfaceId RecordingBackEnd::createDepthSurface(int width, int height, PixelFormat format) {
    record("createDepthSurface", {n(width), n(height), n(format)},
           joined("createDepthSurface", {str(width), str(height), pixelFormatName(format)}));
    return MemoryBackEnd::createDepthSurface(width, height, format);
}

SurfaceId RecordingBackEnd::createImageSurface(int width, int height, PixelFormat format) {
    record("createImageSurface", {n(width), n(height), n(format)},
           joined("createImageSurface", {str(width), str(height), pixelFormatName(format)}));
    return MemoryBackEnd::createImageSurface(width, height, format);
}

bool RecordingBackEnd::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    record("setRenderTarget", {colour, depth},
           joined("setRenderTarget", {str(colour), str(depth)}));
    return MemoryBackEnd::setRenderTarget(colour, depth);
}

bool RecordingBackEnd::copyRects(SurfaceId source, const PixelRect* rects, int count,
                                 SurfaceId dest, const PixelPoint* points) {
    std::vector<std::string> parts = {str(source), str(n(count)), str(dest)};
    // Each rectangle is printed as "left,top-right,bottom"; with null rects only source, count and
    // dest appear. The destination points are not logged.
    if (rects)
        for (int i = 0; i < count; ++i)
            parts.push_back(str(n(rects[i].left)) + "," + str(n(rects[i].top)) + "-" +
                            str(n(rects[i].right)) + "," + str(n(rects[i].bottom)));
    record("copyRects", {source, n(count), dest}, joined("copyRects", parts));
    return MemoryBackEnd::copyRects(source, rects, count, dest, points);
}

void RecordingBackEnd::draw(const DrawState& state, const DrawVertices& vertices) {
    // Integer division drops any vertices left over after the last whole primitive.
    const uint32_t primitives = vertices.count / verticesPerPrimitive(vertices.type);
    RecordedCall& call = record("draw", {n(vertices.type), primitives},
                                joined("draw", {primitiveName(vertices.type), str(primitives)}));
    call.type = vertices.type;
    call.format = vertices.format;
    call.primitiveCount = primitives;
    call.stride = vertices.stride;
    call.state = state;
    // Screen vertices are copied as TLVertex, and every other format as TextVertex.
    if (vertices.format == VertexFormat::Screen)
        call.vertices = copied<TLVertex>(vertices);
    else
        call.textVertices = copied<TextVertex>(vertices);
    // The callback runs after the call is in calls, so it can see it in the log.
    if (onDraw) onDraw(*this, call);
}

// GraphicsDevice owns the back end; the static_cast holds because this constructor hands it a
// RecordingBackEnd. The reference members alias the back end's fields, so a test writing through
// the device changes what the back end reports.
RecordingDevice::RecordingDevice(int width, int height)
    : GraphicsDevice(std::make_unique<RecordingBackEnd>(width, height)),
      recorder(static_cast<RecordingBackEnd&>(backEnd())), mode(recorder.mode),
      deviceCaps(recorder.deviceCaps), textureMemory(recorder.textureMemory),
      unsupportedFormats(recorder.unsupportedFormats), onDraw(recorder.onDraw),
      calls(recorder.calls) {}
