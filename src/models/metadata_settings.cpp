/*
 * Makes changed copies of the metadata settings and converts them to and from a flat JSON object.
 * The member names used by the writer and the reader must stay the same on both sides, or a stored
 * setting silently returns to its default.
 */
#include "models/metadata_settings.h"

namespace zelv {

MetadataSettings MetadataSettings::copyWith(const Changes& c) const {
    // Starts from a copy, so the current object stays untouched. For each setting an empty
    // optional keeps the old value, while one holding false is a real change and switches the
    // setting off.
    Fields f = m;
    f.provider = c.provider.value_or(f.provider);
    f.enrichMediaServers = c.enrichMediaServers.value_or(f.enrichMediaServers);
    f.wantSimklLink = c.wantSimklLink.value_or(f.wantSimklLink);
    f.wantTraktLink = c.wantTraktLink.value_or(f.wantTraktLink);
    f.wantSerializdLink = c.wantSerializdLink.value_or(f.wantSerializdLink);
    f.wantBetaseriesLink = c.wantBetaseriesLink.value_or(f.wantBetaseriesLink);
    f.simklScrobbleEnabled = c.simklScrobbleEnabled.value_or(f.simklScrobbleEnabled);
    f.serializdScrobbleEnabled = c.serializdScrobbleEnabled.value_or(f.serializdScrobbleEnabled);
    return MetadataSettings(f);
}

void MetadataSettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    // Stored by name, so reordering the enum does not change the meaning of saved settings.
    w.field("provider", toName(m.provider));
    w.field("enrichMediaServers", m.enrichMediaServers);
    w.field("wantSimklLink", m.wantSimklLink);
    w.field("wantTraktLink", m.wantTraktLink);
    w.field("wantSerializdLink", m.wantSerializdLink);
    w.field("wantBetaseriesLink", m.wantBetaseriesLink);
    w.field("simklScrobbleEnabled", m.simklScrobbleEnabled);
    w.field("serializdScrobbleEnabled", m.serializdScrobbleEnabled);
    w.endObject();
}

std::string MetadataSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

MetadataSettings MetadataSettings::fromJson(const JsonObject& o) {
    // A fresh Fields supplies the fallbacks: with simklScrobbleEnabled absent from the JSON, the
    // result is true.
    Fields f;
    // An unknown provider name is tolerated and leaves the default, simkl, in place.
    if (const auto name = o.optString("provider"))
        f.provider = metadataProviderIdFromName(*name).value_or(f.provider);
    f.enrichMediaServers = o.boolOr("enrichMediaServers", f.enrichMediaServers);
    f.wantSimklLink = o.boolOr("wantSimklLink", f.wantSimklLink);
    f.wantTraktLink = o.boolOr("wantTraktLink", f.wantTraktLink);
    f.wantSerializdLink = o.boolOr("wantSerializdLink", f.wantSerializdLink);
    f.wantBetaseriesLink = o.boolOr("wantBetaseriesLink", f.wantBetaseriesLink);
    f.simklScrobbleEnabled = o.boolOr("simklScrobbleEnabled", f.simklScrobbleEnabled);
    f.serializdScrobbleEnabled = o.boolOr("serializdScrobbleEnabled", f.serializdScrobbleEnabled);
    return MetadataSettings(f);
}

} // namespace zelv
