/*
 * Holds a profile's display choices as a value that is replaced through copyWith instead of
 * changed in place, and decides whether film covers are portrait. Enum values travel as names in
 * JSON. Reading is lenient about missing keys and unknown names, which fall back to the defaults
 * of a default-constructed object.
 */
#include "models/display_settings.h"

#include "base/text.h"
#include "models/enum_names.h"
#include "models/media_item.h"

namespace zelv {

namespace {
// In the enumerators' order; the last is `auto_` in code because `auto` is a C++ keyword. The
// texts are also the stored form, so after renaming one, settings saved with the old text would
// read back as the default.
constexpr const char16_t* kOrientationNames[] = {u"vertical", u"horizontal", u"auto"};
} // namespace

QString toName(MoviesCoverOrientation v) {
    return enumName(std::span(kOrientationNames), v);
}
std::optional<MoviesCoverOrientation> moviesCoverOrientationFromName(QStringView name) {
    return enumFromName<MoviesCoverOrientation>(std::span(kOrientationNames), name);
}
QString toDiagnosticString(MoviesCoverOrientation v) {
    return QStringLiteral("MoviesCoverOrientation.") + toName(v);
}

DisplaySettings::DisplaySettings(MoviesCoverOrientation moviesCoverOrientation, bool showMusicTab,
                                 LayoutModePreference layoutMode)
    : m_moviesCoverOrientation(moviesCoverOrientation), m_showMusicTab(showMusicTab),
      m_layoutMode(layoutMode) {}

bool DisplaySettings::moviesCoverGridPortrait() const {
    return m_moviesCoverOrientation != MoviesCoverOrientation::horizontal;
}

bool DisplaySettings::resolveMoviesCoverPortrait(const QList<MediaItem>& items) const {
    switch (m_moviesCoverOrientation) {
    case MoviesCoverOrientation::vertical:
        return true;
    case MoviesCoverOrientation::horizontal:
        return false;
    case MoviesCoverOrientation::auto_:
        break;
    }
    // Separates "no film without a poster was seen" from "only such films were seen". An empty or
    // all-live list gives portrait, two films without posters give landscape, and one film with a
    // poster among them gives portrait at once.
    bool sawNonLive = false;
    for (const MediaItem& item : items) {
        if (item.kind() == MediaKind::live) continue;
        if (text::hasText(item.posterUrl())) return true;
        sawNonLive = true;
    }
    return !sawNonLive;
}

DisplaySettings DisplaySettings::copyWith(const Changes& c) const {
    // An unset change keeps the current value, so `false` for showMusicTab is a real change and
    // not the same as leaving it out.
    return DisplaySettings(c.moviesCoverOrientation.value_or(m_moviesCoverOrientation),
                           c.showMusicTab.value_or(m_showMusicTab), c.layoutMode.value_or(m_layoutMode));
}

void DisplaySettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("moviesCoverOrientation", toName(m_moviesCoverOrientation));
    w.field("showMusicTab", m_showMusicTab);
    w.field("layoutMode", toName(m_layoutMode));
    w.endObject();
}

std::string DisplaySettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

DisplaySettings DisplaySettings::fromJson(const JsonObject& o) {
    // Source of each fallback below, which keeps the defaults in one place, the member
    // initialisers in the header.
    const DisplaySettings d;
    const auto orientation = o.optString("moviesCoverOrientation");
    const auto layout = o.optString("layoutMode");
    return DisplaySettings(
        orientation ? moviesCoverOrientationFromName(*orientation).value_or(d.m_moviesCoverOrientation)
                    : d.m_moviesCoverOrientation,
        o.boolOr("showMusicTab", d.m_showMusicTab),
        layout ? layoutModePreferenceFromName(*layout).value_or(d.m_layoutMode) : d.m_layoutMode);
}

} // namespace zelv
