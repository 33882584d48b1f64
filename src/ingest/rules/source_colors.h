#pragma once

// Source colours: the stored text form ("#RRGGBB"), the default palette that new and imported
// sources take their colour from, and the fill of a source badge.

#include "models/iptv_source.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {

// A colour with four 8-bit channels (alpha, red, green, blue).
class SourceColor {
public:
    constexpr SourceColor() = default;
    constexpr explicit SourceColor(uint32_t argb) : m_argb(argb) {}
    static constexpr SourceColor fromArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        return SourceColor((uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b));
    }
    static constexpr SourceColor fromRgb(uint8_t r, uint8_t g, uint8_t b) { return fromArgb(0xFF, r, g, b); }

    constexpr uint32_t argb() const { return m_argb; }
    constexpr uint32_t rgb() const { return m_argb & 0xFFFFFFu; }
    constexpr uint8_t alpha() const { return uint8_t(m_argb >> 24); }
    constexpr uint8_t red() const { return uint8_t(m_argb >> 16); }
    constexpr uint8_t green() const { return uint8_t(m_argb >> 8); }
    constexpr uint8_t blue() const { return uint8_t(m_argb); }

    constexpr bool operator==(const SourceColor&) const = default;

private:
    uint32_t m_argb = 0xFF000000u;
};

// The ten opaque colours new sources take in turn.
const QList<SourceColor>& defaultSourcePalette();

// "#" and six upper-case hex digits RRGGBB; alpha is dropped.
QString encodeSourceColor(SourceColor color);
// "#" optional; six digits are opaque, eight are AARRGGBB; anything else is no colour.
std::optional<SourceColor> parseSourceColor(const std::optional<QString>& text);
// The first palette colour whose RGB no colour in use has (alpha ignored); when all are
// taken, the one at index modulo 10. Callers pass as index the number of existing sources.
QString nextDefaultSourceColor(const QStringList& colorsInUse, int64_t index);
// Sources without a colour (blank after trimming) take the next default colour of the ones
// before them, in list order.
QList<IptvSource> assignMissingSourceColors(const QList<IptvSource>& sources);
// The colour at 0.72 opacity over opaque black.
SourceColor sourceBadgeFill(SourceColor color);

} // namespace zelv
