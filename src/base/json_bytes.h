#pragma once

// The JSON writer's byte forms, for encoders of large record lists that write a whole record
// into room they reserved themselves: each function writes at `out` (at most the bound it
// names) and returns the end. JsonWriter writes through the same functions, so both give the
// same bytes.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelv::jsonbytes {

// The most bytes a string of n UTF-16 units (or n UTF-8 bytes) takes, quotes included.
constexpr size_t stringBound(size_t n) {
    return 6 * n + 2;
}
constexpr size_t kIntBound = 21;
constexpr size_t kDoubleBound = 32;

// A quoted JSON string: UTF-16 to UTF-8, escapes only where a character needs one.
char* putString(char* out, const char16_t* text, size_t n);
inline char* putString(char* out, const QString& s) {
    return putString(out, reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size()));
}
// The same string as UTF-16 units at out (at most stringBound(n) of them): the text putString
// writes, read back as UTF-16, for a caller that keeps its JSON as a QString.
char16_t* putString16(char16_t* out, const char16_t* text, size_t n);
// A quoted JSON string of UTF-8 bytes (only quotes, backslashes and controls are escaped).
char* putUtf8String(char* out, std::string_view utf8);
char* putInt(char* out, int64_t v);
// Shortest round-trip form with ".0" when integral; null for NaN and the infinities.
char* putDouble(char* out, double v);

template <size_t N> inline char* putLiteral(char* out, const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        out[i] = text[i];
    return out + N - 1;
}

} // namespace zelv::jsonbytes
