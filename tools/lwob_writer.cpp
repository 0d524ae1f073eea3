/*
 * Builds triangle and line meshes and encodes one mesh with one surface as a LightWave LWOB IFF
 * file. encodeObject validates the mesh, then writes the FORM with its PNTS, SRFS, POLS and SURF
 * chunks through ByteWriter. It patches the FORM size and records where each chunk and several
 * surface sub-chunks start. verifySearchable then repeats the byte searches that a reader scanning
 * for chunk IDs would make. If any search would land somewhere else, encoding fails, so bytes are
 * only handed over after that check passes.
 */
#include "lwob_writer.h"

#include "byte_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace gen {

// Returns the new point's index, which the add calls below take.
int Mesh::addPoint(V3 p) {
    points.push_back(p);
    return static_cast<int>(points.size()) - 1;
}

void Mesh::addTriangle(int a, int b, int c) {
    Face f;
    f.count = 3;
    f.index[0] = a;
    f.index[1] = b;
    f.index[2] = c;
    faces.push_back(f);
}

// The cross product of the two edges from a gives the face normal for this winding. If it points
// away from outward, b and c are swapped to reverse the winding.
void Mesh::addTriangleFacing(int a, int b, int c, V3 outward) {
    V3 n = cross(points[b] - points[a], points[c] - points[a]);
    if (dot(n, outward) >= 0)
        addTriangle(a, b, c);
    else
        addTriangle(a, c, b);
}

void Mesh::addDoubleSided(int a, int b, int c) {
    addTriangle(a, b, c);
    addTriangle(a, c, b);
}

// A line repeats b in the unused third slot, so append can offset every slot and the index stays
// valid.
void Mesh::addLine(int a, int b) {
    Face f;
    f.count = 2;
    f.index[0] = a;
    f.index[1] = b;
    f.index[2] = b;
    faces.push_back(f);
}

// Each of other's indices is shifted by the number of points already here, so it keeps naming the
// same point after the append.
void Mesh::append(const Mesh& other, V3 offset) {
    int base = static_cast<int>(points.size());
    for (V3 p : other.points) points.push_back(p + offset);
    for (Face f : other.faces) {
        for (int& i : f.index) i += base;
        faces.push_back(f);
    }
}

// None, and any value not listed, gives the empty string.
const char* mapTypeName(MapType type) {
    switch (type) {
    case MapType::Planar: return "Planar Image Map";
    case MapType::Cubic: return "Cubic Image Map";
    case MapType::Spherical: return "Spherical Image Map";
    case MapType::None: break;
    }
    return "";
}

namespace {

// Maps 0..1 onto 0..256, with clamping; 0.5 gives 128.
uint16_t percent256(double fraction) {
    double v = std::clamp(fraction, 0.0, 1.0) * 256.0;
    return static_cast<uint16_t>(std::lround(v));
}

void writeVector(ByteWriter& w, V3 v) {
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
}

void writeSurface(ByteWriter& w, const Surface& s) {
    size_t surf = w.beginChunk("SURF");
    w.string(s.name);

    // Every sub-chunk here has a 2-byte size. The fourth zero byte makes COLR's data four bytes
    // long.
    size_t at = w.beginSubChunk("COLR");
    w.u8(s.red);
    w.u8(s.green);
    w.u8(s.blue);
    w.u8(0);
    w.endSubChunk(at);

    at = w.beginSubChunk("FLAG");
    w.u16(s.flags);
    w.endSubChunk(at);

    // LUMI and TRAN are written only for positive values, while DIFF is always written. Each value
    // appears twice: as a 1/256 fixed value and as a float.
    if (s.luminosity > 0) {
        at = w.beginSubChunk("LUMI");
        w.u16(percent256(s.luminosity));
        w.endSubChunk(at);
        at = w.beginSubChunk("VLUM");
        w.f32(s.luminosity);
        w.endSubChunk(at);
    }
    at = w.beginSubChunk("DIFF");
    w.u16(percent256(s.diffuse));
    w.endSubChunk(at);
    at = w.beginSubChunk("VDIF");
    w.f32(s.diffuse);
    w.endSubChunk(at);

    if (s.transparency > 0) {
        at = w.beginSubChunk("TRAN");
        w.u16(percent256(s.transparency));
        w.endSubChunk(at);
        at = w.beginSubChunk("VTRN");
        w.f32(s.transparency);
        w.endSubChunk(at);
    }

    // The texture sub-chunks are written only when there is a map, so without one, CTEX and the
    // rest are absent from the file.
    if (s.map.type != MapType::None) {
        at = w.beginSubChunk("CTEX");
        w.string(mapTypeName(s.map.type));
        w.endSubChunk(at);
        at = w.beginSubChunk("TIMG");
        w.string(s.map.image);
        w.endSubChunk(at);
        at = w.beginSubChunk("TWRP");
        w.u16(2);
        w.u16(2);
        w.endSubChunk(at);
        at = w.beginSubChunk("TFLG");
        w.u16(static_cast<uint16_t>(static_cast<uint16_t>(s.map.axis) | 64));
        w.endSubChunk(at);
        at = w.beginSubChunk("TSIZ");
        writeVector(w, s.map.size);
        w.endSubChunk(at);
        at = w.beginSubChunk("TCTR");
        writeVector(w, s.map.centre);
        w.endSubChunk(at);
        at = w.beginSubChunk("TFAL");
        writeVector(w, {});
        w.endSubChunk(at);
        at = w.beginSubChunk("TVEL");
        writeVector(w, {});
        w.endSubChunk(at);
        at = w.beginSubChunk("TAAS");
        w.f32(1.0);
        w.endSubChunk(at);
    }
    w.endChunk(surf);
}

// Position of the first `id` at or after `from` whose four bytes fit before `end`; npos if none.
size_t search(const std::vector<uint8_t>& b, const char* id, size_t from, size_t end) {
    for (size_t i = from; i + 4 <= end; ++i)
        if (std::equal(id, id + 4, b.begin() + static_cast<long>(i))) return i;
    return std::string::npos;
}

} // namespace

bool verifySearchable(const std::vector<uint8_t>& b, const std::map<std::string, size_t>& at,
                      size_t firstNameEnd, size_t pointDataEnd, std::string& error);

bool encodeObject(const Mesh& mesh, const Surface& surface, std::vector<uint8_t>& bytes,
                  std::string& error) {
    // Indices are written as 16-bit values, so more points than 65536 could not all be addressed.
    if (mesh.points.size() > 65536) {
        error = "surface " + surface.name + ": more than 65536 points";
        return false;
    }
    if (surface.name.empty() || surface.name.find_first_of(" \t\r\n") != std::string::npos) {
        error = "surface name \"" + surface.name + "\" is empty or has blanks";
        return false;
    }
    for (const Face& f : mesh.faces) {
        if (f.count != 2 && f.count != 3) {
            error = "surface " + surface.name + ": a polygon has " + std::to_string(f.count) +
                    " points";
            return false;
        }
        for (int k = 0; k < f.count; ++k)
            if (f.index[k] < 0 || f.index[k] >= static_cast<int>(mesh.points.size())) {
                error = "surface " + surface.name + ": point index out of range";
                return false;
            }
    }

    ByteWriter w;
    std::map<std::string, size_t> at;
    // The FORM size is a placeholder until everything else has been written.
    w.id("FORM");
    w.u32(0);
    w.id("LWOB");

    at["PNTS"] = w.bytes.size();
    size_t chunk = w.beginChunk("PNTS");
    for (V3 p : mesh.points) writeVector(w, p);
    w.endChunk(chunk);
    size_t pointDataEnd = w.bytes.size();

    at["SRFS"] = w.bytes.size();
    chunk = w.beginChunk("SRFS");
    w.string(surface.name);
    w.endChunk(chunk);
    // Adding SRFS's ID, its 4-byte size and the name's length to the chunk start gives the
    // position of the name's terminating NUL. The SURF search starts there, past the name inside
    // SRFS.
    size_t firstNameEnd = at["SRFS"] + 8 + surface.name.size();

    at["POLS"] = w.bytes.size();
    chunk = w.beginChunk("POLS");
    for (const Face& f : mesh.faces) {
        w.u16(static_cast<uint16_t>(f.count));
        for (int k = 0; k < f.count; ++k) w.u16(static_cast<uint16_t>(f.index[k]));
        // Each polygon ends with surface number 1, the single name listed in SRFS.
        w.u16(1);
    }
    w.endChunk(chunk);

    at["SURF"] = w.bytes.size();
    writeSurface(w, surface);

    // The FORM size leaves out its own ID and size field.
    uint32_t formSize = static_cast<uint32_t>(w.bytes.size() - 8);
    for (int i = 0; i < 4; ++i) w.bytes[4 + i] = static_cast<uint8_t>(formSize >> (24 - 8 * i));

    // Positions of the surface's sub-chunks, for the search check below.
    for (const char* id : {"COLR", "FLAG", "TRAN", "CTEX", "TIMG", "TFLG", "TSIZ"}) {
        // The search starts after the SURF ID itself. Sub-chunks that were not written, such as
        // TRAN with no transparency, get no entry.
        size_t p = search(w.bytes, id, at["SURF"] + 4, w.bytes.size());
        if (p != std::string::npos) at[id] = p;
    }
    if (!verifySearchable(w.bytes, at, firstNameEnd, pointDataEnd, error)) {
        error = "surface " + surface.name + ": " + error;
        return false;
    }
    bytes = std::move(w.bytes);
    return true;
}

// The player finds chunks by searching the bytes for their IDs rather than walking the
// chunk list, so point or polygon data that happens to spell an ID would mislead it.
// Checks that every search it makes lands on the real chunk.
bool verifySearchable(const std::vector<uint8_t>& b, const std::map<std::string, size_t>& at,
                      size_t firstNameEnd, size_t pointDataEnd, std::string& error) {
    // Compares the first match from `from` with the recorded position. An ID with no record
    // expects no match at all, so an absent sub-chunk must not be spelled anywhere after `from`.
    // Each mismatch overwrites error, so the message names the last ID that failed.
    auto expect = [&](const char* id, size_t from) -> size_t {
        size_t found = search(b, id, from, b.size());
        auto real = at.find(id);
        size_t want = real == at.end() ? std::string::npos : real->second;
        if (found != want) error = std::string("the bytes spell ") + id + " before its chunk";
        return found;
    };
    error.clear();
    expect("SRFS", 0);
    size_t surf = expect("SURF", firstNameEnd);
    if (surf != std::string::npos) {
        size_t colr = expect("COLR", surf + 4);
        // Each search resumes just past the previous sub-chunk: COLR takes 10 bytes (ID, size and
        // four colour bytes) and FLAG takes 8.
        size_t flag = colr == std::string::npos ? colr : expect("FLAG", colr + 10);
        if (flag != std::string::npos) expect("TRAN", flag + 8);
    }
    expect("PNTS", 0);
    // POLS is searched from the end of the point data, so point coordinates cannot match it.
    expect("POLS", pointDataEnd);
    size_t ctex = expect("CTEX", 0);
    if (ctex != std::string::npos) {
        // TIMG is searched from CTEX's data, 6 bytes past its ID, and TFLG from TIMG's data. TSIZ
        // starts 8 bytes past TFLG, whose value takes 2 bytes.
        size_t timg = expect("TIMG", ctex + 6);
        size_t tflg = timg == std::string::npos ? timg : expect("TFLG", timg + 6);
        if (tflg != std::string::npos) expect("TSIZ", tflg + 8);
    }
    return error.empty();
}

} // namespace gen
