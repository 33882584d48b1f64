// The continue-watching candidates and the identity keys of the home row, with a plain family
// rule in place of the catalogue's.

#include "models/recommendations/home_continue_watching.h"
#include "models/sync/history_sync_data.h"
#include "services/metadata/local_recommender.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// item() uses the id as title when none is given, so in most rows below the family is simply the
// id in lower case, and two items share a family only when their titles agree.
std::optional<QString> titleFamily(const MediaItem& item) {
    return item.title().toLower();
}
QStringList noAliases(const MediaItem&) {
    return {};
}
QString lower(const QString& title) {
    return title.toLower();
}
// The order is family rule, aliases, then title folding. With no aliases, a match below can't come
// from an alternative title.
const TitleKeys kKeys{&titleFamily, &noAliases, &lower};

// The id and progress given here overwrite those in extra, while a title in extra is kept.
// watchedDay is a day of January 2026; 0 leaves the item undated.
MediaItem item(const QString& id, double progress, int64_t watchedDay, MediaItem::Data extra = {}) {
    MediaItem::Data d = std::move(extra);
    d.id = id;
    if (d.title.isEmpty()) d.title = id;
    d.progress = progress;
    if (watchedDay > 0) d.lastWatchedAt = DateTime::utc(2026, 1, int(watchedDay));
    return MediaItem(d);
}

TEST(LocalRecommenderContinue, CandidatesAreSortedAndOnePerKey) {
    struct Case {
        double progress;
        bool upNext, episode, candidate;
    };
    // Both bounds are exclusive: 0.02 and 0.95 are out, 0.021 is in. The up-next tag lets an item
    // with no progress in, but only when it is an episode, and it does not help one that is nearly
    // finished (0.96).
    for (const Case& c : QList<Case>{{0.02, false, false, false},
                                     {0.021, false, false, true},
                                     {0.95, false, false, false},
                                     {0.0, true, true, true},
                                     {0.96, true, true, false},
                                     {0.0, true, false, false}}) {
        MediaItem::Data d;
        // A season number is all that makes the item an episode here; its kind stays the default.
        if (c.episode) d.seasonNumber = 1;
        if (c.upNext) d.tags = {LocalRecommender::kUpNextTag};
        EXPECT_EQ(LocalRecommender::isContinueWatchingCandidate(item(u"x"_s, c.progress, 1, d)), c.candidate)
            << c.progress;
    }
    MediaItem::Data ep;
    ep.seriesId = u"s"_s;
    ep.seasonNumber = 1;
    // e1 and e2 belong to the series "s", so one row stands for both, and the later one (day 5
    // over day 3) is kept. The rest follow by day, 4 then 2, and the undated item goes last.
    const QList<MediaItem> history{item(u"old"_s, 0.5, 2), item(u"undated"_s, 0.5, 0),
                                   item(u"e1"_s, 0.3, 3, ep), item(u"e2"_s, 0.3, 5, ep),
                                   item(u"new"_s, 0.5, 4)};
    QStringList ids;
    for (const MediaItem& i : LocalRecommender().continueWatching(history, kKeys))
        ids << i.id();
    EXPECT_EQ(ids, (QStringList{u"e2"_s, u"new"_s, u"old"_s, u"undated"_s}));
}

TEST(HomeContinueWatching, KeysAndTheRowFromTheSnapshot) {
    MediaItem::Data ep;
    ep.seriesId = u"show"_s;
    ep.episodeNumber = 2;
    const QSet<QString> keys = HomeContinueWatching::identityKeys(item(u"e"_s, 0.5, 1, ep), kKeys);
    // An episode also yields its series' id as an id key, so it meets the series item itself as
    // well as its sibling episodes.
    EXPECT_TRUE(keys.contains(u"id:show"_s));
    EXPECT_TRUE(keys.contains(u"series:show"_s));
    // The title "Show" passes through the folding function before the year is joined to it, which
    // gives show|2020.
    MediaItem::Data series;
    series.kind = MediaKind::series;
    series.title = u"Show"_s;
    series.year = 2020;
    EXPECT_TRUE(HomeContinueWatching::identityKeys(item(u"show"_s, 0, 0, series), kKeys)
                    .contains(u"series-title:show|2020"_s));

    // All three have the same day and progress, so dates can't decide between them.
    const QList<MediaItem> snapshot{item(u"a"_s, 0.5, 1), item(u"b"_s, 0.5, 1), item(u"c"_s, 0.5, 1)};
    // The support set covers b and c but not a, which makes a the item that shows whether support
    // was asked for.
    const QSet<QString> support =
        HomeContinueWatching::keySet({item(u"b"_s, 0.5, 1), item(u"c"_s, 0.5, 1)}, kKeys);
    auto idsOf = [](const QList<MediaItem>& rows) {
        QStringList out;
        for (const MediaItem& r : rows)
            out << r.id();
        return out;
    };
    // With the flag true, the snapshot is used even though the support set is empty. Item a is
    // left out because the fifth argument holds an item with the same keys, here with no progress.
    EXPECT_EQ(idsOf(HomeContinueWatching::resolve({}, {}, true, snapshot, {item(u"a"_s, 0, 0)}, kKeys)),
              (QStringList{u"b"_s, u"c"_s}));
    // With the flag false, a snapshot item needs support, and an empty set supports none.
    EXPECT_TRUE(HomeContinueWatching::resolve({}, {}, false, snapshot, {}, kKeys).isEmpty());
    EXPECT_EQ(idsOf(HomeContinueWatching::resolve(support, {}, false, snapshot, {}, kKeys)),
              (QStringList{u"b"_s, u"c"_s}));
    // An item in the second argument leads the row and is not repeated from the snapshot: c comes
    // first, then b, while a still lacks support.
    EXPECT_EQ(
        idsOf(HomeContinueWatching::resolve(support, {item(u"c"_s, 0.5, 1)}, false, snapshot, {}, kKeys)),
        (QStringList{u"c"_s, u"b"_s}));
}

TEST(HistorySyncData, UrlTombstoneKeys) {
    // Blanks around the address are cut before the prefix is added, so the same path gives the
    // same key. An address of blanks alone gives no key rather than a bare "url:".
    EXPECT_EQ(HistorySyncData::urlTombstoneKey(u"  /m/a.mkv "_s), u"url:/m/a.mkv"_s);
    EXPECT_FALSE(HistorySyncData::urlTombstoneKey(u"   "_s));
}

} // namespace
} // namespace zelv
