/*
 * Copies, bounds and serializes a profile's download settings. copyWith returns a new object and
 * leaves the old one as it was, while writeJson and fromJson form a pair that shares its key
 * names, so a key changed in one must change in the other.
 */
#include "storage/stores/download_settings.h"

#include "base/json.h"

#include <algorithm>

namespace zelv {

// The stored count itself is not corrected: 0 gives 1 here and 25 gives 10, while
// downloadAheadCount() and the JSON still show 0 and 25.
int64_t DownloadSettings::aheadCountClamped() const {
    return std::clamp<int64_t>(m.downloadAheadCount, 1, 10);
}

// Tests whether each optional is set, not its value, so false, 0 or a zero pad replaces the old
// value like any other.
DownloadSettings DownloadSettings::copyWith(const Changes& c) const {
    Fields f = m;
    if (c.downloadAheadWhileWatching) f.downloadAheadWhileWatching = *c.downloadAheadWhileWatching;
    if (c.downloadAheadCount) f.downloadAheadCount = *c.downloadAheadCount;
    if (c.wifiOnly) f.wifiOnly = *c.wifiOnly;
    if (c.removeAfterWatch) f.removeAfterWatch = *c.removeAfterWatch;
    if (c.downloadNewOnUpdate) f.downloadNewOnUpdate = *c.downloadNewOnUpdate;
    if (c.dvrPadBefore) f.dvrPadBefore = *c.dvrPadBefore;
    if (c.dvrPadAfter) f.dvrPadAfter = *c.dvrPadAfter;
    return DownloadSettings(f);
}

void DownloadSettings::writeJson(JsonWriter& w) const {
    using std::chrono::duration_cast;
    using std::chrono::minutes;
    w.beginObject();
    w.field("downloadAheadWhileWatching", m.downloadAheadWhileWatching);
    w.field("downloadAheadCount", m.downloadAheadCount);
    w.field("wifiOnly", m.wifiOnly);
    w.field("removeAfterWatch", m.removeAfterWatch);
    w.field("downloadNewOnUpdate", m.downloadNewOnUpdate);
    // A pad of 90 seconds is written as 1 and read back as 60 seconds; one of 30 seconds is
    // written as 0 and stays zero, not the default.
    w.field("dvrPadBeforeMinutes", int64_t(duration_cast<minutes>(m.dvrPadBefore).count()));
    w.field("dvrPadAfterMinutes", int64_t(duration_cast<minutes>(m.dvrPadAfter).count()));
    w.endObject();
}

std::string DownloadSettings::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

DownloadSettings DownloadSettings::fromJson(const JsonObject& o) {
    // A default-built Fields supplies the fallbacks, so the default values are stated in the
    // struct alone.
    const Fields d;
    Fields f;
    f.downloadAheadWhileWatching = o.boolOr("downloadAheadWhileWatching", d.downloadAheadWhileWatching);
    f.downloadAheadCount = o.intOr("downloadAheadCount", d.downloadAheadCount);
    f.wifiOnly = o.boolOr("wifiOnly", d.wifiOnly);
    f.removeAfterWatch = o.boolOr("removeAfterWatch", d.removeAfterWatch);
    f.downloadNewOnUpdate = o.boolOr("downloadNewOnUpdate", d.downloadNewOnUpdate);
    // Without the key, f keeps the pad it was built with.
    if (auto v = o.optInt("dvrPadBeforeMinutes")) f.dvrPadBefore = std::chrono::minutes(*v);
    if (auto v = o.optInt("dvrPadAfterMinutes")) f.dvrPadAfter = std::chrono::minutes(*v);
    return DownloadSettings(f);
}

} // namespace zelv
