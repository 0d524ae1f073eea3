// A growing big-endian byte buffer with the IFF helpers the LightWave writer needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gen {

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void f32(double v) {
        float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void id(const char* fourCharacters) {
        bytes.insert(bytes.end(), fourCharacters, fourCharacters + 4);
    }
    // A NUL-terminated string padded with one more NUL to an even length.
    void string(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
        if ((s.size() + 1) % 2 != 0) u8(0);
    }

    // Chunk with a 4-byte size: returns the position of the size field for endChunk.
    size_t beginChunk(const char* chunkId) {
        id(chunkId);
        size_t at = bytes.size();
        u32(0);
        return at;
    }
    // Writes the size (pad byte not counted) and pads the data to even length.
    void endChunk(size_t sizeAt) { endSized(sizeAt, 4); }

    // Sub-chunk with a 2-byte size, as inside SURF.
    size_t beginSubChunk(const char* chunkId) {
        id(chunkId);
        size_t at = bytes.size();
        u16(0);
        return at;
    }
    void endSubChunk(size_t sizeAt) { endSized(sizeAt, 2); }

private:
    void endSized(size_t sizeAt, int sizeBytes) {
        size_t size = bytes.size() - sizeAt - sizeBytes;
        for (int i = 0; i < sizeBytes; ++i)
            bytes[sizeAt + i] = static_cast<uint8_t>(size >> (8 * (sizeBytes - 1 - i)));
        if (size % 2 != 0) u8(0);
    }
};

} // namespace gen
