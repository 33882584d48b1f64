// The tracker clients as the program builds them, over tracker servers of ours on 127.0.0.1
// installed as the services' addresses, with the metadata traffic routed through tinyproxy: the
// composition's Trakt client signs in through scripted polls on the injected clock (the 3 s floor
// and one doubled pause), SIMKL signs in by PIN with the user's own client id, BetaSeries with a
// form-encoded answer, a wrong Serializd password shows the server's message, and a refused token
// on Trakt's watchlist is its own outcome after one refresh. With client ids of the user's own,
// SIMKL and then Trakt give a film's details, SIMKL its search, match and a series' episode art.
// Without a SIMKL client id of the build's or the user's, SIMKL is never asked and the summary
// names it.

#include "app/startup/program_library.h"
#include "base/zelv_error.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/library_details.h"
#include "library/history/tracker_accounts.h"
#include "services/trackers/betaseries/betaseries_client.h"
#include "services/trackers/simkl/simkl_client.h"
#include "services/trackers/trakt/trakt_client.h"
#include "storage/stores/library_store.h"
#include "support/fake_tracker_server.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

using Answer = FakeTrackerServer::Answer;

// The end of a task the test drives by moving the clock.
template <typename T> struct Outcome {
    std::optional<T> value{};
    QString error{};
    bool done = false;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T>* out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (const ZelvError& e) {
        out->error = e.message();
    }
    out->done = true;
}

class ProgramTrackers : public ProgramLibrary {
protected:
    void SetUp() override {
        if (!TinyproxyServer::isInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
        ProgramLibrary::SetUp();
        if (IsSkipped()) return;
        installTrackerHosts(trackers.baseUrl());
        proxy = std::make_unique<TinyproxyServer>();
    }

    // The metadata traffic goes through tinyproxy.
    void routeThroughProxy() {
        runTask(lib->saveProxySettings(ProxySettings({.enabled = true,
                                                      .type = ProxyType::http,
                                                      .host = u"127.0.0.1"_s,
                                                      .port = proxy->port(),
                                                      .routeMetadata = true})));
    }

    // Each request the server saw came through the proxy, which logs it.
    void expectProxied() const {
        const QString log = proxy->log();
        for (const auto& r : trackers.requests())
            EXPECT_TRUE(log.contains(QString::fromStdString(r.path))) << r.path;
    }

    template <typename T> bool drive(Outcome<T>& out) {
        return advanceUntil([&] { return out.done; });
    }

    FakeTrackerServer trackers;
    std::unique_ptr<TinyproxyServer> proxy;
};

TEST_F(ProgramTrackers, TheComposedClientsSignInAndReportRefusedTokens) {
    LogCapture log;
    start();
    routeThroughProxy();
    const auto trakt = std::dynamic_pointer_cast<TraktClient>(lib->clients().trakt);
    const auto simkl = std::dynamic_pointer_cast<SimklClient>(lib->clients().simkl);
    const auto betaseries = std::dynamic_pointer_cast<BetaseriesClient>(lib->clients().betaseries);
    ASSERT_TRUE(trakt && simkl && betaseries);

    // Trakt: two pending answers, one slow down, then the token.
    trackers.set("POST", "/oauth/device/code",
                 R"({"device_code":"dev","user_code":"AB12","verification_url":"https://trakt.test/activate",
                     "expires_in":600,"interval":1})");
    trackers.script("POST", "/oauth/device/token",
                    {{400, R"({"error":"authorization_pending"})"},
                     {400, R"({"error":"authorization_pending"})"},
                     {400, R"({"error":"slow_down"})"},
                     {200, R"({"access_token":"at","refresh_token":"rt","expires_in":7776000})"}});
    const TraktCredentials form({.clientId = u" cid "_s, .clientSecret = u" sec "_s});
    const TraktDeviceSession session = runTask(trakt->requestDeviceCode(form));
    EXPECT_EQ(session.userCode, u"AB12"_s);
    EXPECT_EQ(session.scanUri(), QUrl(u"https://trakt.test/activate"_s));
    const DateTime before = clock.now();
    Outcome<TraktTokenResult> token;
    QCoro::Task<> waiting = capture(trakt->waitForDeviceToken(
                                        form, [] { return false; }, session),
                                    &token);
    ASSERT_TRUE(drive(token));
    ASSERT_TRUE(token.value) << token.error.toStdString();
    EXPECT_EQ(token.value->accessToken, u"at"_s);
    EXPECT_EQ(trackers.requests("POST", "/oauth/device/token").size(), 4u);
    // Three pauses of the 3 s floor, one of them doubled: at least 12 s of the injected clock
    // (without the doubling 9; the clock moves on while a poll is on its way, so more may pass).
    const int64_t waited = (clock.now().micros() - before.micros()) / 1000000;
    EXPECT_GE(waited, 12);
    const TraktCredentials signedIn = TraktClient::signedIn(form, *token.value, clock.now());
    EXPECT_EQ(signedIn.clientId(), u"cid"_s);

    // A refused token on the watchlist: one refresh, refused too, then the refused-token outcome.
    trackers.set("GET", "/sync/watchlist/movies", "{}", 401);
    trackers.set("GET", "/sync/watchlist/shows", "[]");
    trackers.set("POST", "/oauth/token", R"({"error":"invalid_grant"})", 401);
    const TraktClient::Watchlist watchlist = runTask(trakt->getWatchlist(signedIn));
    EXPECT_EQ(watchlist.movies.outcome, TrackerReadOutcome::refusedToken);
    EXPECT_EQ(watchlist.outcome(), TrackerReadOutcome::refusedToken);
    EXPECT_EQ(trackers.requests("POST", "/oauth/token").size(), 1u); // one refresh, for the refused half
    EXPECT_EQ(watchlist.shows.outcome, TrackerReadOutcome::ok);

    // SIMKL by PIN with the user's own client id (the build has none).
    trackers.set("GET", "/oauth/pin", R"({"user_code":"PIN1","interval":5})");
    trackers.script("GET", "/oauth/pin/PIN1",
                    {{200, R"({"result":"KO"})"}, {200, R"({"access_token":"stok"})"}});
    const SimklPinSession pin = runTask(simkl->requestPin(u" own-id "_s));
    EXPECT_EQ(pin.verificationUrl, QUrl(trackers.baseUrl() + u"/pin"_s));
    Outcome<QString> simklToken;
    QCoro::Task<> pinWait = capture(simkl->waitForPinToken(
                                        u" own-id "_s, [] { return false; }, pin),
                                    &simklToken);
    ASSERT_TRUE(drive(simklToken));
    EXPECT_EQ(simklToken.value, u"stok"_s) << simklToken.error.toStdString();
    EXPECT_EQ(trackers.requests("GET", "/oauth/pin/PIN1").back().param("client_id"), "own-id");

    // BetaSeries answers its token as form pairs.
    const BetaseriesCredentials bs({.apiKey = u"key"_s, .apiSecret = u"sec"_s});
    trackers.set("POST", "/oauth/device", {200, R"({"device_code":"d","user_code":"BS1"})"});
    trackers.script("POST", "/oauth/access_token",
                    {{400, R"({"errors":[{"code":"authorization_pending"}]})"},
                     {200, "access_token=btok&login=bob", "application/x-www-form-urlencoded"}});
    const BetaseriesDeviceSession bsSession = runTask(betaseries->requestDeviceCode(bs));
    Outcome<BetaseriesTokenResult> bsToken;
    QCoro::Task<> bsWait = capture(betaseries->waitForDeviceToken(
                                       bs, [] { return false; }, bsSession),
                                   &bsToken);
    ASSERT_TRUE(drive(bsToken));
    ASSERT_TRUE(bsToken.value) << bsToken.error.toStdString();
    EXPECT_EQ(bsToken.value->accessToken, u"btok"_s);
    EXPECT_EQ(bsToken.value->login, u"bob"_s);

    // A wrong Serializd password gives the server's message; nothing is kept.
    trackers.set("POST", "/api/login", R"({"message":"Incorrect email or password"})", 401);
    QString refused;
    try {
        runTask(TrackerAccounts::loginSerializd(*lib, u"me@x.test"_s, u"pa55-w0rd-x"_s));
    } catch (const ZelvError& e) {
        refused = e.message();
    }
    EXPECT_EQ(refused, u"Incorrect email or password"_s);
    EXPECT_FALSE(TrackerAccounts::serializdCredentials(*lib).isAuthenticated());
    // The password and the tokens never reach the log.
    for (const CapturedLine& line : log.lines)
        for (const QString secret : {u"pa55-w0rd-x"_s, u"stok"_s, u"btok"_s, u"sec"_s})
            EXPECT_FALSE(line.message.contains(secret)) << line.message.toStdString();
    expectProxied();
}

// SIMKL's details, search, match and episode art, then Trakt's, through the program's enrichers
// with client ids of the user's own kept in the profile.
TEST_F(ProgramTrackers, SimklAndTraktDetailsReachTheLibrary) {
    start();
    runTask(lib->store().saveSimkl(SimklCredentials({.clientId = u"own-simkl"_s})));
    runTask(lib->store().saveTrakt(TraktCredentials({.clientId = u"own-trakt"_s})));
    runTask(lib->dispose());
    lib.reset();
    start();
    routeThroughProxy();
    lib->applyStoredMetadataSettings(MetadataSettings({.provider = MetadataProviderId::simkl}));
    Enrichment& enrichment = lib->details().enrichment();
    ASSERT_TRUE(enrichment.isMetadataEnricherAvailable());

    const std::string matrix =
        R"({"title":"The Matrix","year":1999,"ids":{"simkl":53992,"tmdb":"603","imdb":"tt0133093"},)"
        R"("overview":"SIMKL: a hacker learns.","poster":"74/74415","ratings":{"simkl":{"rating":8.4}},)"
        R"("director":"Lana Wachowski","people":[{"name":"Keanu Reeves","character":"Neo"}]})";
    trackers.set("GET", "/search/movie",
                 R"([{"title":"The Matrix","year":1999,"endpoint_type":"movies",)"
                 R"("ids":{"simkl":53992},"poster":"74/74415"}])");
    trackers.set("GET", "/movies/53992", matrix);
    const MediaItem film(MediaItem::Data{.id = u"film-1"_s,
                                         .title = u"EN | The.Matrix.1999.1080p"_s,
                                         .playUrl = u"http://127.0.0.1:9/1.mp4"_s,
                                         .origin = MediaOrigin::iptvM3u});
    const std::optional<MediaDetails> details = runTask(lib->details().cache().loadMediaDetails(film));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->id(), u"simkl-movie-53992"_s);
    EXPECT_EQ(details->plot(), u"SIMKL: a hacker learns."_s);
    EXPECT_EQ(details->rating(), 8.4);
    EXPECT_EQ(details->posterUrl(),
              trackers.baseUrl() + u"/?url="_s + trackers.baseUrl() + u"/posters/74/74415_m.webp&q=90"_s);
    ASSERT_FALSE(details->cast().isEmpty());
    EXPECT_EQ(details->cast()[0].name(), u"Lana Wachowski"_s);

    const QList<MetadataSearchHit> hits = runTask(enrichment.searchMetadata(u"The Matrix"_s));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].externalId, u"53992"_s);
    runTask(enrichment.applyMetadataMatch(film, hits[0].externalId, hits[0].type));
    EXPECT_TRUE(lib->details().cache().detailsCache().contains(u"simkl-movie-53992"_s));

    // The series gains SIMKL's episode art.
    trackers.set("GET", "/tv/episodes/17465",
                 R"([{"season":1,"episode":1,"title":"Winter Is Coming","img":"e/1"}])");
    const SeriesInfo info(
        {.seriesId = u"42"_s,
         .name = u"Game of Thrones"_s,
         .seasons = {SeriesSeason(
             {.seasonNumber = 1,
              .name = u"Season 1"_s,
              .episodes = {SeriesEpisode(
                  {.id = u"e1"_s, .episodeNumber = 1, .seasonNumber = 1, .title = u"Episode 1"_s})}})}});
    MediaItem::Data s{.id = u"series-42"_s, .title = u"Game of Thrones"_s, .kind = MediaKind::series};
    s.simklId = u"17465"_s;
    trackers.set("GET", "/tv/17465", R"({"title":"Game of Thrones","ids":{"simkl":17465}})");
    const SeriesInfo art = runTask(enrichment.enrichSeriesEpisodeArt(MediaItem(s), info, std::nullopt));
    EXPECT_EQ(art.seasons()[0].episodes()[0].thumbnailUrl(),
              trackers.baseUrl() + u"/?url="_s + trackers.baseUrl() + u"/episodes/e/1_w.webp&q=90"_s);

    // Trakt as the provider: its details, the director first.
    lib->applyStoredMetadataSettings(MetadataSettings({.provider = MetadataProviderId::trakt}));
    trackers.set("GET", "/search/movie",
                 R"([{"type":"movie","movie":{"title":"The Matrix","year":1999,)"
                 R"("ids":{"trakt":481}}}])");
    trackers.set("GET", "/movies/481",
                 R"({"title":"The Matrix","year":1999,"ids":{"trakt":481,"tmdb":603},)"
                 R"("overview":"Trakt: a hacker learns.","rating":8.2})");
    trackers.set("GET", "/movies/481/people",
                 R"({"crew":{"directing":[{"jobs":["Director"],"person":{"name":"Lana Wachowski"}}]},)"
                 R"("cast":[{"characters":["Neo"],"person":{"name":"Keanu Reeves"}}]})");
    const MediaItem other(MediaItem::Data{.id = u"film-2"_s,
                                          .title = u"The Matrix (1999)"_s,
                                          .playUrl = u"http://127.0.0.1:9/2.mp4"_s,
                                          .origin = MediaOrigin::iptvM3u});
    const std::optional<MediaDetails> trakt = runTask(lib->details().cache().loadMediaDetails(other));
    ASSERT_TRUE(trakt);
    EXPECT_EQ(trakt->id(), u"trakt-movie-481"_s);
    EXPECT_EQ(trakt->plot(), u"Trakt: a hacker learns."_s);
    ASSERT_EQ(trakt->cast().size(), 2);
    EXPECT_EQ(trakt->cast()[0].name(), u"Lana Wachowski"_s);
    EXPECT_EQ(trackers.requests("GET", "/movies/53992").front().param("client_id"), "own-simkl");
    EXPECT_EQ(trackers.requests("GET", "/movies/481").front().header("trakt-api-key"), "own-trakt");
    expectProxied();
}

TEST_F(ProgramTrackers, WithoutAnyClientIdSimklIsNeverAskedAndTheSummaryNamesIt) {
    LogCapture log;
    start();
    const QStringList summary = log.messages(u"sources").filter(u"summary"_s);
    ASSERT_FALSE(summary.isEmpty());
    const QStringList unavailable =
        summary.last().mid(summary.last().lastIndexOf(u"unavailable=") + 12).split(u',');
    EXPECT_TRUE(unavailable.contains(u"simkl"_s)) << summary.last().toStdString();
    EXPECT_FALSE(unavailable.contains(u"trackers"_s)); // the tracker clients and their sync are built
    const auto simkl = std::dynamic_pointer_cast<SimklClient>(lib->clients().simkl);
    ASSERT_TRUE(simkl);
    const SimklCredentials stored = lib->startup().sectionState().trackers.simkl;
    EXPECT_FALSE(stored.isConfigured());
    EXPECT_TRUE(runTask(simkl->search(stored, u"The Matrix"_s, u"movie"_s)).isEmpty());
    EXPECT_TRUE(runTask(simkl->getWatching(SimklCredentials({.accessToken = u"t"_s}))).items.isEmpty());
    QString pinError;
    try {
        runTask(simkl->requestPin(std::nullopt));
    } catch (const ZelvError& e) {
        pinError = e.message();
    }
    EXPECT_EQ(pinError, u"SIMKL client id not configured"_s);
    EXPECT_TRUE(trackers.requests().empty());
}

} // namespace
} // namespace zelv::test
