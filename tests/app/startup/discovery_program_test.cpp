// The TMDB shelves as the program builds them, over a TMDB of ours on 127.0.0.1 installed as the
// service's address: the trending and popular rows hold only titles the playlist carries; a
// failed popular-series read leaves the films and is asked again a minute later (on the
// injected clock), while the films' row stands; TMDB's similar titles of a watched film lead
// the recommendations, and a failed similar read is asked again a minute on; a signed-in Trakt
// account's recommendations boost a title without any TMDB key; a saved key starts the rows
// again.

#include "app/startup/program_library.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/home/discovery_shelves.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"
#include "services/trackers/trakt/trakt_service_settings.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_json_server.h"
#include "support/fake_tracker_server.h"
#include "support/tmdb_fixtures.h"

namespace zelv::test {
namespace {

// Keeps the order of the list, so comparing the result checks the ranking of a row as well as its
// titles.
QStringList titlesOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.title());
    return out;
}

class ProgramDiscovery : public ProgramLibrary {
protected:
    void serve() override {
        // The file goes into the folder nginx serves, and the tests add it as /list.m3u. Each film
        // carries a tmdb number, the same id the TMDB and Trakt answers use, such as 777 for Dark
        // City.
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write("#EXTM3U\n"
                       "#EXTINF:-1 tmdb=\"603\" group-title=\"Movies\",The Matrix (1999)\n"
                       "http://127.0.0.1:9/movie/603.mp4\n"
                       "#EXTINF:-1 tmdb=\"604\" group-title=\"Movies\",The Matrix Reloaded (2003)\n"
                       "http://127.0.0.1:9/movie/604.mp4\n"
                       "#EXTINF:-1 tmdb=\"777\" group-title=\"Movies\",Dark City (1998)\n"
                       "http://127.0.0.1:9/movie/777.mp4\n"
                       "#EXTINF:-1 tmdb=\"11\" group-title=\"Movies\",Local Only (2010)\n"
                       "http://127.0.0.1:9/movie/11.mp4\n");
        playlist.close();
        // The shared fixtures go in first, for the key k1; the two answers after them are this
        // class's own. Film 603 gets one similar title, 777, and no recommendations, so what TMDB
        // suggests for it comes from the similar list.
        tmdb::serve(tmdbServer, "k1");
        tmdbServer.set("/3/movie/603/similar",
                       R"({"results":[{"id":777,"title":"Dark City","release_date":"1998"}]})");
        tmdbServer.set("/3/movie/603/recommendations", R"({"results":[]})");
        TmdbServiceSettings hosts;
        hosts.apiBase = QUrl(tmdbServer.baseUrl());
        hosts.imageBase = QUrl(u"https://img.test"_s);
        TmdbServiceSettings::install(hosts);
    }

    // Asks the rows until a build has stored them; the queue's low-priority spacing passes on
    // the injected timers.
    bool built(int afterStamp) {
        // Asking for the row is what starts a build, so it is asked in each round. The stamp has
        // to pass afterStamp because the other two conditions can still hold from an earlier
        // build, which would end the wait too soon.
        return advanceUntil([&] {
            lib->home().discovery().tmdbTrendingShelf();
            return lib->tmdbDiscoveryAttempted() && !lib->home().discovery().running() &&
                   lib->tmdbDiscoveryStamp() > afterStamp;
        });
    }

    // Matches the start of the title and takes the first hit, so the year belongs in the argument:
    // "The Matrix" alone would fit two films. Without a match the test is marked failed but goes
    // on with an empty item, since ADD_FAILURE does not stop it.
    MediaItem film(const QString& title) {
        for (const MediaItem& m : runTask(lib->vodDb().pageItems({.series = false})))
            if (m.title().startsWith(title)) return m;
        ADD_FAILURE() << "no " << title.toStdString();
        return {};
    }

    FakeJsonServer tmdbServer;
};

TEST_F(ProgramDiscovery, TrendingAndPopularHoldOnlyLocalTitles) {
    start();
    const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    EXPECT_TRUE(lib->home().discovery().tmdbTrendingShelf().isEmpty()) << "no key, no rows";
    EXPECT_EQ(tmdbServer.requests().size(), 0u);

    // Read before the key is saved: the save leads to a new build, and a stamp read later could
    // already include it.
    int stamp = lib->tmdbDiscoveryStamp();
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u"k1"_s)));
    ASSERT_TRUE(built(stamp));
    EXPECT_EQ(titlesOf(lib->home().discovery().tmdbTrendingShelf()), (QStringList{u"The Matrix (1999)"_s}));
    EXPECT_EQ(titlesOf(lib->home().discovery().tmdbPopularShelf()),
              (QStringList{u"The Matrix (1999)"_s, u"The Matrix Reloaded (2003)"_s}));
    EXPECT_EQ(tmdbServer.count("/3/tv/popular"), 1);

    // A failed popular-series read: the films stay, and the series are asked again a minute on.
    tmdbServer.set("/3/tv/popular", "{}", 500);
    stamp = lib->tmdbDiscoveryStamp();
    // The key is the same as before; saving it again still brings a new build.
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u"k1"_s)));
    // The stamp moves on although one read failed, so a partly failed build is stored with what it
    // has.
    ASSERT_TRUE(built(stamp));
    EXPECT_EQ(titlesOf(lib->home().discovery().tmdbPopularShelf()),
              (QStringList{u"The Matrix (1999)"_s, u"The Matrix Reloaded (2003)"_s}));
    EXPECT_EQ(tmdbServer.count("/3/tv/popular"), 2);
    for (int i = 0; i < 5; ++i)
        lib->home().discovery().tmdbPopularShelf();
    EXPECT_FALSE(lib->home().discovery().running()) << "not again within the minute";
    EXPECT_EQ(tmdbServer.count("/3/tv/popular"), 2);
    // Moves the injected clock until the retry goes out. The row has to be asked in each round, as
    // that is what lets the retry start.
    ASSERT_TRUE(advanceUntil([&] {
        lib->home().discovery().tmdbPopularShelf();
        return tmdbServer.count("/3/tv/popular") == 3;
    }));
    // The retry reads the films again as well: the first build, the failed one and the retry make
    // 3.
    EXPECT_EQ(tmdbServer.count("/3/movie/popular"), 3);
}

TEST_F(ProgramDiscovery, SimilarTitlesOfAWatchedFilmLeadTheRecommendations) {
    start();
    const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    // The film previews, as the home screen loads them.
    runTask(lib->vod().groups().ensureVodGroupIndex());
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u"k1"_s)));
    // Film 603, watched to the end (1.0), is the one whose similar titles are then asked for.
    runTask(lib->history().recordProgress(film(u"The Matrix (1999)"_s), 1.0));
    // The call returns what is there and lets the remote run start, so it is repeated until boosts
    // have come and the run is over. A list read earlier could still lack them.
    ASSERT_TRUE(advanceUntil([&] {
        lib->home().recommendations().recommendations();
        return !lib->home().recommendations().remoteBoosts().isEmpty() &&
               !lib->home().recommendations().remoteBoostsRunning();
    }));
    EXPECT_EQ(tmdbServer.count("/3/movie/603/similar"), 1);
    const QList<MediaItem> recommended = lib->home().recommendations().recommendations();
    ASSERT_FALSE(recommended.isEmpty());
    EXPECT_EQ(recommended.first().title(), u"Dark City (1998)"_s);
}

TEST_F(ProgramDiscovery, AFailedSimilarReadIsAskedAgainAMinuteOn) {
    start();
    const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    runTask(lib->vod().groups().ensureVodGroupIndex());
    // Set before the key and the watched film, so the first run already meets the failure.
    tmdbServer.set("/3/movie/603/similar", "{}", 500);
    runTask(lib->saveTmdbCredentials(TmdbCredentials(u"k1"_s)));
    runTask(lib->history().recordProgress(film(u"The Matrix (1999)"_s), 1.0));
    // The boosts stay empty here, so they cannot signal the end. The recommendations read can: it
    // is made despite the failed similar read, and after it the run only has to stop.
    ASSERT_TRUE(advanceUntil([&] {
        lib->home().recommendations().recommendations();
        return tmdbServer.count("/3/movie/603/recommendations") == 1 &&
               !lib->home().recommendations().remoteBoostsRunning();
    }));
    EXPECT_TRUE(lib->home().recommendations().remoteBoosts().isEmpty());
    EXPECT_EQ(tmdbServer.count("/3/movie/603/similar"), 1);
    tmdbServer.set("/3/movie/603/similar",
                   R"({"results":[{"id":777,"title":"Dark City","release_date":"1998"}]})");
    // The same inputs: only the minute brings the run back.
    ASSERT_TRUE(advanceUntil([&] {
        lib->home().recommendations().recommendations();
        return !lib->home().recommendations().remoteBoosts().isEmpty();
    }));
    // One failed read and one after the wait; a higher count would mean the run was repeated too
    // early.
    EXPECT_EQ(tmdbServer.count("/3/movie/603/similar"), 2);
    EXPECT_EQ(lib->home().recommendations().recommendations().first().title(), u"Dark City (1998)"_s);
}

// Nothing is watched and no TMDB key is saved, so the boost can come from Trakt alone.
TEST_F(ProgramDiscovery, ASignedInTraktAccountsRecommendationsLeadWithoutATmdbKey) {
    FakeTrackerServer trakt;
    trakt.set("GET", "/recommendations/movies",
              R"([{"title":"Dark City","year":1998,"ids":{"trakt":7,"tmdb":777}}])");
    // The shows and both watchlists are empty, which leaves Dark City as the one title Trakt
    // names. Its tmdb id 777 leads to the playlist's film.
    trakt.set("GET", "/recommendations/shows", "[]");
    trakt.set("GET", "/sync/watchlist/movies", "[]");
    trakt.set("GET", "/sync/watchlist/shows", "[]");
    TraktServiceSettings hosts;
    hosts.apiBase = QUrl(trakt.baseUrl());
    TraktServiceSettings::install(hosts);
    start();
    const IptvSource source = runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    runTask(lib->vod().groups().ensureVodGroupIndex());
    runTask(TrackerAccounts::saveTraktCredentials(
        *lib, TraktCredentials({.clientId = u"cid"_s, .clientSecret = u"sec"_s, .accessToken = u"tok"_s})));
    ASSERT_TRUE(advanceUntil([&] {
        lib->home().recommendations().recommendations();
        return !lib->home().recommendations().remoteBoosts().isEmpty() &&
               !lib->home().recommendations().remoteBoostsRunning();
    }));
    EXPECT_EQ(trakt.count("/recommendations/movies"), 1);
    EXPECT_EQ(trakt.requests("GET", "/recommendations/movies").front().header("authorization"), "Bearer tok");
    EXPECT_EQ(tmdbServer.requests().size(), 0u) << "no TMDB key, nothing asked of TMDB";
    EXPECT_EQ(lib->home().recommendations().recommendations().first().title(), u"Dark City (1998)"_s);
    TraktServiceSettings::restoreDefaults();
}

} // namespace
} // namespace zelv::test
