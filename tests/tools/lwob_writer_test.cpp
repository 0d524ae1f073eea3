/*
 * Tests encodeObject, which turns a Mesh and one Surface into a byte buffer in the IFF-style LWOB
 * layout. The small readers below decode big-endian fields, and walk splits a parent's body into
 * chunks, so the first test can check the FORM header, the order of the four top-level chunks, and
 * each case's SURF sub-chunks byte for byte. The other tests cover input that encodeObject must
 * refuse, point data whose bytes spell a chunk ID, and a round trip through the player's
 * readObject via a temporary file.
 */
#include "lwob_writer.h"

#include "scene/object_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace gen;

namespace {

// Big-endian read: the bytes 0A 14 1E 00 give 0x0A141E00, which is the COLR value checked further
// down.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// The shifts promote to int, so the cast keeps only the low 16 bits of the combined value.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
// Reinterprets the big-endian bits as a float; memcpy copies the bits without a numeric
// conversion.
float f32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t bits = u32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
std::string id(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

// data is the offset of the chunk's body, just past its header; size is the stored size, which
// excludes any pad byte.
struct Chunk {
    std::string id;
    size_t data, size;
};

// Walks chunks as a reader of the published format does: size, data, pad byte when odd.
std::vector<Chunk> walk(const std::vector<uint8_t>& b, size_t from, size_t end, int sizeBytes) {
    std::vector<Chunk> chunks;
    while (from < end) {
        // Top-level chunks inside FORM carry 4-byte sizes; SURF sub-chunks carry 2-byte sizes.
        size_t size = sizeBytes == 4 ? u32(b, from + 4) : u16(b, from + 4);
        chunks.push_back({id(b, from), from + 4 + sizeBytes, size});
        // With the name "Ab", SRFS has size 3, so the next chunk starts 4 + 4 + 3 + 1 = 12 bytes
        // further on.
        from += 4 + sizeBytes + size + (size % 2);
    }
    // A wrong size makes from step past end instead of landing on it, so the loop stops and this
    // check fails.
    EXPECT_EQ(from, end) << "chunks overrun their parent";
    return chunks;
}

// Point 2 is the only point with a non-zero z (0.5), which the PNTS and round-trip checks rely on.
Mesh triangleAndLine() {
    Mesh m;
    m.addPoint({0, 0, 0});
    m.addPoint({1, 0, 0});
    m.addPoint({0, 1, 0.5});
    m.addTriangle(0, 2, 1);
    m.addLine(0, 1);
    return m;
}

TEST(LwobWriter, ChunkLayoutPaddingAndSurfaceSubChunks) {
    struct Case {
        const char* label;
        const char* name;
        double transparency;
        MapType map;
        std::vector<std::string> subChunks;
    };
    // The nine sub-chunks that follow the plain ones, in this order, whenever the surface has an
    // image map.
    const std::vector<std::string> texture = {"CTEX", "TIMG", "TWRP", "TFLG", "TSIZ",
                                              "TCTR", "TFAL", "TVEL", "TAAS"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"odd name, plain", "Ab", 0, MapType::None, {"COLR", "FLAG", "DIFF", "VDIF"}},
        {"even name, transparent",
         "Abc",
         0.5,
         MapType::None,
         {"COLR", "FLAG", "DIFF", "VDIF", "TRAN", "VTRN"}},
        {"planar map", "Map", 0, MapType::Planar, plus({"COLR", "FLAG", "DIFF", "VDIF"}, texture)},
        {"spherical map, transparent", "Sky", 0.25, MapType::Spherical,
         plus({"COLR", "FLAG", "DIFF", "VDIF", "TRAN", "VTRN"}, texture)},
    };
    for (const Case& c : cases) {
        Surface s;
        s.name = c.name;
        s.red = 10, s.green = 20, s.blue = 30;
        s.flags = kSmoothing | kOutline;
        s.transparency = c.transparency;
        s.map.type = c.map;
        s.map.axis = MapAxis::Y;
        s.map.image = "images\\a.jpg";
        s.map.size = {2, 3, 4};
        std::vector<uint8_t> b;
        std::string error;
        ASSERT_TRUE(encodeObject(triangleAndLine(), s, b, error)) << c.label << ": " << error;

        EXPECT_EQ(id(b, 0), "FORM") << c.label;
        // The FORM size counts every byte after its own 8-byte header, including the LWOB type.
        EXPECT_EQ(u32(b, 4), b.size() - 8) << c.label;
        EXPECT_EQ(b.size() % 2, 0u) << c.label;
        EXPECT_EQ(id(b, 8), "LWOB") << c.label;
        // Top-level chunks begin at 12, after "FORM", its size and "LWOB".
        std::vector<Chunk> chunks = walk(b, 12, b.size(), 4);
        ASSERT_EQ(chunks.size(), 4u) << c.label;
        EXPECT_EQ(chunks[0].id, "PNTS");
        EXPECT_EQ(chunks[1].id, "SRFS");
        EXPECT_EQ(chunks[2].id, "POLS");
        EXPECT_EQ(chunks[3].id, "SURF");

        // Three points of three 4-byte floats: 36 bytes. Offset 12 is point 1's x; offset 32 is
        // point 2's z.
        EXPECT_EQ(chunks[0].size, 36u);
        EXPECT_FLOAT_EQ(f32(b, chunks[0].data + 12), 1.0f);
        EXPECT_FLOAT_EQ(f32(b, chunks[0].data + 32), 0.5f);

        // The name, its NUL, and one more NUL when that makes the length even.
        size_t nameLength = std::strlen(c.name);
        // "Ab" gives 2 + 1 + 1 = 4, and "Abc" gives 3 + 1 + 0 = 4.
        EXPECT_EQ(chunks[1].size, nameLength + 1 + (nameLength + 1) % 2) << c.label;
        EXPECT_EQ(b[chunks[1].data + nameLength], 0);

        // POLS: count, indices, surface 1; a triangle then a two-point line.
        const std::vector<uint16_t> pols = {3, 0, 2, 1, 1, 2, 0, 1, 1};
        ASSERT_EQ(chunks[2].size, pols.size() * 2);
        for (size_t i = 0; i < pols.size(); ++i)
            EXPECT_EQ(u16(b, chunks[2].data + 2 * i), pols[i]) << i;

        // The padded name has the same length as the SRFS body, so its size says where the
        // sub-chunks start.
        size_t subStart = chunks[3].data + chunks[1].size; // SURF repeats the padded name
        EXPECT_EQ(std::memcmp(&b[chunks[3].data], c.name, nameLength), 0);
        std::vector<Chunk> subs = walk(b, subStart, chunks[3].data + chunks[3].size, 2);
        std::vector<std::string> ids;
        std::map<std::string, Chunk> byId;
        for (const Chunk& sub : subs) {
            ids.push_back(sub.id);
            // ids keeps the order for the exact comparison; byId lets later checks find a
            // sub-chunk's body by ID.
            byId[sub.id] = sub;
        }
        EXPECT_EQ(ids, c.subChunks) << c.label;
        // Red 10, green 20 and blue 30 are 0x0A, 0x14 and 0x1E, followed by a zero byte.
        EXPECT_EQ(u32(b, byId["COLR"].data), 0x0A141E00u);
        EXPECT_EQ(u16(b, byId["FLAG"].data), kSmoothing | kOutline);
        if (c.transparency > 0) {
            // 0.5 gives 128 and 0.25 gives 64.
            EXPECT_EQ(u16(b, byId["TRAN"].data), uint16_t(c.transparency * 256));
        }
        if (c.map != MapType::None) {
            // CTEX and TIMG hold NUL-terminated strings, so building a std::string from the
            // pointer reads up to the NUL.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[byId["CTEX"].data])),
                      mapTypeName(c.map));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[byId["TIMG"].data])),
                      "images\\a.jpg");
            // Two 16-bit fields, each holding 2.
            EXPECT_EQ(u32(b, byId["TWRP"].data), 0x00020002u);
            EXPECT_EQ(u16(b, byId["TFLG"].data), 2 | 64);
            // TSIZ holds three floats; offset 8 is the third, the z of the size {2, 3, 4}.
            EXPECT_FLOAT_EQ(f32(b, byId["TSIZ"].data + 8), 4.0f);
            EXPECT_FLOAT_EQ(f32(b, byId["TAAS"].data), 1.0f);
        }
    }
}

// Each call below must return false. The buffer and error are reused, and only the first message
// is checked.
TEST(LwobWriter, RejectsWhatTheFormatOrThePlayerCannotHold) {
    Surface named;
    named.name = "Ok";
    std::vector<uint8_t> b;
    std::string error;

    Mesh quad = triangleAndLine();
    // The face now claims four points, and the message must name that count.
    quad.faces[0].count = 4;
    EXPECT_FALSE(encodeObject(quad, named, b, error));
    EXPECT_NE(error.find("4 points"), std::string::npos) << error;

    Mesh outOfRange = triangleAndLine();
    // Only points 0 to 2 exist, so index 3 is out of range.
    outOfRange.faces[1].index[1] = 3;
    EXPECT_FALSE(encodeObject(outOfRange, named, b, error));

    Mesh many;
    // 65537 points cannot all be addressed by the 16-bit indices that POLS stores.
    many.points.resize(65537);
    EXPECT_FALSE(encodeObject(many, named, b, error));

    Surface blank = named;
    // A name with a space is refused.
    blank.name = "Two words";
    EXPECT_FALSE(encodeObject(triangleAndLine(), blank, b, error));
}

TEST(LwobWriter, PointDataThatSpellsAnIdIsRefused) {
    // A coordinate whose big-endian bytes spell "SRFS": the player searches for that ID
    // from the start of the file and would take the point data for the surface names.
    float spelled;
    uint32_t bits = uint32_t('S') << 24 | uint32_t('R') << 16 | uint32_t('F') << 8 | 'S';
    std::memcpy(&spelled, &bits, 4);
    Mesh m = triangleAndLine();
    // This is the first float after point 0 in the PNTS data.
    m.points[1].x = spelled;
    Surface s;
    s.name = "Odd";
    std::vector<uint8_t> b;
    std::string error;
    EXPECT_FALSE(encodeObject(m, s, b, error));
    EXPECT_NE(error.find("SRFS"), std::string::npos) << error;
}

TEST(LwobWriter, ThePlayersReaderGetsPointsSurfaceAndLines) {
    Mesh m = triangleAndLine();
    Surface s;
    s.name = "Glass";
    s.red = 255, s.green = 128, s.blue = 0;
    s.flags = kOutline;
    s.transparency = 0.5;
    std::vector<uint8_t> b;
    std::string error;
    ASSERT_TRUE(encodeObject(m, s, b, error)) << error;
    // The process id keeps the file name apart from other test processes running at the same time.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("demo_tools_glass_" + std::to_string(::getpid()) + ".lwo"))
                           .string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // readObject opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), long(b.size()));

    SceneObject object;
    ASSERT_TRUE(readObject(object, path, error)) << error;
    EXPECT_EQ(object.name, "Glass");
    ASSERT_EQ(object.points.size(), 3u);
    // Point 2 was (0, 1, 0.5); the expected values show the reader scaling coordinates by 100.
    EXPECT_DOUBLE_EQ(object.points[2].y, 100);
    EXPECT_DOUBLE_EQ(object.points[2].z, 50);
    ASSERT_EQ(object.polygons.size(), 2u);
    EXPECT_EQ(object.polygons[0].index[2], 1);
    // The line keeps -1 in its third slot, which marks a two-point polygon.
    EXPECT_EQ(object.polygons[1].index[2], -1);
    // Colour is packed as 0xRRGGBB: 255, 128 and 0 give 0xFF8000.
    EXPECT_EQ(object.polygons[0].colour, 0xFF8000u);
    EXPECT_TRUE(object.outline);
    EXPECT_FALSE(object.smoothing);
    // TRAN holds 128 for 0.5, and the reader divides that by 255.
    EXPECT_NEAR(object.transparency, 128.0 / 255, 1e-12);
    std::filesystem::remove(path);
}

} // namespace
