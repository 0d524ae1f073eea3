// Small LightWave files written by the tests themselves: LWOB bytes and LWSC text.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>

#include <unistd.h>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lwtest {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first (big-endian), as the IFF-style LWOB chunks store numbers.
inline void put16(Bytes& b, int v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Stores the float's IEEE bit pattern big-endian; 1.0f becomes 3F 80 00 00.
inline void putFloat(Bytes& b, float v) { put32(b, std::bit_cast<uint32_t>(v)); }
// NUL-terminated, padded to an even length.
inline void putString(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    // A string of even length plus its NUL is odd, so one more zero evens it out: "Ship" takes 6
    // bytes and "Map" takes 4.
    if (s.size() % 2 == 0) b.push_back(0);
}
// Copies exactly four characters; id must point to at least four.
inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The layout is a four-byte id, a 32-bit size that counts the data without the pad byte, the data,
// then one zero when the size is odd.
inline Bytes chunk(const char* id, const Bytes& data) {
    Bytes b;
    putId(b, id);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}
// Same as chunk but with a 16-bit size, so data must stay below 65536 bytes or the size wraps.
inline Bytes subChunk(const char* id, const Bytes& data) {
    Bytes b;
    putId(b, id);
    put16(b, int(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

struct Point {
    float x, y, z;
};

// Defaults describe one planar image map on the Z axis with unit size.
struct TextureMap {
    std::string type = "Planar Image Map";
    std::string image = "map.png";
    int flags = 4; // Z axis
    Point size{1, 1, 1};
};

// An empty tran or texture writes no TRAN subchunk, or no texture subchunks.
struct Surface {
    std::string name = "Default";
    uint32_t colour = 0xC08040;
    int flags = 0;
    std::optional<int> tran;
    std::optional<TextureMap> texture;
};

// An object of the usual layout: PNTS, SRFS, POLS, then one SURF per surface.
struct ObjectFile {
    // By default: one triangle on three points, with one surface of the default name.
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::vector<int>> polygons{{0, 1, 2}};
    std::vector<Surface> surfaces{Surface{}};

    // 12 bytes per point: x, y and z as big-endian floats.
    Bytes pnts() const {
        Bytes d;
        for (const Point& p : points) {
            putFloat(d, p.x);
            putFloat(d, p.y);
            putFloat(d, p.z);
        }
        return chunk("PNTS", d);
    }
    Bytes srfs() const {
        Bytes d;
        for (const Surface& s : surfaces) putString(d, s.name);
        return chunk("SRFS", d);
    }
    // Each polygon is its vertex count, its indices, then a fixed surface value of 1; indices and
    // count go out as 16 bits.
    Bytes pols() const {
        Bytes d;
        for (const auto& polygon : polygons) {
            put16(d, int(polygon.size()));
            for (int i : polygon) put16(d, i);
            put16(d, 1);
        }
        return chunk("POLS", d);
    }
    static Bytes surf(const Surface& s) {
        Bytes d;
        putString(d, s.name);
        Bytes colr;
        // The shift puts the red, green and blue bytes first and a zero last: 0xC08040 is written
        // as C0 80 40 00.
        put32(colr, s.colour << 8);
        Bytes a = subChunk("COLR", colr);
        d.insert(d.end(), a.begin(), a.end());
        Bytes flag;
        put16(flag, s.flags);
        a = subChunk("FLAG", flag);
        d.insert(d.end(), a.begin(), a.end());
        if (s.tran) {
            Bytes tran;
            put16(tran, *s.tran);
            a = subChunk("TRAN", tran);
            d.insert(d.end(), a.begin(), a.end());
        }
        if (s.texture) {
            Bytes t;
            putString(t, s.texture->type);
            a = subChunk("CTEX", t);
            d.insert(d.end(), a.begin(), a.end());
            t.clear();
            putString(t, s.texture->image);
            a = subChunk("TIMG", t);
            d.insert(d.end(), a.begin(), a.end());
            t.clear();
            // Bit 64 is set on top of the given flags, so the default 4 is written as 68.
            put16(t, s.texture->flags | 64);
            a = subChunk("TFLG", t);
            d.insert(d.end(), a.begin(), a.end());
            t.clear();
            putFloat(t, s.texture->size.x);
            putFloat(t, s.texture->size.y);
            putFloat(t, s.texture->size.z);
            a = subChunk("TSIZ", t);
            d.insert(d.end(), a.begin(), a.end());
        }
        return chunk("SURF", d);
    }
    // Always PNTS, SRFS, POLS, then one SURF per surface. With withSurf false the SURF chunks are
    // left out, and SRFS names surfaces that are never defined.
    Bytes body(bool withSurf = true) const {
        Bytes b = pnts();
        for (const Bytes& c : {srfs(), pols()}) b.insert(b.end(), c.begin(), c.end());
        if (withSurf)
            for (const Surface& s : surfaces) {
                Bytes c = surf(s);
                b.insert(b.end(), c.begin(), c.end());
            }
        return b;
    }
};

// FORM header around `body`.
inline Bytes form(const Bytes& body) {
    Bytes b;
    putId(b, "FORM");
    // The FORM size counts the "LWOB" id and the body, but not the FORM id or the size field
    // itself.
    put32(b, uint32_t(body.size() + 4));
    putId(b, "LWOB");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A fresh folder under the system's temporary folder, removed with the object. The
// process id keeps tests that run in parallel processes out of each other's folders.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("scene_test_" + name + "_" + std::to_string(::getpid()))) {
        // Clears any folder left under the same name by an earlier run, so each object starts with
        // an empty folder.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // With "/" between folders on every system, as the readers write the paths they name.
    std::string file(const std::string& name) const { return (path_ / name).generic_string(); }
    // Binary mode writes the bytes unchanged, with no newline translation; the full path is
    // returned for the code under test.
    std::string write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file(name);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Keys for a motion block: x y z heading pitch bank sx sy sz frame.
struct Key {
    // The scale defaults to 1, so a default key places a thing at the origin, unturned and
    // unscaled.
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, bank = 0, sx = 1, sy = 1, sz = 1, frame = 0;
};

// Writes a header line, the value 9 that matches the nine numbers per key, and the key count. Each
// key then gets one line of values and one line holding its frame followed by four fixed zeros.
// std::to_string writes six decimals, so 1 becomes "1.000000".
inline std::string motionBlock(const std::string& keyword, const std::vector<Key>& keys) {
    std::string s = keyword + " (unnamed)\n  9\n  " + std::to_string(keys.size()) + "\n";
    for (const Key& k : keys) {
        s += "  " + std::to_string(k.x) + " " + std::to_string(k.y) + " " + std::to_string(k.z) +
             " " + std::to_string(k.heading) + " " + std::to_string(k.pitch) + " " +
             std::to_string(k.bank) + " " + std::to_string(k.sx) + " " + std::to_string(k.sy) +
             " " + std::to_string(k.sz) + "\n";
        s += "  " + std::to_string(k.frame) + " 0 0.0 0.0 0.0\n";
    }
    return s + "EndBehavior 1\n";
}

struct LightSpec {
    std::vector<Key> keys{Key{}};
    int colour[3] = {255, 255, 255};
    double intensity = 1.0;
    std::optional<double> falloffRange; // LightFalloff 1 with this LightRange
    std::optional<double> flare;        // LensFlare 1 with this FlareIntensity
    bool flareOff = false;              // LensFlare 0
};

inline std::string lightSection(const LightSpec& l) {
    std::string s =
        "AddLight\nLightName Light\nShowLight 0 7\n" + motionBlock("LightMotion", l.keys);
    s += "LightColor " + std::to_string(l.colour[0]) + " " + std::to_string(l.colour[1]) + " " +
         std::to_string(l.colour[2]) + "\nLgtIntensity " + std::to_string(l.intensity) +
         "\nLightType 1\n";
    // LightFalloff and LightRange appear only when a range is given; FlareIntensity and the other
    // flare lines appear only when a flare value is given.
    if (l.falloffRange) s += "LightFalloff 1\nLightRange " + std::to_string(*l.falloffRange) + "\n";
    if (l.flare)
        s += "LensFlare 1\nFlareIntensity " + std::to_string(*l.flare) +
             "\nFlareDissolve 0\nLensFlareFade 0\nLensFlareOptions 7\n";
    if (l.flareOff) s += "LensFlare 0\n";
    return s + "ShadowType 1\n\n";
}

struct SceneFile {
    int lastFrame = 60;
    std::vector<std::pair<std::string, std::vector<Key>>> objects; // path, keys
    std::vector<LightSpec> lights;
    std::vector<Key> cameraKeys{Key{}};
    double zoom = 3.2;
    int fogType = 0;
    double fogMax = 0;
    int fogColour[3] = {0, 0, 0};

    // Sections come in a fixed order: header and frame range, objects, a fixed ambient colour,
    // lights, camera motion, zoom and backdrop, then fog.
    std::string text() const {
        std::string s =
            "LWSC\n1\n\nFirstFrame 1\nLastFrame " + std::to_string(lastFrame) + "\nFrameStep 1\n\n";
        for (const auto& [path, keys] : objects)
            s += "LoadObject " + path + "\nShowObject 6 7\n" + motionBlock("ObjectMotion", keys) +
                 "ShadowOptions 7\n\n";
        s += "AmbientColor 255 128 0\nAmbIntensity 0.5\n\n";
        for (const LightSpec& l : lights) s += lightSection(l);
        s += "ShowCamera 1 2\n" + motionBlock("CameraMotion", cameraKeys);
        s += "ZoomFactor " + std::to_string(zoom) + "\nResolution 1\n\nSolidBackdrop 1\n";
        s += "FogType " + std::to_string(fogType) + "\n";
        // The fog distances are written only for fog type 1; other types get just FogType and
        // FogColor.
        if (fogType == 1) s += "FogMinDist 0\nFogMaxDist " + std::to_string(fogMax) + "\n";
        s += "FogColor " + std::to_string(fogColour[0]) + " " + std::to_string(fogColour[1]) + " " +
             std::to_string(fogColour[2]) + "\nDitherIntensity 1\n";
        return s;
    }
};

} // namespace lwtest
