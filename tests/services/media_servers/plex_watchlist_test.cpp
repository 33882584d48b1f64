// The Plex watchlist shelf: catalogue matches carry the tag once, unmatched titles become shells
// (playable through a cloud channel source when there is one), the first of an id wins, dated
// items come first; a relink that finds nothing gives back the very list.

#include "services/media_servers/plex_watchlist.h"

#include "services/media_servers/plex_service_settings.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Each item already carries the watchlist tag, ahead of "mine", so a matched item shows whether
// resolving adds the tag a second time or leaves the old one where it was.
MediaItem local(const QString& id, const QString& title, MediaKind kind, std::optional<int64_t> tmdb) {
    return MediaItem(MediaItem::Data{.id = id,
                                     .title = title,
                                     .playUrl = u"http://127.0.0.1:9/"_s + id,
                                     .kind = kind,
                                     .origin = MediaOrigin::iptvXtream,
                                     .tmdbId = tmdb,
                                     .tags = {u"plex-watchlist"_s, u"mine"_s}});
}

// The date is given in whole seconds and scaled to the microseconds DateTime takes, so 100 becomes
// 100000000. Without a date watchlistedAt stays unset, and the hit counts as undated when the
// shelf is sorted.
PlexWatchlistHit hit(const QString& key, const QString& title, bool show, std::optional<int64_t> tmdb,
                     std::optional<int64_t> at) {
    PlexWatchlistHit h;
    h.ratingKey = key;
    h.title = title;
    h.isShow = show;
    h.tmdbId = tmdb;
    h.artUrl = u"https://img.test/"_s + key;
    if (at) h.watchlistedAt = DateTime::fromMicros(*at * 1000000, true);
    return h;
}

// The id "fast" matters: a shell built over this source has to name it as its sourceId.
IptvSource cloud() {
    return IptvSource({.id = u"fast"_s,
                       .name = u"Plex"_s,
                       .type = IptvSourceType::plex,
                       .createdAt = DateTime::fromMicros(0, true),
                       .serverUrl = u"http://127.0.0.1:9"_s,
                       .password = u"tok"_s});
}

TEST(PlexWatchlist, ResolveMatchesShellsDeduplicatesAndSorts) {
    // The index holds film 949 as f1 and series 11 as s1. No hit below asks for 11, so s1 must
    // stay off the shelf: the index only answers hits and adds nothing by itself.
    auto index = std::make_shared<const SimklMatchIndex>(QList<MediaItem>{
        local(u"f1"_s, u"Heat"_s, MediaKind::vod, 949), local(u"s1"_s, u"Ran"_s, MediaKind::series, 11)});
    // k1 and k3 both lead to f1, since they are films with id 949. k5 has the same number but is a
    // show, so it becomes a shell, as do k2, whose id 5 is not in the index, and k4, which has no
    // id at all.
    const QList<PlexWatchlistHit> hits{hit(u"k1"_s, u"Heat"_s, false, 949, 100),
                                       hit(u"k2"_s, u"Unheld"_s, true, 5, std::nullopt),
                                       hit(u"k3"_s, u"Heat again"_s, false, 949, 300),
                                       hit(u"k4"_s, u"Alpha"_s, false, std::nullopt, std::nullopt),
                                       // A show's TMDB id never agrees with a film's.
                                       hit(u"k5"_s, u"Other"_s, true, 949, 200)};
    // No cloud source is passed, so a hit without a match has nothing to play through.
    const QList<MediaItem> shelf = runTask(resolvePlexWatchlistItemsAsync(hits, std::nullopt, index));
    QStringList ids;
    // Newest date first gives k5 (200), then f1 (100). Had k3 won over k1, f1 would be dated 300
    // and lead the shelf. Among the undated, Alpha (k4) comes before Unheld (k2) although k2 was
    // listed earlier.
    for (const MediaItem& m : shelf)
        ids << m.id();
    // The first hit of "f1" wins (dated 100); then undated by title.
    EXPECT_EQ(ids,
              (QStringList{u"plex-watchlist:k5"_s, u"f1"_s, u"plex-watchlist:k4"_s, u"plex-watchlist:k2"_s}));
    const MediaItem& heat = shelf.at(1);
    // The tag is taken out and put at the end, so it stands there once, after the item's own tag.
    EXPECT_EQ(heat.tags(), (QStringList{u"mine"_s, u"plex-watchlist"_s}));
    // local() sets no poster, so this one comes from the hit's artUrl; k1 in it shows again that
    // the first hit was kept.
    EXPECT_EQ(heat.posterUrl(), std::optional<QString>(u"https://img.test/k1"_s));
    // k2 was marked as a show, which makes the shell a series. With an empty play address and the
    // plain url origin it can be listed but not played.
    const MediaItem& unheld = shelf.at(3);
    EXPECT_EQ(unheld.kind(), MediaKind::series);
    EXPECT_TRUE(unheld.playUrl().isEmpty());
    EXPECT_EQ(unheld.origin(), MediaOrigin::url);
    EXPECT_FALSE(isPlexWatchlistPlayable(unheld));
}

TEST(PlexWatchlist, ShellsOfACloudSourcePlayThroughIt) {
    // The source turns the same kind of hit into a playable shell: the rating key becomes the
    // server item id, and the origin changes from url to plex.
    const MediaItem shell = plexWatchlistShell(hit(u"k9"_s, u"Far"_s, false, 7, 50), cloud());
    EXPECT_EQ(shell.origin(), MediaOrigin::plex);
    EXPECT_EQ(shell.serverItemId(), std::optional<QString>(u"k9"_s));
    EXPECT_EQ(shell.sourceId(), std::optional<QString>(u"fast"_s));
    // The expected origin is read from the current settings, so the test holds whatever address is
    // configured. Referer is that origin with a slash added, while Origin goes without one.
    const QString origin = PlexServiceSettings::current().webWatchOrigin;
    EXPECT_EQ(shell.httpHeaders().value(u"Origin"_s), origin);
    EXPECT_EQ(shell.httpHeaders().value(u"Referer"_s), origin + u'/');
    EXPECT_TRUE(isPlexWatchlistPlayable(shell));
}

TEST(PlexWatchlist, RelinkSwapsShellsAndKeepsAnUnchangedList) {
    // With an empty index only the cloud source can change the list.
    auto empty = std::make_shared<const SimklMatchIndex>(QList<MediaItem>{});
    // The list mixes a shell dated 100 with a catalogue item. The id 11 of f2 is in neither index
    // used here, so f2 has to come through each relink as it is.
    const auto shelf = std::make_shared<const QList<MediaItem>>(
        QList<MediaItem>{plexWatchlistShell(hit(u"k1"_s, u"Heat"_s, false, 949, 100), std::nullopt),
                         local(u"f2"_s, u"Ran"_s, MediaKind::vod, 11)});
    // Nothing matches and no cloud source: the very list.
    EXPECT_EQ(runTask(relinkPlexWatchlistItemsAsync(shelf, std::nullopt, empty)), shelf);
    // A cloud source makes the shell playable; the catalogue's item replaces it once it is there.
    const auto playable = runTask(relinkPlexWatchlistItemsAsync(shelf, cloud(), empty));
    ASSERT_NE(playable, shelf);
    EXPECT_TRUE(isPlexWatchlistPlayable(playable->at(0)));
    // Gaining a source leaves the shell's id alone, so the entry is still the same one to whoever
    // holds that id.
    EXPECT_EQ(playable->at(0).id(), u"plex-watchlist:k1"_s);
    // The relink below starts from the first list again, not from the playable one, so it shows a
    // shell without a source being replaced by the film with the same TMDB id 949.
    auto index = std::make_shared<const SimklMatchIndex>(
        QList<MediaItem>{local(u"f1"_s, u"Heat"_s, MediaKind::vod, 949)});
    const auto linked = runTask(relinkPlexWatchlistItemsAsync(shelf, std::nullopt, index));
    ASSERT_EQ(linked->size(), 2);
    EXPECT_EQ(linked->at(0).id(), u"f1"_s);
    // local() sets no lastWatchedAt, so the new item must take over the value of the shell it
    // replaces; otherwise the entry would lose its place among the dated ones.
    EXPECT_EQ(linked->at(0).lastWatchedAt(), shelf->at(0).lastWatchedAt());
    EXPECT_EQ(linked->at(1).id(), u"f2"_s);
}

} // namespace
} // namespace zelv::test
