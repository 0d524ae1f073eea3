/*
 * Tests readObject, which loads a LightWave object file into a SceneObject, and readSurfaceBits,
 * which reads only the surface settings. Test files are assembled from chunks with the lwtest
 * builder and written to a temporary folder. The tests cover how the surface sets colour,
 * smoothing, outline and transparency; how points and polygons become scaled points and triangles;
 * the "path: reason" errors; and that any truncated prefix keeps polygon indices within the points
 * read.
 */
#include "scene/object_reader.h"

#include "scene/lightwave_builder.h"

#include <gtest/gtest.h>

using namespace lwtest;

namespace {

TEST(ObjectReader, SurfaceDecidesColourBitsAndTransparency) {
    TempFolder folder("surface");
    ObjectFile plain;
    ObjectFile flagged;
    flagged.surfaces[0].flags = 0x0006; // outline and smoothing
    flagged.surfaces[0].tran = 255;
    ObjectFile laterTran; // the first surface has no TRAN; a later one has
    // The first surface has no TRAN, yet this later surface's TRAN of 128 is expected to give a
    // transparency of 128/255.
    laterTran.surfaces.push_back(Surface{"Glass", 0x0000FF, 0, 128, {}});

    struct Case {
        const char* label;
        Bytes bytes;
        uint32_t colour;
        bool smoothing, outline;
        double transparency;
    };
    // The case built without SURF expects white polygons and no flags; the other two expect the
    // same colour from their surface.
    const Case cases[] = {
        {"no SURF", form(plain.body(false)), 0xFFFFFF, false, false, 0.0},
        {"bits and TRAN", form(flagged.body()), 0xC08040, true, true, 1.0},
        {"later TRAN", form(laterTran.body()), 0xC08040, false, false, 128 / 255.0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write("object.lwo", c.bytes);
        SceneObject object;
        // Position and scale start away from neutral so the checks below show that reading resets
        // them to the origin and unit scale.
        object.position = {5, 5, 5};
        object.scale = {3, 3, 3};
        std::string error;
        ASSERT_TRUE(readObject(object, path, error)) << c.label << ": " << error;
        EXPECT_EQ(object.name, "Default") << c.label;
        EXPECT_EQ(object.polygons[0].colour, c.colour) << c.label;
        EXPECT_EQ(object.smoothing, c.smoothing) << c.label;
        EXPECT_EQ(object.outline, c.outline) << c.label;
        EXPECT_DOUBLE_EQ(object.transparency, c.transparency) << c.label;
        EXPECT_DOUBLE_EQ(object.position.x, 0) << c.label;
        EXPECT_DOUBLE_EQ(object.scale.x, 1) << c.label;
        EXPECT_EQ(object.texture, nullptr) << c.label;

        // A fresh object shows that readSurfaceBits sets only the surface fields, reading no
        // points and no name.
        SceneObject bits;
        ASSERT_TRUE(readSurfaceBits(bits, path, error)) << c.label << ": " << error;
        EXPECT_EQ(bits.smoothing, c.smoothing) << c.label;
        EXPECT_EQ(bits.outline, c.outline) << c.label;
        EXPECT_DOUBLE_EQ(bits.transparency, c.transparency) << c.label;
        EXPECT_EQ(bits.pointCount(), 0) << c.label;
        EXPECT_TRUE(bits.name.empty()) << c.label;
    }
}

TEST(ObjectReader, MeshPointsLinesFansAndSkippedRecords) {
    TempFolder folder("mesh");
    ObjectFile file;
    file.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
    file.polygons = {{0, 1}, {0, 1, 2, 3}, {2}};
    Bytes body = file.body();
    // A polygon with a negative surface number and one detail polygon after it: the
    // detail record is left out. Appended to POLS by rewriting the chunk.
    Bytes pols;
    // Each record is a point count, the indices and a surface number of 1.
    for (const auto& p : file.polygons) {
        put16(pols, int(p.size()));
        for (int i : p) put16(pols, i);
        put16(pols, 1);
    }
    // A triangle whose surface is -1, which announces detail polygons after it.
    put16(pols, 3), put16(pols, 3), put16(pols, 2), put16(pols, 1), put16(pols, -1);
    // The number of detail polygons that follow.
    put16(pols, 1);
    // The detail polygon itself, which must not reach the mesh.
    put16(pols, 3), put16(pols, 0), put16(pols, 1), put16(pols, 3), put16(pols, 1);
    Bytes custom = file.pnts();
    for (const Bytes& c : {file.srfs(), chunk("POLS", pols), ObjectFile::surf(file.surfaces[0])})
        custom.insert(custom.end(), c.begin(), c.end());
    const std::string path = folder.write("mesh.lwo", form(custom));

    SceneObject object;
    std::string error;
    ASSERT_TRUE(readObject(object, path, error)) << error;
    ASSERT_EQ(object.pointCount(), 4);
    // Points are scaled by 100: z = 0.5 becomes 50 and x = 1 becomes 100.
    EXPECT_DOUBLE_EQ(object.points[3].z, 50);
    EXPECT_DOUBLE_EQ(object.points[2].x, 100);
    EXPECT_EQ(object.viewPoints.size(), 4u);
    EXPECT_EQ(object.colours.size(), 4u);

    // The two-point polygon becomes a line ended by -1. The quad splits into a fan of two
    // triangles around its first point. The one-point polygon is dropped, and the triangle with
    // surface -1 comes last without its detail record.
    const int expected[][3] = {{0, 1, -1}, {0, 1, 2}, {0, 2, 3}, {3, 2, 1}};
    ASSERT_EQ(object.polygonCount(), 4);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(object.polygons[i].index[k], expected[i][k]) << i << "," << k;
        // Every polygon points back at the object that owns it.
        EXPECT_EQ(object.polygons[i].owner, &object);
    }
}

TEST(ObjectReader, MalformedFilesGiveOneLineErrors) {
    TempFolder folder("malformed");
    ObjectFile good;
    ObjectFile badIndex;
    badIndex.polygons = {{0, 1, 7}};
    // A SURF body holding a name and a COLR sub-chunk but no FLAG.
    Bytes surfNoFlag;
    putString(surfNoFlag, "Default");
    Bytes colr;
    put32(colr, 0xFF000000);
    Bytes sub = subChunk("COLR", colr);
    surfNoFlag.insert(surfNoFlag.end(), sub.begin(), sub.end());

    auto without = [&](const char* id) {
        Bytes b;
        for (const Bytes& c :
             {good.pnts(), good.srfs(), good.pols(), ObjectFile::surf(good.surfaces[0])})
            if (std::string(c.begin(), c.begin() + 4) != id) b.insert(b.end(), c.begin(), c.end());
        return form(b);
    };
    Bytes truncatedPnts = good.srfs();
    for (const Bytes& c : {ObjectFile::surf(good.surfaces[0]), good.pnts()})
        truncatedPnts.insert(truncatedPnts.end(), c.begin(), c.end());
    // PNTS is placed last so the 10 bytes cut off fall inside it.
    truncatedPnts.resize(truncatedPnts.size() - 10);
    Bytes flagless = good.pnts();
    for (const Bytes& c : {good.srfs(), good.pols(), chunk("SURF", surfNoFlag)})
        flagless.insert(flagless.end(), c.begin(), c.end());
    Bytes truncatedPols = form(good.body(false));
    truncatedPols.resize(truncatedPols.size() - 3);

    struct Case {
        const char* label;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"no SRFS", without("SRFS"), "no SRFS chunk"},
        {"no PNTS", without("PNTS"), "no PNTS chunk"},
        {"no POLS", without("POLS"), "no POLS chunk"},
        {"truncated PNTS", form(truncatedPnts), "truncated PNTS chunk"},
        {"truncated POLS", truncatedPols, "truncated POLS chunk"},
        {"SURF without FLAG", form(flagless), "surface without FLAG"},
        {"index out of range", form(badIndex.body()), "point index 7 out of range"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write("bad.lwo", c.bytes);
        SceneObject object;
        std::string error;
        EXPECT_FALSE(readObject(object, path, error)) << c.label;
        // Each message is the path, a colon and a space, then one reason.
        EXPECT_EQ(error, path + ": " + c.reason) << c.label;
    }

    std::string error;
    SceneObject object;
    const std::string missing = folder.file("missing.lwo");
    EXPECT_FALSE(readObject(object, missing, error));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");
    EXPECT_FALSE(readSurfaceBits(object, missing, error));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");
}

TEST(ObjectReader, EveryTruncationIsReadWithinItsData) {
    TempFolder folder("truncations");
    ObjectFile file;
    file.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    file.polygons = {{0, 1, 2, 3}, {0, 2}};
    file.surfaces[0].tran = 10;
    file.surfaces[0].texture = TextureMap{};
    const Bytes whole = form(file.body());
    // Every prefix is read, from empty to one byte short of the whole file.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string path =
            folder.write("cut.lwo", Bytes(whole.begin(), whole.begin() + long(length)));
        SceneObject object;
        std::string error;
        if (!readObject(object, path, error)) {
            // A prefix may also read successfully, so only a failure's message is checked: rfind
            // at position 0 tests that it starts with the path.
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << length << ": " << error;
        }
        // Whether reading failed or not, no polygon may refer to a point that was not read.
        for (const Polygon& polygon : object.polygons)
            for (int index : polygon.index) EXPECT_LT(index, object.pointCount()) << length;
        // The result is not checked; the call only has to return on every prefix.
        readSurfaceBits(object, path, error);
    }
}

} // namespace
