#pragma once

// The family name of a TrueType or OpenType font held in memory, read from its "name" table
// without a font library. Used to name an imported caption font.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

// The best family name (typographic family before font family, Windows Unicode before
// Macintosh Roman, US English or language 0 preferred), trimmed; nullopt when there is none.
// A font collection (".ttc", ".otc") is read through its first font. Never fails on short or
// malformed input.
std::optional<QString> readOpenTypeFamilyName(QByteArrayView font);

// One name string: Unicode platform or Windows encodings 1 and 10 as UTF-16 big-endian,
// Macintosh as one character per byte; other encodings, no bytes or an odd UTF-16 length give
// nullopt.
std::optional<QString> decodeOpenTypeName(uint16_t platformId, uint16_t encodingId, QByteArrayView bytes);

} // namespace zelv
