/*
 * Turns a source's colour text into the swatch rows of its form and into the colour a dot is drawn
 * with. Both functions keep no state and read the text through the same parser, handing it an
 * empty text as no value.
 */
#include "ui/widgets/source_color_picker.h"

#include "ingest/rules/source_colors.h"

#include <QVariantMap>

namespace zelv {

using namespace Qt::StringLiterals;

QVariantList SourceColorSwatches::swatchesFor(const QString& colorText) {
    const std::optional<SourceColor> current =
        parseSourceColor(colorText.isEmpty() ? std::nullopt : std::optional<QString>(colorText));
    QVariantList out;
    out.append(
        QVariantMap{{u"color"_s, QString()}, {u"text"_s, QString()}, {u"selected"_s, !current.has_value()}});
    for (const SourceColor& c : defaultSourcePalette()) {
        const QString text = encodeSourceColor(c);
        // A valid colour outside the palette leaves every row unselected, the no-colour row
        // included, because current then has a value.
        out.append(QVariantMap{
            {u"color"_s, text}, {u"text"_s, text}, {u"selected"_s, current && current->rgb() == c.rgb()}});
    }
    return out;
}

QString SourceColorSwatches::dotColor(const QString& colorText) {
    const std::optional<SourceColor> c =
        parseSourceColor(colorText.isEmpty() ? std::nullopt : std::optional<QString>(colorText));
    if (!c) return {};
    // Padding to eight hex digits keeps the leading zeros of a low alpha: 0x0FAABBCC gives
    // "#0FAABBCC".
    return u"#%1"_s.arg(c->argb(), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace zelv
