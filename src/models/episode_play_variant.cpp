/*
 * Turns one playable version of an episode into a label for the user, and to and from JSON.
 * fromJson gathers input with varying key names into a Data, which the constructor moves behind a
 * shared pointer to const, so copies share one block that cannot change. Texts are trimmed on
 * reading, and a missing id or URL becomes an empty string instead of an error. displayLabel trims
 * and checks again, because the constructor takes a Data as it comes.
 */
#include "models/episode_play_variant.h"

#include "base/json.h"
#include "base/text.h"
#include "models/catalog/catalog_playback_headers.h"
#include "models/series_info.h"

#include <string_view>

namespace zelv {

namespace {

// One empty block serves all default-constructed variants, so d is set from the start and the
// accessors dereference it without a check.
const std::shared_ptr<const EpisodePlayVariant::Data>& emptyData() {
    static const auto empty = std::make_shared<const EpisodePlayVariant::Data>();
    return empty;
}

// A blank text comes back as an empty string, not nullopt, so value_or does not replace it.
std::optional<QString> trimmedText(const JsonObject& obj, std::string_view key) {
    auto v = obj.optString(key);
    if (v) *v = text::trim(*v);
    return v;
}

// The first key holding a value other than null, read as trimmed text.
std::optional<QString> firstTrimmedText(const JsonObject& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (!obj.value(key).isMissingOrNull()) return trimmedText(obj, key);
    return std::nullopt;
}

// The first key that is not null decides, even when its list is empty: "audioLanguages": [] hides
// a filled "audio".
QStringList firstLanguageList(const JsonObject& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const JsonValue v = obj.value(key);
        if (!v.isMissingOrNull()) return languageListFromJson(v);
    }
    return {};
}

// Shows at most four languages: en, fr, de, es, it gives "EN/FR/DE/ES".
QString upperJoined(const QStringList& languages) {
    QStringList upper;
    for (qsizetype i = 0; i < languages.size() && i < 4; ++i)
        upper.append(languages.at(i).toUpper());
    return upper.join(u'/');
}

// With upperCase only the parts are raised, so the needle must already be in upper case.
bool anyPartContains(const QStringList& parts, const QString& needle, bool upperCase) {
    for (const QString& p : parts)
        if ((upperCase ? p.toUpper() : p).contains(needle)) return true;
    return false;
}

} // namespace

EpisodePlayVariant::EpisodePlayVariant() : d(emptyData()) {}
EpisodePlayVariant::EpisodePlayVariant(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

QString EpisodePlayVariant::displayLabel() const {
    QStringList parts;
    const QString label = text::trim(d->label);
    if (!label.isEmpty()) parts.append(label);

    if (d->subtitle) {
        const QString subtitle = text::trim(*d->subtitle);
        if (!subtitle.isEmpty() && !label.contains(subtitle)) parts.append(subtitle);
    }

    // Two or more languages are added without looking at the earlier parts. A single one is
    // skipped when a part holds it: label "Dub EN" with audio "en" gains nothing.
    const QStringList& audio = d->audioLanguages;
    if (audio.size() >= 2) {
        parts.append(QStringLiteral("Audio ") + upperJoined(audio));
    } else if (audio.size() == 1) {
        const QString language = audio.first().toUpper();
        if (!anyPartContains(parts, language, true)) parts.append(QStringLiteral("Audio ") + language);
    }

    // Any part containing "SUB" in any letter case, such as the label "Subbed", is enough to leave
    // the languages out.
    if (!d->subtitleLanguages.isEmpty()) {
        const QString subs = upperJoined(d->subtitleLanguages);
        if (!anyPartContains(parts, QStringLiteral("SUB"), true) && !anyPartContains(parts, subs, true))
            parts.append(QStringLiteral("Subs ") + subs);
    }

    if (d->resolution) {
        const QString resolution = text::trim(*d->resolution);
        if (!resolution.isEmpty() && !anyPartContains(parts, resolution, false)) parts.append(resolution);
    }

    return parts.isEmpty() ? QStringLiteral("Version") : parts.join(QStringLiteral(" \u00B7 "));
}

void EpisodePlayVariant::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", d->id);
    w.field("label", d->label);
    w.field("playUrl", d->playUrl);
    w.field("subtitle", d->subtitle);
    w.field("resolution", d->resolution);
    w.field("videoCodec", d->videoCodec);
    w.field("audioCodec", d->audioCodec);
    w.field("hdr", d->hdr);
    w.field("torrentFile", d->torrentFile);
    w.field("audioLanguages", d->audioLanguages);
    w.field("subtitleLanguages", d->subtitleLanguages);
    if (!d->httpHeaders.isEmpty()) {
        w.key("httpHeaders");
        writePlaybackHeaders(w, d->httpHeaders);
    }
    w.endObject();
}

std::string EpisodePlayVariant::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

EpisodePlayVariant EpisodePlayVariant::fromJson(const JsonObject& obj) {
    Data data;
    data.id = trimmedText(obj, "id").value_or(QString());
    // "Version" stands in only when all four keys are missing or null. A blank "label" ends the
    // search and stays empty, which displayLabel tolerates.
    data.label =
        firstTrimmedText(obj, {"label", "title", "name", "resolution"}).value_or(QStringLiteral("Version"));
    data.playUrl = firstTrimmedText(obj, {"playUrl", "url"}).value_or(QString());
    data.subtitle = trimmedText(obj, "subtitle");
    data.resolution = trimmedText(obj, "resolution");
    data.videoCodec = trimmedText(obj, "videoCodec");
    data.audioCodec = trimmedText(obj, "audioCodec");
    data.hdr = trimmedText(obj, "hdr");
    data.torrentFile = firstTrimmedText(obj, {"torrentFile", "fileHint"});
    data.audioLanguages = firstLanguageList(obj, {"audioLanguages", "audio", "audioLangs"});
    data.subtitleLanguages =
        firstLanguageList(obj, {"subtitleLanguages", "subLanguages", "subtitleLangs", "subs"});
    // Takes the whole object rather than the value of one key, unlike the fields above.
    data.httpHeaders = catalogPlaybackHeadersFromJson(obj);
    return EpisodePlayVariant(std::move(data));
}

} // namespace zelv
