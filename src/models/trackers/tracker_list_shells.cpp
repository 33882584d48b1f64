/*
 * Sorts items without a play address by their list tags and id prefixes. The per-service
 * predicates read the item alone and share no state, so they can run in any order.
 * isTrackerListShell covers the same services and adds the Trakt and Plex rules, which have no
 * predicate of their own. trackerShellSourceLabel does not look at the play address: it names a
 * service for a playable item too, so ask a predicate first where that matters.
 */
#include "models/trackers/tracker_list_shells.h"

namespace zelv {

namespace {

// A play address of spaces counts as none, so such an item can still be a shell.
bool hasPlayUrl(const MediaItem& item) {
    return !item.playUrl().trimmed().isEmpty();
}

bool tagged(const MediaItem& item, const char16_t* tag) {
    return item.tags().contains(QString::fromUtf16(tag));
}

bool idStarts(const MediaItem& item, const char16_t* prefix) {
    return item.id().startsWith(QString::fromUtf16(prefix));
}

bool blank(const std::optional<QString>& text) {
    return !text || text->isEmpty();
}

} // namespace

bool isSimklWatchingShell(const MediaItem& item) {
    if (hasPlayUrl(item)) return false;
    // These tags win over "simkl-watching" and the id: "simkl:5" tagged "trakt-watchlist" is no
    // SIMKL watching shell, though isTrackerListShell still accepts it through the Trakt tag.
    if (tagged(item, u"simkl-plantowatch") || tagged(item, u"trakt-watchlist") ||
        tagged(item, u"plex-watchlist"))
        return false;
    // The colon keeps plan ids out: "simkl-plan:5" does not start with "simkl:".
    return tagged(item, u"simkl-watching") || idStarts(item, u"simkl:");
}

bool isSimklPlanShell(const MediaItem& item) {
    return !hasPlayUrl(item) && (tagged(item, u"simkl-plantowatch") || idStarts(item, u"simkl-plan:"));
}

bool isBetaseriesWatchingShell(const MediaItem& item) {
    return !hasPlayUrl(item) && (tagged(item, u"betaseries-watching") ||
                                 (idStarts(item, u"betaseries:") && !idStarts(item, u"betaseries-plan:")));
}

bool isBetaseriesPlanShell(const MediaItem& item) {
    return !hasPlayUrl(item) && (tagged(item, u"betaseries-plan") || idStarts(item, u"betaseries-plan:"));
}

bool isSerializdWatchingShell(const MediaItem& item) {
    return !hasPlayUrl(item) &&
           (tagged(item, u"serializd-watching") || idStarts(item, u"serializd:watching:"));
}

bool isSerializdWatchlistShell(const MediaItem& item) {
    return !hasPlayUrl(item) &&
           (tagged(item, u"serializd-watchlist") || idStarts(item, u"serializd:watchlist:"));
}

bool isLetterboxdWatchlistShell(const MediaItem& item) {
    return !hasPlayUrl(item) && (tagged(item, u"letterboxd-watchlist") || idStarts(item, u"letterboxd:"));
}

bool isTrackerListShell(const MediaItem& item) {
    if (hasPlayUrl(item)) return false;
    if (isSimklWatchingShell(item) || isSimklPlanShell(item)) return true;
    if (tagged(item, u"trakt-watchlist") || idStarts(item, u"trakt:")) return true;
    // A Plex watchlist entry that has Plex as origin and carries both a server item id and a
    // source id points at a real library item, so this rule passes over it; lacking either id, it
    // is a shell.
    if ((tagged(item, u"plex-watchlist") || idStarts(item, u"plex-watchlist:")) &&
        (item.origin() != MediaOrigin::plex || blank(item.serverItemId()) || blank(item.sourceId())))
        return true;
    if (tagged(item, u"serializd-watching") || tagged(item, u"serializd-watchlist") ||
        idStarts(item, u"serializd:"))
        return true;
    if (tagged(item, u"betaseries-watching") || tagged(item, u"betaseries-plan") ||
        idStarts(item, u"betaseries:") || idStarts(item, u"betaseries-plan:"))
        return true;
    return tagged(item, u"letterboxd-watchlist") || idStarts(item, u"letterboxd:");
}

QString trackerShellSourceLabel(const MediaItem& item) {
    struct Row {
        const char16_t* label;
        std::initializer_list<const char16_t*> tags;
        std::initializer_list<const char16_t*> prefixes;
    };
    // Row order decides when an item fits several services, and within a row tags are tried before
    // prefixes. The id "simkl:5" with the tag "trakt-watchlist" gives "SIMKL", because the first
    // row's prefix matches before the Trakt row is reached.
    static const Row rows[] = {
        {u"SIMKL", {u"simkl-watching", u"simkl-plantowatch"}, {u"simkl:", u"simkl-plan:"}},
        {u"Trakt", {u"trakt-watchlist"}, {u"trakt:"}},
        {u"Plex", {u"plex-watchlist"}, {u"plex-watchlist:"}},
        {u"Letterboxd", {u"letterboxd-watchlist"}, {u"letterboxd:"}},
        {u"Serializd", {u"serializd-watching", u"serializd-watchlist"}, {u"serializd:"}},
        {u"BetaSeries", {u"betaseries-watching", u"betaseries-plan"}, {u"betaseries:", u"betaseries-plan:"}},
    };
    for (const Row& row : rows) {
        for (const char16_t* tag : row.tags)
            if (tagged(item, tag)) return QString::fromUtf16(row.label);
        for (const char16_t* prefix : row.prefixes)
            if (idStarts(item, prefix)) return QString::fromUtf16(row.label);
    }
    return QStringLiteral("Watchlist");
}

} // namespace zelv
