// The live theme's writes over a real live database: unchanged content, empty lists, a source
// that is not (or no longer) on the list; the player's media-server live sessions; and its
// operations that are not built yet.

#include "library/core/library_test_env.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

// Records the live-session calls it gets, in order; its sign-in fails while `failLogin`.
class SessionRecorder final : public MediaServerClient {
public:
    explicit SessionRecorder(QString name) : name(std::move(name)) {}
    QCoro::Task<MediaServerSession> authenticate(IptvSource source, std::optional<QString>) override {
        if (failLogin) throw ZelvError(QStringLiteral("server unreachable"));
        co_return MediaServerSession{QStringLiteral("u"), u"tok-"_s + source.id(), name, std::nullopt};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString,
                                   MediaServerStreamQuality) override {
        co_return QString();
    }
    void setClientIdentifier(const QString& id) override { clientId = id; }
    QCoro::Task<> pingLiveSession(IptvSource source, QString key, QString state) override {
        calls->append(name + u" ping " + source.id() + u' ' + key + u' ' + state);
        co_return;
    }
    QCoro::Task<> closeLiveSession(IptvSource source, std::optional<QString> key) override {
        calls->append(name + u" close " + source.id() + u' ' + key.value_or(u"-"_s));
        co_return;
    }
    QCoro::Task<> closeLiveStream(IptvSource source, MediaServerSession session) override {
        calls->append(name + u" closeStream " + source.id() + u' ' + session.accessToken);
        co_return;
    }
    QString name;
    QString clientId;
    bool failLogin = false;
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
};

class LiveThemeTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(QStringLiteral("s"), T::custom)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    QStringList liveIds(const QString& sourceId) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = 100;
        QStringList ids;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
            ids.append(e.item.id());
        return ids;
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LiveThemeTest, WritesFollowTheSourcesRows) {
    LiveTheme& live = lib->live();
    int changes = 0;
    QObject::connect(&live, &LiveTheme::liveDbChanged, [&] { ++changes; });
    const MediaItem ch = itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("s"), {},
                                MediaItem::Data{.kind = MediaKind::live});
    runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("s")));
    EXPECT_TRUE(live.hasLiveDb());
    EXPECT_TRUE(live.liveDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_EQ(liveIds(QStringLiteral("s")), QStringList{QStringLiteral("c1")});
    EXPECT_EQ(changes, 1);
    // Unchanged content is no write: the revision stays.
    const int revision = live.liveDbRevision();
    runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("s")));
    EXPECT_EQ(live.liveDbRevision(), revision);
    // An empty list empties the source.
    runTask(live.replaceLiveSourceInDb({}, QStringLiteral("s")));
    EXPECT_FALSE(live.liveDbSourceIds().contains(QStringLiteral("s")));
    EXPECT_GT(live.liveDbRevision(), revision);
    EXPECT_TRUE(liveIds(QStringLiteral("s")).isEmpty());

    // A source that is not on the list gets nothing written.
    EXPECT_THROW(runTask(live.replaceLiveSourceInDb({ch}, QStringLiteral("gone"))), SourceRemovedDuringSync);
    EXPECT_TRUE(liveIds(QStringLiteral("gone")).isEmpty());
}

TEST_F(LiveThemeTest, SourceIdsAreReadBackOnlyWhileTheDatabaseIsOn) {
    LiveTheme& live = lib->live();
    runTask(lib->liveDb().replaceSourceLive(
        {itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("s"), {},
                MediaItem::Data{.kind = MediaKind::live})},
        {}, {}, QStringLiteral("s")));
    live.noteLiveDbSource(QStringLiteral("stale"), true);
    runTask(live.refreshLiveDbSourceIds());
    EXPECT_TRUE(live.liveDbSourceIds().isEmpty()); // off: nothing is served from it
    live.markLiveDbOn();
    runTask(live.refreshLiveDbSourceIds());
    EXPECT_EQ(live.liveDbSourceIds(), QSet<QString>{QStringLiteral("s")});
    const int revision = live.liveDbRevision();
    live.forgetLiveDbSources({QStringLiteral("s")});
    EXPECT_TRUE(live.liveDbSourceIds().isEmpty());
    EXPECT_EQ(live.liveDbRevision(), revision + 1);
}

// The start-up switches the database on once it finds listings, often after a write already did:
// only the switch moves the revision, so the lists on screen do not search again for nothing.
TEST_F(LiveThemeTest, OnlySwitchingTheDatabaseOnMovesItsRevision) {
    LiveTheme& live = lib->live();
    const int off = live.liveDbRevision();
    live.markLiveDbOn();
    EXPECT_TRUE(live.hasLiveDb());
    EXPECT_EQ(live.liveDbRevision(), off + 1);
    live.markLiveDbOn();
    EXPECT_EQ(live.liveDbRevision(), off + 1);

    auto fresh = makeLibrary(u"p2"_s);
    fresh->sources().setSources({sourceOf(u"s"_s, T::custom)});
    runTask(fresh->live().replaceLiveSourceInDb(
        {itemOf(u"c1"_s, MediaOrigin::customCatalog, u"s"_s, {}, MediaItem::Data{.kind = MediaKind::live})},
        u"s"_s));
    ASSERT_TRUE(fresh->live().hasLiveDb());
    const int written = fresh->live().liveDbRevision();
    fresh->live().markLiveDbOn();
    EXPECT_EQ(fresh->live().liveDbRevision(), written);
    runTask(fresh->dispose());
}

// The writers take the names of the guide's last snapshot: none until it publishes one.
TEST_F(LiveThemeTest, GuideDisplayNamesFollowTheSnapshot) {
    LiveTheme& live = lib->live();
    EXPECT_TRUE(live.epgDisplayNames().isEmpty());
    auto names = std::make_shared<GuideNames>();
    names->names.insert(QStringLiteral("one.fr"), QStringLiteral("Channel One"));
    live.families().setGuideNames(names);
    EXPECT_EQ(live.epgDisplayNames(), names->names);
    live.families().setGuideNames(std::make_shared<GuideNames>());
    EXPECT_TRUE(live.epgDisplayNames().isEmpty());
}

class LiveSessionsTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        for (auto* c : {&jellyfin, &emby, &plex})
            (*c)->calls = calls;
        o.mediaServers = {jellyfin, emby, plex, nullptr};
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        lib->sources().setSources(
            {sourceOf(QStringLiteral("jf"), T::jellyfin), sourceOf(QStringLiteral("em"), T::emby),
             sourceOf(QStringLiteral("px"), T::plex), sourceOf(QStringLiteral("m3"), T::m3u)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    static MediaItem liveOf(const char* sourceId, MediaOrigin origin) {
        return itemOf(u"ch-"_s + QString::fromLatin1(sourceId), origin, QString::fromLatin1(sourceId), {},
                      MediaItem::Data{.kind = MediaKind::live});
    }

    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<SessionRecorder> jellyfin = std::make_shared<SessionRecorder>(QStringLiteral("jellyfin"));
    std::shared_ptr<SessionRecorder> emby = std::make_shared<SessionRecorder>(QStringLiteral("emby"));
    std::shared_ptr<SessionRecorder> plex = std::make_shared<SessionRecorder>(QStringLiteral("plex"));
    std::unique_ptr<LibraryProvider> lib;
};

// The keep-alive of a Plex live stream: its state, the close after a stopped ping whatever the
// paused flag says, and no request for an item whose Plex source is gone or is another kind.
TEST_F(LiveSessionsTest, PlexPingsCarryTheStateAndAStoppedOneCloses) {
    const QString key = QStringLiteral("/livetv/sessions/abc");
    struct Case {
        const char* what;
        MediaItem item;
        bool paused, stopped;
        QStringList calls;
    };
    const Case cases[] = {
        {"playing",
         liveOf("px", MediaOrigin::plex),
         false,
         false,
         {u"plex ping px /livetv/sessions/abc playing"_s}},
        {"paused",
         liveOf("px", MediaOrigin::plex),
         true,
         false,
         {u"plex ping px /livetv/sessions/abc paused"_s}},
        {"stopped while paused",
         liveOf("px", MediaOrigin::plex),
         true,
         true,
         {u"plex ping px /livetv/sessions/abc stopped"_s, u"plex close px /livetv/sessions/abc"_s}},
        {"source removed", liveOf("gone", MediaOrigin::plex), false, true, {}},
        {"not from Plex", liveOf("jf", MediaOrigin::jellyfin), false, true, {}},
        {"Plex origin, other source kind", liveOf("m3", MediaOrigin::plex), false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls->clear();
        runTask(lib->live().pingPlexLiveSession(c.item, c.paused, key, c.stopped));
        EXPECT_EQ(*calls, c.calls);
        // The installation's identifier, the same on every call.
        if (!c.calls.isEmpty()) EXPECT_EQ(plex->clientId, runTask(lib->sources().plexClientIdentifier()));
        if (!c.calls.isEmpty()) EXPECT_FALSE(plex->clientId.isEmpty());
    }
}

// Leaving a media-server live stream closes it on its own server kind; a failed sign-in and
// an item of no media server close nothing and fail nothing.
TEST_F(LiveSessionsTest, ClosingALiveStreamIsBestEffort) {
    struct Case {
        const char* what;
        MediaItem item;
        bool failLogin;
        QStringList calls;
    };
    const Case cases[] = {
        {"jellyfin", liveOf("jf", MediaOrigin::jellyfin), false, {u"jellyfin closeStream jf tok-jf"_s}},
        {"emby", liveOf("em", MediaOrigin::emby), false, {u"emby closeStream em tok-em"_s}},
        {"plex: the session it remembers", liveOf("px", MediaOrigin::plex), false, {u"plex close px -"_s}},
        {"sign-in fails", liveOf("jf", MediaOrigin::jellyfin), true, {}},
        {"a playlist channel", liveOf("m3", MediaOrigin::iptvM3u), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls->clear();
        lib->sources().clearMediaServerSessions();
        for (auto* client : {&jellyfin, &emby, &plex})
            (*client)->failLogin = c.failLogin;
        EXPECT_NO_THROW(runTask(lib->live().closeMediaServerLiveSession(c.item)));
        EXPECT_EQ(*calls, c.calls);
    }
}

} // namespace
} // namespace zelv::test
