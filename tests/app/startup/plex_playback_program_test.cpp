// A film of a Plex server of ours on 127.0.0.1 played through the program's library and
// libmpv: the play address is the film's part with the token, the server hears "playing" and,
// at the stop, "stopped" on its timeline, and marking the film watched scrobbles it.

#include "app/startup/program_library.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "services/media_servers/plex_service_settings.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_plex_server.h"
#include "support/media_clip.h"

#include <QFile>

namespace zelv::test {
namespace {

// Adds a fake Plex server and a player to the program's library. Waits come in two kinds:
// stepUntil moves the injected clock with each turn, while spinUntil turns the event loop and
// leaves the clock alone. The tests of the 12 s offer depend on using the right one.
class ProgramPlexPlayback : public ProgramLibrary {
protected:
    // When ffmpeg is absent the base is never set up and playback stays null, a case TearDown has
    // to bear.
    void SetUp() override {
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        ProgramLibrary::SetUp();
    }
    void TearDown() override {
        if (playback) {
            // The loop turns until the player is released, and only then is the provider
            // destroyed, ahead of the base's own teardown.
            playback->dispose();
            spinUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }

    // The 60 s deadline is real time, while the timers gain 40 ms per turn. Use it only where the
    // passing of injected time does no harm to what is being checked.
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }
    // Waits through stepUntil, so the injected clock moves while the task runs. A task that throws
    // counts as finished, and the tests look at the player's state or the server's requests for
    // the outcome.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // The task and the flag are passed as parameters to be kept in the coroutine's frame; the
        // lambda object itself is gone after this statement.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }
    // Gives the reported states in the order the server saw them. A report without a state becomes
    // an empty string instead of being dropped, so back() really is the last report.
    std::vector<std::string> timelineStates() const {
        std::vector<std::string> out;
        for (const FakePlexServer::Seen& s : plex.seen("GET", "/:/timeline"))
            out.push_back(s.params.count("state") ? s.params.at("state") : std::string());
        return out;
    }

    // As a member the server still answers during TearDown, while the player is being wound down.
    FakePlexServer plex;
    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramPlexPlayback, AFilmPlaysFromItsPartAndTheServerHearsOfIt) {
    const QString clip = profileRoot() + u"/clip.mp4"_s;
    ASSERT_TRUE(makeTestClip(clip, 6));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The same token is handed to addMediaServerSource below, so the program's requests have to
    // carry it.
    plex.requireToken("plex-token");
    plex.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    plex.answerJson("/library/sections",
                    R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    plex.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    // The link from the listed film to its file: item 102 names the part's key, and that key is
    // the path under which the clip is served.
    plex.answerJson("/library/metadata/102",
                    R"({"MediaContainer":{"Metadata":[{"ratingKey":"102","title":"Amélie",
        "type":"movie","Media":[{"Part":[{"key":"/library/parts/1/file.mp4"}]}]}]}})");
    plex.answerJson("/:/timeline", "{}");
    plex.answerJson("/:/scrobble", "{}");
    plex.serveFile("/library/parts/1/file.mp4", file.readAll().toStdString());

    start();
    const IptvSource added = runTask(lib->sources().addMediaServerSource(
        QString(), u"plex-token"_s, plex.baseUrl(), IptvSourceType::plex, {}));
    // The sync runs on after the source has been added, and the film can be looked up only once it
    // is done.
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }));
    std::optional<MediaItem> film;
    for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
        if (f.title() == u"Amélie"_s) film = f;
    ASSERT_TRUE(film);
    EXPECT_TRUE(film->playUrl().isEmpty()) << "the row keeps no play address";

    playback = composePlayback(*lib);
    run(playback->open(*film, true));
    ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }))
        << playback->state().error.value_or(QString()).toStdString();
    // The engine may fetch the file in several requests, so the count only has to be above zero.
    EXPECT_EQ(plex.count("GET", "/library/parts/1/file.mp4") > 0, true);
    // Other states may follow "playing", so it may stand anywhere in the list. After the stop,
    // "stopped" has to be the last one.
    ASSERT_TRUE(stepUntil([&] {
        const std::vector<std::string> states = timelineStates();
        return std::find(states.begin(), states.end(), "playing") != states.end();
    }));
    run(playback->stop());
    ASSERT_TRUE(stepUntil([&] {
        const std::vector<std::string> states = timelineStates();
        return !states.empty() && states.back() == "stopped";
    }));
    const FakePlexServer::Seen last = plex.seen("GET", "/:/timeline").back();
    // The timeline takes the film twice, as the bare id and as the metadata path.
    EXPECT_EQ(last.params.at("ratingKey"), "102");
    EXPECT_EQ(last.params.at("key"), "/library/metadata/102");

    // Counted beforehand so that a scrobble sent during playback would not matter: marking the
    // film must add exactly one.
    const int scrobbles = plex.count("GET", "/:/scrobble");
    run(lib->history().markAsWatched(*film));
    ASSERT_TRUE(stepUntil([&] { return plex.count("GET", "/:/scrobble") == scrobbles + 1; }));
    // Unlike the timeline's, the scrobble's key is the bare id, 102 and not /library/metadata/102.
    EXPECT_EQ(plex.seen("GET", "/:/scrobble").back().params.at("key"), "102");
}

// At a quality the file does not have, the film plays through the server's transcoder: the play
// address is its HLS start with the ladder's size and bit rate, and no part is fetched. While the
// transcoder keeps the start waiting, the player offers the next lower quality after 12 s, not
// before; once frames play the offer goes.
TEST_F(ProgramPlexPlayback, AFilmAtMediumPlaysThroughTheTranscoderAndASlowStartOffersLess) {
    const QString hls = profileRoot() + u"/hls"_s;
    ASSERT_TRUE(makeHlsStream(hls, 6));
    plex.requireToken("plex-token");
    plex.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    plex.answerJson("/library/sections",
                    R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    plex.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    plex.answerJson("/library/metadata/102",
                    R"({"MediaContainer":{"Metadata":[{"ratingKey":"102","title":"Amélie",
        "type":"movie","Media":[{"Part":[{"key":"/library/parts/1/file.mp4"}]}]}]}})");
    plex.answerJson("/:/timeline", "{}");
    // The second argument names the hold: the start request stays unanswered until
    // release("start").
    plex.serveTranscode(hls, "start");

    start();
    // The quality is saved before the film is opened, so the first start request already asks for
    // it.
    runTask(lib->saveMediaServerStreamQuality(MediaServerStreamQuality::medium));
    const IptvSource added = runTask(lib->sources().addMediaServerSource(
        QString(), u"plex-token"_s, plex.baseUrl(), IptvSourceType::plex, {}));
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }));
    std::optional<MediaItem> film;
    for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
        if (f.title() == u"Amélie"_s) film = f;
    ASSERT_TRUE(film);

    playback = composePlayback(*lib);
    auto opened = std::make_shared<bool>(false);
    // The open is started but not awaited, since it may not finish while the start is held, and
    // run() would move the clock and spoil the 12 s measurement. The provider is taken by
    // reference and must outlive the coroutine.
    [](PlaybackProvider& p, MediaItem item, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            co_await p.open(item, true);
        } catch (...) {
        }
        *flag = true;
    }(*playback, *film, opened);
    // The clock stands still until the start is held.
    ASSERT_TRUE(spinUntil([&] { return plex.held() >= 1; }))
        << playback->state().error.value_or(QString()).toStdString();
    // The first start request is the one examined, in case the engine or the program asks again.
    const FakePlexServer::Seen start = plex.seen("GET", FakePlexServer::kTranscodeStart).front();
    // What medium has to turn into: 1280x720 at 8000, with direct play and direct stream both
    // refused so that the server must convert the film.
    const std::pair<const char*, const char*> query[] = {
        {"path", "/library/metadata/102"},
        {"protocol", "hls"},
        {"directPlay", "0"},
        {"directStream", "0"},
        {"videoResolution", "1280x720"},
        {"maxVideoBitrate", "8000"},
        {"X-Plex-Token", "plex-token"},
    };
    for (const auto& [key, value] : query) {
        // The key is checked first because at() throws on a missing one, which would hide its
        // name.
        ASSERT_TRUE(start.params.count(key)) << key;
        EXPECT_EQ(start.params.at(key), value) << key;
    }
    EXPECT_EQ(start.params.at("X-Plex-Client-Identifier").size(), 36u);
    EXPECT_FALSE(playback->slowLoadHint());
    timers.advance(milliseconds(11900));
    // Turns the loop so that a timer due by now would have had its effect; without it the check
    // could pass merely because nothing had run yet.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(playback->slowLoadHint()) << "not before 12 s";
    // 11900 + 200 = 12100 ms since the clock stood still, just past the limit of 12000.
    timers.advance(milliseconds(200));
    ASSERT_TRUE(spinUntil([&] { return playback->slowLoadHint(); }));
    // The offer changes nothing by itself: the quality stays at medium until someone accepts it.
    EXPECT_EQ(playback->mediaServerStreamQuality(), MediaServerStreamQuality::medium);
    const QStringList lines = ZelvLog::instance().recentLines();
    // Any recent line may match, as others can be logged after it. On failure the last ten are
    // printed; with only four lines, max(0, 4 - 10) starts the excerpt at 0.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(u"play"_s) && line.endsWith(u"slow-load hint after 12s kind=vod origin=plex"_s);
    })) << lines.mid(std::max<qsizetype>(0, lines.size() - 10)).join(u'\n').toStdString();

    // From here on the clock may move again, so the waits go back to stepUntil.
    plex.release("start");
    ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }))
        << playback->state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(playback->slowLoadHint()) << "frames play: the offer goes";
    // The variant playlist of the transcoder's session was fetched, so the frames come from there.
    EXPECT_GE(plex.count("GET", "/video/:/transcode/universal/session/zelv-test/v0/index.m3u8"), 1);
    EXPECT_EQ(plex.count("GET", "/library/parts/1/file.mp4"), 0) << "the file itself is not fetched";
    // The coroutine holds a reference to the provider, so it should be through before the test
    // ends and TearDown destroys it.
    ASSERT_TRUE(stepUntil([&] { return *opened; }));
    ASSERT_TRUE(stepUntil([&] {
        const std::vector<std::string> states = timelineStates();
        return std::find(states.begin(), states.end(), "playing") != states.end();
    }));
}

// The transcoder answers the start at once but keeps the stream's own playlist and segments
// waiting: the engine is told to play before any data comes, and that is not a start. The offer
// still comes after 12 s and goes once frames play.
TEST_F(ProgramPlexPlayback, AStartWhoseSegmentsAreSlowStillOffersLess) {
    const QString hls = profileRoot() + u"/hls"_s;
    ASSERT_TRUE(makeHlsStream(hls, 6));
    plex.requireToken("plex-token");
    plex.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    plex.answerJson("/library/sections",
                    R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    plex.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    plex.answerJson("/:/timeline", "{}");
    // No hold on the start this time; the one named "media" covers the stream's playlist and
    // segments.
    plex.serveTranscode(hls, {}, "media");
    start();
    runTask(lib->saveMediaServerStreamQuality(MediaServerStreamQuality::medium));
    const IptvSource added = runTask(lib->sources().addMediaServerSource(
        QString(), u"plex-token"_s, plex.baseUrl(), IptvSourceType::plex, {}));
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }));
    std::optional<MediaItem> film;
    for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
        if (f.title() == u"The Matrix"_s) film = f;
    ASSERT_TRUE(film);

    playback = composePlayback(*lib);
    // Again started without waiting, to keep the clock still. No flag is needed, as nothing below
    // asks when the open ends.
    [](PlaybackProvider& p, MediaItem item) -> QCoro::Task<> {
        try {
            co_await p.open(item, true);
        } catch (...) {
        }
    }(*playback, *film);
    // The engine asks for the stream's playlist, which is held; the clock still stands.
    ASSERT_TRUE(spinUntil([&] {
        // This is the engine's own playing flag, not the provider's. Together with a held request
        // it pins the moment in question: told to play, but with no data yet.
        return plex.held() >= 1 && playback->state().player && playback->state().player->playing();
    })) << playback->state().error.value_or(QString()).toStdString();
    // Gives the engine's playing signal time to reach the provider; only then does the next check
    // show that it was not taken for a start.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(playback->state().awaitingInitialPlayback) << "told to play is not playing";
    // One jump past the limit is enough here, because the previous test covers the moment just
    // before it.
    timers.advance(milliseconds(12100));
    ASSERT_TRUE(spinUntil([&] { return playback->slowLoadHint(); }));

    plex.release("media");
    ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }))
        << playback->state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(playback->slowLoadHint());
}

// The server's DVR channels come in with the sync; zapping from one to the next closes the first
// session on the server before the next tune, and the close at the end ends the last one.
TEST_F(ProgramPlexPlayback, DvrChannelsAreListedAndZappingClosesEachSessionFirst) {
    plex.requireToken("plex-token");
    plex.answerJson("/identity", FakePlexServer::fixture("identity.json"));
    plex.answerJson("/library/sections",
                    R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    plex.answerJson("/library/sections/1/all", FakePlexServer::fixture("section-films.json"));
    plex.answerJson("/livetv/dvrs", R"({"MediaContainer":{"Dvr":[{"key":"5","title":"Antenna"}]}})");
    plex.answerJson("/livetv/dvrs/5/channels", R"({"MediaContainer":{"Channel":[
        {"vcn":"7","title":"Seven","gridKey":"g7"},{"vcn":"8","title":"Eight","gridKey":"g8"}]}})");
    // Each tune answers with a session named after its channel, s7 for 7 and s8 for 8, so the path
    // of a later DELETE tells which session was closed.
    for (const char* vcn : {"7", "8"})
        plex.answer(
            "POST", std::string("/livetv/dvrs/5/channels/") + vcn + "/tune",
            {200, std::string(R"({"MediaContainer":{"Metadata":[{"Media":[{"key":"/livetv/sessions/s)") +
                      vcn + R"("}]}]}})"});
    start();
    const IptvSource added = runTask(lib->sources().addMediaServerSource(
        QString(), u"plex-token"_s, plex.baseUrl(), IptvSourceType::plex, {}));
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }));
    QStringList names;
    std::vector<MediaItem> channels;
    for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
        if (c.sourceId() == added.id()) {
            names << c.title();
            channels.push_back(c);
        }
    // Sorted because the order of the page is not what is being tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Eight"_s, u"Seven"_s}));
    ASSERT_EQ(channels.size(), 2u);

    // The client is driven directly, without a player: closing the old session before the next
    // tune is its own work.
    MediaServerClient& client = *lib->options().mediaServers.plex;
    const MediaServerSession session{u"plex"_s, u"plex-token"_s, u"Den"_s, plex.baseUrl()};
    // Each address is awaited before the next is asked for, so the requests reach the server in a
    // fixed order.
    for (const MediaItem& c : channels)
        runTask(client.streamUrl(added, session, *c.serverItemId(), MediaServerStreamQuality::medium));
    // Keeps just the tunes (POST) and the closes (DELETE). Two channels must give POST, DELETE,
    // POST, with the last session still open.
    std::vector<std::string> order;
    for (const FakePlexServer::Seen& s : plex.seen())
        if (s.method == "POST" || s.method == "DELETE") order.push_back(s.method + " " + s.path);
    ASSERT_EQ(order.size(), 3u);
    // rfind with position 0 tests for a prefix. The session's number is left open, since the
    // channels may come in either order.
    EXPECT_EQ(order[1].rfind("DELETE /livetv/sessions/s", 0), 0u)
        << "the first session ends before the next tune";
    EXPECT_EQ(order[2].rfind("POST ", 0), 0u);
    runTask(client.closeLiveSession(added, std::nullopt));
    // One DELETE came from the zap and one from this close. Which channel was first is not fixed,
    // so the two counts are added.
    EXPECT_EQ(plex.count("DELETE", "/livetv/sessions/s7") + plex.count("DELETE", "/livetv/sessions/s8"), 2);
}

// Plex's free cloud: its channels come from the cloud guide, its films from the cloud's
// on-demand service (the two default libraries when it lists none), every request with the web
// watch site's Origin and Referer.
TEST_F(ProgramPlexPlayback, TheCloudListsItsChannelsWithTheWatchSitesOrigin) {
    FakePlexServer cloud;
    // Starts from a copy of the current settings, so fields not set here keep their values. They
    // are installed before start(), so that the program comes up with them.
    PlexServiceSettings settings = PlexServiceSettings::current();
    settings.cloudGuideBase = QUrl(cloud.baseUrl() + u"/guide"_s);
    settings.cloudOnDemandBase = QUrl(cloud.baseUrl() + u"/vod"_s);
    settings.webWatchOrigin = u"https://watch.example"_s;
    PlexServiceSettings::install(settings);
    cloud.requireToken("account-token");
    // The second channel has neither a gridKey nor a vcn and must be listed all the same.
    cloud.answerJson("/guide/lineups/plex/channels", R"({"MediaContainer":{"Channel":[
        {"id":"c1","gridKey":"g1","title":"Cloud One","vcn":"101"},{"id":"c2","title":"Cloud Two"}]}})");
    // The first title's media names a container; the second's has only an extraType and a
    // duration, which marks it as a trailer.
    cloud.answerJson("/vod/library/sections/movies/all", R"({"MediaContainer":{"totalSize":1,"Metadata":[
        {"ratingKey":"m1","title":"Free Film","type":"movie","Media":[{"container":"mp4"}]},
        {"ratingKey":"m2","title":"Trailer Only","type":"movie","Media":[{"extraType":"2","duration":90000}]}]}})");
    cloud.answerJson("/vod/library/sections/tv/all", R"({"MediaContainer":{"totalSize":0,"Metadata":[]}})");
    start();
    const IptvSource added = runTask(lib->sources().addPlexFastLiveFromAccount(u"account-token"_s));
    ASSERT_TRUE(advanceUntil([&] { return synced(added.id()); }));
    QStringList channels;
    for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
        if (c.sourceId() == added.id()) channels << c.title();
    channels.sort();
    EXPECT_EQ(channels, (QStringList{u"Cloud One"_s, u"Cloud Two"_s}));
    QStringList films;
    for (const MediaItem& f : runTask(lib->vodDb().pageItems({})))
        if (f.sourceId() == added.id()) films << f.title();
    EXPECT_EQ(films, QStringList{u"Free Film"_s}) << "a title that is only a trailer is not listed";
    // Without a single request the loop below would check nothing and pass.
    ASSERT_FALSE(cloud.seen().empty());
    for (const FakePlexServer::Seen& s : cloud.seen()) {
        EXPECT_EQ(s.origin, "https://watch.example") << s.path;
        // The Referer is the Origin with a slash at its end.
        EXPECT_EQ(s.referer, "https://watch.example/") << s.path;
    }
    EXPECT_EQ(cloud.count("GET", "/identity"), 0) << "the cloud is never probed";
}

} // namespace
} // namespace zelv::test
