/*
 * Holds the audio and subtitle language choices as a value that is replaced rather than edited:
 * copyWith() builds a changed copy, and the JSON methods write and read the five fields. Reading
 * is lenient about content, since blank languages and unknown mode names fall back to defaults,
 * but not about JSON types.
 */
#include "models/track_language_settings.h"

#include "base/text.h"
#include "models/enum_names.h"

#include <utility>

namespace zelv {

namespace {
// Names in the order of the enum's values, which is their only link to them. They are also the
// stored form, so a renamed entry would no longer be recognised in saved settings.
constexpr const char16_t* kAudioModeNames[] = {u"original", u"preferred"};

// A language text that is not blank, trimmed; otherwise "auto".
QString languageOrAuto(const std::optional<QString>& v) {
    return text::trimmedOrNull(v).value_or(QStringLiteral("auto"));
}
} // namespace

QString toName(AudioTrackMode v) {
    return enumName(std::span(kAudioModeNames), v);
}
std::optional<AudioTrackMode> audioTrackModeFromName(QStringView name) {
    return enumFromName<AudioTrackMode>(std::span(kAudioModeNames), name);
}
QString toDiagnosticString(AudioTrackMode v) {
    return QStringLiteral("AudioTrackMode.") + toName(v);
}

TrackLanguageSettings::TrackLanguageSettings(Fields fields) : m(std::move(fields)) {}

// Overrides are taken as they are: a blank language stays blank here, while fromJson() would turn
// it into "auto".
TrackLanguageSettings TrackLanguageSettings::copyWith(const Changes& c) const {
    Fields f = m;
    if (c.subtitleLanguage) f.subtitleLanguage = *c.subtitleLanguage;
    if (c.audioMode) f.audioMode = *c.audioMode;
    if (c.audioLanguage) f.audioLanguage = *c.audioLanguage;
    if (c.rememberLastSubtitlePick) f.rememberLastSubtitlePick = *c.rememberLastSubtitlePick;
    if (c.rememberLastAudioPick) f.rememberLastAudioPick = *c.rememberLastAudioPick;
    return TrackLanguageSettings(std::move(f));
}

void TrackLanguageSettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("subtitleLanguage", m.subtitleLanguage);
    w.field("audioMode", toName(m.audioMode));
    w.field("audioLanguage", m.audioLanguage);
    w.field("rememberLastSubtitlePick", m.rememberLastSubtitlePick);
    w.field("rememberLastAudioPick", m.rememberLastAudioPick);
    w.endObject();
}

std::string TrackLanguageSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

TrackLanguageSettings TrackLanguageSettings::fromJson(const JsonObject& o) {
    Fields f;
    f.subtitleLanguage = languageOrAuto(o.optString("subtitleLanguage"));
    // A missing or unknown mode name leaves the default, original, instead of failing the whole
    // read.
    if (const auto mode = o.optString("audioMode"))
        f.audioMode = audioTrackModeFromName(*mode).value_or(f.audioMode);
    f.audioLanguage = languageOrAuto(o.optString("audioLanguage"));
    // The fallback is the field's own initial value, so the defaults are set in one place, the
    // Fields struct.
    f.rememberLastSubtitlePick = o.boolOr("rememberLastSubtitlePick", f.rememberLastSubtitlePick);
    f.rememberLastAudioPick = o.boolOr("rememberLastAudioPick", f.rememberLastAudioPick);
    return TrackLanguageSettings(std::move(f));
}

} // namespace zelv
