// The tracker sync through the program's library, against tracker servers of ours on 127.0.0.1
// installed as the services' addresses and an Xtream source holding a series and two films:
// - SIMKL, signed in with a client id of the user's own: saving the credentials runs a forced
//   sync that puts the local series on the watching shelf and a title no source holds there as
//   a shell, keeps SIMKL's statuses, resumes a film paused on SIMKL at its position, and puts
//   nothing in the history for a show finished on SIMKL. A failed list keeps the shelves and the
//   statuses and stores no stamps, so the next run asks again; a refused token marks the account
//   and stops the unforced runs.
// - Trakt: the watchlist shelf; a run on unchanged stamps asks only for them.
// - Scrobbles: a finished episode goes to SIMKL's history once; offline it is queued, survives a
//   new composition and goes out when the link returns.
// - A Letterboxd export made by libzip: its watchlist shelf and completed statuses, none of it in
//   the history; then cleared.
// - Without a SIMKL client id of the build's or the user's, SIMKL is never asked.
// - Serializd: both shelves, the statuses of its five lists and the user name the service gives;
//   a failed read keeps them; signing out drops only Serializd's.
// - BetaSeries: both shelves and the statuses of its four lists; one failed list keeps them; a
//   key saved without a token empties them.
// - The Plex watchlist with the token of the cloud channel provider's source, its shell playable
//   through that source; a source of blanks gives no token and no request.
// - Adding a Plex source reads the account's watchlist at once with the source's token.
// - A custom catalogue with a search of its own (nginx): a tapped shell no local title matches is
//   found through that search (16 hits asked); after a SIMKL sync, the shells of both shelves are
//   linked through it (8 hits a search) and saved.

#include "app/startup/program_library.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_prefetch.h"
#include "models/tracker_status_entry.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/media_servers/plex_service_settings.h"
#include "services/media_servers/plex_watchlist.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_plex_server.h"
#include "support/fake_tracker_server.h"
#include "support/log_capture.h"

#include <zip.h>

#include <map>
#include <string>

namespace zelv::test {
namespace {

// The device's links as the test sets them; a change reaches the library as the platform's does.
class FakeConnectivity final : public NetworkConnectivity {
public:
    void subscribe(const void* owner, Listener listener) override {
        m_listeners[owner] = std::move(listener);
    }
    void unsubscribe(const void* owner) override { m_listeners.erase(owner); }
    std::optional<QList<ConnectivityLink>> currentLinks() const override { return links; }
    void change(QList<ConnectivityLink> now) {
        links = now;
        const auto listeners = m_listeners;
        for (const auto& [owner, listener] : listeners)
            listener(now);
    }
    QList<ConnectivityLink> links{ConnectivityLink::ethernet};

private:
    std::map<const void*, Listener> m_listeners;
};

QByteArray makeZip(const QList<std::pair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        zip_source_t* s = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        if (zip_file_add(archive, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    QByteArray out;
    zip_source_open(buffer);
    char chunk[65536];
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

const char* kActivities = R"({"tv":{"all":"2026-02-01","watching":"2026-02-01","plantowatch":"2026-02-01",
    "completed":"2026-02-01","dropped":"2026-01-01","hold":"2026-01-01"},
    "anime":{"all":"2026-01-01"},"movies":{"all":"2026-02-01","plantowatch":"2026-02-01",
    "completed":"2026-01-01","dropped":"2026-01-01"},"playback":{"all":"2026-02-02"}})";

class ProgramTrackerSync : public ProgramLibrary {
protected:
    void SetUp() override {
        connectivity = fake;
        ProgramLibrary::SetUp();
        if (IsSkipped()) return;
        installTrackerHosts(trackers.baseUrl());
    }

    void serve() override {
        ProgramLibrary::serve();
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
        xtream.setVodCategories(R"([{"category_id":"30","category_name":"Films"}])");
        xtream.setVodStreams(R"([{"stream_id":43,"name":"Forty-Three","category_id":"30",
                                  "container_extension":"mp4"},
                                 {"stream_id":44,"name":"Forty-Four","category_id":"30",
                                  "container_extension":"mp4"}])");
    }

    // The library with the Xtream source synced.
    void startWithSource() {
        start();
        ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
        SourceAddOptions add;
        add.epgEnabled = false;
        add.vodEnabled = true;
        const IptvSource a = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"A"_s,
                                                                    u"alice"_s, u"s3cret"_s, add));
        ASSERT_TRUE(settleLiveFill(a.id()));
        sourceId = a.id();
        // The films and series, fetched by the worker into the on-demand database.
        runTask(lib->sync().syncSource(a.id(), false, u"manual"_s, true));
        ASSERT_TRUE(advanceUntil([&] { return lib->vodFetchSourceIds().contains(a.id()); }));
        timers.advance(VodPrefetch::kPrefetchPause);
        ASSERT_TRUE(spinUntil([&] { return !lib->vodFetchSourceIds().contains(a.id()); }));
        ASSERT_EQ(runTask(lib->vodDb().countItems()), 3);
    }

    // SIMKL's answers for an account watching Forty-Two and a show no source holds, planning a
    // film no source holds, having finished another show and paused Forty-Three at 40 %.
    void serveSimkl() {
        trackers.set("GET", "/sync/activities", kActivities);
        trackers.set("GET", "/sync/all-items/shows/watching", R"({"shows":[
            {"status":"watching","show":{"title":"Forty-Two","ids":{"simkl":4201}},
             "watched_episodes_count":1,"total_episodes_count":6,"last_watched_at":"2026-02-01T10:00:00Z"},
            {"status":"watching","show":{"title":"Nowhere Show","year":2020,"ids":{"simkl":9901,"tmdb":"99001"}},
             "watched_episodes_count":2,"total_episodes_count":8,"last_watched_at":"2026-01-20T10:00:00Z"}]})");
        trackers.set("GET", "/sync/all-items/anime/watching", "{}");
        trackers.set("GET", "/sync/all-items/movies/plantowatch", R"({"movies":[
            {"status":"plantowatch","movie":{"title":"Nowhere Film","year":2019,"ids":{"simkl":9902}}}]})");
        trackers.set("GET", "/sync/all-items/shows/plantowatch", "{}");
        trackers.set("GET", "/sync/all-items/anime/plantowatch", "{}");
        for (const char* status : {"dropped", "hold"})
            for (const char* type : {"shows", "anime", "movies"})
                trackers.set("GET", std::string("/sync/all-items/") + type + "/" + status, "{}");
        trackers.set("GET", "/sync/all-items/shows/completed", R"({"shows":[
            {"status":"completed","show":{"title":"Finished Show","year":2018,"ids":{"simkl":9903}},
             "watched_episodes_count":10,"total_episodes_count":10}]})");
        trackers.set("GET", "/sync/all-items/anime/completed", "{}");
        trackers.set("GET", "/sync/all-items/movies/completed", "{}");
        trackers.set("GET", "/sync/playback", R"([{"progress":40,"paused_at":"2026-02-02T09:00:00Z",
            "movie":{"title":"Forty-Three","ids":{"simkl":4301}}}])");
        trackers.set("POST", "/sync/history", "{}", 201);
    }

    // Saving the credentials starts a forced sync; this waits for its end.
    void signInSimkl() {
        const int before = lib->trackers().finishedRuns(TrackerAccount::simkl);
        drive(TrackerAccounts::saveSimklCredentials(
            *lib, SimklCredentials({.clientId = u"own-simkl"_s, .accessToken = u"stok"_s})));
        ASSERT_TRUE(
            advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::simkl) > before; }));
    }

    MediaItem film43() const {
        MediaItem::Data d;
        d.id = u"43"_s;
        d.title = u"Forty-Three"_s;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = sourceId;
        d.streamId = u"43"_s;
        d.playUrl = xtream.baseUrl() + u"/movie/alice/s3cret/43.mp4"_s;
        return MediaItem(std::move(d));
    }

    QList<TrackerStatusEntry> statusesOf(const QString& source) const {
        QList<TrackerStatusEntry> out;
        for (const TrackerStatusEntry& e : lib->startup().sectionState().trackers.statuses)
            if (e.source() == source) out.append(e);
        return out;
    }

    // Runs the task with the injected clock moving a second at a time (the queue's pauses and
    // the sign-in's waits are on that clock).
    template <typename T> T drive(QCoro::Task<T> task) {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
        std::exception_ptr error;
        bool done = false;
        QCoro::Task<> wrapped = [](QCoro::Task<T> t, decltype(out)* o, std::exception_ptr* e,
                                   bool* d) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(t);
                    o->emplace(true);
                } else {
                    o->emplace(co_await std::move(t));
                }
            } catch (...) {
                *e = std::current_exception();
            }
            *d = true;
        }(std::move(task), &out, &error, &done);
        const bool finished = advanceUntil([&] { return done; });
        EXPECT_TRUE(finished);
        if (error) std::rethrow_exception(error);
        if (!finished) throw std::runtime_error("the task did not finish");
        if constexpr (!std::is_void_v<T>) return std::move(*out);
    }

    // Moves the clock on without running the timers due on the way (they run as the loop turns).
    void skipMinutes(int minutes) {
        clock.set(DateTime::fromMicros(clock.now().micros() + int64_t(minutes) * 60 * 1000000, false));
    }

    // A custom catalogue whose own search answers both titles SIMKL holds and no source does.
    IptvSource addSearchCatalogue() {
        QDir().mkpath(nginx->root() + u"/cat"_s);
        QFile root(nginx->root() + u"/cat/catalog.json"_s);
        EXPECT_TRUE(root.open(QIODevice::WriteOnly));
        root.write(R"({"name":"Films","version":2,"capabilities":["search"],"items":[]})");
        root.close();
        QFile page(nginx->root() + u"/cat/search"_s);
        EXPECT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(R"({"items":[
            {"id":"nshow","title":"Nowhere Show","kind":"series","year":2020},
            {"id":"nfilm","title":"Nowhere Film","kind":"vod","year":2019,"url":"http://h/nf.mp4"}]})");
        page.close();
        const IptvSource cat = runTask(
            lib->sources().addCustomCatalogSource(nginx->url(u"/cat/catalog.json"_s), u"Films"_s, u"tok"_s));
        EXPECT_TRUE(spinUntil([&] { return !lib->syncingSourceIds().contains(cat.id()); }));
        return cat;
    }
    QStringList searchesAsked() const {
        QStringList out;
        for (const QString& line : nginx->accessLog())
            if (line.contains(u"/cat/search"_s)) out.append(line);
        return out;
    }

    std::shared_ptr<FakeConnectivity> fake = std::make_shared<FakeConnectivity>();
    FakeTrackerServer trackers;
    QString sourceId;
};

TEST_F(ProgramTrackerSync, SimklSyncFillsShelvesStatusesAndResumes) {
    startWithSource();
    serveSimkl();
    LogCapture log;
    signInSimkl();
    TrackersTheme& t = lib->trackers();
    ASSERT_EQ(t.lastRunFailed(TrackerAccount::simkl), false)
        << log.messages(u"tracker").join(u'\n').toStdString();
    EXPECT_FALSE(t.isSyncing(TrackerAccount::simkl));
    EXPECT_FALSE(t.trackerSyncPhase());
    // Every request carried the user's client id.
    for (const auto& r : trackers.requests("GET", "/sync/"))
        EXPECT_EQ(r.param("client_id"), "own-simkl") << r.path;

    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    ASSERT_EQ(state.simklWatching.size(), 2);
    QStringList ids;
    for (const MediaItem& m : state.simklWatching)
        ids << m.id() + u'|' + m.playUrl();
    // The local series is linked (its own id); the show no source holds stays a shell.
    bool local = false, shell = false;
    for (const MediaItem& m : state.simklWatching) {
        if (m.title() == u"Forty-Two") local = !m.id().startsWith(u"simkl:");
        if (m.title() == u"Nowhere Show")
            shell = m.playUrl().trimmed().isEmpty() && m.tags().contains(u"simkl-watching");
    }
    EXPECT_TRUE(local) << ids.join(u", ").toStdString();
    EXPECT_TRUE(shell) << ids.join(u", ").toStdString();
    EXPECT_TRUE(t.hasUnmatchedTrackerShells());
    ASSERT_EQ(state.simklPlanToWatch.size(), 1);
    EXPECT_TRUE(state.simklPlanToWatch.first().playUrl().isEmpty());

    // Statuses of source "simkl", the finished show among them, and none of it in the history.
    const QList<TrackerStatusEntry> simkl = statusesOf(u"simkl"_s);
    bool finished = false;
    for (const TrackerStatusEntry& e : simkl)
        finished = finished || (e.title() == u"Finished Show" && e.status() == TrackerStatusKind::completed);
    EXPECT_TRUE(finished);
    for (const MediaItem& m : lib->history().history())
        EXPECT_NE(m.title(), u"Finished Show");
    // The film paused on SIMKL resumes at its position.
    const QList<MediaItem> films = runTask(lib->vodDb().searchFts(VodSearchQuery{.query = u"Forty-Three"_s}));
    ASSERT_EQ(films.size(), 1);
    const std::optional<MediaItem> resume = lib->history().resumeSnapshotFor(films.first());
    ASSERT_TRUE(resume) << log.messages(u"tracker").join(u'\n').toStdString();
    EXPECT_NEAR(resume->progress(), 0.4, 1e-9);

    // The stamps are stored; the profile keeps shelves and statuses across a new composition.
    LibraryStore store(u"p1"_s);
    ASSERT_TRUE(runTask(store.loadSimklActivities()));
    EXPECT_TRUE(runTask(store.loadSimklLastSyncAt()));
    EXPECT_EQ(runTask(store.loadSimklWatching()).size(), 2);

    // The recommended rows are built again once statuses were merged, even when the run changed
    // nothing else they read.
    Recommendations& recs = lib->home().recommendations();
    recs.recommendations();
    const int built = recs.recommendationsBuilds();
    recs.recommendations();
    ASSERT_EQ(recs.recommendationsBuilds(), built);
    drive(t.sync(TrackerAccount::simkl, true));
    recs.recommendations();
    EXPECT_EQ(recs.recommendationsBuilds(), built + 1);
}

// A failed list keeps what was stored and asks again next time; a refused token stops the
// unforced runs.
TEST_F(ProgramTrackerSync, SimklFailuresKeepShelvesAndStamps) {
    startWithSource();
    serveSimkl();
    signInSimkl();
    TrackersTheme& t = lib->trackers();
    ASSERT_EQ(t.lastRunFailed(TrackerAccount::simkl), false);
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    const qsizetype planBefore = state.simklPlanToWatch.size();
    const qsizetype statusesBefore = statusesOf(u"simkl"_s).size();
    LibraryStore store(u"p1"_s);
    const std::optional<DateTime> lastSync = runTask(store.loadSimklLastSyncAt());

    // New stamps, and the plan-to-watch shows fail.
    trackers.set("GET", "/sync/activities",
                 R"({"tv":{"all":"2026-03-01","plantowatch":"2026-03-01","completed":"2026-03-01"}})");
    trackers.set("GET", "/sync/all-items/shows/plantowatch", "{}", 500);
    trackers.set("GET", "/sync/all-items/shows/completed", "{}");
    drive(t.syncSimklActivity(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::simkl), true);
    EXPECT_EQ(state.simklPlanToWatch.size(), planBefore);
    EXPECT_EQ(statusesOf(u"simkl"_s).size(), statusesBefore);
    EXPECT_EQ(runTask(store.loadSimklLastSyncAt()), lastSync);
    // The stored stamps are the first run's: the next run fetches the plan again.
    trackers.set("GET", "/sync/all-items/shows/plantowatch", "{}");
    trackers.clearRequests();
    skipMinutes(16);
    drive(t.syncSimklActivity(false));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::simkl), false);
    EXPECT_EQ(trackers.count("/sync/all-items/shows/plantowatch"), 1);
    EXPECT_NE(runTask(store.loadSimklLastSyncAt()), lastSync);

    // An unforced run within 15 minutes asks nothing.
    trackers.clearRequests();
    skipMinutes(10);
    drive(t.syncSimklActivity(false));
    EXPECT_TRUE(trackers.requests().empty());

    // A refused token: "sign-in expired", and unforced runs stop asking.
    trackers.set("GET", "/sync/activities", "{}", 401);
    drive(t.syncSimklActivity(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::simkl), true);
    EXPECT_TRUE(TrackerAccounts::isSignInExpired(*lib, TrackerAccount::simkl));
    EXPECT_EQ(state.simklPlanToWatch.size(), planBefore);
    trackers.clearRequests();
    skipMinutes(20);
    drive(t.syncSimklActivity(false));
    EXPECT_TRUE(trackers.requests().empty());
    // New credentials clear the mark and sync at once.
    trackers.set("GET", "/sync/activities", kActivities);
    signInSimkl();
    EXPECT_FALSE(TrackerAccounts::isSignInExpired(*lib, TrackerAccount::simkl));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::simkl), false);
}

TEST_F(ProgramTrackerSync, TraktWatchlistAndUnchangedStamps) {
    startWithSource();
    const char* activities =
        R"({"movies":{"watchlisted_at":"2026-02-01T00:00:00.000Z","paused_at":"2026-02-01T00:00:00.000Z"},
        "shows":{"watchlisted_at":"2026-02-01T00:00:00.000Z","hidden_at":"2026-01-01T00:00:00.000Z"},
        "episodes":{"watchlisted_at":"2026-02-01T00:00:00.000Z","paused_at":"2026-02-01T00:00:00.000Z"}})";
    trackers.set("GET", "/sync/last_activities", activities);
    trackers.set("GET", "/sync/watchlist/movies", R"([
        {"type":"movie","movie":{"title":"Forty-Four","year":2021,"ids":{"trakt":44}}},
        {"type":"movie","movie":{"title":"Elsewhere","year":2001,"ids":{"trakt":45,"tmdb":4545}}}])");
    trackers.set("GET", "/sync/watchlist/shows", "[]");
    trackers.set("GET", "/users/hidden/dropped", "[]");
    trackers.set("GET", "/sync/playback", "[]");
    drive(TrackerAccounts::saveTraktCredentials(
        *lib, TraktCredentials({.clientId = u"own-trakt"_s, .accessToken = u"ttok"_s})));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::trakt) > 0; }));
    TrackersTheme& t = lib->trackers();
    ASSERT_EQ(t.lastRunFailed(TrackerAccount::trakt), false);
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    ASSERT_EQ(state.traktWatchlist.size(), 2);
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadTraktWatchlist()).size(), 2);

    // Unchanged stamps: only the last activities are asked for.
    trackers.clearRequests();
    skipMinutes(16);
    drive(t.syncTraktWatchlist(false));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::trakt), false);
    ASSERT_EQ(trackers.requests().size(), 1u);
    EXPECT_EQ(trackers.requests().front().path, "/sync/last_activities");

    // An unreadable answer is not "everything changed": the run fails and asks for nothing else.
    trackers.set("GET", "/sync/last_activities", "{}", 500);
    trackers.clearRequests();
    drive(t.syncTraktWatchlist(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::trakt), true);
    EXPECT_EQ(trackers.requests().size(), 1u);
    EXPECT_EQ(state.traktWatchlist.size(), 2);
}

TEST_F(ProgramTrackerSync, ScrobblesGoOutOnceAndWaitOffline) {
    startWithSource();
    serveSimkl();
    signInSimkl();
    MediaItem::Data d;
    d.id = u"4211"_s;
    d.title = u"Forty-Two · S01E01"_s;
    d.subtitle = u"Forty-Two · S01E01"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = sourceId;
    d.seriesId = u"42"_s;
    d.seasonNumber = 1;
    d.episodeNumber = 1;
    d.playUrl = xtream.baseUrl() + u"/series/alice/s3cret/4211.mkv"_s;
    const MediaItem episode(std::move(d));
    LogCapture log;
    drive(lib->history().recordProgress(episode, 0.9));
    ASSERT_TRUE(advanceUntil([&] { return trackers.count("/sync/history") >= 1; }));
    const auto posts = trackers.requests("POST", "/sync/history");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts.front().body.find("\"shows\""), std::string::npos) << posts.front().body;
    EXPECT_NE(posts.front().body.find("\"seasons\""), std::string::npos) << posts.front().body;
    // The same completion again sends nothing more in this run.
    drive(lib->history().recordProgress(episode, 0.95));
    EXPECT_EQ(trackers.count("/sync/history"), 1);

    // Offline, the next episode is queued, and the queue outlives the composition.
    fake->change({ConnectivityLink::none});
    MediaItem::Data d2 = episode.data();
    d2.id = u"4212"_s;
    d2.episodeNumber = 2;
    const MediaItem second(std::move(d2));
    drive(lib->history().recordProgress(second, 0.92));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().pendingSimklScrobbles().size() == 1; }));
    EXPECT_FALSE(log.messages(u"tracker").filter(u"reason=offline"_s).isEmpty());
    EXPECT_EQ(trackers.count("/sync/history"), 1);
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
    ASSERT_EQ(lib->trackers().pendingSimklScrobbles().size(), 1);
    // The link returns: the queue goes out and is emptied.
    fake->change({ConnectivityLink::wifi});
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().pendingSimklScrobbles().isEmpty(); }));
    EXPECT_EQ(trackers.count("/sync/history"), 2);
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadPendingSimklScrobbles()).isEmpty());
}

// A scrobble refused for its token marks the account: it and the next are queued, not sent, and
// no flush asks until new credentials are saved; then the queue goes out.
TEST_F(ProgramTrackerSync, ARefusedSimklScrobbleMarksTheAccountAndHoldsTheQueue) {
    startWithSource();
    serveSimkl();
    signInSimkl();
    trackers.set("POST", "/sync/history", R"({"error":"user_token_failed"})", 401);
    const auto episode = [&](int64_t n) {
        MediaItem::Data d;
        d.id = u"421"_s + QString::number(n);
        d.title = u"Forty-Two"_s;
        d.subtitle = u"Forty-Two · S01E0"_s + QString::number(n);
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = sourceId;
        d.seriesId = u"42"_s;
        d.seasonNumber = 1;
        d.episodeNumber = n;
        d.playUrl = xtream.baseUrl() + u"/series/alice/s3cret/421"_s + QString::number(n) + u".mkv"_s;
        return MediaItem(std::move(d));
    };
    TrackersTheme& t = lib->trackers();
    drive(lib->history().recordProgress(episode(1), 0.9));
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSimklScrobbles().size() == 1; }));
    EXPECT_TRUE(t.signInExpired(TrackerAccount::simkl));
    EXPECT_EQ(trackers.count("/sync/history"), 1);
    drive(lib->history().recordProgress(episode(2), 0.92));
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSimklScrobbles().size() == 2; }));
    runTask(t.flushPendingSimklScrobbles());
    EXPECT_EQ(trackers.count("/sync/history"), 1);
    EXPECT_EQ(t.pendingSimklScrobbles().size(), 2);

    // Signed in again: the mark goes and the queue is sent.
    trackers.set("POST", "/sync/history", "{}", 201);
    signInSimkl();
    EXPECT_FALSE(t.signInExpired(TrackerAccount::simkl));
    t.startFlush();
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSimklScrobbles().isEmpty(); }));
    EXPECT_EQ(trackers.count("/sync/history"), 3);
}

TEST_F(ProgramTrackerSync, LetterboxdExportImportsAndClears) {
    startWithSource();
    const QByteArray zip = makeZip({
        {u"watchlist.csv"_s, "Date,Name,Year,Letterboxd URI\n"
                             "2026-01-01,Forty-Four,2021,https://boxd.it/a\n"
                             "2026-01-02,Unheard Of,1999,https://boxd.it/b\n"},
        {u"watched.csv"_s, "Date,Name,Year,Letterboxd URI\n"
                           "2026-01-03,Seen Before,2005,https://boxd.it/c\n"
                           "2026-01-04,Forty-Four,2021,https://boxd.it/a\n"},
    });
    TrackersTheme& t = lib->trackers();
    const LetterboxdImportResult first = drive(t.importLetterboxdExportBytes(zip, u"export.zip"_s));
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_EQ(first.watchlistCount, 2);
    EXPECT_EQ(first.watchedCount, 2);
    EXPECT_FALSE(t.letterboxdImporting());
    EXPECT_TRUE(TrackerAccounts::hasLetterboxdImport(*lib));
    EXPECT_EQ(statusesOf(u"letterboxd"_s).size(), 3);
    for (const MediaItem& m : lib->history().history())
        EXPECT_NE(m.title(), u"Seen Before");
    // Again: the same shelf, the statuses replaced rather than added.
    const LetterboxdImportResult again = drive(t.importLetterboxdExportBytes(zip, u"export.zip"_s));
    EXPECT_EQ(again.watchlistCount, 2);
    EXPECT_EQ(statusesOf(u"letterboxd"_s).size(), 3);
    // A file that reads as nothing leaves the import as it was.
    const LetterboxdImportResult empty =
        drive(t.importLetterboxdExportBytes("Date,Name\n", u"watchlist.csv"_s));
    EXPECT_EQ(empty.error, u"empty");
    EXPECT_EQ(lib->startup().sectionState().trackers.letterboxdWatchlist.size(), 2);
    // Without a window's picker the pick is cancelled.
    EXPECT_TRUE(drive(TrackerAccounts::importLetterboxdExport(*lib)).cancelled);

    Recommendations& recs = lib->home().recommendations();
    recs.recommendations();
    const int built = recs.recommendationsBuilds();
    drive(TrackerAccounts::clearLetterboxdImport(*lib));
    EXPECT_FALSE(TrackerAccounts::hasLetterboxdImport(*lib));
    // The cleared statuses no longer shape the recommended rows.
    recs.recommendations();
    EXPECT_EQ(recs.recommendationsBuilds(), built + 1);
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadLetterboxdWatchlist()).isEmpty());
}

TEST_F(ProgramTrackerSync, NoSimklClientIdAsksNothing) {
    start();
    serveSimkl();
    // A token without a client id: the build gives none, the user none.
    drive(TrackerAccounts::saveSimklCredentials(*lib, SimklCredentials({.accessToken = u"stok"_s})));
    drive(lib->trackers().syncSimklActivity(true));
    MediaItem::Data d;
    d.id = u"f1"_s;
    d.title = u"Film"_s;
    d.kind = MediaKind::vod;
    d.playUrl = u"http://127.0.0.1:9/f1.mp4"_s;
    drive(lib->history().recordProgress(MediaItem(std::move(d)), 0.95));
    timers.advance(milliseconds(100));
    EXPECT_FALSE(lib->trackers().lastRunFailed(TrackerAccount::simkl));
    EXPECT_TRUE(trackers.requests().empty());
}

// Serializd's five lists for the user the token names.
void serveSerializd(FakeTrackerServer& s) {
    s.set("POST", "/api/validateauthtoken", R"({"isValid":true,"username":"alice"})");
    s.set("GET", "/api/user/alice/currently_watching_page/1", R"({"totalPages":1,"items":[
        {"showId":4242,"showName":"Forty-Two","dateAdded":"2026-02-01T10:00:00Z"},
        {"showId":7777,"showName":"Nowhere Series","dateAdded":"2026-01-01T10:00:00Z"}]})");
    s.set("GET", "/api/user/alice/watchlistpage_v2/1", R"({"totalPages":1,"items":[
        {"showId":8888,"showName":"Later Series"}]})");
    s.set("GET", "/api/user/alice/dropped_shows_page/1", R"({"totalPages":1,"items":[]})");
    s.set("GET", "/api/user/alice/paused_shows_page/1", R"({"totalPages":1,"items":[
        {"showId":6666,"showName":"Paused Series"}]})");
    s.set("GET", "/api/user/alice/watchedpage_v2/1", R"({"totalPages":1,"items":[
        {"showId":9999,"showName":"Done Series"}]})");
}

TEST_F(ProgramTrackerSync, SerializdSyncFillsShelvesStatusesAndTheUserName) {
    startWithSource();
    serveSerializd(trackers);
    // Another tracker's status stays through everything below.
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    drive(TrackerAccounts::saveSerializdCredentials(*lib, SerializdCredentials({.accessToken = u"ztok"_s})));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::serializd) > 0; }));
    TrackersTheme& t = lib->trackers();
    ASSERT_EQ(t.lastRunFailed(TrackerAccount::serializd), false);
    EXPECT_FALSE(t.isSyncing(TrackerAccount::serializd));
    EXPECT_EQ(state.serializd.username(), std::optional<QString>(u"alice"_s));
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadSerializd()).username(), std::optional<QString>(u"alice"_s));
    ASSERT_EQ(state.serializdWatching.size(), 2);
    // Newest first; the show no source holds is a shell that a tap does not resolve.
    EXPECT_EQ(state.serializdWatching.at(0).title(), u"Forty-Two"_s);
    const MediaItem& shell = state.serializdWatching.at(1);
    EXPECT_EQ(shell.id(), u"serializd:watching:7777"_s);
    EXPECT_TRUE(shell.tags().contains(u"serializd-watching"_s));
    EXPECT_FALSE(t.resolveSimklWatchingTap(shell));
    ASSERT_EQ(state.serializdWatchlist.size(), 1);
    EXPECT_EQ(state.serializdWatchlist.first().id(), u"serializd:watchlist:8888"_s);
    // Every list's statuses, keyed by TMDB id; the finished one is complete and not in the history.
    QMap<QString, TrackerStatusKind> kinds;
    for (const TrackerStatusEntry& e : statusesOf(u"serializd"_s))
        kinds.insert(e.title(), e.status());
    EXPECT_EQ(kinds.size(), 5);
    EXPECT_EQ(kinds.value(u"Paused Series"_s), TrackerStatusKind::hold);
    EXPECT_EQ(kinds.value(u"Done Series"_s), TrackerStatusKind::completed);
    for (const MediaItem& m : lib->history().history())
        EXPECT_NE(m.title(), u"Done Series");
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadSerializdLastSyncAt()));
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadSerializdWatching()).size(), 2);

    // A failed read keeps both shelves and the statuses.
    trackers.set("GET", "/api/user/alice/currently_watching_page/1", "{}", 500);
    trackers.set("GET", "/api/user_information", "{}", 500);
    drive(t.syncSerializdActivity(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::serializd), true);
    EXPECT_EQ(state.serializdWatching.size(), 2);
    EXPECT_EQ(statusesOf(u"serializd"_s).size(), 5);
    // An unforced run within 15 minutes asks nothing.
    trackers.clearRequests();
    skipMinutes(10);
    drive(t.syncSerializdActivity(false));
    EXPECT_TRUE(trackers.requests().empty());

    // Signing out empties the shelves and drops only Serializd's statuses.
    QList<TrackerStatusEntry> mixed = state.statuses;
    mixed.append(TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, u"Kept Show"_s));
    runTask(lib->store().saveTrackerStatuses(mixed));
    lib->startup().sectionState().trackers.statuses = mixed;
    drive(TrackerAccounts::saveSerializdCredentials(*lib,
                                                    SerializdCredentials(SerializdCredentials::Fields{})));
    EXPECT_TRUE(state.serializdWatching.isEmpty());
    EXPECT_TRUE(state.serializdWatchlist.isEmpty());
    EXPECT_TRUE(statusesOf(u"serializd"_s).isEmpty());
    EXPECT_EQ(statusesOf(u"simkl"_s).size(), 1);
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadTrackerStatuses()).size(), 1);
}

// Episodes logged to Serializd: 0.89 logs nothing, 0.9 logs after the season id; the same episode
// again within 45 seconds waits; a film is never sent; a refused log is queued with the season id
// it found and goes out with the next flush.
TEST_F(ProgramTrackerSync, SerializdLogsEpisodesAndQueuesRefusals) {
    startWithSource();
    serveSerializd(trackers);
    drive(TrackerAccounts::saveSerializdCredentials(
        *lib, SerializdCredentials({.accessToken = u"ztok"_s, .username = u"alice"_s})));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::serializd) > 0; }));
    trackers.set("GET", "/api/show/4242/season/1", R"({"seasonId":55})");
    trackers.set("POST", "/api/episode_log/add", "{}");
    MediaItem::Data d;
    d.id = u"4211"_s;
    d.title = u"Forty-Two · S01E01"_s;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = sourceId;
    d.seriesId = u"42"_s;
    d.tmdbId = 4242;
    d.seasonNumber = 1;
    d.episodeNumber = 1;
    d.playUrl = xtream.baseUrl() + u"/series/alice/s3cret/4211.mkv"_s;
    const MediaItem episode(std::move(d));
    TrackersTheme& t = lib->trackers();
    LogCapture log;
    t.maybeScrobbleSerializd(episode.copyWith({.progress = 0.89}), false);
    timers.advance(milliseconds(100));
    EXPECT_EQ(trackers.count("/api/episode_log"), 0);
    t.maybeScrobbleSerializd(episode.copyWith({.progress = 0.9}), false);
    ASSERT_TRUE(advanceUntil([&] { return trackers.count("/api/episode_log") == 1; }));
    const auto posts = trackers.requests("POST", "/api/episode_log/add");
    EXPECT_NE(posts.front().body.find("\"seasonId\":55"), std::string::npos) << posts.front().body;
    EXPECT_EQ(posts.front().header("authorization"), "Bearer ztok");
    // Again within 45 seconds: nothing; forced: sent again.
    t.maybeScrobbleSerializd(episode.copyWith({.progress = 0.95}), false);
    timers.advance(milliseconds(100));
    EXPECT_EQ(trackers.count("/api/episode_log"), 1);
    t.maybeScrobbleSerializd(episode.copyWith({.progress = 1.0}), true);
    ASSERT_TRUE(advanceUntil([&] { return trackers.count("/api/episode_log") == 2; }));
    // A film at 100 % is skipped for want of ids.
    t.maybeScrobbleSerializd(film43().copyWith({.progress = 1.0}), false);
    EXPECT_FALSE(log.messages(u"tracker").filter(u"reason=no-ids"_s).isEmpty());

    // Refused: queued with the season id it found, kept across a restart, sent by the next flush.
    trackers.set("POST", "/api/episode_log/add", "{}", 500);
    MediaItem::Data d2 = episode.data();
    d2.id = u"4212"_s;
    d2.episodeNumber = 2;
    t.maybeScrobbleSerializd(MediaItem(std::move(d2)).copyWith({.progress = 0.93}), false);
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSerializdScrobbles().size() == 1; }));
    EXPECT_EQ(t.pendingSerializdScrobbles().first().seasonId(), std::optional<int64_t>(55));
    EXPECT_EQ(t.pendingSerializdScrobbles().first().episodeNumber(), 2);
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadPendingSerializdScrobbles()).size(), 1);
    trackers.set("POST", "/api/episode_log/add", "{}");
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(lib->startup().bootstrapDeferredDone());
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().pendingSerializdScrobbles().isEmpty(); }));
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadPendingSerializdScrobbles()).isEmpty());
    EXPECT_GE(trackers.count("/api/episode_log"), 4);
}

// A token refused on an episode log marks the account: the episode and the next ones are queued,
// not sent, and no flush asks until new credentials are saved; then the queue goes out.
TEST_F(ProgramTrackerSync, ARefusedSerializdTokenMarksTheAccountAndHoldsTheQueue) {
    startWithSource();
    serveSerializd(trackers);
    drive(TrackerAccounts::saveSerializdCredentials(
        *lib, SerializdCredentials({.accessToken = u"ztok"_s, .username = u"alice"_s})));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::serializd) > 0; }));
    trackers.set("GET", "/api/show/4242/season/1", R"({"seasonId":55})");
    trackers.set("POST", "/api/episode_log/add", R"({"message":"unauthorized"})", 401);
    const auto episode = [&](int64_t n) {
        MediaItem::Data d;
        d.id = u"42"_s + QString::number(n);
        d.title = u"Forty-Two"_s;
        d.kind = MediaKind::vod;
        d.origin = MediaOrigin::iptvXtream;
        d.sourceId = sourceId;
        d.seriesId = u"42"_s;
        d.tmdbId = 4242;
        d.seasonNumber = 1;
        d.episodeNumber = n;
        d.progress = 0.95;
        d.playUrl = xtream.baseUrl() + u"/series/alice/s3cret/42"_s + QString::number(n) + u".mkv"_s;
        return MediaItem(std::move(d));
    };
    TrackersTheme& t = lib->trackers();
    LogCapture log;
    t.maybeScrobbleSerializd(episode(1), false);
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSerializdScrobbles().size() == 1; }));
    EXPECT_TRUE(t.signInExpired(TrackerAccount::serializd));
    EXPECT_EQ(trackers.count("/api/episode_log"), 1);
    // The next episode is queued without asking; a flush asks nothing either.
    t.maybeScrobbleSerializd(episode(2), false);
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSerializdScrobbles().size() == 2; }));
    runTask(t.flushPendingSerializdScrobbles());
    EXPECT_EQ(trackers.count("/api/episode_log"), 1);
    EXPECT_FALSE(log.messages(u"tracker").filter(u"reason=sign-in-expired"_s).isEmpty())
        << log.messages(u"tracker").join(u'\n').toStdString();
    // An unforced run is held back as well.
    skipMinutes(16);
    const int runs = t.finishedRuns(TrackerAccount::serializd);
    drive(t.syncSerializdActivity(false));
    EXPECT_EQ(t.finishedRuns(TrackerAccount::serializd), runs);

    // Signed in again: the mark goes and the queue is sent.
    trackers.set("POST", "/api/episode_log/add", "{}");
    drive(TrackerAccounts::saveSerializdCredentials(
        *lib, SerializdCredentials({.accessToken = u"ztok2"_s, .username = u"alice"_s})));
    EXPECT_FALSE(t.signInExpired(TrackerAccount::serializd));
    runTask(t.flushPendingSerializdScrobbles());
    ASSERT_TRUE(advanceUntil([&] { return t.pendingSerializdScrobbles().isEmpty(); }));
    EXPECT_EQ(trackers.count("/api/episode_log"), 3);
}

TEST_F(ProgramTrackerSync, BetaseriesSyncFillsBothShelvesAndSignOutEmptiesThem) {
    startWithSource();
    const auto list = [&](const char* status, std::string body) {
        trackers.setWhen("GET", "/shows/member", "status", status, {200, std::move(body)});
    };
    list("current", R"({"shows":[{"id":501,"title":"Far Series","tmdb_id":5010,"episodes":10,
        "user":{"seen":4,"last":"2026-02-01 10:00:00"}}]})");
    // Not started: the show being watched again (it takes the watching shelf's item) and one more.
    list("not_started", R"({"shows":[{"id":501,"title":"Far Series","tmdb_id":5010},
        {"id":502,"title":"New Series"}]})");
    list("stopped", R"({"shows":[{"id":503,"title":"Stopped Series"}]})");
    list("completed", R"({"shows":[{"id":504,"title":"Ended Series","episodes":3,"user":{"seen":3}}]})");
    const BetaseriesCredentials signedIn({.apiKey = u"key"_s, .accessToken = u"btok"_s, .login = u"bob"_s});
    drive(TrackerAccounts::saveBetaseriesCredentials(*lib, signedIn));
    ASSERT_TRUE(advanceUntil([&] { return lib->trackers().finishedRuns(TrackerAccount::betaseries) > 0; }));
    TrackersTheme& t = lib->trackers();
    ASSERT_EQ(t.lastRunFailed(TrackerAccount::betaseries), false);
    for (const auto& r : trackers.requests("GET", "/shows/member"))
        EXPECT_EQ(r.header("x-betaseries-key"), "key");
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    ASSERT_EQ(state.betaseriesWatching.size(), 1);
    EXPECT_EQ(state.betaseriesWatching.first().id(), u"betaseries:501"_s);
    ASSERT_EQ(state.betaseriesPlan.size(), 2);
    QStringList planIds;
    for (const MediaItem& m : state.betaseriesPlan)
        planIds << m.id();
    EXPECT_TRUE(planIds.contains(u"betaseries:501"_s)) << planIds.join(u", ").toStdString();
    EXPECT_TRUE(planIds.contains(u"betaseries-plan:502"_s)) << planIds.join(u", ").toStdString();
    // One status per show: the show on two lists is kept once.
    EXPECT_EQ(statusesOf(u"betaseries"_s).size(), 4);
    EXPECT_EQ(TrackerAccounts::watchingCount(*lib, TrackerAccount::betaseries), 3);
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadBetaseriesPlan()).size(), 2);
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadBetaseriesLastSyncAt()));

    // One list that fails keeps both shelves and the statuses.
    trackers.setWhen("GET", "/shows/member", "status", "stopped", {500, "{}"});
    drive(t.syncBetaseriesLists(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::betaseries), true);
    EXPECT_EQ(state.betaseriesPlan.size(), 2);
    EXPECT_EQ(statusesOf(u"betaseries"_s).size(), 4);

    // The key kept without a token: not signed in, the shelves and statuses go.
    drive(TrackerAccounts::saveBetaseriesCredentials(*lib, BetaseriesCredentials({.apiKey = u"key"_s})));
    EXPECT_TRUE(state.betaseriesWatching.isEmpty());
    EXPECT_TRUE(state.betaseriesPlan.isEmpty());
    EXPECT_TRUE(statusesOf(u"betaseries"_s).isEmpty());
    EXPECT_TRUE(runTask(LibraryStore(u"p1"_s).loadBetaseriesWatching()).isEmpty());
}

TEST_F(ProgramTrackerSync, PlexWatchlistUsesTheCloudSourcesToken) {
    start();
    PlexServiceSettings plex;
    plex.discoverBase = QUrl(trackers.baseUrl());
    plex.cloudGuideBase = QUrl(u"http://127.0.0.1:9"_s);
    PlexServiceSettings::install(plex);
    struct Restore {
        ~Restore() { PlexServiceSettings::restoreDefaults(); }
    } restore;
    trackers.set("GET", "/library/sections/watchlist/all", R"({"MediaContainer":{"Metadata":[
        {"type":"show","ratingKey":"k9","title":"Far Show","Guid":[{"id":"tmdb://9009"}],"watchlistedAt":1760000100},
        {"type":"movie","ratingKey":"k8","title":"Far Film","year":2001,"watchlistedAt":1760000000}]}})");
    const auto plexSource = [](const QString& id, const QString& server, const QString& token) {
        return IptvSource({.id = id,
                           .name = id,
                           .type = IptvSourceType::plex,
                           .createdAt = DateTime::fromMicros(0, false),
                           .serverUrl = server,
                           .password = token});
    };
    TrackersTheme& t = lib->trackers();

    // Only blanks: no token, no run, no request.
    lib->sources().setSources({plexSource(u"blank"_s, u"http://127.0.0.1:7"_s, u"  "_s)});
    EXPECT_FALSE(t.hasPlexWatchlistSource());
    drive(t.syncPlexWatchlist(true));
    EXPECT_EQ(t.finishedPlexRuns(), 0);
    EXPECT_TRUE(trackers.requests().empty());

    // Two sources with tokens; the second is the cloud provider's, and its token is the one used.
    lib->sources().setSources({plexSource(u"home"_s, u"http://127.0.0.1:7"_s, u"home-tok"_s),
                               plexSource(u"cloud"_s, u"http://127.0.0.1:9"_s, u" cloud-tok "_s)});
    EXPECT_TRUE(t.hasPlexWatchlistSource());
    EXPECT_EQ(t.plexWatchlistToken(), std::optional<QString>(u"cloud-tok"_s));
    LogCapture log;
    drive(t.syncPlexWatchlist(true));
    ASSERT_EQ(t.lastPlexRunFailed(), false) << log.messages(u"tracker").join(u'\n').toStdString();
    const auto asked = trackers.requests("GET", "/library/sections/watchlist/all");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().header("x-plex-token"), "cloud-tok");
    const QList<MediaItem>& shelf = lib->startup().sectionState().trackers.plexWatchlist;
    ASSERT_EQ(shelf.size(), 2);
    // Newest first; a shell plays through the cloud source.
    EXPECT_EQ(shelf.at(0).id(), u"plex-watchlist:k9"_s);
    EXPECT_EQ(shelf.at(0).kind(), MediaKind::series);
    EXPECT_TRUE(isPlexWatchlistPlayable(shelf.at(0)));
    EXPECT_EQ(shelf.at(0).sourceId(), std::optional<QString>(u"cloud"_s));
    EXPECT_EQ(shelf.at(0).tmdbId(), std::optional<int64_t>(9009));
    EXPECT_EQ(runTask(LibraryStore(u"p1"_s).loadPlexWatchlist()).size(), 2);
    EXPECT_FALSE(t.plexWatchlistSyncing());

    // An unforced run ten minutes later is held back; a failing fetch keeps the shelf.
    skipMinutes(10);
    trackers.clearRequests();
    drive(t.syncPlexWatchlist(false));
    EXPECT_TRUE(trackers.requests().empty());
    EXPECT_FALSE(log.messages(u"tracker").filter(u"rate-limit"_s).filter(u"plex"_s).isEmpty())
        << log.messages(u"tracker").join(u'\n').toStdString();
    trackers.set("GET", "/library/sections/watchlist/all", "{}", 500);
    drive(t.syncPlexWatchlist(true));
    EXPECT_EQ(t.lastPlexRunFailed(), true);
    EXPECT_EQ(shelf.size(), 2);
}

// Adding a Plex source starts a forced watchlist run with its token, past the rate limit.
TEST_F(ProgramTrackerSync, AddingAPlexSourceReadsTheWatchlistAtOnce) {
    start();
    PlexServiceSettings plexSettings;
    plexSettings.discoverBase = QUrl(trackers.baseUrl());
    plexSettings.cloudGuideBase = QUrl(u"http://127.0.0.1:9"_s);
    PlexServiceSettings::install(plexSettings);
    struct Restore {
        ~Restore() { PlexServiceSettings::restoreDefaults(); }
    } restore;
    trackers.set("GET", "/library/sections/watchlist/all", R"({"MediaContainer":{"Metadata":[
        {"type":"movie","ratingKey":"k8","title":"Far Film","year":2001,"watchlistedAt":1760000000}]}})");
    FakePlexServer plex;
    plex.requireToken("plex-token");
    plex.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    plex.answerJson("/library/sections", R"({"MediaContainer":{"Directory":[]}})");
    TrackersTheme& t = lib->trackers();
    EXPECT_FALSE(t.hasPlexWatchlistSource());
    runTask(lib->sources().addMediaServerSource(QString(), u"plex-token"_s, plex.baseUrl(),
                                                IptvSourceType::plex, {}));
    EXPECT_TRUE(t.hasPlexWatchlistSource());
    ASSERT_TRUE(advanceUntil([&] { return t.finishedPlexRuns() >= 1; }));
    EXPECT_EQ(t.lastPlexRunFailed(), false);
    const auto asked = trackers.requests("GET", "/library/sections/watchlist/all");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().header("x-plex-token"), "plex-token");
    ASSERT_EQ(lib->startup().sectionState().trackers.plexWatchlist.size(), 1);
    EXPECT_EQ(lib->startup().sectionState().trackers.plexWatchlist.first().title(), u"Far Film"_s);
}

// A tapped shell no local title stands for is found through the custom catalogue's own search:
// before that catalogue exists the lookup finds nothing and asks nothing.
TEST_F(ProgramTrackerSync, ATappedShellIsFoundThroughTheCataloguesSearch) {
    startWithSource();
    serveSimkl();
    signInSimkl();
    TrackersTheme& t = lib->trackers();
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    ASSERT_EQ(state.simklPlanToWatch.size(), 1);
    const MediaItem shell = state.simklPlanToWatch.first();
    ASSERT_TRUE(isTrackerListShell(shell));
    EXPECT_FALSE(t.resolveSimklWatchingTap(shell));
    EXPECT_FALSE(drive(t.resolveSimklWatchingTapAsync(shell)));

    const IptvSource cat = addSearchCatalogue();
    const std::optional<MediaItem> found = drive(t.resolveSimklWatchingTapAsync(shell));
    ASSERT_TRUE(found) << searchesAsked().join(u'\n').toStdString();
    EXPECT_EQ(found->title(), u"Nowhere Film"_s);
    EXPECT_EQ(found->kind(), MediaKind::vod);
    EXPECT_EQ(found->sourceId(), std::optional<QString>(cat.id()));
    EXPECT_EQ(found->playUrl(), u"http://h/nf.mp4"_s);
    EXPECT_FALSE(isTrackerListShell(*found));
    const QStringList asked = searchesAsked();
    ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked.first().contains(u"limit=16"_s)) << asked.first().toStdString();
    // The hit joined the on-demand cache, so the quick match finds it from now on.
    const std::optional<MediaItem> again = t.resolveSimklWatchingTap(shell);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->playUrl(), u"http://h/nf.mp4"_s);
}

// After a SIMKL sync, with a custom catalogue of its own search in the profile, the shells of
// both shelves are linked through it and saved; the plan shelf's link keeps its tag once.
TEST_F(ProgramTrackerSync, SimklShellsAreLinkedThroughTheCataloguesSearchAfterASync) {
    startWithSource();
    const IptvSource cat = addSearchCatalogue();
    serveSimkl();
    signInSimkl();
    const LibraryTrackerState& state = lib->startup().sectionState().trackers;
    const auto linked = [&](const QList<MediaItem>& shelf, const QString& title) -> std::optional<MediaItem> {
        for (const MediaItem& m : shelf)
            if (m.title() == title && m.sourceId() == cat.id()) return m;
        return std::nullopt;
    };
    ASSERT_TRUE(advanceUntil([&] {
        return linked(state.simklWatching, u"Nowhere Show"_s) &&
               linked(state.simklPlanToWatch, u"Nowhere Film"_s);
    })) << searchesAsked().join(u'\n').toStdString();
    const MediaItem show = *linked(state.simklWatching, u"Nowhere Show"_s);
    EXPECT_EQ(show.kind(), MediaKind::series);
    EXPECT_FALSE(isSimklWatchingShell(show));
    // The shell's ids stay on the linked item.
    EXPECT_EQ(show.simklId(), std::optional<QString>(u"9901"_s));
    const MediaItem film = *linked(state.simklPlanToWatch, u"Nowhere Film"_s);
    EXPECT_EQ(film.playUrl(), u"http://h/nf.mp4"_s);
    EXPECT_EQ(film.tags().count(u"simkl-plantowatch"_s), 1);
    EXPECT_FALSE(lib->trackers().hasUnmatchedTrackerShells());
    // One search per shell, 8 hits each.
    const QStringList asked = searchesAsked();
    EXPECT_EQ(asked.size(), 2) << asked.join(u'\n').toStdString();
    for (const QString& line : asked)
        EXPECT_TRUE(line.contains(u"limit=8"_s)) << line.toStdString();
    // Both shelves were saved linked.
    ASSERT_TRUE(advanceUntil([&] {
        const QList<MediaItem> saved = runTask(LibraryStore(u"p1"_s).loadSimklPlanToWatch());
        return saved.size() == 1 && saved.first().sourceId() == cat.id();
    }));
    const QList<MediaItem> watching = runTask(LibraryStore(u"p1"_s).loadSimklWatching());
    EXPECT_TRUE(std::any_of(watching.begin(), watching.end(),
                            [&](const MediaItem& m) { return m.sourceId() == cat.id(); }));
}

} // namespace
} // namespace zelv::test
