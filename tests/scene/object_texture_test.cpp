/*
 * Tests how readObject applies a surface's texture map and how readScene gives lens flares their
 * image. Each reading wires a RecordingDevice into a TextureList and the list into the object or
 * scene, so loaded images are counted and shared through that list. The map's type string and axis
 * flags choose a planar, spherical or cubic projection and the map angles. An image that cannot
 * load leaves an empty record with handle 0. Flare images are found relative to the working
 * folder, which WorkingFolder switches for a test.
 */
#include "scene/object_reader.h"
#include "scene/scene_reader.h"

#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "support/recording_device.h"
#include "scene/lightwave_builder.h"

#include <gtest/gtest.h>

using namespace lwtest;

namespace {

// Three triangles, one in each coordinate plane, named by the axis they face.
ObjectFile cornerObject(const TextureMap& map) {
    ObjectFile file;
    file.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Triangle {0,1,2} lies in the plane z = 0, {0,2,3} in x = 0 and {0,1,3} in y = 0.
    file.polygons = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}}; // faces z, x, y
    file.surfaces[0].texture = map;
    return file;
}

struct Reading {
    RecordingDevice device;
    TextureList textures;
    SceneObject object;

    // The list and object are linked before each read, so the texture readObject loads goes
    // through this list and device.
    bool read(const std::string& path, std::string& error) {
        textures.device = &device;
        object.textures = &textures;
        return readObject(object, path, error);
    }
};

TEST(ObjectTexture, MapTypeAndAxisChooseTheProjection) {
    TempFolder folder("maps");
    const uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::string error;
    ASSERT_TRUE(writePng(folder.file("Map.png"), 2, 2, pixels, error)) << error;

    struct Case {
        const char* type;
        int flags;
        double pitch, heading;
        bool textured[3]; // the triangles facing z, x, y
    };
    // Planar maps one axis: a y axis turns the map 90 degrees in pitch and an x axis turns it 90
    // in heading. Planar textures only the triangle facing that axis, and none when no axis is
    // set. Spherical and cubic cover all three triangles.
    const Case cases[] = {
        {"Planar Image Map", 4, 0, 0, {true, false, false}},
        {"Planar Image Map", 2 | 4, 90, 0, {false, false, true}},
        {"Planar Image Map", 1 | 4, 0, 90, {false, true, false}}, // X wins over Z
        {"Planar Image Map", 0, 0, 0, {false, false, false}},     // no axis, no projection
        {"Spherical Image Map", 4, 1, 1, {true, true, true}},
        {"Spherical Image Map", 2, 91, 1, {true, true, true}},
        {"Spherical Image Map", 1 | 2, 1, 91, {true, true, true}},
        {"Cubic Image Map", 1, 0, 0, {true, true, true}},
        {"planar image map", 4, 0, 0, {false, false, false}}, // types compare exactly
    };
    for (const Case& c : cases) {
        TextureMap map;
        map.type = c.type;
        map.flags = c.flags;
        map.image = folder.file("map.PNG"); // letter case of the file system differs
        map.size = {2, 3, 4};
        const std::string path = folder.write("mapped.lwo", form(cornerObject(map).body()));
        Reading r;
        ASSERT_TRUE(r.read(path, error)) << c.type << ": " << error;
        ASSERT_EQ(r.textures.count(), 1) << c.type;
        Texture* loaded = r.textures.findByIndex(0);
        // A non-zero handle shows the image was loaded through the device.
        EXPECT_NE(loaded->texture, 0u);
        EXPECT_EQ(r.object.texture, loaded) << c.type;
        EXPECT_EQ(r.object.emptyTexture, nullptr);
        EXPECT_DOUBLE_EQ(r.object.mapAngles.pitch, c.pitch) << c.type << " " << c.flags;
        EXPECT_DOUBLE_EQ(r.object.mapAngles.heading, c.heading) << c.type << " " << c.flags;
        // TSIZ values are scaled by 101, so the y size of 3 becomes 303.
        EXPECT_DOUBLE_EQ(r.object.textureSize.y, 303);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.object.polygons[i].texture, c.textured[i] ? loaded : nullptr)
                << c.type << " " << c.flags << " triangle " << i;
    }
}

TEST(ObjectTexture, PlanarSizeComesFromTsizScaled) {
    TempFolder folder("planar");
    const uint32_t pixel = 0xFF808080;
    std::string error;
    ASSERT_TRUE(writePng(folder.file("map.png"), 1, 1, &pixel, error)) << error;
    TextureMap map;
    map.image = folder.file("map.png");
    map.size = {2, 4, 1};
    const std::string path = folder.write("planar.lwo", form(cornerObject(map).body()));
    Reading r;
    ASSERT_TRUE(r.read(path, error)) << error;
    // The map is 2 x 101 x 1.01 = 204.02 wide and 4 x 101 x 1.01 = 408.04 high, centred:
    // corner (100, 0, 0) lies at u = 0.5 + 100 / 204.02, corner (0, 100, 0) at
    // v = 0.5 - 100 / 408.04 (v grows downwards).
    EXPECT_NEAR(r.object.polygons[0].uv[1].u, 0.99014802470346, 1e-12);
    EXPECT_NEAR(r.object.polygons[0].uv[2].v, 0.25492598764827, 1e-12);
}

TEST(ObjectTexture, ImageThatCannotLoadLeavesAnEmptyRecord) {
    TempFolder folder("noimage");
    TextureMap map;
    map.image = folder.file("missing.png");
    const std::string path = folder.write("object.lwo", form(cornerObject(map).body()));
    Reading r;
    std::string error;
    ASSERT_TRUE(r.read(path, error)) << error;
    // The object holds the empty record itself, since nothing was added to the list.
    ASSERT_NE(r.object.emptyTexture, nullptr);
    EXPECT_EQ(r.object.texture, r.object.emptyTexture.get());
    EXPECT_EQ(r.object.texture->texture, 0u);
    EXPECT_EQ(r.textures.count(), 0);
    // With no image, no polygon is textured even though the object's texture is set.
    for (const Polygon& polygon : r.object.polygons) EXPECT_EQ(polygon.texture, nullptr);
}

// The flare image is found by its path relative to the working folder.
class WorkingFolder {
public:
    // Changes the process's working folder and restores the previous one in the destructor, so an
    // assertion that leaves the test early still puts it back. std::filesystem::current_path
    // throws filesystem_error if the folder cannot be entered.
    explicit WorkingFolder(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST(ObjectTexture, ScenesShareOneFlareTexture) {
    TempFolder folder("flares");
    std::filesystem::create_directories(folder.path() / "data");
    const uint32_t pixels[4] = {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF};
    std::string error;
    // The flare image must sit at data/lens.jpg under the working folder.
    ASSERT_TRUE(writeJpeg(folder.file("data/lens.jpg"), 2, 2, pixels, 90, error)) << error;
    SceneFile file;
    LightSpec light;
    light.flare = 0.5;
    // Two flaring lights here and one in the second scene make three flares in all.
    file.lights = {light, light};
    const std::string first = folder.write("first.lws", file.text());
    file.lights = {light};
    const std::string second = folder.write("second.lws", file.text());

    WorkingFolder working(folder.path());
    RecordingDevice device;
    TextureList textures;
    std::vector<const Texture*> used;
    for (const std::string& path : {first, second}) {
        Scene scene;
        // Both scenes use the same list and device, so the second scene finds the image already
        // loaded.
        textures.device = &device;
        scene.textures = &textures;
        ASSERT_TRUE(readScene(scene, path, error)) << error;
        for (const auto& flare : scene.plainList.objects) used.push_back(flare->texture);
    }
    ASSERT_EQ(used.size(), 3u);
    ASSERT_EQ(textures.count(), 1);
    // All three flares point at the single texture in the list.
    for (const Texture* texture : used) EXPECT_EQ(texture, textures.findByIndex(0));
}

TEST(ObjectTexture, MissingFlareImageLeavesTheFlaresAnEmptyRecord) {
    TempFolder folder("noflare");
    SceneFile file;
    LightSpec light;
    light.flare = 0.5;
    file.lights = {light, light};
    const std::string path = folder.write("scene.lws", file.text());
    WorkingFolder working(folder.path());
    RecordingDevice device;
    TextureList textures;
    Scene scene;
    textures.device = &device;
    scene.textures = &textures;
    std::string error;
    ASSERT_TRUE(readScene(scene, path, error)) << error;
    ASSERT_EQ(scene.plainList.objects.size(), 2u);
    const Texture* empty = scene.plainList.objects[0]->texture;
    ASSERT_NE(empty, nullptr); // still drawn as a flare, not as a lit mesh
    EXPECT_EQ(empty->texture, 0u);
    // Both flares share one empty record, and nothing goes into the list.
    EXPECT_EQ(scene.plainList.objects[1]->texture, empty);
    EXPECT_EQ(textures.count(), 0);
}

} // namespace
