/*
 * Decides from a cloud entry's JSON whether it belongs in the catalogue. plexCloudMetadataIsListed
 * joins two judgements: whether the "Media" objects hold a real video, and whether an availability
 * entry says Plex itself plays the title. The availability side has three results, and the unknown
 * one is settled by the entry's type. The functions keep no state.
 */
#include "services/media_servers/plex_cloud_playable.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

QString textOf(const JsonObject& o, std::string_view key) {
    return o.value(key).textForm().trimmed().toLower();
}

// The text of the first key present.
QString firstText(const JsonObject& o, std::initializer_list<std::string_view> keys) {
    // Presence decides, not content: with a blank "platform" and a filled "title" the result is
    // blank, and "title" is never read.
    for (std::string_view k : keys)
        if (!o.value(k).isMissing()) return textOf(o, k);
    return {};
}

} // namespace

QList<JsonObject> plexAsMapList(const JsonValue& value) {
    QList<JsonObject> out;
    if (value.isObject()) {
        out.append(value.toObject());
    } else if (value.isArray()) {
        JsonValue element;
        for (auto walk = value.walkArray(); walk.next(element);)
            if (element.isObject()) out.append(element.toObject());
    }
    return out;
}

bool plexMediaLooksLikeVideo(const JsonObject& media) {
    // One filled key of the three is enough. Null is tested separately, so it does not count as
    // filled whatever its text form is.
    for (std::string_view k : {"protocol", "videoCodec", "container"})
        if (!media.value(k).textForm().trimmed().isEmpty() && !media.value(k).isNull()) return true;
    const std::optional<int64_t> duration = media.optInt("duration");
    // Without those keys only the length speaks: 60000 passes, 59999 or no duration does not.
    return duration.value_or(0) >= 60000;
}

bool plexMediaLooksLikeTrailer(const JsonObject& media) {
    const JsonValue extra = media.value("extraType");
    if (extra.isMissing()) return false;
    const QString t = extra.textForm().trimmed().toLower();
    return !(t.isEmpty() || t == u"0"_s || t == u"false"_s);
}

// Expects lower-case text, as firstText gives it. The first three words match anywhere, so
// "rental" is paid, while "tvod" must be the whole text.
bool plexOfferIsPaid(const QString& offer) {
    return offer.contains(u"buy"_s) || offer.contains(u"rent"_s) || offer.contains(u"purchase"_s) ||
           offer == u"tvod"_s;
}

bool plexAvailabilityIsPlexPlayable(const JsonObject& availability) {
    const QString platform = firstText(availability, {"platform", "platformInfo", "title"});
    const QString offer = firstText(availability, {"offerType", "offer"});
    // The order matters: a paid offer is refused even on Plex's own platform, and a named foreign
    // platform is refused even when free. The offer alone decides only when no platform is named.
    if (plexOfferIsPaid(offer)) return false;
    if (platform.contains(u"plex"_s)) return true;
    if (!platform.isEmpty()) return false;
    return offer == u"avod"_s || offer == u"free"_s;
}

std::optional<bool> plexCloudAvailabilityIsPlexHosted(const JsonObject& entry) {
    const JsonValue raw =
        entry.contains("Availability") ? entry.value("Availability") : entry.value("availability");
    const QList<JsonObject> list = plexAsMapList(raw);
    // No objects means unknown, not unavailable; plexCloudMetadataIsListed treats the two
    // differently.
    if (list.isEmpty()) return std::nullopt;
    bool any = false;
    for (const JsonObject& a : list)
        any = plexAvailabilityIsPlexPlayable(a) || any;
    return any;
}

bool plexCloudHasPlayableMedia(const JsonObject& entry) {
    for (const JsonObject& m : plexAsMapList(entry.value("Media")))
        if (!plexMediaLooksLikeTrailer(m) && plexMediaLooksLikeVideo(m)) return true;
    return false;
}

bool plexCloudMetadataIsListed(const JsonObject& entry) {
    const std::optional<bool> hosted = plexCloudAvailabilityIsPlexHosted(entry);
    // A show is listed unless its availability rules it out. Any other type needs a video or a
    // positive availability, so unknown counts against it, while a playable video outweighs a
    // negative availability.
    if (textOf(entry, "type") == u"show"_s) return hosted.value_or(true);
    return plexCloudHasPlayableMedia(entry) || hosted.value_or(false);
}

} // namespace zelv
