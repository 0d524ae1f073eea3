// The profiling back end passes every call on unchanged and marks the zone of each.
#include "app/profiling_device.h"
#include "device/device.h"
#include "backend/clip.h"
#include "backend/vertex_batch.h"
#include "window/frame_profile.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A short frame that reaches most of the device: resources, locks, states, a state
// block, a clipped triangle through a batch, a copy, present and finish. What the calls
// return is kept, so that the wrapper is held to the same answers.
std::vector<uint64_t> drawFrame(GraphicsDevice& device) {
    // Each call's return value is widened to uint64_t, and booleans become 0 or 1. This lets two
    // runs be compared with one vector equality.
    std::vector<uint64_t> answers;
    answers.push_back(device.displayMode().width);
    answers.push_back(device.caps().maxTextureWidth);
    answers.push_back(device.availableTextureMemory());
    answers.push_back(device.supportsTextureFormat(PixelFormat::A8R8G8B8));
    answers.push_back(uint64_t(device.depthFormat()));

    const TextureId texture = device.createTexture(8, 8, 0, TextureUsage::Plain,
                                                   PixelFormat::A8R8G8B8, MemoryPool::Managed);
    answers.push_back(texture);
    answers.push_back(uint64_t(device.textureLevelCount(texture)));
    answers.push_back(uint64_t(device.textureLevelDesc(texture, 1).width));
    LockedRect locked;
    answers.push_back(device.lockTexture(texture, 0, locked));
    // The byte is written only when the lock handed back memory. Reading it from the image surface
    // after copyRects then shows whether level 0 was really copied.
    if (locked.bits) locked.bits[0] = 0x7F;
    device.unlockTexture(texture, 0);
    const SurfaceId image = device.createImageSurface(8, 8, PixelFormat::A8R8G8B8);
    answers.push_back(image);
    answers.push_back(
        device.copyRects(device.textureSurface(texture, 0), nullptr, 0, image, nullptr));
    answers.push_back(device.lockSurface(image, locked));
    answers.push_back(locked.bits ? locked.bits[0] : 0);
    device.unlockSurface(image);
    const SurfaceId depth = device.createDepthSurface(8, 8, PixelFormat::D16);
    answers.push_back(device.setRenderTarget(device.backBuffer(), device.depthSurface()));
    answers.push_back(device.renderTarget());
    answers.push_back(device.surfaceDesc(depth).height);

    // Three settings are recorded into a block that is then captured and applied. The state
    // queries after it show what the device kept.
    device.beginStateBlock();
    device.setRenderState(RenderState::BlendEnable, 1);
    device.setStageState(0, StageState::MinFilter, Filter::Linear);
    device.setTexture(0, texture);
    const StateBlockId block = device.endStateBlock();
    device.captureStateBlock(block);
    device.applyStateBlock(block);
    answers.push_back(device.renderState(RenderState::BlendEnable));
    answers.push_back(device.stageState(0, StageState::MinFilter));

    device.beginScene();
    device.clear(true, true, 0x112233, 1.0f);
    VertexBatch batch;
    batch.capacity = 30;
    answers.push_back(batch.create(device));
    // Corners at x = -10 and x = 50 lie outside the 32-pixel width on both sides, so clipTriangle
    // has to cut the triangle before it reaches the batch.
    ScreenVertex corners[3] = {{-10, 5, 2}, {50, 10, 3}, {20, 40, 4}};
    VertexLight light[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ClipContext context;
    for (int k = 0; k < 3; ++k) {
        context.position[k] = &corners[k];
        context.light[k] = &light[k];
    }
    context.surfaceColour = 0xFFFFFF;
    context.width = 32;
    context.height = 32;
    context.device = &device;
    context.batch = &batch;
    clipTriangle(context);
    batch.flushTriangles(device);
    batch.release(device);
    device.endScene();
    // Finish and present close the frame. The zone test below expects both of them to run as
    // device waits.
    device.finish();
    device.present();
    return answers;
}

// The same frame is drawn once straight on a recording device and once through a GraphicsDevice
// over the profiling wrapper over a recording back end. Equal answers and equal call logs mean the
// wrapper neither alters nor drops any call.
TEST(ProfilingDevice, PassesEveryCallOnUnchanged) {
    RecordingDevice direct(32, 32);
    const std::vector<uint64_t> directAnswers = drawFrame(direct);
    RecordingBackEnd wrapped(32, 32);
    ProfilingDevice profiling(wrapped);
    GraphicsDevice frontEnd(profiling);
    const std::vector<uint64_t> wrappedAnswers = drawFrame(frontEnd);

    EXPECT_EQ(wrappedAnswers, directAnswers);
    EXPECT_EQ(wrapped.log(), direct.log());
    // Exactly one draw must reach the back end. Its vertex count and recorded state are then held
    // to the direct run's.
    ASSERT_EQ(wrapped.draws().size(), 1u);
    EXPECT_EQ(wrapped.draws()[0]->vertices.size(), direct.draws()[0]->vertices.size());
    EXPECT_TRUE(wrapped.draws()[0]->state == direct.draws()[0]->state);
    // wrapped() must hand back the very back end given to the constructor, checked by address.
    EXPECT_EQ(&profiling.wrapped(), &wrapped);
}

// Sees the zone each call runs in; present and finish take 2 ms, clear 1 ms.
class ZoneWatchingDevice : public RecordingBackEnd {
public:
    // Holds one entry per overridden call: the profile zone current when the call reached the back
    // end.
    std::vector<ProfileZone> zones;
    void present() override { noteAndSleep(2); }
    void finish() override { noteAndSleep(2); }
    // Still forwards to RecordingBackEnd, so the call is logged as usual.
    void clear(bool target, bool depth, uint32_t colour, float depthValue) override {
        noteAndSleep(1);
        RecordingBackEnd::clear(target, depth, colour, depthValue);
    }

private:
    void noteAndSleep(int ms) {
        zones.push_back(currentProfileZone());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

TEST(ProfilingDevice, MarksTheZonesAndTimesSubmissionAndWaitsApart) {
    ZoneWatchingDevice device;
    ProfilingDevice profiling(device);
    {
        // The outer scope sets TransformLighting. The wrapper must switch to Submission only while
        // clear runs and restore the outer zone afterwards.
        const ZoneScope outer(ProfileZone::TransformLighting);
        profiling.clear(true, false, 0, 1.0f);
        EXPECT_EQ(currentProfileZone(), ProfileZone::TransformLighting);
    }
    // Clear counts as submission, so wait time is still zero and submission has taken at least the
    // 1 ms sleep.
    EXPECT_EQ(profiling.waitNanoseconds(), 0);
    const int64_t submission = profiling.submissionNanoseconds();
    EXPECT_GE(submission, 1'000'000);
    profiling.present();
    profiling.finish();
    // With no scope open, the zone falls back to Script after present and finish.
    EXPECT_EQ(currentProfileZone(), ProfileZone::Script);

    const std::vector<ProfileZone> expected = {ProfileZone::Submission, ProfileZone::DeviceWait,
                                               ProfileZone::DeviceWait};
    EXPECT_EQ(device.zones, expected);
    EXPECT_GE(profiling.waitNanoseconds(), 4'000'000);        // two sleeps of 2 ms
    EXPECT_EQ(profiling.submissionNanoseconds(), submission); // waits are not submission
    // resetTimes zeroes both counters at once.
    profiling.resetTimes();
    EXPECT_EQ(profiling.waitNanoseconds(), 0);
    EXPECT_EQ(profiling.submissionNanoseconds(), 0);
}

} // namespace
