/*
 * Keeps the device state the program sets and hands draws to the back end. Setters write into
 * recordingBlock_ while recording_ is set and into the live state otherwise, and getters read only
 * the live state, so recorded values stay invisible until a block is applied. Vertex buffers and
 * state blocks sit in vectors at id minus one and are never removed, so ids are never reused.
 * drawPrimitive trims its count to the whole primitives the bound buffer holds.
 */
#include "device/device.h"

#include <algorithm>

GraphicsDevice::GraphicsDevice(DeviceBackEnd& backEnd) : backEnd_(&backEnd) {}

GraphicsDevice::GraphicsDevice(std::unique_ptr<DeviceBackEnd> backEnd)
    : owned_(std::move(backEnd)), backEnd_(owned_.get()) {}

namespace {

bool validStage(int stage) { return stage >= 0 && stage < kTextureStages; }
// The unsigned cast turns a negative value into a huge one, so a single comparison rejects both
// ends.
bool validState(RenderState state) { return uint32_t(state) < uint32_t(kRenderStateCount); }
bool validState(StageState state) { return uint32_t(state) < uint32_t(kStageStateCount); }

} // namespace

void GraphicsDevice::setRenderState(RenderState state, uint32_t value) {
    if (!validState(state)) return;
    // While recording, the value goes into the block only; the live state and renderState keep the
    // old value until the block is applied.
    if (recording_)
        recordingBlock_.renderStates[int(state)] = value;
    else
        state_.renderStates[int(state)] = value;
}

uint32_t GraphicsDevice::renderState(RenderState state) const {
    return validState(state) ? state_.renderState(state) : 0;
}

void GraphicsDevice::setStageState(int stage, StageState state, uint32_t value) {
    if (!validStage(stage) || !validState(state)) return;
    if (recording_)
        recordingBlock_.stageStates[{stage, int(state)}] = value;
    else
        state_.stageStates[stage][int(state)] = value;
}

uint32_t GraphicsDevice::stageState(int stage, StageState state) const {
    return validStage(stage) && validState(state) ? state_.stageState(stage, state) : 0;
}

void GraphicsDevice::setTexture(int stage, TextureId texture) {
    if (!validStage(stage)) return;
    if (recording_)
        recordingBlock_.textures[stage] = texture;
    else
        state_.textures[stage] = texture;
}

TextureId GraphicsDevice::texture(int stage) const {
    return validStage(stage) ? state_.textures[stage] : 0;
}

int GraphicsDevice::textureLevelCount(TextureId texture) {
    // Levels are counted by asking for each one until the back end returns no surface, so an
    // unknown texture counts 0.
    int levels = 0;
    while (backEnd_->textureSurface(texture, levels)) ++levels;
    return levels;
}

SurfaceDesc GraphicsDevice::textureLevelDesc(TextureId texture, int level) {
    const SurfaceId surface = backEnd_->textureSurface(texture, level);
    // An unknown texture or level yields a default-built description.
    return surface ? backEnd_->surfaceDesc(surface) : SurfaceDesc{};
}

bool GraphicsDevice::lockTexture(TextureId texture, int level, LockedRect& out) {
    const SurfaceId surface = backEnd_->textureSurface(texture, level);
    return surface && backEnd_->lockSurface(surface, out);
}

void GraphicsDevice::unlockTexture(TextureId texture, int level) {
    if (const SurfaceId surface = backEnd_->textureSurface(texture, level))
        backEnd_->unlockSurface(surface);
}

void GraphicsDevice::releaseTexture(TextureId texture) {
    // 0 returns before the back end sees it; otherwise each stage of the live state bound to the
    // texture is cleared first, so the next draw cannot name the freed id.
    if (!texture) return;
    for (TextureId& bound : state_.textures)
        if (bound == texture) bound = 0;
    backEnd_->releaseTexture(texture);
}

GraphicsDevice::VertexBuffer* GraphicsDevice::buffer(BufferId id) {
    // Id 0, ids past the end and released slots all give nullptr.
    return id >= 1 && id <= buffers_.size() && buffers_[id - 1].live ? &buffers_[id - 1] : nullptr;
}

BufferId GraphicsDevice::createVertexBuffer(uint32_t bytes, VertexFormat, bool) {
    if (bytes == 0) return 0;
    // The id is the vector size after the push, so the first buffer is 1 and 0 stays free to mean
    // failure.
    buffers_.push_back({std::vector<uint8_t>(bytes), true});
    return static_cast<BufferId>(buffers_.size());
}

void* GraphicsDevice::lockVertexBuffer(BufferId id, bool) {
    VertexBuffer* b = buffer(id);
    return b && !failVertexBufferLocks ? b->memory.data() : nullptr;
}

void GraphicsDevice::releaseVertexBuffer(BufferId id) {
    VertexBuffer* b = buffer(id);
    if (!b) return;
    *b = VertexBuffer{{}, false};
    if (stream_ == id) stream_ = 0;
}

int GraphicsDevice::liveVertexBufferCount() const {
    return int(std::count_if(buffers_.begin(), buffers_.end(),
                             [](const VertexBuffer& b) { return b.live; }));
}

void GraphicsDevice::setVertexFormat(VertexFormat format) {
    if (recording_) {
        recordingBlock_.hasFormat = true;
        recordingBlock_.format = format;
    } else {
        format_ = format;
    }
}

void GraphicsDevice::setStreamSource(BufferId id, uint32_t stride) {
    if (recording_) {
        recordingBlock_.hasStream = true;
        recordingBlock_.stream = id;
        recordingBlock_.stride = stride;
    } else {
        stream_ = id;
        stride_ = stride;
    }
}

void GraphicsDevice::drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) {
    const VertexBuffer* b = buffer(stream_);
    if (!b) return;
    const uint32_t size = vertexSize(format_);
    // A stride of 0 steps by the format's vertex size.
    const uint32_t stride = stride_ ? stride_ : size;
    const uint32_t per = verticesPerPrimitive(type);
    const uint64_t first = uint64_t(startVertex) * stride, bytes = b->memory.size();
    // Counts the vertices whose whole size fits: with 100 bytes, first 0, size 20 and stride 24,
    // (100 - 0 - 20) / 24 + 1 = 4, the last ending at byte 92; the count is 0 when not even one
    // fits.
    const uint64_t available = bytes >= first + size ? (bytes - first - size) / stride + 1 : 0;
    uint64_t count = std::min<uint64_t>(uint64_t(primitiveCount) * per, available);
    // A trailing partial primitive is dropped: with 3 vertices per primitive, 4 vertices leave 3.
    count -= count % per;
    if (count == 0) return;
    backEnd_->draw(state_, {type, format_, b->memory.data() + first, stride, uint32_t(count)});
}

void GraphicsDevice::beginStateBlock() {
    // Starts from an empty block, discarding any block begun but not ended.
    recordingBlock_ = StateBlock{};
    recording_ = true;
}

StateBlockId GraphicsDevice::endStateBlock() {
    if (!recording_) return 0;
    recording_ = false;
    blocks_.push_back(std::move(recordingBlock_));
    return static_cast<StateBlockId>(blocks_.size());
}

void GraphicsDevice::captureStateBlock(StateBlockId block) {
    if (block >= 1 && block <= blocks_.size()) capture(blocks_[block - 1]);
}

void GraphicsDevice::applyStateBlock(StateBlockId block) {
    if (block >= 1 && block <= blocks_.size()) apply(blocks_[block - 1]);
}

void GraphicsDevice::capture(StateBlock& block) const {
    // Capture refreshes only the entries the block already holds; it adds none.
    for (auto& [state, value] : block.renderStates) value = state_.renderStates[state];
    for (auto& [key, value] : block.stageStates) value = state_.stageStates[key.first][key.second];
    for (auto& [stage, texture] : block.textures) texture = state_.textures[stage];
    if (block.hasFormat) block.format = format_;
    if (block.hasStream) {
        block.stream = stream_;
        block.stride = stride_;
    }
}

void GraphicsDevice::apply(const StateBlock& block) {
    for (const auto& [state, value] : block.renderStates) state_.renderStates[state] = value;
    for (const auto& [key, value] : block.stageStates)
        state_.stageStates[key.first][key.second] = value;
    for (const auto& [stage, texture] : block.textures) state_.textures[stage] = texture;
    if (block.hasFormat) format_ = block.format;
    if (block.hasStream) {
        stream_ = block.stream;
        stride_ = block.stride;
    }
}
