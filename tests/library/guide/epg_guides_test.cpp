// The per-channel guides and the programme lookups over a real guide database, the fake Xtream
// server on 127.0.0.1 and fake media-server clients: which place answers a channel, the bounded
// caches, the shared and the retried server fetches, and the edges of the lookups.

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "storage/epg/epg_program_db.h"
#include "support/fake_xtream_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace zelv::test {
namespace {

using T = IptvSourceType;
using namespace Qt::StringLiterals;
using std::chrono::seconds;

// The moment the tests treat as now until they advance the clock; the programmes are laid out
// around it.
const DateTime kNoon = DateTime::utc(2026, 3, 1, 12);

// A time on the same UTC day as kNoon, so the hours in a test compare directly with now.
DateTime at(int hour, int minute = 0, int second = 0) {
    return DateTime::utc(2026, 3, 1, hour, minute, second);
}

// {"epg_listings":[…]} with one entry per (start, end, title), times in seconds. Titles carry a
// space: a title that reads as base64 is decoded as Xtream panels send them.
std::string listings(const QList<std::tuple<DateTime, DateTime, QString>>& entries) {
    // Titles go into the JSON unescaped, so a quote or a backslash in one would break the answer.
    QStringList rows;
    for (const auto& [start, end, title] : entries)
        rows.append(QStringLiteral(R"({"start_timestamp":%1,"stop_timestamp":%2,"title":"%3"})")
                        .arg(start.micros() / 1000000)
                        .arg(end.micros() / 1000000)
                        .arg(title));
    const QString json = u"{\"epg_listings\":["_s + rows.join(u',') + u"]}"_s;
    return json.toStdString();
}

// `count` back-to-back half hours from `from`, titled "<tag> <n>".
std::string halfHours(int count, DateTime from, const QString& tag = u"Show"_s) {
    // Entry i starts i × 1800 s after the first: halfHours(4, at(11)) covers 11:00 to 13:00, and
    // its entry 2 starts exactly at noon.
    QList<std::tuple<DateTime, DateTime, QString>> entries;
    for (int i = 0; i < count; ++i)
        entries.append(
            {from.addSeconds(i * 1800), from.addSeconds((i + 1) * 1800), tag + u' ' + QString::number(i)});
    return listings(entries);
}

QStringList titles(const QList<EpgProgram>& programmes) {
    QStringList out;
    for (const EpgProgram& p : programmes)
        out.append(p.title());
    return out;
}

// A missing programme becomes "-", so tables of cases can state "nothing" as an ordinary expected
// string.
QString titleOf(const std::optional<EpgProgram>& p) {
    return p ? p->title() : u"-"_s;
}

// A media server whose live guide records how it was asked.
class GuideServer final : public MediaServerClient {
public:
    // What one guide request carried. The defaulted comparison covers all three fields, so a wrong
    // DVR key or token fails a case just as a wrong channel does.
    struct Call {
        QString channelId, dvrKey, token;
        bool operator==(const Call&) const = default;
    };
    QCoro::Task<MediaServerSession> authenticate(IptvSource, std::optional<QString>) override {
        // The fixed token lets a test tell a request made with an authenticated session from one
        // whose session has no token.
        co_return MediaServerSession{.userId = u"u"_s, .accessToken = u"tok"_s, .serverName = u"srv"_s};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString,
                                   MediaServerStreamQuality) override {
        co_return QString();
    }
    QCoro::Task<QList<EpgProgram>> liveGuide(IptvSource, MediaServerSession session, QString channelId,
                                             QString dvrKey, RequestContext context) override {
        calls.push_back({channelId, dvrKey, session.accessToken});
        // Its requests would pass the interactive-work gate.
        EXPECT_TRUE(context.isInteractive());
        // One programme from 11:30 to 12:30, so a result of size one shows that the server's
        // answer was used.
        co_return QList<EpgProgram>{EpgProgram(
            {.channelId = channelId, .title = u"Server show"_s, .start = at(11, 30), .end = at(12, 30)})};
    }
    std::vector<Call> calls;
};

// Runs the guides against local fakes. Fake timers move only when a test advances them, while the
// pump runs the due ones on the turns of the event loop, so tasks waiting on a timer can finish
// inside runTask or spinUntil.
class EpgGuidesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear(); // nothing leaves 127.0.0.1
        // The settings are installed globally and before the provider exists, and TearDown puts
        // the defaults back so later tests are not affected.
        NetworkSettings::install(s);
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        // Every media server starts as unavailable and only two are replaced, so a request sent to
        // another kind cannot be answered by a recording fake.
        o.mediaServers = unavailableMediaServerClients();
        o.mediaServers.jellyfin = jellyfin;
        o.mediaServers.plex = plex;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->markHomeRevealSettled(u"test"_s);
        xtream.setAccount("u", "p");
        // A zero interval fires on each pass of the event loop. It moves no time forward; it only
        // runs timers that are already due.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
    }
    void TearDown() override {
        // Stopped before disposal, so the pump cannot run timer callbacks into a provider that is
        // being taken down.
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    EpgGuides& guides() { return lib->epg().guides(); }

    // Replaces the whole source list. Tests that loop over servers call it again with the same
    // source id, so guides stored under that id have to be cleared separately.
    void install(QList<IptvSource> sources) {
        lib->sources().setSources(std::move(sources));
        lib->sources().markSourceListLoaded();
    }
    // The user name and password match the account set on the fake servers; a different pair here
    // would not fit that account.
    static IptvSource xtreamSource(const QString& id, const QString& url, bool epgEnabled = true) {
        IptvSource::Fields f;
        f.serverUrl = url;
        f.username = u"u"_s;
        f.password = u"p"_s;
        f.epgEnabled = epgEnabled;
        return sourceOf(id, T::xtream, id, f);
    }
    static IptvSource playlist(const QString& id) {
        IptvSource::Fields f;
        f.playlistUrl = u"http://p.test/"_s + id + u".m3u"_s;
        return sourceOf(id, T::m3u, id, f);
    }
    // Builds a channel reached by its stream id. Without one the item id falls back to the guide
    // id and then to "x", so source "x" with stream "7" gives "x-ch-7".
    static MediaItem channel(const QString& sourceId, const std::optional<QString>& streamId,
                             MediaItem::Data d = {}) {
        d.kind = MediaKind::live;
        d.streamId = streamId;
        // Reads the guide id from d before the next line moves d away; swapping the two would read
        // a moved-from value.
        const QString id = sourceId + u"-ch-"_s + streamId.value_or(d.epgChannelId.value_or(u"x"_s));
        return itemOf(id, MediaOrigin::iptvXtream, sourceId, {}, std::move(d));
    }
    // Builds a channel with no stream id, so its guide id is the only key by which programmes can
    // be found.
    static MediaItem guideChannel(const QString& sourceId, const QString& epgId, int64_t catchupDays = 0) {
        MediaItem::Data d;
        d.epgChannelId = epgId;
        d.catchupDays = catchupDays;
        d.kind = MediaKind::live;
        return itemOf(sourceId + u"-"_s + epgId, MediaOrigin::iptvM3u, sourceId, {}, std::move(d));
    }

    // The guide database holds these channels' programmes, as a load leaves it, and the guide
    // theme reads it as the start-up does.
    void loadGuideDb(const QHash<QString, QList<std::pair<DateTime, QString>>>& channels) {
        // The database has to be open before the feed is written, and the guide theme is switched
        // to it only once the rows are in, so its first reads find a complete guide.
        runTask(lib->epgDb().ensureOpen());
        QList<EpgProgramRow> rows;
        EpgChannelNames names;
        for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
            // The display name is the id in capitals, "c5" becoming "C5", so a name that came from
            // the database can be told from the id itself.
            names.append({it.key(), it.key().toUpper()});
            // Every row lasts 1800000 ms, half an hour: a programme at 11:45 ends at 12:15 and so
            // is running at noon.
            for (const auto& [start, title] : it.value())
                rows.append({.channelId = it.key(),
                             .startMs = start.micros() / 1000,
                             .endMs = start.micros() / 1000 + 1800000,
                             .title = title});
        }
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // with whatever was loaded.
        ASSERT_TRUE(runTask(lib->epgDb().replaceFeed(u"http://g.test/guide.xml"_s, rows, names)));
        runTask(lib->epg().enableEpgDb());
        ASSERT_TRUE(lib->epg().useEpgDb());
    }

    // Turns the loop until the condition holds; the deadline only ends a run that went wrong.
    static bool spinUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is evaluated once more, so one that came true in the last turn before the
        // deadline still counts.
        return done();
    }

    std::shared_ptr<GuideServer> jellyfin = std::make_shared<GuideServer>();
    std::shared_ptr<GuideServer> plex = std::make_shared<GuideServer>();
    FakeXtreamServer xtream;
    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;
};

TEST_F(EpgGuidesTest, LookupsAnswerAtTheEdgesOfProgrammes) {
    install({xtreamSource(u"x"_s, xtream.baseUrl())});
    // 10–11, 11–12, a gap, 12:30–13, 13–14, 14–15.
    xtream.setShortEpg(listings({{at(10), at(11), u"Ten am"_s},
                                 {at(11), at(12), u"Eleven am"_s},
                                 {at(12, 30), at(13), u"Half past"_s},
                                 {at(13), at(14), u"One pm"_s},
                                 {at(14), at(15), u"Two pm"_s}}));
    const MediaItem ch = channel(u"x"_s, u"7"_s);
    // The fetch stores the guide under the channel's key, and the lookups below read that stored
    // copy without waiting.
    ASSERT_EQ(runTask(guides().fetchChannelGuide(ch)).size(), 5);

    struct Case {
        const char* what;
        DateTime t;
        const char* programAt;
        const char* next;
    };
    const Case cases[] = {
        {"start is inside", at(10), "Ten am", "Eleven am"},
        {"last second is inside", at(10, 59, 59), "Ten am", "Eleven am"},
        {"end is outside, the next starts", at(11), "Eleven am", "Half past"},
        {"a gap", at(12, 10), "-", "Half past"},
        {"before the first", at(9), "-", "Ten am"},
        {"after the last", at(15), "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start counts as inside and end as outside: at 11:00 "Ten am" is over and "Eleven am"
        // runs, while the next programme is "Half past", beyond the gap.
        EXPECT_EQ(titleOf(guides().programAt(ch, c.t)), QString::fromUtf8(c.programAt));
        EXPECT_EQ(titleOf(guides().nextProgramFor(ch, c.t)), QString::fromUtf8(c.next));
    }
    // Now is 12:00: the programme ending exactly now is not the previous one.
    EXPECT_EQ(titleOf(guides().previousProgramFor(ch)), u"Ten am"_s);
    // Noon falls in the gap between 12:00 and 12:30, so nothing is playing.
    EXPECT_EQ(titleOf(guides().nowPlayingFor(ch)), u"-"_s);
    EXPECT_EQ(titleOf(lib->live().programmes().programAt(ch, at(13, 15))), u"One pm"_s);

    // Asking for more neighbours than exist returns those there are, in time order, even from a
    // moment before the first programme.
    EXPECT_EQ(titles(guides().nearbyPrograms(ch, 4, 8, at(9))),
              QStringList({u"Ten am"_s, u"Eleven am"_s, u"Half past"_s, u"One pm"_s, u"Two pm"_s}));
    // In a gap the programme that started last is the centre: at 12:10 that is "Eleven am", with
    // one programme before it and one after.
    EXPECT_EQ(titles(guides().nearbyPrograms(ch, 1, 1, at(12, 10))),
              QStringList({u"Ten am"_s, u"Eleven am"_s, u"Half past"_s}));
    EXPECT_EQ(titles(guides().nearbyPrograms(ch, 0, 0, at(13, 30))), QStringList({u"One pm"_s}));
    // The window keeps programmes it only partly covers: 11:30 cuts into "Eleven am" and 12:45
    // into "Half past", and both are returned whole.
    EXPECT_EQ(titles(guides().guideFor(ch, at(11, 30), at(12, 45))),
              QStringList({u"Eleven am"_s, u"Half past"_s}));
}

TEST_F(EpgGuidesTest, DefaultWindowsFollowTheCatchupDays) {
    const MediaItem plain = guideChannel(u"m"_s, u"a"_s);
    const MediaItem archive = guideChannel(u"m"_s, u"a"_s, 3);
    const int64_t noonMs = kNoon.micros() / 1000;
    const int64_t day = 86400000;
    // Without catch-up days the window reaches 7 days back; with 3 it reaches 3 days back. It ends
    // one day ahead in both cases.
    EXPECT_EQ(guides().xmltvWindowMs(plain), std::make_pair(noonMs - 7 * day, noonMs + day));
    EXPECT_EQ(guides().xmltvWindowMs(archive), std::make_pair(noonMs - 3 * day, noonMs + day));
}

TEST_F(EpgGuidesTest, ASwitchedOffGuideAnswersNothingAndAsksNoServer) {
    install({xtreamSource(u"x"_s, xtream.baseUrl(), false)});
    // The server does have programmes to give, so the empty answers below come from the switch and
    // not from missing data.
    xtream.setShortEpg(halfHours(4, at(11)));
    const MediaItem ch = channel(u"x"_s, u"7"_s);
    EXPECT_FALSE(guides().isEpgEnabledForChannel(ch));
    EXPECT_TRUE(runTask(guides().fetchChannelGuide(ch)).isEmpty());
    EXPECT_TRUE(guides().guideFor(ch).isEmpty());
    EXPECT_FALSE(guides().programAt(ch, kNoon));
    EXPECT_EQ(xtream.requests("get_short_epg"), 0);
    // A channel without a source, or of a source unknown, has its guide on.
    EXPECT_TRUE(guides().isEpgEnabledForChannel(channel(u"gone"_s, u"7"_s)));
}

TEST_F(EpgGuidesTest, ACatchupChannelWithAShortListAsksItsServerAgain) {
    struct Case {
        int programmes;
        int64_t catchupDays;
        int requestsAfterTwoFetches;
    };
    // The limit lies at 40 programmes: a catch-up channel with 39 is fetched again, one with 40 is
    // not, and a channel without catch-up keeps even a single programme.
    const Case cases[] = {{39, 3, 2}, {40, 3, 1}, {1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programmes);
        // A new server for each case starts its request counters at zero.
        FakeXtreamServer server;
        server.setAccount("u", "p");
        server.setShortEpg(halfHours(c.programmes, at(0)));
        install({xtreamSource(u"x"_s, server.baseUrl())});
        // Each case uses the same source and stream id, hence the same guide key; without
        // clearing, a guide stored by the previous case could answer this one.
        guides().clearEpgByChannel();
        MediaItem::Data d;
        d.catchupDays = c.catchupDays;
        const MediaItem ch = channel(u"x"_s, u"7"_s, d);
        EXPECT_EQ(runTask(guides().fetchChannelGuide(ch)).size(), c.programmes);
        EXPECT_EQ(runTask(guides().fetchChannelGuide(ch)).size(), c.programmes);
        EXPECT_EQ(server.requests("get_short_epg"), c.requestsAfterTwoFetches);
        // The archive table is asked along with the short guide of a catch-up channel only.
        EXPECT_EQ(server.requests("get_simple_data_table"),
                  c.catchupDays > 0 ? c.requestsAfterTwoFetches : 0);
    }
}

TEST_F(EpgGuidesTest, ASecondFetchWhileOneRunsAnswersEmptyAtOnce) {
    install({xtreamSource(u"x"_s, xtream.baseUrl()), playlist(u"m"_s)});
    xtream.setShortEpg(halfHours(4, at(11)));
    const MediaItem ch = channel(u"x"_s, u"7"_s);
    const int revision = lib->epg().epgRevision();
    QCoro::Task<QList<EpgProgram>> first = guides().fetchChannelGuide(ch);
    // The call has already run up to its first wait, so the channel is marked as loading before
    // anybody awaits the task.
    EXPECT_TRUE(guides().isGuideLoading(ch));
    // The second caller does not join the running fetch. It gets an empty list, and the revision
    // that rises once the guide is stored tells it to look again.
    EXPECT_TRUE(runTask(guides().fetchChannelGuide(ch)).isEmpty());
    EXPECT_EQ(runTask(std::move(first)).size(), 4);
    EXPECT_FALSE(guides().isGuideLoading(ch));
    EXPECT_EQ(xtream.requests("get_short_epg"), 1);
    EXPECT_GT(lib->epg().epgRevision(), revision);

    // No stream id, or a source that has no server guide: an empty answer is stored, nothing asked.
    const MediaItem bare = channel(u"x"_s, std::nullopt);
    // The guide id matches nothing, and a playlist source has no server to ask, so both ways to an
    // answer are closed.
    const MediaItem m3u = guideChannel(u"m"_s, u"nothing"_s);
    for (const MediaItem& c : {bare, m3u}) {
        EXPECT_TRUE(runTask(guides().fetchChannelGuide(c)).isEmpty());
        // The stored empty answer is told apart from a channel never asked by the key being
        // present.
        EXPECT_TRUE(guides().epgByChannel().contains(EpgGuides::guideKeyFor(c)));
    }
    // The one request is the first channel's short guide; the two channels in the loop added none.
    EXPECT_EQ(xtream.totalRequests(), 1);
}

TEST_F(EpgGuidesTest, OneStreamIdInTwoSourcesKeepsTwoGuides) {
    FakeXtreamServer other;
    other.setAccount("u", "p");
    xtream.setShortEpg(halfHours(4, at(11), u"First"_s));
    other.setShortEpg(halfHours(4, at(11), u"Second"_s));
    install({xtreamSource(u"a"_s, xtream.baseUrl()), xtreamSource(u"b"_s, other.baseUrl())});
    const MediaItem a = channel(u"a"_s, u"7"_s);
    const MediaItem b = channel(u"b"_s, u"7"_s);
    // The stream id is the same, so the key has to include the source, or one server's guide would
    // overwrite the other's.
    EXPECT_NE(EpgGuides::guideKeyFor(a), EpgGuides::guideKeyFor(b));
    runTask(guides().fetchChannelGuides({a, b}, 6));
    // Entry 2 starts at 11:00 plus two half hours, exactly noon, and a start counts as inside.
    EXPECT_EQ(titleOf(guides().programAt(a, kNoon)), u"First 2"_s);
    EXPECT_EQ(titleOf(guides().programAt(b, kNoon)), u"Second 2"_s);
    EXPECT_EQ(guides().epgByChannel().size(), 2);
}

TEST_F(EpgGuidesTest, AFailingServerIsAskedAgainAfterAMinuteARefusalIsKept) {
    struct Case {
        int status;
        bool askedAgain;
    };
    // The 5xx answers count as passing failures and are retried after a minute; the 404 is taken
    // as the server's final word.
    for (const Case c : {Case{503, true}, Case{500, true}, Case{404, false}}) {
        SCOPED_TRACE(c.status);
        FakeXtreamServer server;
        server.setAccount("u", "p");
        server.setShortEpg(halfHours(4, at(11)));
        install({xtreamSource(u"x"_s, server.baseUrl())});
        guides().clearEpgByChannel();
        const MediaItem ch = channel(u"x"_s, u"7"_s);
        // Both guide tables fail, so no programmes can arrive through the second when the first is
        // refused.
        server.failAction("get_short_epg", c.status);
        server.failAction("get_simple_data_table", c.status);
        EXPECT_TRUE(runTask(guides().fetchChannelGuide(ch)).isEmpty());
        server.clearFailure("get_short_epg");
        server.clearFailure("get_simple_data_table");
        // The count is read after the failed fetch and not assumed to be one, so the checks below
        // measure only what is added later. The failures are already cleared, so an empty answer
        // from now on comes from memory.
        const int asked = server.requests("get_short_epg");
        // Within the minute the empty answer stands.
        timers.advance(seconds(59));
        EXPECT_TRUE(runTask(guides().fetchChannelGuide(ch)).isEmpty());
        EXPECT_EQ(server.requests("get_short_epg"), asked);
        timers.advance(seconds(1));
        // 59 s plus 1 s is exactly the minute, at which the retry is already allowed. After a 404
        // the answer stays empty although the server would now reply.
        EXPECT_EQ(runTask(guides().fetchChannelGuide(ch)).size(), c.askedAgain ? 4 : 0);
        EXPECT_EQ(server.requests("get_short_epg"), asked + (c.askedAgain ? 1 : 0));
    }
}

TEST_F(EpgGuidesTest, MediaServerGuidesAreAskedByTheirChannelKeys) {
    IptvSource::Fields fast;
    // This server address marks the cloud provider: the plain item id "12" is accepted for source
    // "f" but refused for source "p".
    fast.serverUrl = u"https://epg.provider.plex.tv"_s;
    IptvSource::Fields server;
    server.serverUrl = u"http://plex.test:32400"_s;
    install({sourceOf(u"j"_s, T::jellyfin, u"J"_s), sourceOf(u"p"_s, T::plex, u"P"_s, server),
             sourceOf(u"f"_s, T::plex, u"F"_s, fast)});
    auto item = [](const QString& source, std::optional<QString> epgId, std::optional<QString> streamId,
                   std::optional<QString> serverItemId) {
        MediaItem::Data d;
        d.epgChannelId = std::move(epgId);
        d.serverItemId = std::move(serverItemId);
        return channel(source, std::move(streamId), d);
    };
    struct Case {
        const char* what;
        MediaItem channel;
        std::shared_ptr<GuideServer> server;
        // Empty means the server must not be contacted at all, which is stricter than getting no
        // programmes.
        std::optional<GuideServer::Call> call;
    };
    // A guide id is trimmed, so " g1 " asks for "g1", and a blank one counts as missing. From
    // "live:dvr7:ch%201" only the DVR key "dvr7" is taken, while the channel asked for is still
    // the guide id "k1". The Plex requests carry no token.
    const std::vector<Case> cases = {
        {"jellyfin by guide id", item(u"j"_s, u" g1 "_s, u"s1"_s, {}), jellyfin,
         GuideServer::Call{u"g1"_s, {}, u"tok"_s}},
        {"jellyfin by stream id", item(u"j"_s, {}, u"s2"_s, {}), jellyfin,
         GuideServer::Call{u"s2"_s, {}, u"tok"_s}},
        {"jellyfin without ids", item(u"j"_s, u" "_s, {}, {}), jellyfin, std::nullopt},
        {"plex live channel", item(u"p"_s, u"k1"_s, {}, u"live:dvr7:ch%201"_s), plex,
         GuideServer::Call{u"k1"_s, u"dvr7"_s, {}}},
        {"plex cloud channel", item(u"p"_s, u"k2"_s, {}, u"fast:abc"_s), plex,
         GuideServer::Call{u"k2"_s, {}, {}}},
        {"plex cloud provider", item(u"f"_s, u"k3"_s, {}, u"12"_s), plex, GuideServer::Call{u"k3"_s, {}, {}}},
        {"plex other item", item(u"p"_s, u"k4"_s, {}, u"12"_s), plex, std::nullopt},
        {"plex without guide key", item(u"p"_s, {}, {}, u"live:dvr7:c"_s), plex, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recording servers are shared by the cases, so calls from an earlier one have to be
        // dropped first.
        c.server->calls.clear();
        const QList<EpgProgram> got = runTask(guides().fetchChannelGuide(c.channel));
        EXPECT_EQ(got.size(), c.call ? 1 : 0);
        // This has to stop the test on a mismatch, because front() below is undefined on an empty
        // vector.
        ASSERT_EQ(c.server->calls.size(), c.call ? 1u : 0u);
        if (c.call) EXPECT_EQ(c.server->calls.front(), *c.call);
    }
}

TEST_F(EpgGuidesTest, DatabaseGuidesAreReadInTheBackgroundAndKeptForNinetySixChannels) {
    // 97 channels are one more than the cache holds, so exactly one eviction can be observed.
    QHash<QString, QList<std::pair<DateTime, QString>>> channels;
    for (int i = 0; i < 97; ++i)
        channels.insert(u"c"_s + QString::number(i), {{at(11, 45), u"Show "_s + QString::number(i)}});
    install({playlist(u"m"_s)});
    loadGuideDb(channels);
    EXPECT_EQ(guides().epgDisplayNameFor(guideChannel(u"m"_s, u"c5"_s)), u"C5"_s);

    // A lookup never waits: the first answers nothing and starts a read, at most eight at once.
    const int revision = lib->epg().epgRevision();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(guides().programAt(guideChannel(u"m"_s, u"c"_s + QString::number(i)), kNoon));
    // Ten lookups start eight reads. The remaining two are not queued, which is why the cache
    // holds eight guides once the reads are done.
    EXPECT_EQ(guides().xmltvGuideReadsRunning(), EpgGuides::kXmltvGuideReads);
    ASSERT_TRUE(spinUntil([&] { return guides().xmltvGuideReadsRunning() == 0; }));
    EXPECT_EQ(guides().xmltvGuideCache().size(), EpgGuides::kXmltvGuideReads);
    // The raised revision is the sign for a caller that got nothing to ask again, and now the same
    // lookup answers.
    EXPECT_GT(lib->epg().epgRevision(), revision);
    EXPECT_EQ(titleOf(guides().programAt(guideChannel(u"m"_s, u"c3"_s), kNoon)), u"Show 3"_s);
    // Guides read per channel go into their own cache and leave the list of all programmes empty.
    EXPECT_TRUE(lib->epg().epgPrograms().isEmpty());

    // The 97th channel read evicts the least recently stored one.
    guides().dropMemoryCaches();
    for (int i = 0; i < 97; ++i)
        runTask(guides().ensureXmltvGuide(guideChannel(u"m"_s, u"c"_s + QString::number(i))));
    // c0 to c95 fill the cache and c96 pushes out c0, leaving c1 as the oldest. Reading c0 again
    // then pushes out c1 and puts c0 at the newest end.
    EXPECT_EQ(guides().xmltvGuideCache().size(), 96);
    EXPECT_FALSE(guides().xmltvGuideCache().contains(u"c0"_s));
    EXPECT_EQ(guides().xmltvGuideRecency().first(), u"c1"_s);
    runTask(guides().ensureXmltvGuide(guideChannel(u"m"_s, u"c0"_s)));
    EXPECT_FALSE(guides().xmltvGuideCache().contains(u"c1"_s));
    EXPECT_EQ(guides().xmltvGuideRecency().last(), u"c0"_s);

    // fetchChannelGuide answers from the database, once per key.
    const MediaItem ch = guideChannel(u"m"_s, u"c7"_s);
    EXPECT_EQ(titles(runTask(guides().fetchChannelGuide(ch))), QStringList({u"Show 7"_s}));
    EXPECT_TRUE(guides().epgByChannel().contains(EpgGuides::guideKeyFor(ch)));
    // Nothing is on at 11:00, and the programme that starts at 11:45 is the next one.
    EXPECT_EQ(titleOf(guides().nextProgramFor(ch, at(11))), u"Show 7"_s);
}

TEST_F(EpgGuidesTest, TheDatabasesGuideIsReadAheadForTheFirstPinnedChannels) {
    install({playlist(u"m"_s)});
    QHash<QString, QList<std::pair<DateTime, QString>>> guide;
    QList<MediaItem> live;
    QStringList favourites;
    for (int i = 0; i < 30; ++i) {
        const QString id = u"c"_s + QString::number(i);
        guide.insert(id, {{at(11, 45), id + u" show"_s}});
        MediaItem::Data d;
        d.epgChannelId = id;
        d.channelName = u"Channel "_s + id;
        d.kind = MediaKind::live;
        live.append(itemOf(u"m-"_s + id, MediaOrigin::iptvM3u, u"m"_s, {}, d));
        // Favourites are listed by item id, "m-c0", not by the guide id "c0".
        favourites.append(u"m-"_s + id);
    }
    lib->setCatalog(live);
    // The catalogue is set first, then the ids, and the reload turns those ids into channels. The
    // guide database comes last because opening it starts the read-ahead, which needs the pinned
    // channels to be there.
    lib->live().pins().setFavoriteChannelIds(favourites);
    runTask(lib->live().pins().reloadPinnedLiveChannels());
    ASSERT_EQ(lib->live().pins().favoriteChannels().size(), 30);
    // Opening the guide database starts the read-ahead of the first 24.
    loadGuideDb(guide);
    ASSERT_TRUE(
        spinUntil([&] { return guides().epgByChannel().size() == EpgGuides::kPinnedPrefetchChannels; }));
    // Indexes count from zero, so 23 is the 24th and last channel read ahead and 24 the first left
    // out.
    EXPECT_TRUE(guides().epgByChannel().contains(EpgGuides::guideKeyFor(live.at(23))));
    EXPECT_FALSE(guides().epgByChannel().contains(EpgGuides::guideKeyFor(live.at(24))));
    EXPECT_EQ(titleOf(guides().programAt(live.at(0), kNoon)), u"c0 show"_s);
}

TEST_F(EpgGuidesTest, OnNowKeepsItsAnswerUntilTheGuideChanges) {
    install({playlist(u"m"_s)});
    QHash<QString, QList<std::pair<DateTime, QString>>> guide;
    QList<MediaItem> live;
    for (int i = 0; i < 6; ++i) {
        const QString id = u"c"_s + QString::number(i);
        // "early" runs from 11:45 to 12:15 and "late" from 12:15 to 12:45, so the titles show at
        // which time an answer was built.
        guide.insert(id, {{at(11, 45), id + u" early"_s}, {at(12, 15), id + u" late"_s}});
        MediaItem::Data d;
        d.epgChannelId = id;
        d.channelName = u"Channel "_s + id;
        d.kind = MediaKind::live;
        live.append(itemOf(u"m-"_s + id, MediaOrigin::iptvM3u, u"m"_s, {}, d));
    }
    lib->setCatalog(live);
    loadGuideDb(guide);
    // A limit of zero gives an empty answer, and the later request for five still has to be built
    // in full.
    EXPECT_TRUE(guides().onNowChannels(0).isEmpty());
    runTask(guides().fetchChannelGuides(live, 4));
    auto titlesOf = [](const QList<EpgGuides::OnNow>& rows) {
        QStringList out;
        for (const EpgGuides::OnNow& r : rows)
            out.append(r.program.title());
        return out;
    };
    // Six channels have something on and five are asked for, so the kept answer is cut short by
    // its limit and is not complete.
    EXPECT_EQ(titlesOf(guides().onNowChannels(5)),
              QStringList({u"c0 early"_s, u"c1 early"_s, u"c2 early"_s, u"c3 early"_s, u"c4 early"_s}));
    // Later, with nothing changed in the guide: three of the five kept, not built again.
    clock.advanceSeconds(20 * 60);
    // It is now 12:20 and the "early" programmes ended at 12:15, so their titles prove that the
    // kept rows were used.
    EXPECT_EQ(titlesOf(guides().onNowChannels(3)),
              QStringList({u"c0 early"_s, u"c1 early"_s, u"c2 early"_s}));
    // Ten when five were kept: built again, and all six is a complete answer that stays.
    const QList<EpgGuides::OnNow> all = guides().onNowChannels(10);
    EXPECT_EQ(titlesOf(all).size(), 6);
    // The rebuilt answer shows the programmes of 12:20. Six rows for a limit of ten mean there are
    // no more to find, so a later request for ten needs no rebuild.
    EXPECT_EQ(titlesOf(all).first(), u"c0 late"_s);
    // Past the end of every programme, the complete answer still stands.
    clock.advanceSeconds(30 * 60);
    // It is now 12:50 and the last programme ended at 12:45, yet the answer is unchanged: passing
    // time alone does not discard it.
    EXPECT_EQ(titlesOf(guides().onNowChannels(10)), titlesOf(all));
    // A guide change builds it again.
    lib->epg().bumpEpgRevision();
    // Only the revision moved, not the programmes, and that is enough to rebuild; nothing is on at
    // 12:50, so the new answer is empty.
    EXPECT_TRUE(guides().onNowChannels(10).isEmpty());
}

} // namespace
} // namespace zelv::test
