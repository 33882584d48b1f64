/*
 * Finds a font's family name by walking from the table directory to the "name" table and scoring
 * its records. readOpenTypeFamilyName checks each range against the buffer before Bytes reads it,
 * because Bytes has no checks of its own. Damage to the directory or table header ends the search
 * with nullopt, while a bad record is merely skipped. decodeOpenTypeName turns a record's raw
 * bytes into text.
 */
#include "foundation/fonts/opentype_font_name.h"

#include "base/text.h"

namespace zelv {

namespace {

constexpr uint16_t kNameIdFamily = 1;
constexpr uint16_t kNameIdTypographicFamily = 16;
constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kPlatformMac = 1;
constexpr uint16_t kPlatformWindows = 3;

// Reads big-endian numbers; every caller checks the bounds first.
class Bytes {
public:
    explicit Bytes(QByteArrayView data) : m_data(data) {}
    int64_t size() const { return m_data.size(); }
    uint16_t u16(int64_t at) const { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); }
    // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    uint32_t u32(int64_t at) const {
        return static_cast<uint32_t>(byte(at)) << 24 | static_cast<uint32_t>(byte(at + 1)) << 16 |
               static_cast<uint32_t>(byte(at + 2)) << 8 | byte(at + 3);
    }
    bool tagIs(int64_t at, const char (&tag)[5]) const {
        for (int i = 0; i < 4; ++i)
            if (m_data[at + i] != tag[i]) return false;
        return true;
    }
    QByteArrayView slice(int64_t at, int64_t len) const { return m_data.sliced(at, len); }

private:
    uint8_t byte(int64_t at) const { return static_cast<uint8_t>(m_data[at]); }
    QByteArrayView m_data;
};

bool isWindowsUnicode(uint16_t platformId, uint16_t encodingId) {
    return platformId == kPlatformWindows && (encodingId == 1 || encodingId == 10);
}

// Offset of the table directory: the start of the file, or for a collection ("ttcf") the
// first font's directory; nullopt when the collection header is cut short.
std::optional<int64_t> directoryStart(const Bytes& b) {
    if (!b.tagIs(0, "ttcf")) return 0;
    // A collection header needs 16 bytes here: the font count is read at 8 and the first font's
    // offset at 12. The caller has only ensured 12.
    if (b.size() < 16) return std::nullopt;
    if (b.u32(8) == 0) return std::nullopt;
    return static_cast<int64_t>(b.u32(12));
}

} // namespace

std::optional<QString> decodeOpenTypeName(uint16_t platformId, uint16_t encodingId, QByteArrayView bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    if (platformId == kPlatformUnicode || isWindowsUnicode(platformId, encodingId)) {
        if (bytes.size() % 2 != 0) return std::nullopt;
        QString out;
        out.reserve(bytes.size() / 2);
        // The casts to uint8_t stop a negative char from spreading its sign bits over the high
        // byte: 00 E9 must give U+00E9. Surrogate pairs pass through unchanged, as QString is
        // UTF-16 itself.
        for (qsizetype i = 0; i < bytes.size(); i += 2)
            out += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) << 8 |
                                               static_cast<uint8_t>(bytes[i + 1])));
        return out;
    }
    if (platformId == kPlatformMac) return QString::fromLatin1(bytes.data(), bytes.size());
    return std::nullopt;
}

std::optional<QString> readOpenTypeFamilyName(QByteArrayView font) {
    const Bytes b(font);
    if (b.size() < 12) return std::nullopt;
    const auto dir = directoryStart(b);
    // The size is at least 12 by now, so the subtraction cannot go negative, and the 12-byte
    // directory header fits at the offset.
    if (!dir || *dir > b.size() - 12) return std::nullopt;

    const int64_t numTables = b.u16(*dir + 4);
    if (b.size() < *dir + 12 + 16 * numTables) return std::nullopt;

    std::optional<int64_t> tableOffset;
    int64_t tableLength = 0;
    for (int64_t i = 0; i < numTables; ++i) {
        const int64_t rec = *dir + 12 + 16 * i;
        if (b.tagIs(rec, "name")) {
            tableOffset = b.u32(rec + 8);
            tableLength = b.u32(rec + 12);
            break;
        }
    }
    if (!tableOffset) return std::nullopt;
    // Both values come from 32-bit fields but are added as 64-bit numbers, so the sum cannot wrap
    // round and slip under the size. The 6 bytes are the table's own header.
    if (*tableOffset + tableLength > b.size() || tableLength < 6) return std::nullopt;

    // From here on offsets count from the start of the table, and tableLength is the limit instead
    // of the font's size.
    const Bytes table(b.slice(*tableOffset, tableLength));
    const int64_t count = table.u16(2);
    const int64_t storage = table.u16(4);
    if (6 + 12 * count > tableLength) return std::nullopt;

    int bestScore = -1;
    std::optional<QString> best;
    for (int64_t j = 0; j < count; ++j) {
        const int64_t rec = 6 + 12 * j;
        const uint16_t platformId = table.u16(rec);
        const uint16_t encodingId = table.u16(rec + 2);
        const uint16_t languageId = table.u16(rec + 4);
        const uint16_t nameId = table.u16(rec + 6);
        const int64_t length = table.u16(rec + 8);
        const int64_t offset = table.u16(rec + 10);
        if (nameId != kNameIdFamily && nameId != kNameIdTypographicFamily) continue;

        const int64_t start = storage + offset;
        if (start + length > tableLength) continue;
        const auto decoded = decodeOpenTypeName(platformId, encodingId, table.slice(start, length));
        if (!decoded) continue;
        const QString name = text::trim(*decoded);
        if (name.isEmpty()) continue;

        // The name kind outweighs everything else: a plain family name reaches at most 10 + 5 + 1
        // = 16, below the bare 20 of a typographic one. Within a kind, Windows in another language
        // (25) still beats Macintosh Roman in English or language 0 (23).
        int score = nameId == kNameIdTypographicFamily ? 20 : 10;
        if (isWindowsUnicode(platformId, encodingId)) score += 5;
        if (platformId == kPlatformMac && encodingId == 0) score += 2;
        if (languageId == 0x0409 || languageId == 0) score += 1;
        // Strictly greater, so the earliest record wins a tie.
        if (score > bestScore) {
            bestScore = score;
            best = name;
        }
    }
    return best;
}

} // namespace zelv
