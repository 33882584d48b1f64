/*
 * Builds and reads back the text id of a live channel: one method joins the prefix, trimmed
 * channel and optional start, the other splits them at the last "@".
 */
#include "services/media_servers/jellyfin_live_ids.h"

#include "services/media_servers/live_item_id_start_p.h"

namespace zelv {

QString JellyfinLiveIds::liveServerItemId(const QString& channelId, std::optional<DateTime> startAt) {
    return u"live:" + channelId.trimmed() + startSuffix(startAt);
}

std::optional<JellyfinLiveServerItemId> JellyfinLiveIds::parseLiveServerItemId(const QString& id) {
    if (!id.startsWith(u"live:")) return std::nullopt;
    const QStringView rest = QStringView(id).mid(5).trimmed();
    if (rest.isEmpty()) return std::nullopt;
    JellyfinLiveServerItemId out;
    const qsizetype at = rest.lastIndexOf(u'@');
    // An "@" in first place has no channel before it, so "live:@5" gives the channel "@5" and no
    // start.
    if (at < 1) {
        out.channelId = rest.toString();
        return out;
    }
    out.channelId = rest.left(at).trimmed().toString();
    if (const std::optional<int64_t> ms = readEpochMillis(rest.mid(at + 1), Blanks::allowed)) {
        if (!holdsTime(*ms)) return std::nullopt;
        out.start = DateTime::fromMillis(*ms, true);
    }
    return out;
}

} // namespace zelv
