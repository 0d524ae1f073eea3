/*
 * Tests pictures that the scene is rendered into. Each created picture updates the shared newest
 * offscreen target, and that target decides for every picture how it is filled. With
 * render-to-texture, the scene is drawn into the texture with its own depth surface, then the back
 * buffer and its depth are set again. Without it, the scene is drawn into the back buffer and
 * copied into the texture, limited to the back buffer's 480 rows. A texture that cannot be made is
 * reported and leaves the newest target unchanged.
 */
#include "pictures/render_picture.h"

#include "scene/model.h"

#include "picture_fixture.h"

namespace {

struct RenderPictureTest : ::testing::Test {
    RecordingDevice device{640, 480};
    VertexBatch batch, lines;
    Scene scene;
    OffscreenTarget newest;

    void SetUp() override {
        batch.capacity = lines.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(device));
        ASSERT_TRUE(lines.create(device));
        scene.zoom = 3.23; // the camera's projection distance then equals the width rendered at
        // The fog colour is what the empty scene leaves in the rendered pixels.
        scene.fogColour = 0x345678;
    }

    std::unique_ptr<Picture> create(const std::string& name) {
        std::string error;
        std::unique_ptr<Picture> picture =
            createRenderPicture(&device, PixelFormat::D16, name, newest, error);
        EXPECT_TRUE(picture) << error;
        return picture;
    }

    void draw(Picture& picture) {
        drawSceneIntoPicture(
            newest, scene, picture,
            FrameTarget{device, batch, lines, kRenderPictureSize, kRenderPictureSize, 0}, 5.0);
    }

    // Builds the expected log line for copying the back buffer's rectangle 0,0 to right,bottom
    // into the picture's level 0.
    std::string copyCall(const Picture& picture, int right, int bottom) {
        return "copyRects(" + std::to_string(device.backBuffer()) + ", 1, " +
               std::to_string(device.textureSurface(picture.texture, 0)) + ", 0,0-" +
               std::to_string(right) + "," + std::to_string(bottom) + ")";
    }
};

TEST_F(RenderPictureTest, RenderTargetPictureGetsItsOwnDepthSurface) {
    std::unique_ptr<Picture> picture = create("glow");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->name, "glow");
    EXPECT_EQ(picture->device, &device);
    EXPECT_EQ(device.log({"createTexture", "createDepthSurface"}),
              (std::vector<std::string>{"createTexture(512, 512, 1, RenderTarget, X8R8G8B8, 1)",
                                        "createDepthSurface(512, 512, D16)"}));
    EXPECT_FALSE(newest.copyMode);
    EXPECT_EQ(newest.texture, picture->texture);
    EXPECT_NE(newest.depthSurface, 0u);

    device.clearLog();
    draw(*picture);
    const SurfaceId level0 = device.textureSurface(picture->texture, 0);
    // First the texture's level 0 with the picture's own depth surface, then the back buffer with
    // the device's depth surface again.
    EXPECT_EQ(device.log({"setRenderTarget"}),
              (std::vector<std::string>{"setRenderTarget(" + std::to_string(level0) + ", " +
                                            std::to_string(newest.depthSurface) + ")",
                                        "setRenderTarget(" + std::to_string(device.backBuffer()) +
                                            ", " + std::to_string(device.depthSurface()) + ")"}));
    EXPECT_EQ(device.pixel(level0, 511, 511) & 0xFFFFFF, 0x345678u);
    // The scene went only into the picture; the back buffer stays clear.
    EXPECT_EQ(device.pixel(device.backBuffer(), 0, 0), 0u);
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512.0); // rendered 512 wide
}

TEST_F(RenderPictureTest, WithoutRenderToTexturePicturesAreFilledByCopying) {
    device.deviceCaps.renderToTexture = false;
    std::unique_ptr<Picture> picture = create("glow");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(newest.copyMode);
    EXPECT_EQ(device.texture(picture->texture)->usage, TextureUsage::Plain);
    EXPECT_TRUE(device.callsNamed("createDepthSurface").empty());

    device.clearLog();
    draw(*picture);
    EXPECT_TRUE(device.callsNamed("setRenderTarget").empty());
    // The back buffer is only 480 rows high: the copy takes what it has.
    EXPECT_EQ(device.log({"copyRects"}), std::vector<std::string>{copyCall(*picture, 512, 480)});
    const SurfaceId level0 = device.textureSurface(picture->texture, 0);
    EXPECT_EQ(device.pixel(level0, 511, 479) & 0xFFFFFF, 0x345678u);
    // Row 480 lies below the copied rows, so it keeps its zero.
    EXPECT_EQ(device.pixel(level0, 0, 480), 0u);
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512.0);
}

TEST_F(RenderPictureTest, LastCreatedPictureDecidesTheModeForAll) {
    std::unique_ptr<Picture> first = create("a");
    ASSERT_TRUE(first);
    device.deviceCaps.renderToTexture = false;
    // Creating "b" updates the shared target, which now sets copy mode for "a" too.
    ASSERT_TRUE(create("b"));
    EXPECT_TRUE(newest.copyMode);

    // The first picture, a render target itself, is now filled by copying too.
    device.clearLog();
    draw(*first);
    EXPECT_TRUE(device.callsNamed("setRenderTarget").empty());
    EXPECT_EQ(device.log({"copyRects"}), std::vector<std::string>{copyCall(*first, 512, 480)});
}

TEST_F(RenderPictureTest, NoTextureIsAnErrorThatLeavesTheNewestTargetAlone) {
    ASSERT_TRUE(create("first"));
    const OffscreenTarget before = newest;
    // A 512x512 texture no longer fits, so the creation below fails.
    device.deviceCaps.maxTextureWidth = 256;
    std::string error;
    EXPECT_EQ(createRenderPicture(&device, PixelFormat::D16, "glow", newest, error), nullptr);
    EXPECT_EQ(error, "createpic glow: cannot create a 512x512 X8R8G8B8 texture");
    // The failed creation leaves the texture and depth surface of "first" in place.
    EXPECT_EQ(newest.texture, before.texture);
    EXPECT_EQ(newest.depthSurface, before.depthSurface);
}

} // namespace
