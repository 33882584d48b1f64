// Jellyfin and Emby servers of ours on 127.0.0.1 through the program's library: sign-in and sync
// of the video libraries (music left out), details with cast and seasons, a film played in
// libmpv with the server hearing its start, progress and stop, the played marks, the server's
// own skip segments, the live channels with their guide and zapping between two servers, and
// the recordings. Nothing stored holds a token, and no media server is named unavailable.

#include "app/startup/program_library.h"
#include "library/details/details_cache.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/source_sync_theme.h"
#include "services/media_servers/jellyfin_live_ids.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_jellyfin_server.h"
#include "support/log_capture.h"
#include "support/media_clip.h"

#include <QDirIterator>
#include <QFile>

namespace zelv::test {
namespace {

// Runs the program's library against fake servers inside the test process. A test first gives the
// servers their answers, then calls start(), adds a source and waits for its sync; only then are
// there titles and channels to look up. GoogleTest builds a new fixture for each test, so the
// request log of jf starts empty and its counts can be compared with exact numbers.
class ProgramJellyfin : public ProgramLibrary {
protected:
    // Playback was composed from the library, so it has to be gone before the base class takes the
    // library down. Tests that play nothing leave it null and go straight on.
    void TearDown() override {
        if (playback) {
            playback->dispose();
            // The player may outlive the call to dispose(), so events are run until the state no
            // longer holds it; only then is the provider destroyed.
            spinUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        ProgramLibrary::TearDown();
    }

    // The sync finished; its error, if any, in the failure message.
    ::testing::AssertionResult syncs(const QString& id) {
        // Returning an AssertionResult lets ASSERT_TRUE print the sync's own error. "no error" in
        // the message means that the sync did not finish in time and had recorded none.
        if (advanceUntil([&] { return synced(id); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not synced: " << lib->sync().sourceSyncError(id).value_or(u"no error"_s).toStdString();
    }

    // Each pass moves the test's timers by 40 ms and then gives real events up to 10 ms, so that
    // work waiting on either can go on. The 60 seconds are real time. The condition is asked once
    // more at the end, so one that became true in the last pass still counts.
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }
    // Like runTask, but driven by stepUntil, for tasks that need the timers to move while they
    // run. An exception from the task is swallowed and counts as done, so callers must check the
    // effect they expect. The ASSERT leaves only this method; the calling test goes on after a
    // timeout.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the task and the flag as parameters, because a
        // coroutine keeps its parameters in its frame while the lambda object dies at the end of
        // this statement. The flag is shared so that a task finishing after a timeout still writes
        // to live memory.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }

    // A server with films, shows, music, two channels and a recording.
    static void serveLibrary(FakeJellyfinServer& s) {
        // The user must match the name and password that add() sends, so a server has to be filled
        // before a source is added. The method is static and takes the server, so one test can
        // fill several with the same content.
        s.addUser("ann", "pw", "u1");
        s.answerJson("/Users/u1/Views", FakeJellyfinServer::fixture("views.json"));
        s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("films.json")},
                 "ParentId=movies");
        s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("shows.json")},
                 "ParentId=shows");
        // Films, shows, seasons and episodes are all asked from one path and differ only in the
        // ParentId text. The closing & ends the id: "ParentId=se1&" is not part of
        // "ParentId=se10&".
        s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("seasons.json")},
                 "ParentId=show1&");
        s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("season1.json")},
                 "ParentId=se1&");
        s.answer("GET", "/Users/u1/Items", {200, FakeJellyfinServer::fixture("season2.json")},
                 "ParentId=se2&");
        s.answerJson("/Users/u1/Items/film1", FakeJellyfinServer::fixture("film1.json"));
        s.answerJson("/Users/u1/Items/show1", FakeJellyfinServer::fixture("show1.json"));
        s.answerJson("/LiveTv/Channels", FakeJellyfinServer::fixture("channels.json"));
        s.answerJson("/LiveTv/Programs", FakeJellyfinServer::fixture("programs.json"));
        s.answerJson("/LiveTv/Recordings", FakeJellyfinServer::fixture("recordings.json"));
        for (const char* path :
             {"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped",
              "/Users/u1/PlayedItems/film1", "/Users/u1/Items/film1/UserData"})
            s.answer("POST", path, {204, "", "text/plain"});
        s.answer("DELETE", "/Users/u1/PlayedItems/film1", {200, "{}"});
    }

    // The name is left empty, so the source has to get one elsewhere; the first test finds "Fake
    // Jellyfin". This returns once the source is added, not once it is synced, so callers go on
    // with syncs().
    IptvSource add(FakeJellyfinServer& s, IptvSourceType type) {
        MediaServerAddOptions options;
        options.username = u"ann"_s;
        return runTask(lib->sources().addMediaServerSource(QString(), u"pw"_s, s.baseUrl(), type, options));
    }
    // Returns the first stored item with this title. Where several servers hold the same films it
    // cannot tell them apart, so such a test has to pick by source id.
    std::optional<MediaItem> title(const QString& name) {
        for (const MediaItem& m : runTask(lib->vodDb().pageItems({})))
            if (m.title() == name) return m;
        return std::nullopt;
    }
    // Every file of the profile that holds the text.
    QStringList filesHolding(const QByteArray& text) const {
        // Files of 64 MiB or more, and those that cannot be opened, are passed over. The size is
        // checked first so that no large file is read into memory.
        QStringList out;
        QDirIterator it(profileRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() < 64 * 1024 * 1024 && f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                out << f.fileName();
        }
        return out;
    }

    FakeJellyfinServer jf;
    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramJellyfin, SignsInSyncsTheVideoLibrariesAndShowsDetails) {
    // Created before start(), so that the sync's summary line, read at the end of the test, is
    // captured.
    LogCapture logs;
    serveLibrary(jf);
    start();
    const IptvSource added = add(jf, IptvSourceType::jellyfin);
    EXPECT_EQ(added.name(), u"Fake Jellyfin"_s);
    ASSERT_TRUE(syncs(added.id()));

    const std::optional<MediaItem> film = title(u"Amélie"_s);
    ASSERT_TRUE(film);
    // The id joins a prefix, the source's id and the server's item id, so the same film1 on two
    // servers gives two different items.
    EXPECT_EQ(film->id(), u"jf-"_s + added.id() + u"-film1"_s);
    EXPECT_TRUE(film->playUrl().isEmpty());
    const std::optional<MediaItem> show = title(u"The Show"_s);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->kind(), MediaKind::series);
    QStringList parents;
    // This must stand before the details are loaded: seasons and episodes are asked from the same
    // path, with show1 or a season as ParentId, and would add to the list. A request without a
    // ParentId gives an empty string, which fails the comparison too.
    for (const auto& s : jf.seen("GET", "/Users/u1/Items"))
        parents << QString::fromStdString(s.params.count("ParentId") ? s.params.at("ParentId") : "");
    parents.removeDuplicates();
    parents.sort();
    EXPECT_EQ(parents, (QStringList{u"movies"_s, u"shows"_s})) << "music is left out";

    // The password is in secret storage only; no stored file holds a token in an address.
    EXPECT_EQ(keyring->secretEndingWith(u"iptv_source_password."_s + added.id()), u"pw"_s);
    EXPECT_TRUE(filesHolding("api_key=").isEmpty()) << filesHolding("api_key=").join(u' ').toStdString();
    // The password is searched with its quotes, as JSON would store it; the two bare letters could
    // turn up by chance in a file.
    EXPECT_TRUE(filesHolding("\"pw\"").isEmpty()) << filesHolding("\"pw\"").join(u' ').toStdString();

    const std::optional<MediaDetails> filmDetails = runTask(lib->details().cache().loadMediaDetails(*film));
    ASSERT_TRUE(filmDetails);
    ASSERT_EQ(filmDetails->cast().size(), 2);
    EXPECT_EQ(filmDetails->cast()[0].name(), u"Audrey Tautou"_s);
    const std::optional<MediaDetails> showDetails = runTask(lib->details().cache().loadMediaDetails(*show));
    ASSERT_TRUE(showDetails);
    ASSERT_EQ(showDetails->seasons().size(), 2);
    EXPECT_EQ(showDetails->seasons()[0].seasonNumber(), 1);
    EXPECT_EQ(showDetails->seasons()[1].seasonNumber(), 2);
    EXPECT_EQ(showDetails->seasons()[0].episodes().size(), 2);

    // Live channels and recordings came with the sync.
    QStringList channels;
    // Title, channel number and server item id are joined into one string per channel, so a single
    // comparison checks all three. Sorting makes the check independent of the page's order.
    for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
        if (c.sourceId() == added.id())
            channels << c.title() + u'/' + c.channelId().value_or(QString()) + u'/' +
                            c.serverItemId().value_or(QString());
    channels.sort();
    EXPECT_EQ(channels, (QStringList{u"Eight/8/live:c8"_s, u"Seven/7/live:c7"_s}));
    // Recordings are stored among the films and shows, since title() finds this one in the same
    // database; only the group sets it apart.
    const std::optional<MediaItem> recording = title(u"Cup Final"_s);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->group(), u"DVR Recordings"_s);

    // The summary names no media server unavailable.
    const QStringList summary = logs.messages(u"sources").filter(u"summary"_s);
    ASSERT_FALSE(summary.isEmpty());
    // Takes what follows the last "unavailable=", which is 12 characters long, and splits it at
    // the commas. Whole names are compared, so a longer name that merely contains "plex" would not
    // count.
    const QStringList names =
        summary.last().mid(summary.last().lastIndexOf(u"unavailable=") + 12).split(u',');
    for (const QString& kind : {u"jellyfin"_s, u"emby"_s, u"plex"_s})
        EXPECT_FALSE(names.contains(kind)) << summary.last().toStdString();
}

TEST_F(ProgramJellyfin, AFilmPlaysAndTheServerHearsOfIt) {
    if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const QString clip = profileRoot() + u"/clip.mp4"_s;
    ASSERT_TRUE(makeTestClip(clip, 6));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    serveLibrary(jf);
    jf.serveFile("/Videos/film1/stream", file.readAll().toStdString());
    // The server is ahead of the program: its 40 percent wins (film1.json's UserData).
    jf.answerJson("/Users/u1/Items/film1", FakeJellyfinServer::fixture("film1.json"));
    jf.answerJson("/MediaSegments/film1",
                  R"({"Items":[{"Type":"Intro","StartTicks":0,"EndTicks":20000000}]})");
    start();
    const IptvSource added = add(jf, IptvSourceType::jellyfin);
    ASSERT_TRUE(syncs(added.id()));
    const std::optional<MediaItem> film = title(u"Amélie"_s);
    ASSERT_TRUE(film);

    // Composed only after start(), because it is built on the running library.
    playback = composePlayback(*lib);
    run(playback->open(*film, true));
    ASSERT_TRUE(stepUntil([&] { return playback->playing() && playback->position() > milliseconds(0); }))
        << playback->state().error.value_or(QString()).toStdString();
    // Nothing played here yet, the server at 40 percent: the open takes the server's point and
    // the film starts there (2.4 s of its 6).
    ASSERT_TRUE(playback->state().item);
    EXPECT_DOUBLE_EQ(playback->state().item->progress(), 0.4);
    // The clip is six seconds long and 40 percent of it is 2.4 s. The range leaves room for a seek
    // that lands a little early and for the film running on before the check; a start from zero
    // would fall below it.
    EXPECT_GE(playback->position(), milliseconds(2000));
    EXPECT_LT(playback->position(), milliseconds(4000));
    const auto streams = jf.seen("GET", "/Videos/film1/stream");
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].params.at("static"), "true");
    EXPECT_EQ(streams[0].token, jf.liveTokens().front());
    ASSERT_TRUE(stepUntil([&] { return jf.count("POST", "/Sessions/Playing") > 0; }));
    EXPECT_NE(jf.seen("POST", "/Sessions/Playing")[0].body.find("\"PositionTicks\":"), std::string::npos);
    run(playback->stop());
    // The report reaches the server on its own time, after stop() may have returned, so the test
    // waits for the request before it reads the body.
    ASSERT_TRUE(stepUntil([&] { return jf.count("POST", "/Sessions/Playing/Stopped") > 0; }));
    EXPECT_NE(jf.seen("POST", "/Sessions/Playing/Stopped").back().body.find("\"ItemId\":\"film1\""),
              std::string::npos);

    // The server's own segments feed the skip button.
    const MediaSegmentBundle segments = runTask(lib->details().navigation().segmentsFor(*film));
    ASSERT_EQ(segments.segments().size(), 1);
    EXPECT_EQ(segments.segments()[0].type(), MediaSegmentType::intro);
    // A tick is 100 ns, so the segment's 20,000,000 ticks are 2 seconds.
    EXPECT_EQ(segments.segments()[0].end(), Duration(std::chrono::seconds(2)));
    EXPECT_EQ(segments.segments()[0].source(), u"jellyfin"_s);

    // Unwatched: the played mark is deleted and the resume point cleared.
    run(lib->history().markAsUnwatched(*film));
    // Unwatching sends two requests, a DELETE of the mark and a POST of the user data. Each is
    // waited for by itself, so their order does not matter here.
    ASSERT_TRUE(stepUntil([&] { return jf.count("DELETE", "/Users/u1/PlayedItems/film1") == 1; }));
    ASSERT_TRUE(stepUntil([&] { return jf.count("POST", "/Users/u1/Items/film1/UserData") == 1; }));
    // Playing the film may already have set a mark, so the count so far is taken and exactly one
    // more is expected.
    const int marks = jf.count("POST", "/Users/u1/PlayedItems/film1");
    run(lib->history().markAsWatched(*film));
    ASSERT_TRUE(stepUntil([&] { return jf.count("POST", "/Users/u1/PlayedItems/film1") == marks + 1; }));
}

TEST_F(ProgramJellyfin, LiveChannelsOpenStreamsAndZappingClosesTheFirstOnItsServer) {
    FakeJellyfinServer other;
    FakeJellyfinServer emby(true);
    serveLibrary(jf);
    serveLibrary(other);
    serveLibrary(emby);
    // The two servers hand out different stream ids, so a close that names the wrong stream shows
    // up in the checks below.
    jf.answer("POST", "/LiveStreams/Open", {200, R"({"MediaSource":{"LiveStreamId":"ls-jf"}})"});
    other.answer("POST", "/LiveStreams/Open", {200, R"({"MediaSource":{"LiveStreamId":"ls-other"}})"});
    start();
    const IptvSource first = add(jf, IptvSourceType::jellyfin);
    ASSERT_TRUE(syncs(first.id()));
    const IptvSource second = add(other, IptvSourceType::jellyfin);
    ASSERT_TRUE(syncs(second.id()));
    const IptvSource third = add(emby, IptvSourceType::emby);
    ASSERT_TRUE(syncs(third.id()));

    std::optional<MediaItem> jfChannel, otherChannel, embyChannel;
    for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50}))) {
        // All three servers serve the same channel list, so "Seven" comes up once for each source
        // and only the source id tells whose it is.
        if (c.title() != u"Seven"_s) continue;
        if (c.sourceId() == first.id()) jfChannel = c;
        if (c.sourceId() == second.id()) otherChannel = c;
        if (c.sourceId() == third.id()) embyChannel = c;
    }
    ASSERT_TRUE(jfChannel && otherChannel && embyChannel);
    EXPECT_EQ(embyChannel->id(), u"emby-live-"_s + third.id() + u"-c7"_s);
    EXPECT_EQ(embyChannel->origin(), MediaOrigin::emby);
    // Picked by source and not by title(), as the films of all three servers have the same titles.
    const std::optional<MediaItem> embyFilm = [&]() -> std::optional<MediaItem> {
        for (const MediaItem& m : runTask(lib->vodDb().pageItems({})))
            if (m.sourceId() == third.id()) return m;
        return std::nullopt;
    }();
    ASSERT_TRUE(embyFilm);
    EXPECT_TRUE(embyFilm->id().startsWith(u"emby-"_s)) << embyFilm->id().toStdString();

    const QString jfUrl = *runTask(lib->sources().resolveServerStreamUrl(*jfChannel));
    EXPECT_TRUE(jfUrl.contains(u"LiveStreamId=ls-jf"_s)) << jfUrl.toStdString();
    EXPECT_EQ(jf.count("POST", "/LiveStreams/Open"), 1);
    // The address itself is not needed; what counts is that opening a channel on the second server
    // closes the stream still open on the first.
    runTask(lib->sources().resolveServerStreamUrl(*otherChannel));
    // The first stream closed on its own server, with its own token, before the next opened.
    ASSERT_EQ(jf.count("POST", "/LiveStreams/Close"), 1);
    EXPECT_EQ(jf.seen("POST", "/LiveStreams/Close")[0].params.at("LiveStreamId"), "ls-jf");
    EXPECT_EQ(other.count("POST", "/LiveStreams/Close"), 0);
    EXPECT_EQ(other.count("POST", "/LiveStreams/Open"), 1);

    // A catch-up from the guide opens the channel from that start.
    const QString shifted = JellyfinLiveIds::liveServerItemId(u"c7"_s, DateTime::utc(2026, 3, 1, 11));
    MediaItem::Data d = jfChannel->data();
    d.serverItemId = shifted;
    runTask(lib->sources().resolveServerStreamUrl(MediaItem(std::move(d))));
    EXPECT_NE(jf.seen("POST", "/LiveStreams/Open").back().body.find("\"StartTimeTicks\":"),
              std::string::npos);

    // The guide of a channel comes from its server.
    const QList<EpgProgram> guide = runTask(lib->epg().guides().fetchChannelGuide(*jfChannel, false));
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(guide[0].title(), u"News"_s);
}

// Saving the proxy settings builds the Jellyfin client anew; the new one holds the stream the
// old one opened, so the next channel's open first closes it on its own server.
TEST_F(ProgramJellyfin, ARebuiltClientClosesTheStreamTheOldOneOpened) {
    serveLibrary(jf);
    jf.answer("POST", "/LiveStreams/Open", {200, R"({"MediaSource":{"LiveStreamId":"ls-jf"}})"});
    jf.answer("POST", "/LiveStreams/Close", {204, "", "text/plain"});
    start();
    const IptvSource added = add(jf, IptvSourceType::jellyfin);
    ASSERT_TRUE(syncs(added.id()));
    std::optional<MediaItem> seven, eight;
    for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50}))) {
        if (c.title() == u"Seven"_s) seven = c;
        if (c.title() == u"Eight"_s) eight = c;
    }
    ASSERT_TRUE(seven && eight);
    runTask(lib->sources().resolveServerStreamUrl(*seven));
    ASSERT_EQ(jf.count("POST", "/LiveStreams/Open"), 1);

    // Kept only to compare addresses; it is not used to reach the client after the settings are
    // saved.
    const MediaServerClient* before = &lib->sources().clientFor(IptvSourceType::jellyfin);
    runTask(lib->saveProxySettings(ProxySettings()));
    EXPECT_NE(&lib->sources().clientFor(IptvSourceType::jellyfin), before) << "the client was not rebuilt";

    runTask(lib->sources().resolveServerStreamUrl(*eight));
    std::vector<std::string> order;
    // Cutting the 13 characters of "/LiveStreams/" leaves "Open" or "Close", and a stream id in
    // the query is added, as in "Close=ls-jf". One list of both kinds shows their order, which
    // separate counts could not: the close must come between the two opens.
    for (const FakeJellyfinServer::Seen& s : jf.seen())
        if (s.path == "/LiveStreams/Open" || s.path == "/LiveStreams/Close")
            order.push_back(s.path.substr(13) +
                            (s.params.count("LiveStreamId") ? "=" + s.params.at("LiveStreamId") : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"Open", "Close=ls-jf", "Open"}));
    EXPECT_EQ(jf.seen("POST", "/LiveStreams/Close")[0].token, jf.liveTokens().front());
}

} // namespace
} // namespace zelv::test

namespace zelv::test {
namespace {

// An account whose server takes a blank password is added, renamed and synced with the field
// left blank; moved to another server, the stored password does not go along.
TEST_F(ProgramJellyfin, ABlankPasswordIsAPasswordAndAKeptOneStaysWithItsServer) {
    serveLibrary(jf);
    // The second user shares the id u1, so the library answers set up above serve this account as
    // well.
    jf.addUser("kid", "", "u1");
    start();
    MediaServerAddOptions options;
    options.username = u"kid"_s;
    const IptvSource added = runTask(lib->sources().addMediaServerSource(u"Kids"_s, QString(), jf.baseUrl(),
                                                                         IptvSourceType::jellyfin, options));
    ASSERT_TRUE(syncs(added.id()));
    // The blank password is really sent at sign-in, as an empty "Pw", and not taken for a missing
    // one.
    EXPECT_NE(jf.seen("POST", "/Users/AuthenticateByName").front().body.find(R"("Pw":"")"),
              std::string::npos);

    // The edit keeps the address and user and sets no password, so the sync after it has to work
    // with what was stored.
    SourceEdit rename;
    rename.serverUrl = jf.baseUrl();
    rename.username = u"kid"_s;
    runTask(lib->sources().updateSourceDetails(u"Den"_s, added.id(), rename));
    ASSERT_TRUE(syncs(added.id()));
    EXPECT_TRUE(lib->sources().sourceById(added.id()).has_value());

    // A source with a real password, moved to another server with the field left blank: the
    // other server never hears the password.
    FakeJellyfinServer elsewhere;
    // This server knows ann with the same password, so the edit would succeed if the stored
    // password were sent along. That makes the exception below a sign that it was not.
    serveLibrary(elsewhere);
    MediaServerAddOptions annOptions;
    annOptions.username = u"ann"_s;
    const IptvSource ann = runTask(lib->sources().addMediaServerSource(u"Ann"_s, u"pw"_s, jf.baseUrl(),
                                                                       IptvSourceType::jellyfin, annOptions));
    ASSERT_TRUE(syncs(ann.id()));
    SourceEdit moved;
    moved.serverUrl = elsewhere.baseUrl();
    moved.username = u"ann"_s;
    EXPECT_ANY_THROW(runTask(lib->sources().updateSourceDetails(u"Ann"_s, ann.id(), moved)));
    // Checks whatever sign-ins arrived; if the edit failed before any was sent, there is nothing
    // to go through and that is fine too.
    for (const auto& s : elsewhere.seen("POST", "/Users/AuthenticateByName"))
        EXPECT_EQ(s.body.find("\"pw\""), std::string::npos) << s.body;
    EXPECT_EQ(lib->sources().sourceById(ann.id())->serverUrl(), jf.baseUrl())
        << "the failed edit changes nothing";
}

} // namespace
} // namespace zelv::test
