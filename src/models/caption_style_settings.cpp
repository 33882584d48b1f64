/*
 * Builds a subtitle look from a preset and renders it for two consumers: text properties for
 * libmpv and a toolkit-free style for the preview. Reading JSON first resolves the stored preset
 * to a full set of fields, then lays the present keys over it, so the preset has to be known
 * before anything else. Changes produce a new object instead of altering the current one. The ASS
 * test at the end is independent of the class and looks only at the track and the sidecar list.
 */
#include "models/caption_style_settings.h"

#include "models/enum_names.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

// Kept in the order of the CaptionPreset enumerators. The same texts are written to stored JSON,
// so a renamed entry would make existing records fall back to outline.
constexpr const char16_t* kPresetNames[] = {u"standard", u"outline", u"shadow", u"boxed", u"custom"};

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kShadowBlack = 0xCC000000;

QString colorText(uint32_t argb) {
    // Padding to eight digits keeps the alpha pair in place: 0x00FFFFFF gives "#00FFFFFF", not a
    // six-digit colour.
    return QStringLiteral("#%1").arg(qulonglong(argb), 8, 16, QLatin1Char('0')).toUpper();
}

// Halves away from zero; "-0" never appears.
QString roundedText(double v) {
    // round(-0.3) is -0.0; adding 0.0 makes it +0.0, which prints as "0".
    return QString::number(std::round(v) + 0.0, 'f', 0);
}

uint32_t withAlpha(uint32_t argb, double opacity) {
    // Opacity 0.66 gives 168.3, rounded to 168 (0xA8), so opaque black becomes 0xA8000000; the
    // colour's former alpha is discarded. The clamp has to precede the cast: 1.5 would give 383,
    // which does not fit the alpha byte, and a negative double has no defined unsigned value.
    const double alpha = std::clamp(std::round(opacity * 255.0), 0.0, 255.0);
    return (static_cast<uint32_t>(alpha) << 24) | (argb & 0x00FFFFFFu);
}

bool isShadowLook(const CaptionStyleSettings::Fields& f) {
    return f.preset == CaptionPreset::shadow || (f.preset == CaptionPreset::custom && !f.backgroundEnabled);
}

bool isValidWeight(int64_t w) {
    return w >= 100 && w <= 900 && w % 100 == 0;
}

// Colours and weights are integers: a fractional number is a type error.
std::optional<uint32_t> optColor(const JsonObject& o, std::string_view key) {
    const auto v = o.optWholeNumber(key);
    if (!v) return std::nullopt;
    // Keeps the low 32 bits, so a colour stored as the signed number -1 reads as 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(*v) & 0xFFFFFFFFu);
}

bool endsWithAssExtension(const QString& address) {
    QString path = address.toLower();
    // The query is cut off before the test, so "subs/Movie.ASS?lang=en" still counts as an .ass
    // address.
    const qsizetype q = path.indexOf(u'?');
    if (q >= 0) path.truncate(q);
    return path.endsWith(u".ass") || path.endsWith(u".ssa");
}

bool namesAss(const QString& text) {
    // A substring match in any case, so a longer codec or format text such as "text/x-ssa" is
    // recognised too.
    const QString lower = text.toLower();
    return lower.contains(u"ass") || lower.contains(u"ssa");
}

} // namespace

QString toName(CaptionPreset v) {
    return enumName(std::span(kPresetNames), v);
}

std::optional<CaptionPreset> captionPresetFromName(QStringView name) {
    return enumFromName<CaptionPreset>(std::span(kPresetNames), name);
}

CaptionPreset captionPresetFromStorage(const std::optional<QString>& name) {
    if (!name) return CaptionPreset::outline;
    if (*name == u"original") return CaptionPreset::outline;
    return captionPresetFromName(*name).value_or(CaptionPreset::outline);
}

QString toDiagnosticString(CaptionPreset v) {
    return QStringLiteral("CaptionPreset.") + toName(v);
}

CaptionStyleSettings::CaptionStyleSettings(Fields fields) : m(std::move(fields)) {}

CaptionStyleSettings CaptionStyleSettings::forPreset(CaptionPreset preset) {
    Fields f; // the outline look
    f.preset = preset;
    switch (preset) {
    case CaptionPreset::standard:
        f.fontSize = 32.0;
        f.outlineColor = kOpaqueBlack;
        f.outlineWidth = 1.5;
        f.bottomPadding = 28.0;
        // With no family, mpv is given "sans-serif" and the preview relies on its fallback list
        // alone.
        f.fontFamily.reset();
        break;
    case CaptionPreset::shadow:
        f.fontSize = 32.0;
        f.outlineColor = kShadowBlack;
        f.outlineWidth = 0.0;
        f.bottomPadding = 36.0;
        f.fontFamily.reset();
        break;
    case CaptionPreset::boxed:
        f.fontSize = 30.0;
        f.outlineColor = kOpaqueBlack;
        f.outlineWidth = 0.0;
        f.backgroundEnabled = true;
        f.bottomPadding = 24.0;
        f.fontFamily.reset();
        break;
    // Both keep the defaults of Fields: size 34, outline 2.4, padding 30 and Trebuchet MS. That is
    // why custom JSON with missing keys looks like outline.
    case CaptionPreset::outline:
    case CaptionPreset::custom:
        break;
    }
    return CaptionStyleSettings(std::move(f));
}

CaptionStyleSettings CaptionStyleSettings::copyWith(const Changes& c) const {
    Fields f = m;
    // Replaces only the preset's name; sizes, colours and padding stay as they are. To take on a
    // preset's values, start from forPreset().
    if (c.preset) f.preset = *c.preset;
    if (c.preferAss) f.preferAss = *c.preferAss;
    if (c.fontSize) f.fontSize = *c.fontSize;
    if (c.textColor) f.textColor = *c.textColor;
    if (c.outlineWidth) f.outlineWidth = *c.outlineWidth;
    if (c.backgroundEnabled) f.backgroundEnabled = *c.backgroundEnabled;
    if (c.backgroundOpacity) f.backgroundOpacity = *c.backgroundOpacity;
    if (c.bottomPadding) f.bottomPadding = *c.bottomPadding;
    // An empty fontFamily in Changes means "leave as is", so removing the family needs this
    // separate flag.
    if (c.clearFontFamily)
        f.fontFamily.reset();
    else if (c.fontFamily)
        f.fontFamily = c.fontFamily;
    return CaptionStyleSettings(std::move(f));
}

void CaptionStyleSettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("preset", toName(m.preset));
    w.field("preferAss", m.preferAss);
    w.field("fontSize", m.fontSize);
    // Widened to 64 bits so that opaque white is written as 4294967295 rather than wrapping to a
    // negative number; optColor() reads it back.
    w.field("textColor", int64_t(m.textColor));
    w.field("outlineColor", int64_t(m.outlineColor));
    w.field("outlineWidth", m.outlineWidth);
    w.field("backgroundEnabled", m.backgroundEnabled);
    w.field("backgroundColor", int64_t(m.backgroundColor));
    w.field("backgroundOpacity", m.backgroundOpacity);
    w.field("fontWeight", m.fontWeight);
    w.field("bottomPadding", m.bottomPadding);
    w.field("fontFamily", m.fontFamily);
    w.endObject();
}

std::string CaptionStyleSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

CaptionStyleSettings CaptionStyleSettings::fromJson(const JsonObject& o) {
    const CaptionPreset preset = captionPresetFromStorage(o.optString("preset"));
    // Supplies the fallback for every key below. A record holding only the preset "boxed" thus
    // gets size 30, a background and padding 24.
    Fields f = forPreset(preset).m;
    f.preferAss = o.boolOr("preferAss", f.preferAss);
    f.fontSize = o.doubleOr("fontSize", f.fontSize);
    f.textColor = optColor(o, "textColor").value_or(f.textColor);
    f.outlineColor = optColor(o, "outlineColor").value_or(f.outlineColor);
    f.outlineWidth = o.doubleOr("outlineWidth", f.outlineWidth);
    f.backgroundEnabled = o.boolOr("backgroundEnabled", f.backgroundEnabled);
    f.backgroundColor = optColor(o, "backgroundColor").value_or(f.backgroundColor);
    f.backgroundOpacity = o.doubleOr("backgroundOpacity", f.backgroundOpacity);
    // A whole number that is no valid weight, such as 450 or 1000, becomes 500 instead of failing;
    // a missing one keeps the preset's weight.
    if (const auto weight = o.optWholeNumber("fontWeight"))
        f.fontWeight = isValidWeight(*weight) ? int(*weight) : 500;
    f.bottomPadding = o.doubleOr("bottomPadding", f.bottomPadding);
    if (auto family = o.optString("fontFamily")) f.fontFamily = std::move(family);
    return CaptionStyleSettings(std::move(f));
}

// Off Android the family passes through unchanged. On Android the listed desktop and generic names
// are swapped for a sans, serif or monospace substitute, and other names are kept. The comparison
// is exact, so "arial" is not replaced.
QString CaptionStyleSettings::resolveMpvFontFamily(const std::optional<QString>& family, bool android) {
    if (!android) return family ? *family : QStringLiteral("sans-serif");
    if (!family) return QStringLiteral("Roboto");
    const QString& f = *family;
    if (f == u"Trebuchet MS" || f == u"Arial" || f == u"Segoe UI" || f == u"Verdana" || f == u"sans-serif" ||
        f == u"Comic Sans MS")
        return QStringLiteral("Roboto");
    if (f == u"Georgia" || f == u"Times New Roman" || f == u"serif") return QStringLiteral("Noto Serif");
    if (f == u"Courier New" || f == u"monospace") return QStringLiteral("Droid Sans Mono");
    return f;
}

QList<std::pair<QString, QString>> CaptionStyleSettings::toMpvSubProperties() const {
    // Scales the preview size by 55/32: 32 becomes 55, and the default 34 becomes 58.4, sent as
    // "58". The clamp limits the result, not the input: 10 would give 17.2 and is raised to 18.
    const double fontSize = std::clamp(m.fontSize * 55.0 / 32.0, 18.0, 96.0);
    const double borderSize = std::clamp(m.outlineWidth, 0.0, 6.0);
    // A custom style gets a shadow only when it has neither an outline nor a box, whereas the
    // shadow preset has one regardless of its other fields.
    const bool shadowOffset =
        m.preset == CaptionPreset::shadow ||
        (m.preset == CaptionPreset::custom && !(m.outlineWidth > 0) && !m.backgroundEnabled);
    // The same set of properties is returned for each style, with explicit "off" values such as a
    // transparent back colour and a zero shadow offset. Leaving one out would let the value of a
    // previously applied style stay in the player.
    return {
        {QStringLiteral("sub-font"), resolveMpvFontFamily(m.fontFamily, false)},
        {QStringLiteral("sub-font-size"), roundedText(fontSize)},
        {QStringLiteral("sub-color"), colorText(m.textColor)},
        {QStringLiteral("sub-border-color"), colorText(m.outlineColor)},
        {QStringLiteral("sub-border-size"), QString::number(borderSize, 'f', 1)},
        {QStringLiteral("sub-back-color"), m.backgroundEnabled
                                               ? colorText(withAlpha(m.backgroundColor, m.backgroundOpacity))
                                               : QStringLiteral("#00000000")},
        {QStringLiteral("sub-shadow-offset"), shadowOffset ? QStringLiteral("2.0") : QStringLiteral("0.0")},
        {QStringLiteral("sub-shadow-color"), colorText(kShadowBlack)},
        {QStringLiteral("sub-bold"), m.fontWeight >= 600 ? QStringLiteral("yes") : QStringLiteral("no")},
        {QStringLiteral("sub-margin-y"), roundedText(m.bottomPadding)},
        {QStringLiteral("sub-justify"), QStringLiteral("center")},
    };
}

QList<CaptionShadow> CaptionStyleSettings::shadows() const {
    // An outline takes precedence over the soft shadow, which is reached only at width 0 or less.
    if (m.outlineWidth > 0) {
        // Sixteen hard copies around the glyphs stand in for a stroke.
        static constexpr double kOffsets[16][2] = {
            {-1, 0},    {1, 0},    {0, -1},   {0, 1},   {-1, -1},   {1, -1},   {-1, 1},   {1, 1},
            {-0.5, -1}, {0.5, -1}, {-0.5, 1}, {0.5, 1}, {-1, -0.5}, {1, -0.5}, {-1, 0.5}, {1, 0.5},
        };
        // The offsets are multiplied by the width, so at 2.4 the corner copies sit 2.4 away on
        // both axes. Widths below 0.5 are drawn as 0.5 here.
        const double s = std::clamp(m.outlineWidth, 0.5, 6.0);
        QList<CaptionShadow> out;
        out.reserve(16);
        for (const auto& o : kOffsets)
            out.append({m.outlineColor, o[0] * s, o[1] * s, 0.0});
        return out;
    }
    if (isShadowLook(m)) return {CaptionShadow{kShadowBlack, 1.2, 1.6, 3.5}};
    return {};
}

CaptionTextStyle CaptionStyleSettings::textStyle() const {
    CaptionTextStyle t;
    t.color = m.textColor;
    t.fontSize = m.fontSize;
    t.fontWeight = m.fontWeight;
    t.fontFamily = m.fontFamily;
    t.fontFamilyFallback = {QStringLiteral("Trebuchet MS"), QStringLiteral("Segoe UI"),
                            QStringLiteral("Roboto"), QStringLiteral("sans-serif")};
    // Left unset when the background is off, which tells the preview to draw no box at all.
    if (m.backgroundEnabled) t.backgroundColor = withAlpha(m.backgroundColor, m.backgroundOpacity);
    t.letterSpacing = m.preset == CaptionPreset::outline ? 0.2 : 0.0;
    t.lineHeight = 1.35;
    t.shadows = shadows();
    return t;
}

bool subtitleTrackLooksLikeAss(const SubtitleTrackProbe& track,
                               const QList<ExternalSubtitle>& externalSubtitles) {
    // The cheapest evidence comes first: the track's own codec, then its id read as an address.
    // The sidecar list is searched only if neither settles it.
    if (track.codec && namesAss(*track.codec)) return true;
    if (endsWithAssExtension(track.id)) return true;
    // Only for a track added by address is the id comparable with a sidecar's url.
    if (!track.addedByAddress) return false;
    for (const ExternalSubtitle& sub : externalSubtitles) {
        if (sub.url() != track.id) continue;
        if ((sub.format() && namesAss(*sub.format())) || endsWithAssExtension(sub.url())) return true;
    }
    return false;
}

} // namespace zelv
