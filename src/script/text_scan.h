// Reading words and numbers out of a NUL-terminated text, the way the standard formatted
// input reads them: each read skips white space (line ends included) first, and fails
// without taking anything when the text there does not fit its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textscan {

// Space, tab, CR, LF, vertical tab, form feed.
inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline void skipSpace(const char*& p) {
    while (isSpace(*p)) ++p;
}
inline void skipBlanks(const char*& p) {
    while (isBlank(*p)) ++p;
}

// A run of characters other than white space ("%s"); false at the end of the text.
bool readWord(const char*& p, std::string& word);
// A decimal integer with an optional sign ("%d"); out-of-range values are clamped.
bool readInt(const char*& p, int32_t& value);
// A real ("%lf"): ".35", "1", "-2e3" all read.
bool readReal(const char*& p, double& value);
// A hexadecimal number with or without the 0x prefix ("%x"); kept to 32 bits.
bool readHex(const char*& p, uint32_t& value);

// Reads a sequence of fields; after the first field that does not fit, reads nothing
// more, so the remaining fields keep what they held.
class FieldReader {
public:
    explicit FieldReader(const char* from) : p_(from) {}
    FieldReader& word(std::string& out) {
        if (ok_) ok_ = readWord(p_, out);
        return *this;
    }
    FieldReader& integer(int32_t& out) {
        if (ok_) ok_ = readInt(p_, out);
        return *this;
    }
    FieldReader& real(double& out) {
        if (ok_) ok_ = readReal(p_, out);
        return *this;
    }
    FieldReader& hex(uint32_t& out) {
        if (ok_) ok_ = readHex(p_, out);
        return *this;
    }
    FieldReader& reals(double* out, int n) {
        for (int i = 0; i < n; ++i) real(out[i]);
        return *this;
    }
    bool ok() const { return ok_; }
    const char* position() const { return p_; }

private:
    const char* p_;
    bool ok_ = true;
};

// 1-based number of the line that holds `offset`.
int lineNumberAt(const char* text, size_t offset);

} // namespace textscan
