/*
 * Reads a LightWave object file into a SceneObject. The file is loaded whole into Bytes, and each
 * part is found by scanning for its four-character chunk ID rather than by walking the chunk
 * structure. The parts are read in order: the first surface name with its colour, flags and
 * transparency, then the points, the polygons after the points, and the texture chunks. readObject
 * parses everything into locals before writing the object's mesh and surface, so a parse error
 * leaves those as they were, although position, rotation and scale are already reset.
 * readSurfaceBits repeats only the surface search, taking its flags and transparency.
 */
#include "scene/object_reader.h"

#include "scene/asset_path.h"
#include "scene/file_read.h"
#include "scene/projection.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Marks a failed find: the largest size_t, which no offset reaches.
constexpr size_t kNotFound = static_cast<size_t>(-1);

// The whole file, with bounds-checked big-endian reads.
struct Bytes {
    std::vector<uint8_t> data;

    bool has(size_t at, size_t count) const {
        // Written as count <= size - at after checking at <= size, so no sum can overflow even for
        // huge counts.
        return at <= data.size() && count <= data.size() - at;
    }
    // Big-endian: the first byte is the most significant. These reads do no bounds checks; each
    // caller tests has() first.
    uint32_t u32(size_t at) const {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
               uint32_t(data[at + 2]) << 8 | data[at + 3];
    }
    uint16_t u16(size_t at) const { return uint16_t(data[at] << 8 | data[at + 1]); }
    // Reinterprets the 32 big-endian bits as an IEEE float, the layout of point coordinates and
    // TSIZ values.
    float f32(size_t at) const { return std::bit_cast<float>(u32(at)); }

    // First position at or after `from` where the four-character `id` starts.
    size_t find(const char* id, size_t from) const {
        // Scans byte by byte, so an ID can be found at any offset, including inside another
        // chunk's data.
        for (size_t at = from; has(at, 4); ++at)
            if (std::memcmp(&data[at], id, 4) == 0) return at;
        return kNotFound;
    }
};

bool load(const std::string& path, Bytes& bytes, std::string& error) {
    std::string data;
    if (!readWholeFile(path, kSceneFileLimit, data, error)) return false;
    // Copied into unsigned bytes so the shifts in u32 and u16 see values 0 to 255.
    bytes.data.assign(data.begin(), data.end());
    return true;
}

// The surface settings readObject copies onto the object; colour is packed 0x00RRGGBB and stays
// white when COLR is not read.
struct Surface {
    std::string name;
    uint32_t colour = 0xFFFFFF;
    bool smoothing = false, outline = false;
    double transparency = 0;
};

// SRFS and the first name, then the first SURF after that name with its COLR (when
// `withColour`), FLAG and any later TRAN.
bool readSurface(const Bytes& bytes, bool withColour, Surface& surface, const std::string& path,
                 std::string& error) {
    const size_t srfs = bytes.find("SRFS", 0);
    // SRFS needs its 4-byte ID and 4-byte size before the name, which starts at offset 8.
    if (srfs == kNotFound || !bytes.has(srfs, 8)) {
        error = path + ": no SRFS chunk";
        return false;
    }
    // The name runs to the first NUL, whitespace or end of file; "Body" followed by a NUL gives
    // "Body".
    size_t end = srfs + 8;
    while (bytes.has(end, 1) && bytes.data[end] != 0 && !std::isspace(bytes.data[end])) ++end;
    surface.name.assign(bytes.data.begin() + srfs + 8, bytes.data.begin() + end);

    const size_t surf = bytes.find("SURF", end);
    // A file with no SURF after the name is accepted: white, no flags, opaque.
    if (surf == kNotFound) return true;
    size_t from = surf + 4;
    if (withColour) {
        const size_t colr = bytes.find("COLR", from);
        // COLR needs 10 bytes: the ID, a 2-byte size and four colour bytes.
        if (colr == kNotFound || !bytes.has(colr, 10)) {
            error = path + ": surface without COLR";
            return false;
        }
        // Shifting right by 8 packs the first three bytes as 0x00RRGGBB; bytes C8 64 32 00 give
        // 0xC86432.
        surface.colour = bytes.u32(colr + 6) >> 8; // red, green, blue; the fourth byte ignored
        from = colr + 10;
    }
    const size_t flag = bytes.find("FLAG", from);
    if (flag == kNotFound || !bytes.has(flag, 8)) {
        error = path + ": surface without FLAG";
        return false;
    }
    // The 16-bit flags follow the ID and the 2-byte size.
    const uint16_t flags = bytes.u16(flag + 6);
    surface.smoothing = flags & 0x0004;
    surface.outline = flags & 0x0002;
    // TRAN is searched from after FLAG to the end of the file.
    const size_t tran = bytes.find("TRAN", flag + 8);
    if (tran != kNotFound) {
        if (!bytes.has(tran, 8)) {
            error = path + ": truncated TRAN";
            return false;
        }
        // A signed 16-bit value over 255: 128 gives about 0.502, and a negative value gives a
        // negative transparency.
        surface.transparency = int16_t(bytes.u16(tran + 6)) / 255.0;
    }
    return true;
}

bool readPoints(const Bytes& bytes, std::vector<Vec3>& points, size_t& pointsEnd,
                const std::string& path, std::string& error) {
    const size_t pnts = bytes.find("PNTS", 0);
    if (pnts == kNotFound || !bytes.has(pnts, 8)) {
        error = path + ": no PNTS chunk";
        return false;
    }
    // The chunk size divided by 12 bytes per point (three floats), with any remainder ignored:
    // size 40 gives 3 points.
    const size_t count = bytes.u32(pnts + 4) / 12;
    if (!bytes.has(pnts + 8, count * 12)) {
        error = path + ": truncated PNTS chunk";
        return false;
    }
    points.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = pnts + 8 + i * 12;
        // Coordinates are in file metres and are scaled by 100 into scene units.
        points[i] = {bytes.f32(at) * 100.0, bytes.f32(at + 4) * 100.0, bytes.f32(at + 8) * 100.0};
    }
    // Polygons are searched from here, so bytes inside the point data cannot be taken for POLS.
    pointsEnd = pnts + 8 + count * 12;
    return true;
}

// Each record: a point count n, n point indices, a surface number. A negative surface
// number is followed by a count of detail polygons and their records; those are left
// out. Two-point polygons are kept as lines; larger ones become a fan of triangles.
bool readPolygons(const Bytes& bytes, size_t from, size_t pointCount,
                  std::vector<Polygon>& polygons, const std::string& path, std::string& error) {
    const size_t pols = bytes.find("POLS", from);
    if (pols == kNotFound || !bytes.has(pols, 8)) {
        error = path + ": no POLS chunk";
        return false;
    }
    // POLS is bounds-checked as a whole first; each record below is then checked against end.
    const size_t size = bytes.u32(pols + 4);
    const size_t start = pols + 8;
    if (!bytes.has(start, size)) {
        error = path + ": truncated POLS chunk";
        return false;
    }
    const size_t end = start + size;
    size_t at = start;
    int detailRecords = 0;
    while (at < end) {
        // A record needs its 2-byte count, n 2-byte indices and a 2-byte surface number: 2n + 4
        // bytes.
        if (at + 2 > end) {
            error = path + ": truncated POLS chunk";
            return false;
        }
        const size_t n = bytes.u16(at);
        if (at + 2 * n + 4 > end) {
            error = path + ": truncated POLS chunk";
            return false;
        }
        std::vector<int> index(n);
        for (size_t k = 0; k < n; ++k) {
            index[k] = bytes.u16(at + 2 + 2 * k);
            // Every index is checked against the point count, so no polygon refers past the
            // points.
            if (static_cast<size_t>(index[k]) >= pointCount) {
                error = path + ": point index " + std::to_string(index[k]) + " out of range";
                return false;
            }
        }
        // A negative surface number marks a polygon followed by detail polygons.
        const int16_t surface = int16_t(bytes.u16(at + 2 + 2 * n));
        at += 2 * n + 4;
        // Whether this record is itself a detail polygon is decided before its own detail count is
        // added, so counts from nested records add up.
        const bool detail = detailRecords > 0;
        if (detail) --detailRecords;
        if (surface < 0) {
            if (at + 2 > end) {
                error = path + ": truncated POLS chunk";
                return false;
            }
            // A surface of -1 followed by a count of 2 drops the next two records.
            detailRecords += bytes.u16(at);
            at += 2;
        }
        // Records of zero or one point produce nothing.
        if (detail || n < 2) continue;
        if (n == 2) {
            Polygon line;
            line.index[0] = index[0];
            line.index[1] = index[1];
            line.index[2] = -1;
            polygons.push_back(line);
            continue;
        }
        // A fan from the first point: a quad 0, 1, 2, 3 becomes triangles (0, 1, 2) and (0, 2, 3),
        // and an n-gon gives n - 2 triangles.
        for (size_t k = 1; k + 1 < n; ++k) {
            Polygon triangle;
            triangle.index[0] = index[0];
            triangle.index[1] = index[k];
            triangle.index[2] = index[k + 1];
            polygons.push_back(triangle);
        }
    }
    return true;
}

// Texture settings from CTEX through TSIZ; type and image stay empty when absent.
struct TextureChunks {
    std::string type;
    std::string image;
    uint16_t flags = 0;
    double size[3] = {1, 1, 1}; // TSIZ, which LightWave defaults to 1 1 1
};

// Text of a 2-byte-sized sub-chunk at `id`, up to its first NUL.
bool subChunkText(const Bytes& bytes, size_t id, size_t limit, std::string& text) {
    // A sub-chunk is a 4-byte ID, a 2-byte length, then the text.
    if (!bytes.has(id, 6)) return false;
    const size_t length = bytes.u16(id + 4);
    if (!bytes.has(id + 6, length)) return false;
    const char* begin = reinterpret_cast<const char*>(&bytes.data[id + 6]);
    // At most min(length, limit) bytes are kept, and the text ends sooner at a NUL.
    text.assign(begin, strnlen(begin, std::min(length, limit)));
    return true;
}

// CTEX, then TIMG, TFLG and TSIZ, each only when the one before was found.
bool readTextureChunks(const Bytes& bytes, TextureChunks& texture, const std::string& path,
                       std::string& error) {
    const size_t ctex = bytes.find("CTEX", 0);
    // No CTEX means an untextured object, not an error.
    if (ctex == kNotFound) return true;
    if (!subChunkText(bytes, ctex, 255, texture.type)) {
        error = path + ": truncated CTEX";
        return false;
    }
    // Each later chunk is searched from after the one before, so only this order is recognised.
    const size_t timg = bytes.find("TIMG", ctex + 6);
    if (timg == kNotFound) return true;
    if (!subChunkText(bytes, timg, 255, texture.image)) {
        error = path + ": truncated TIMG";
        return false;
    }
    const size_t tflg = bytes.find("TFLG", timg + 6);
    if (tflg == kNotFound) return true;
    if (!bytes.has(tflg, 8)) {
        error = path + ": truncated TFLG";
        return false;
    }
    texture.flags = bytes.u16(tflg + 6);
    const size_t tsiz = bytes.find("TSIZ", tflg + 8);
    if (tsiz == kNotFound) return true;
    // TSIZ needs the ID, the size and three floats: 6 + 12 = 18 bytes.
    if (!bytes.has(tsiz, 18)) {
        error = path + ": truncated TSIZ";
        return false;
    }
    for (int k = 0; k < 3; ++k) texture.size[k] = bytes.f32(tsiz + 6 + 4 * k);
    return true;
}

// Projects the object's texture as the map type and axis say. Sizes are the surface's
// texture size x 1.01.
void projectTexture(SceneObject& object, const TextureChunks& chunks) {
    // Each size is widened by 1%: a texture size of 101 maps across 102.01 units.
    const double x = object.textureSize.x * 1.01, y = object.textureSize.y * 1.01,
                 z = object.textureSize.z * 1.01;
    // The first axis bit set wins, X before Y before Z; 0 means no axis, which disables planar and
    // spherical maps.
    const char axis = chunks.flags & 0x0001   ? 'X'
                      : chunks.flags & 0x0002 ? 'Y'
                      : chunks.flags & 0x0004 ? 'Z'
                                              : 0;
    if (chunks.type == "Cubic Image Map") {
        // Cubic maps project three times: front at the default angles, side at heading 90 and top
        // at pitch 90, each with the two sizes of its plane.
        const double front[2] = {x, y}, side[2] = {z, y}, top[2] = {x, z};
        projectPlanar(object, object.texture, Angles{0, 0, 0}, front);
        projectPlanar(object, object.texture, Angles{0, 90, 0}, side);
        projectPlanar(object, object.texture, Angles{90, 0, 0}, top);
    } else if (chunks.type == "Planar Image Map" && axis) {
        double size[2] = {x, y};
        // For Y the plane is pitched 90 degrees and spans x by z; for X it is turned 90 in heading
        // and spans z by y; for Z it spans x by y.
        if (axis == 'Y') {
            object.mapAngles.pitch = 90;
            size[1] = z;
        } else if (axis == 'X') {
            object.mapAngles.heading = 90;
            size[0] = z;
        }
        projectPlanar(object, object.texture, object.mapAngles, size);
    } else if (chunks.type == "Spherical Image Map" && axis) {
        // The chosen axis gets 91 degrees and the other angle 1; for Z both are 1.
        object.mapAngles.pitch = axis == 'Y' ? 91 : 1;
        object.mapAngles.heading = axis == 'X' ? 91 : 1;
        projectSpherical(object, object.texture, object.mapAngles);
    }
}

// A new empty record made the object's texture, then the image found or loaded through
// the object's texture list. On failure the empty record stays.
void attachTexture(SceneObject& object, const TextureChunks& chunks) {
    // The empty record takes the list's device, so the object has a texture even if loading fails
    // or there is no list.
    object.emptyTexture = std::make_unique<Texture>();
    object.emptyTexture->device = object.textures ? object.textures->device : nullptr;
    object.texture = object.emptyTexture.get();
    if (!object.textures) return;
    Texture* found =
        object.textures->findOrLoad(resolveAssetPath(chunks.image), object.emptyTexture);
    if (!found) {
        object.texture = object.emptyTexture.get();
        return;
    }
    // Only after a successful load is the empty record released and the projection run, so a
    // failed load leaves the polygons with no texture.
    object.emptyTexture.reset();
    object.texture = found;
    projectTexture(object, chunks);
}

} // namespace

bool readObject(SceneObject& object, const std::string& path, std::string& error) {
    Bytes bytes;
    // A load failure leaves the object untouched.
    if (!load(path, bytes, error)) return false;
    // Motion state is reset before parsing, so it is reset even when a later part fails.
    object.position = Vec3{};
    object.rotation = Angles{};
    object.scale = Vec3{1, 1, 1};

    Surface surface;
    if (!readSurface(bytes, true, surface, path, error)) return false;
    std::vector<Vec3> points;
    size_t pointsEnd = 0;
    if (!readPoints(bytes, points, pointsEnd, path, error)) return false;
    std::vector<Polygon> polygons;
    // Polygons are searched from the end of the points.
    if (!readPolygons(bytes, pointsEnd, points.size(), polygons, path, error)) return false;
    TextureChunks chunks;
    if (!readTextureChunks(bytes, chunks, path, error)) return false;

    object.name = surface.name;
    object.smoothing = surface.smoothing;
    object.outline = surface.outline;
    object.transparency = surface.transparency;
    // resizeMesh sizes the work arrays and sets owners; points is then replaced by the parsed
    // vector of the same length.
    object.resizeMesh(static_cast<int>(points.size()), static_cast<int>(polygons.size()));
    object.points = std::move(points);
    for (size_t i = 0; i < polygons.size(); ++i) {
        object.polygons[i].index[0] = polygons[i].index[0];
        object.polygons[i].index[1] = polygons[i].index[1];
        object.polygons[i].index[2] = polygons[i].index[2];
        // Every polygon takes the one surface colour.
        object.polygons[i].colour = surface.colour;
    }
    // TSIZ is scaled by 101; the default 1 1 1 gives 101 per axis.
    object.textureSize = {chunks.size[0] * 101.0, chunks.size[1] * 101.0, chunks.size[2] * 101.0};
    // A texture is attached only when TIMG named an image.
    if (!chunks.image.empty()) attachTexture(object, chunks);
    return true;
}

// Updates only the surface flags and transparency; mesh, colour, name and texture stay as they
// are.
bool readSurfaceBits(SceneObject& object, const std::string& path, std::string& error) {
    Bytes bytes;
    if (!load(path, bytes, error)) return false;
    Surface surface;
    // With withColour false the COLR search is skipped, so a file without COLR still passes.
    if (!readSurface(bytes, false, surface, path, error)) return false;
    object.smoothing = surface.smoothing;
    object.outline = surface.outline;
    object.transparency = surface.transparency;
    return true;
}
