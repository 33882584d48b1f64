/*
 * Converts source colours between text and value and hands out palette colours to sources that
 * have none. Both assigning functions collect the RGB values in use in a set and let
 * firstFreeColor choose, so alpha never makes two colours differ. Text that doesn't parse reserves
 * nothing.
 */
#include "ingest/rules/source_colors.h"

#include "base/text.h"

#include <QSet>

#include <cmath>

namespace zelv {

const QList<SourceColor>& defaultSourcePalette() {
    static const QList<SourceColor> palette = {
        SourceColor(0xFFE53935u), SourceColor(0xFFFB8C00u), SourceColor(0xFFFDD835u),
        SourceColor(0xFF43A047u), SourceColor(0xFF00ACC1u), SourceColor(0xFF1E88E5u),
        SourceColor(0xFF5E35B1u), SourceColor(0xFFD81B60u), SourceColor(0xFF6D4C41u),
        SourceColor(0xFF78909Cu),
    };
    return palette;
}

QString encodeSourceColor(SourceColor color) {
    // Padding restores the leading zeros that number() drops: 0x00ACC1 comes out as "acc1" and
    // ends as "#00ACC1".
    return u'#' + QString::number(color.rgb(), 16).rightJustified(6, u'0').toUpper();
}

std::optional<SourceColor> parseSourceColor(const std::optional<QString>& textIn) {
    if (!textIn) return std::nullopt;
    QString s = text::trim(*textIn);
    if (s.isEmpty()) return std::nullopt;
    if (s.startsWith(u'#')) s.remove(0, 1);
    // Six digits get an opaque alpha, so both forms share the path below: "#1E88E5" is read as
    // FF1E88E5. Short forms such as "#FFF" fail the length check.
    if (s.size() == 6) s.prepend(u"FF");
    if (s.size() != 8) return std::nullopt;
    // toUInt would accept a sign or a "0x" prefix: only hex digits count.
    for (QChar c : s)
        if (!text::isAsciiHexDigit(c.unicode())) return std::nullopt;
    bool ok = false;
    const uint v = s.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return SourceColor(uint32_t(v));
}

namespace {

QString firstFreeColor(const QSet<uint32_t>& used, int64_t index) {
    const QList<SourceColor>& palette = defaultSourcePalette();
    for (const SourceColor& c : palette)
        if (!used.contains(c.rgb())) return encodeSourceColor(c);
    const int64_t n = palette.size();
    // The double modulo keeps the position in range for negative indexes as well: with ten
    // colours, 12 gives position 2 and -3 gives 7.
    return encodeSourceColor(palette.at(qsizetype(((index % n) + n) % n)));
}

void noteColor(QSet<uint32_t>& used, const std::optional<QString>& text) {
    if (const auto c = parseSourceColor(text)) used.insert(c->rgb());
}

} // namespace

QString nextDefaultSourceColor(const QStringList& colorsInUse, int64_t index) {
    QSet<uint32_t> used;
    for (const QString& text : colorsInUse)
        noteColor(used, text);
    return firstFreeColor(used, index);
}

QList<IptvSource> assignMissingSourceColors(const QList<IptvSource>& sources) {
    QList<IptvSource> out;
    out.reserve(sources.size());
    // The colours of the sources already in the answer, kept as they come: read anew for each
    // source, a list of hundreds took longer than a frame.
    QSet<uint32_t> used;
    for (const IptvSource& source : sources) {
        // A colour text that isn't blank is kept as it stands, even if it doesn't parse.
        if (!text::isBlank(source.color())) {
            out.append(source);
            noteColor(used, source.color());
            continue;
        }
        // out.size() is the number of sources before this one. Only their colours count, so a
        // source further down may already have the colour chosen here.
        const QString color = firstFreeColor(used, out.size());
        out.append(source.copyWith({.color = color}));
        noteColor(used, color);
    }
    return out;
}

SourceColor sourceBadgeFill(SourceColor color) {
    // Over black, blending is plain scaling: 229 becomes 164.88 and rounds to 165. The input's
    // alpha plays no part, and the result is opaque.
    const auto scaled = [](uint8_t channel) { return uint8_t(std::lround(channel * 0.72)); };
    return SourceColor::fromRgb(scaled(color.red()), scaled(color.green()), scaled(color.blue()));
}

} // namespace zelv
