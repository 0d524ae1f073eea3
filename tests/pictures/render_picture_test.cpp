#include "pictures/render_picture.h"

#include "scene/model.h"
#include "script/demo.h"

#include "picture_fixture.h"

namespace {

struct RenderPictureTest : ::testing::Test {
    RecordingDevice device{640, 480};
    VertexBatch batch, lines;
    Demo demo;
    Scene scene;

    void SetUp() override {
        batch.capacity = lines.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(device));
        ASSERT_TRUE(lines.create(device));
        demo.device = &device;
        demo.screenWidth = 640;
        demo.screenHeight = 480;
        demo.triangleBatch = &batch;
        demo.lineBatch = &lines;
        demo.depthFormat = PixelFormat::D16;
        scene.zoom = 3.23; // the camera's projection distance then equals the width rendered at
        scene.fogColour = 0x345678;
    }

    Picture* create(const std::string& name) {
        std::string error;
        Picture* picture = createRenderPicture(demo, name, error);
        EXPECT_TRUE(picture) << error;
        return picture;
    }
};

TEST_F(RenderPictureTest, RenderTargetPictureGetsItsOwnDepthSurface) {
    Picture* picture = create("glow");
    ASSERT_TRUE(picture);
    EXPECT_EQ(demo.textures.findByName("glow"), picture);
    EXPECT_EQ(device.log({"createTexture", "createDepthSurface"}),
              (std::vector<std::string>{"createTexture(512, 512, 1, RenderTarget, X8R8G8B8, 1)",
                                        "createDepthSurface(512, 512, D16)"}));
    EXPECT_FALSE(demo.pictureCopyMode);
    EXPECT_NE(demo.pictureDepthSurface, 0u);
    EXPECT_EQ(picture->device, &device);
    EXPECT_EQ(picture->batch, &batch);
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 480);

    device.clearLog();
    drawSceneIntoPicture(demo, scene, *picture, 5.0);
    const SurfaceId level0 = device.textureSurface(picture->texture, 0);
    EXPECT_EQ(device.log({"setRenderTarget"}),
              (std::vector<std::string>{
                  "setRenderTarget(" + std::to_string(level0) + ", " +
                      std::to_string(demo.pictureDepthSurface) + ")",
                  "setRenderTarget(" + std::to_string(device.backBuffer()) + ", " +
                      std::to_string(device.depthSurface()) + ")"}));
    EXPECT_EQ(device.pixel(level0, 511, 511) & 0xFFFFFF, 0x345678u);
    EXPECT_EQ(device.pixel(device.backBuffer(), 0, 0), 0u);
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512.0); // rendered 512 wide
}

TEST_F(RenderPictureTest, WithoutRenderToTexturePicturesAreFilledByCopying) {
    device.deviceCaps.renderToTexture = false;
    Picture* picture = create("glow");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(demo.pictureCopyMode);
    EXPECT_EQ(device.texture(picture->texture)->usage, TextureUsage::Plain);
    EXPECT_TRUE(device.callsNamed("createDepthSurface").empty());

    device.clearLog();
    drawSceneIntoPicture(demo, scene, *picture, 5.0);
    EXPECT_TRUE(device.callsNamed("setRenderTarget").empty());
    // The back buffer is only 480 rows high: the copy takes what it has.
    EXPECT_EQ(device.log({"copyRects"}),
              (std::vector<std::string>{"copyRects(" + std::to_string(device.backBuffer()) +
                                        ", 1, " +
                                        std::to_string(device.textureSurface(picture->texture, 0)) +
                                        ", 0,0-512,480)"}));
    const SurfaceId level0 = device.textureSurface(picture->texture, 0);
    EXPECT_EQ(device.pixel(level0, 511, 479) & 0xFFFFFF, 0x345678u);
    EXPECT_EQ(device.pixel(level0, 0, 480), 0u);
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512.0);
}

TEST_F(RenderPictureTest, LastCreatedPictureDecidesTheMode) {
    ASSERT_TRUE(create("a"));
    device.deviceCaps.renderToTexture = false;
    ASSERT_TRUE(create("b"));
    EXPECT_TRUE(demo.pictureCopyMode);
}

TEST_F(RenderPictureTest, NoTextureIsAnError) {
    device.deviceCaps.maxTextureWidth = 256;
    std::string error;
    EXPECT_EQ(createRenderPicture(demo, "glow", error), nullptr);
    EXPECT_NE(error.find("createpic glow"), std::string::npos) << error;
    EXPECT_EQ(demo.textures.count(), 0);
}

} // namespace
