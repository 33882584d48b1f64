/*
 * Holds three skip switches as an immutable value: a change makes a new object, and the JSON
 * written here reads back to the same switches.
 */
#include "storage/stores/skip_segment_settings.h"

#include "base/json.h"

namespace zelv {

SkipSegmentSettings SkipSegmentSettings::copyWith(const Changes& c) const {
    // A change left unset keeps the present value, while one set to false switches it off.
    Fields f = m;
    if (c.autoSkipIntro) f.autoSkipIntro = *c.autoSkipIntro;
    if (c.autoSkipRecap) f.autoSkipRecap = *c.autoSkipRecap;
    if (c.autoSkipCredits) f.autoSkipCredits = *c.autoSkipCredits;
    return SkipSegmentSettings(f);
}

void SkipSegmentSettings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("autoSkipIntro", m.autoSkipIntro);
    w.field("autoSkipRecap", m.autoSkipRecap);
    w.field("autoSkipCredits", m.autoSkipCredits);
    w.endObject();
}

std::string SkipSegmentSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SkipSegmentSettings SkipSegmentSettings::fromJson(const JsonObject& o) {
    // Filled by position, so the order must follow the declaration of Fields.
    return SkipSegmentSettings(Fields{o.boolOr("autoSkipIntro", false), o.boolOr("autoSkipRecap", false),
                                      o.boolOr("autoSkipCredits", false)});
}

} // namespace zelv
