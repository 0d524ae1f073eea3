/*
 * Implements the textscan readers. Each one skips white space, makes sure the text there fits its
 * kind, and converts it with the C library. It moves the pointer only on success. lineNumberAt
 * counts newlines to turn an offset into a line.
 */
#include "script/text_scan.h"

#include <climits>
#include <cstdlib>

namespace textscan {

bool readWord(const char*& p, std::string& word) {
    skipSpace(p);
    if (*p == '\0') return false;
    const char* start = p;
    while (*p != '\0' && !isSpace(*p)) ++p;
    word.assign(start, p);
    return true;
}

bool readInt(const char*& p, int32_t& value) {
    skipSpace(p);
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return false; // strtol would also take blanks after a sign
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    // strtoll saturates at the long long range; "3000000000" then reads as INT32_MAX.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    value = static_cast<int32_t>(v);
    p = end;
    return true;
}

bool readReal(const char*& p, double& value) {
    skipSpace(p);
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    // strtod would skip white space after a sign, so that case is refused here.
    if (isSpace(*q)) return false;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) return false;
    value = v;
    p = end;
    return true;
}

bool readHex(const char*& p, uint32_t& value) {
    skipSpace(p);
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    if (isSpace(*q)) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p) return false;
    value = static_cast<uint32_t>(v);
    p = end;
    return true;
}

int lineNumberAt(const char* text, size_t offset) {
    int line = 1;
    // Stops at the offset or at the NUL, so an offset past the end gives the number of the last
    // line.
    for (size_t i = 0; i < offset && text[i] != '\0'; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

} // namespace textscan
