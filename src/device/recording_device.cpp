/*
 * Implements a back end for tests that logs each call it receives as a RecordedCall, holding the
 * call's name, its arguments as integers and a readable text, appended to calls in order. Surfaces
 * and textures live in a surface store, vertex buffers in buffers_, and render and stage states in
 * plain arrays that renderState and stageState read without logging. Between beginStateBlock and
 * endStateBlock the state setters write into the block being recorded instead of the live state.
 * drawPrimitive copies the bound vertices into its own record so tests can inspect what was drawn.
 */
#include "device/recording_device.h"

#include <algorithm>
#include <cstring>
#include <sstream>

// The array is indexed by the enumerator's value, so the list must keep RenderState's order; any
// value past the end gives "?".
const char* renderStateName(RenderState state) {
    static const char* const names[] = {
        "DepthTest",       "DepthWrite", "BlendEnable",  "SrcBlend",  "DestBlend",
        "AlphaTestEnable", "AlphaRef",   "AlphaFunc",    "FogEnable", "FogColour",
        "CullMode",        "FillMode",   "StencilEnable"};
    auto i = static_cast<size_t>(state);
    return i < std::size(names) ? names[i] : "?";
}

// Uses the same scheme as renderStateName, in StageState's order.
const char* stageStateName(StageState state) {
    static const char* const names[] = {"ColourOp",  "ColourArg1", "ColourArg2", "AlphaOp",
                                        "AlphaArg1", "AlphaArg2",  "MinFilter",  "MagFilter",
                                        "MipFilter", "AddressU",   "AddressV"};
    auto i = static_cast<size_t>(state);
    return i < std::size(names) ? names[i] : "?";
}

const char* primitiveName(Primitive type) {
    switch (type) {
    case Primitive::TriangleList: return "TriangleList";
    case Primitive::LineList: return "LineList";
    case Primitive::PointList: return "PointList";
    }
    return "?";
}

namespace {

// Widens enums, bools and ints for the args vector; a negative int wraps, so -1 is stored as 2^64
// - 1.
template <class T>
uint64_t n(T value) {
    return static_cast<uint64_t>(value);
}

// joined("setTexture", {"0", "5"}) gives "setTexture(0, 5)", and no parts give "setTexture()".
std::string joined(const std::string& name, const std::vector<std::string>& parts) {
    std::string s = name + "(";
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
    return s + ")";
}

std::string str(uint64_t v) { return std::to_string(v); }

} // namespace

// The back buffer and depth surface start as the render target pair, with all states at their
// defaults. depthBufferFormat is read only here, so changing it later affects depthFormat() but
// not this depth surface.
RecordingDevice::RecordingDevice(int width, int height) {
    mode.width = width;
    mode.height = height;
    mode.format = PixelFormat::X8R8G8B8;
    setDefaultDeviceStates(renderStates_, stageStates_);
    backBuffer_ = store_.createSurface(width, height, PixelFormat::X8R8G8B8, true);
    backDepth_ = store_.createSurface(width, height, depthBufferFormat);
    target_ = backBuffer_;
    targetDepth_ = backDepth_;
}

void RecordingDevice::record(const std::string& name, std::vector<uint64_t> args,
                             std::string text) {
    RecordedCall call;
    call.name = name;
    call.args = std::move(args);
    call.text = std::move(text);
    calls.push_back(std::move(call));
}

// Returns the texts in the order the calls were made.
std::vector<std::string> RecordingDevice::log() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.text);
    return out;
}

// Keeps only the calls whose name is in names, in their original order; an empty list gives an
// empty log.
std::vector<std::string> RecordingDevice::log(const std::vector<std::string>& names) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (std::find(names.begin(), names.end(), c.name) != names.end()) out.push_back(c.text);
    return out;
}

std::vector<const RecordedCall*> RecordingDevice::callsNamed(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : calls)
        if (c.name == name) out.push_back(&c);
    return out;
}

// pixel and setPixel reach the store directly and are not logged.
uint32_t RecordingDevice::pixel(SurfaceId id, int x, int y) { return store_.pixel(id, x, y); }

void RecordingDevice::setPixel(SurfaceId id, int x, int y, uint32_t value) {
    store_.setPixel(id, x, y, value);
}

// Even queries are logged, so a test can count how often the device is asked.
DisplayMode RecordingDevice::displayMode() {
    record("displayMode", {}, "displayMode()");
    return mode;
}

DeviceCaps RecordingDevice::caps() {
    record("caps", {}, "caps()");
    return deviceCaps;
}

uint64_t RecordingDevice::availableTextureMemory() {
    record("availableTextureMemory", {}, "availableTextureMemory()");
    return textureMemory;
}

// Every format is supported unless a test put it in unsupportedFormats; the check itself is not
// logged.
bool RecordingDevice::supportsTextureFormat(PixelFormat format) {
    return unsupportedFormats.find(format) == unsupportedFormats.end();
}

PixelFormat RecordingDevice::depthFormat() { return depthBufferFormat; }

void RecordingDevice::beginScene() { record("beginScene", {}, "beginScene()"); }
void RecordingDevice::endScene() { record("endScene", {}, "endScene()"); }
void RecordingDevice::present() { record("present", {}, "present()"); }
void RecordingDevice::finish() { record("finish", {}, "finish()"); }

// The text for clear(true, true, 0xff000000, 1) is "clear(target|depth, 0xff000000, 1)"; with
// neither flag set, the first part is empty. A target clear writes the raw colour value into every
// pixel of the current target, and depth surfaces are left alone.
void RecordingDevice::clear(bool target, bool depth, uint32_t colour, float depthValue) {
    std::ostringstream t;
    t << "clear(" << (target ? "target" : "") << (target && depth ? "|" : "")
      << (depth ? "depth" : "") << ", 0x" << std::hex << colour << std::dec << ", " << depthValue
      << ")";
    record("clear", {n(target), n(depth), colour}, t.str());
    if (target) {
        if (const StoredSurface* s = store_.surface(target_)) {
            for (int y = 0; y < s->desc.height; ++y)
                for (int x = 0; x < s->desc.width; ++x) store_.setPixel(target_, x, y, colour);
        }
    }
}

// Always logged. While a block records, the value goes into the block only, so renderState still
// returns the old value.
void RecordingDevice::setRenderState(RenderState state, uint32_t value) {
    record("setRenderState", {n(state), value},
           joined("setRenderState", {renderStateName(state), str(value)}));
    if (recording_) {
        recording_->renderStates[n(state)] = value;
        return;
    }
    renderStates_[static_cast<int>(state)] = value;
}

uint32_t RecordingDevice::renderState(RenderState state) {
    return renderStates_[static_cast<int>(state)];
}

// Logged before the stage check, so an out-of-range stage shows in the log but changes nothing.
void RecordingDevice::setStageState(int stage, StageState state, uint32_t value) {
    record("setStageState", {n(stage), n(state), value},
           joined("setStageState", {str(stage), stageStateName(state), str(value)}));
    if (stage < 0 || stage >= kTextureStages) return;
    if (recording_) {
        recording_->stageStates[{stage, n(state)}] = value;
        return;
    }
    stageStates_[stage][static_cast<int>(state)] = value;
}

// Out-of-range stages read as 0.
uint32_t RecordingDevice::stageState(int stage, StageState state) {
    if (stage < 0 || stage >= kTextureStages) return 0;
    return stageStates_[stage][static_cast<int>(state)];
}

void RecordingDevice::setTexture(int stage, TextureId tex) {
    record("setTexture", {n(stage), tex}, joined("setTexture", {str(stage), str(tex)}));
    if (stage < 0 || stage >= kTextureStages) return;
    if (recording_) {
        recording_->textures[stage] = tex;
        return;
    }
    textures_[stage] = tex;
}

// Logged even when the format is refused, in which case 0 comes back; the pool appears as its
// number.
TextureId RecordingDevice::createTexture(int width, int height, int levels, TextureUsage usage,
                                         PixelFormat format, MemoryPool pool) {
    record("createTexture", {n(width), n(height), n(levels), n(usage), n(format), n(pool)},
           joined("createTexture", {str(width), str(height), str(levels),
                                    usage == TextureUsage::RenderTarget ? "RenderTarget" : "Plain",
                                    pixelFormatName(format), str(n(pool))}));
    if (!supportsTextureFormat(format)) return 0;
    return store_.createTexture(width, height, levels, usage, format, pool, deviceCaps);
}

int RecordingDevice::textureLevelCount(TextureId tex) {
    const StoredTexture* t = store_.texture(tex);
    return t ? static_cast<int>(t->levels.size()) : 0;
}

SurfaceDesc RecordingDevice::textureLevelDesc(TextureId tex, int level) {
    return surfaceDesc(store_.textureLevel(tex, level));
}

// Texture locks are logged and hand out the store's memory directly, so unlockTexture only logs.
bool RecordingDevice::lockTexture(TextureId tex, int level, LockedRect& out) {
    record("lockTexture", {tex, n(level)}, joined("lockTexture", {str(tex), str(level)}));
    return store_.lock(store_.textureLevel(tex, level), out);
}

void RecordingDevice::unlockTexture(TextureId tex, int level) {
    record("unlockTexture", {tex, n(level)}, joined("unlockTexture", {str(tex), str(level)}));
}

SurfaceId RecordingDevice::textureSurface(TextureId tex, int level) {
    return store_.textureLevel(tex, level);
}

SurfaceId RecordingDevice::createDepthSurface(int width, int height, PixelFormat format) {
    record("createDepthSurface", {n(width), n(height), n(format)},
           joined("createDepthSurface", {str(width), str(height), pixelFormatName(format)}));
    return store_.createSurface(width, height, format);
}

SurfaceId RecordingDevice::createImageSurface(int width, int height, PixelFormat format) {
    record("createImageSurface", {n(width), n(height), n(format)},
           joined("createImageSurface", {str(width), str(height), pixelFormatName(format)}));
    return store_.createSurface(width, height, format);
}

SurfaceDesc RecordingDevice::surfaceDesc(SurfaceId id) {
    const StoredSurface* s = store_.surface(id);
    return s ? s->desc : SurfaceDesc{};
}

// Unlike texture locks, surface locks and unlocks are not logged.
bool RecordingDevice::lockSurface(SurfaceId id, LockedRect& out) { return store_.lock(id, out); }

void RecordingDevice::unlockSurface(SurfaceId) {}

SurfaceId RecordingDevice::backBuffer() { return backBuffer_; }
SurfaceId RecordingDevice::renderTarget() { return target_; }
SurfaceId RecordingDevice::depthSurface() { return targetDepth_; }

// Logged even when refused. Only the colour surface is checked; depth is taken as given, 0
// included.
bool RecordingDevice::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    record("setRenderTarget", {colour, depth},
           joined("setRenderTarget", {str(colour), str(depth)}));
    const StoredSurface* s = store_.surface(colour);
    if (!s || !s->renderTarget) return false;
    target_ = colour;
    targetDepth_ = depth;
    return true;
}

// Rectangles appear as left,top-right,bottom after source, count and dest, as in "copyRects(3, 1,
// 4, 0,0-8,8)". Destination points are not logged, and a null rects adds nothing after dest.
bool RecordingDevice::copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                                const PixelPoint* points) {
    std::vector<std::string> parts = {str(source), str(n(count)), str(dest)};
    if (rects)
        for (int i = 0; i < count; ++i)
            parts.push_back(str(n(rects[i].left)) + "," + str(n(rects[i].top)) + "-" +
                            str(n(rects[i].right)) + "," + str(n(rects[i].bottom)));
    record("copyRects", {source, n(count), dest}, joined("copyRects", parts));
    return store_.copyRects(source, rects, count, dest, points);
}

// Buffer ids are index + 1 and are never reused, because releasing only marks a buffer dead; its
// memory starts zeroed.
BufferId RecordingDevice::createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) {
    record(
        "createVertexBuffer", {bytes, n(format), n(dynamic)},
        joined("createVertexBuffer", {str(bytes), format == VertexFormat::Text ? "Text" : "Screen",
                                      dynamic ? "dynamic" : "static"}));
    Buffer b;
    b.memory.assign(bytes, 0);
    b.format = format;
    buffers_.push_back(std::move(b));
    return static_cast<BufferId>(buffers_.size());
}

void* RecordingDevice::lockVertexBuffer(BufferId buffer, bool discard) {
    record("lockVertexBuffer", {buffer, n(discard)},
           joined("lockVertexBuffer", {str(buffer), discard ? "discard" : "keep"}));
    // failVertexBufferLocks lets a test force a failed lock, which is still logged; discard does
    // not change the memory.
    if (failVertexBufferLocks || buffer < 1 || buffer > buffers_.size()) return nullptr;
    buffers_[buffer - 1].locked = true;
    return buffers_[buffer - 1].memory.data();
}

void RecordingDevice::unlockVertexBuffer(BufferId buffer) {
    record("unlockVertexBuffer", {buffer}, joined("unlockVertexBuffer", {str(buffer)}));
    if (buffer >= 1 && buffer <= buffers_.size()) buffers_[buffer - 1].locked = false;
}

void RecordingDevice::releaseVertexBuffer(BufferId buffer) {
    record("releaseVertexBuffer", {buffer}, joined("releaseVertexBuffer", {str(buffer)}));
    if (buffer >= 1 && buffer <= buffers_.size()) buffers_[buffer - 1].live = false;
}

// Counts buffers created and not yet released.
int RecordingDevice::liveBufferCount() const {
    int count = 0;
    for (const Buffer& b : buffers_) count += b.live ? 1 : 0;
    return count;
}

void RecordingDevice::releaseTexture(TextureId texture) {
    record("releaseTexture", {texture}, joined("releaseTexture", {str(texture)}));
    store_.releaseTexture(texture);
}

void RecordingDevice::releaseSurface(SurfaceId surface) {
    record("releaseSurface", {surface}, joined("releaseSurface", {str(surface)}));
    store_.releaseSurface(surface);
}

void RecordingDevice::setVertexFormat(VertexFormat format) {
    record("setVertexFormat", {n(format)},
           joined("setVertexFormat", {format == VertexFormat::Text ? "Text" : "Screen"}));
    // Inside a block, hasFormat records that the block set a format at all.
    if (recording_) {
        recording_->hasFormat = true;
        recording_->format = format;
        return;
    }
    format_ = format;
}

void RecordingDevice::setStreamSource(BufferId buffer, uint32_t stride) {
    record("setStreamSource", {buffer, stride},
           joined("setStreamSource", {str(buffer), str(stride)}));
    // While recording, the live stream stays as it was, so draws inside a block still read the
    // earlier stream.
    if (recording_) {
        recording_->hasStream = true;
        recording_->stream = buffer;
        recording_->stride = stride;
        return;
    }
    stream_ = buffer;
    stride_ = stride;
}

// After logging, the vertices the draw covers are copied from the current stream into that same
// record. They are read with the current vertex format, spaced by the vertex's size from byte 0,
// and stride_ is not used. A TriangleList of 2 primitives starting at vertex 4 copies vertices 4
// to 9, and any vertices that lie past the buffer's end are skipped. onDraw runs last, so it sees
// the copied vertices.
void RecordingDevice::drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
    record("drawPrimitive", {n(type), startVertex, primitiveCount},
           joined("drawPrimitive", {primitiveName(type), str(startVertex), str(primitiveCount)}));
    // record has just appended this call, so back() is this call.
    RecordedCall& call = calls.back();
    uint32_t perPrimitive = type == Primitive::TriangleList ? 3
                            : type == Primitive::LineList   ? 2
                                                            : 1;
    uint32_t vertexCount = primitiveCount * perPrimitive;
    if (stream_ >= 1 && stream_ <= buffers_.size()) {
        const Buffer& b = buffers_[stream_ - 1];
        if (format_ == VertexFormat::Screen) {
            size_t available = b.memory.size() / sizeof(TLVertex);
            for (uint32_t i = startVertex; i < startVertex + vertexCount && i < available; ++i) {
                TLVertex v;
                std::memcpy(&v, &b.memory[i * sizeof(TLVertex)], sizeof v);
                call.vertices.push_back(v);
            }
        } else {
            size_t available = b.memory.size() / sizeof(TextVertex);
            for (uint32_t i = startVertex; i < startVertex + vertexCount && i < available; ++i) {
                TextVertex v;
                std::memcpy(&v, &b.memory[i * sizeof(TextVertex)], sizeof v);
                call.textVertices.push_back(v);
            }
        }
    }
    if (onDraw) onDraw(*this, call);
}

// Starting a block discards any block still being recorded.
void RecordingDevice::beginStateBlock() {
    record("beginStateBlock", {}, "beginStateBlock()");
    recordingBlock_ = StateBlockValues{};
    recording_ = &recordingBlock_;
}

// Logged even without a matching begin, in which case it returns 0; otherwise the block is stored
// and gets the id index + 1.
StateBlockId RecordingDevice::endStateBlock() {
    record("endStateBlock", {}, "endStateBlock()");
    if (!recording_) return 0;
    blocks_.push_back(recordingBlock_);
    recording_ = nullptr;
    return static_cast<StateBlockId>(blocks_.size());
}

// Both capture and apply pass current() to the stored block; an unknown id does nothing but log.
void RecordingDevice::captureStateBlock(StateBlockId block) {
    record("captureStateBlock", {block}, joined("captureStateBlock", {str(block)}));
    if (block >= 1 && block <= blocks_.size()) blocks_[block - 1].capture(current());
}

void RecordingDevice::applyStateBlock(StateBlockId block) {
    record("applyStateBlock", {block}, joined("applyStateBlock", {str(block)}));
    if (block >= 1 && block <= blocks_.size()) blocks_[block - 1].apply(current());
}
