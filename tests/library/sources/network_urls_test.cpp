// What a pasted URL becomes, over a real nginx on 127.0.0.1; torrents and their titles, the
// torrent privacy tip, and the Plex account flows against fake account and server clients.

#include "../core/library_test_env.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/history/history_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "models/playback/media_tags.h"
#include "services/torrents/torrent_stream_service.h"
#include "source_fixtures.h"
#include "storage/stores/library_store.h"
#include "support/proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Takes the place of the torrent engine: it counts proxy hand-overs and stops, and reports no
// active stream and no health.
class RecordingTorrents final : public TorrentStreamService {
public:
    bool applyProxySettings(const ProxySettings&) override {
        ++proxyHandOvers;
        return true;
    }
    void stopActive() override { ++stops; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString, std::optional<int64_t>, std::optional<QString>,
                                                 std::optional<int64_t>) override {
        co_return TorrentPlayback{};
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    int proxyHandOvers = 0;
    int stops = 0;
};

// Accepts each login and builds the session from the source itself, with the password as its
// second value and the server address as its last. The recorded logins let a test prove that a
// failed account flow never got as far as signing in to the server.
class FakePlexServer final : public MediaServerClient {
public:
    QCoro::Task<MediaServerSession> authenticate(IptvSource source, std::optional<QString>) override {
        logins.push_back(source);
        // A source without a password gives an empty string here instead of an exception from an
        // empty optional.
        co_return MediaServerSession{u"plex"_s, source.password().value_or(QString()), QString(),
                                     source.serverUrl()};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString itemId,
                                   MediaServerStreamQuality) override {
        co_return itemId;
    }
    std::vector<IptvSource> logins;
};

// Answers the Plex account steps at once and notes the client ids, pins and tokens it was given.
// The steps build on each other: createPin gives the pin that waitForAuthToken takes, and the
// token from there goes to listServers.
class FakeAccount final : public PlexAccountClient {
public:
    QCoro::Task<PlexPinRequest> createPin(QString clientIdentifier) override {
        pinClientIds.append(clientIdentifier);
        // The caller's identifier is echoed in the pin, so a test can check that the one sent and
        // the one returned agree.
        co_return PlexPinRequest{u"77"_s, u"ABCD"_s, clientIdentifier,
                                 u"https://app.plex.test/auth#code=ABCD"_s};
    }
    // Never really waits. It nudges first and looks at the cancel check second, so a cancelled
    // call that has a wake still nudges it. A null wake and an empty cancel function are both
    // accepted.
    QCoro::Task<QString> waitForAuthToken(PlexPinRequest pin, std::function<bool()> cancelled,
                                          std::shared_ptr<PlexAuthWake> wake) override {
        waitedPins.append(pin.id);
        if (wake) wake->nudge();
        if (cancelled && cancelled()) throw ZelvError(u"Plex sign-in cancelled"_s);
        co_return u"account-token"_s;
    }
    QCoro::Task<QList<PlexServerResource>> listServers(QString token, QString) override {
        listedWith.append(token);
        co_return servers;
    }
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource server, QString) override {
        // The library wraps this text: the flow test expects "Could not reach NAS (timed out)".
        if (unreachable) throw ZelvError(u"timed out"_s);
        // The first listed connection counts as reachable. value(0) gives a default entry for an
        // empty list, where indexing would be out of range.
        co_return server.connections.value(0).uri;
    }
    QList<PlexServerResource> servers;
    QStringList pinClientIds, waitedPins, listedWith;
    bool unreachable = false;
};

// Builds a provider whose torrent, Plex server and Plex account clients are fakes, while the
// direct HTTP client is real. The fakes are shared with the fixture, so tests can script them and
// read their records after the provider is made.
class NetworkUrls : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        // With no resolvers listed, host lookups have no DNS-over-HTTPS server to turn to, which
        // keeps the tests off outside services. The settings are shared by the process, so
        // TearDown has to restore them.
        s.dohResolvers.clear();
        NetworkSettings::install(s);
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        o.torrents = torrents;
        o.mediaServers.plex = plex;
        o.mediaServers.plexAccount = account;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // Notes the id and reason, ignores the two flags and finishes at once, so the hook itself
        // fetches nothing for an added source.
        lib->sync().syncSourceHook = [this](QString id, bool, bool, QString reason) -> QCoro::Task<> {
            syncs.push_back({id, reason});
            co_return;
        };
        lib->markHomeRevealSettled(u"test"_s);
    }
    void TearDown() override {
        // The provider is disposed and destroyed while the test's network settings still hold;
        // only then do the defaults come back for the next test.
        runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    // Takes a callable so that runTask, and with it the rethrown error, happens inside the try. A
    // ZelvError becomes its message; other exception types pass through and fail the test.
    template <typename F> static QString failureOf(F&& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }

    std::shared_ptr<RecordingTorrents> torrents = std::make_shared<RecordingTorrents>();
    std::shared_ptr<FakePlexServer> plex = std::make_shared<FakePlexServer>();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    std::unique_ptr<LibraryProvider> lib;
    std::vector<std::pair<QString, QString>> syncs;
};

// Adds a real web server whose files carry misleading extensions, so that a test passes only when
// the body or the headers, not the name, decide.
class NetworkUrlsNginx : public NetworkUrls {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        NetworkUrls::SetUp();
        // The exact-match location gives /stream a neutral content type and an icy-name header,
        // from which the station title "Jazz FM" is expected.
        server = std::make_unique<NginxServer>(
            u"    location = /stream { default_type application/octet-stream; add_header icy-name \"Jazz FM\"; }\n"_s);
        // JSON under a playlist extension. Its own "name" is Films, yet the table below expects
        // "Custom catalog" when the user gives no name.
        put(u"cat.m3u"_s, R"({"name":"Films","items":[{"id":"a","title":"A","url":"http://x.test/a.mp4"}]})");
        // Starts with #EXTM3U just like channels.txt, but the EXT-X-TARGETDURATION tag marks an
        // HLS media playlist: one stream to play, not a list of channels.
        put(u"live.m3u"_s, "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.ts\n");
        put(u"channels.txt"_s, "#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1.ts\n");
        put(u"feed.json"_s, R"({"entries":[{"title":"B","url":"http://x.test/b.mp4"}]})");
        // The length is passed so that exactly these four bytes are taken; 600 zero bytes follow,
        // which makes a body of 604 bytes.
        QByteArray mpeg("\xFF\xFB\x90\x64", 4);
        mpeg.append(QByteArray(600, '\0'));
        put(u"stream"_s, mpeg);
        put(u"page.html"_s, "<!doctype html><html><body>hi</body></html>");
    }
    // Writes into the server's root; the file is closed on return, so nginx can serve it whole. A
    // failed ASSERT leaves only this helper, and SetUp goes on.
    void put(const QString& path, const QByteArray& bytes) {
        QFile f(QDir(server->root()).filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Destroyed with the fixture, after TearDown has reset lib, so the provider is gone before its
    // server.
    std::unique_ptr<NginxServer> server;
};

// What the pasted address answers decides what it becomes.
TEST_F(NetworkUrlsNginx, ContentDecidesWhatAUrlBecomes) {
    // sourceType picks the branch of the loop: a value means exactly one new source and no new
    // item, empty means the reverse. The subtitle, group and kind are only compared for items.
    struct Case {
        QString path; // "" for an address nothing listens on
        QString name;
        std::optional<IptvSourceType> sourceType; // a source is added, else a local item
        QString title;                            // source name or item title ("=url": the address)
        QString subtitle{};
        QString group{};
        MediaKind kind = MediaKind::network;
    };
    // A given name wins and is trimmed: " Films " becomes "Films". For the radio stream a given
    // name also moves the station name to the subtitle, so "My jazz" is shown with "Jazz FM" below
    // it. The web page, the missing file and the dead address all fall back to a plain direct URL.
    const QList<Case> cases = {
        {u"/cat.m3u"_s, {}, IptvSourceType::custom, u"Custom catalog"_s},
        {u"/cat.m3u"_s, u" Films "_s, IptvSourceType::custom, u"Films"_s},
        {u"/live.m3u"_s, {}, std::nullopt, u"=url"_s, u"Direct URL"_s, u"Network"_s},
        {u"/channels.txt"_s, {}, IptvSourceType::m3u, u"M3U Source"_s},
        {u"/feed.json"_s, {}, IptvSourceType::custom, u"Custom catalog"_s},
        {u"/stream"_s, {}, std::nullopt, u"Jazz FM"_s, u"Radio"_s, u"Radio"_s, MediaKind::live},
        {u"/stream"_s, u"My jazz"_s, std::nullopt, u"My jazz"_s, u"Jazz FM"_s, u"Radio"_s, MediaKind::live},
        {u"/page.html"_s, {}, std::nullopt, u"=url"_s, u"Direct URL"_s, u"Network"_s},
        {u"/missing.bin"_s, {}, std::nullopt, u"=url"_s, u"Direct URL"_s, u"Network"_s},
        {{}, {}, std::nullopt, u"=url"_s, u"Direct URL"_s, u"Network"_s},
    };
    // A free port has no listener, so the connection fails without a wait on an outside host. The
    // .m3u8 ending of that address must not make it a source.
    const int deadPort = pickFreeLoopbackPort();
    for (const Case& c : cases) {
        const QString address =
            c.path.isEmpty() ? u"http://127.0.0.1:%1/gone.m3u8"_s.arg(deadPort) : server->url(c.path);
        SCOPED_TRACE(address.toStdString() + " name=" + c.name.toStdString());
        const qsizetype sourcesBefore = lib->sources().sources().size();
        const qsizetype localBefore = lib->localMedia().size();
        // Padded with two spaces in front and one behind, to check that the stored address is
        // trimmed.
        runTask(lib->sources().addNetworkUrl(c.name, u"  "_s + address + u" "_s));
        if (c.sourceType) {
            // Both counts are checked in each branch, so an address that became a source and an
            // item at once would fail. ASSERT guards the last() below.
            ASSERT_EQ(lib->sources().sources().size(), sourcesBefore + 1);
            EXPECT_EQ(lib->localMedia().size(), localBefore);
            const IptvSource& added = lib->sources().sources().last();
            EXPECT_EQ(added.type(), *c.sourceType);
            EXPECT_EQ(added.name(), c.title);
            EXPECT_EQ(added.playlistUrl(), address);
            // Removes the source again so later rows start from the same list. This is the last
            // use of added, a reference into the list that the removal changes.
            runTask(lib->sources().removeSource(added.id()));
            continue;
        }
        ASSERT_EQ(lib->localMedia().size(), localBefore + 1);
        EXPECT_EQ(lib->sources().sources().size(), sourcesBefore);
        const MediaItem& item = lib->localMedia().first();
        // Without a name the title is the text exactly as pasted, outer spaces included, while
        // playUrl on the next line is the trimmed address.
        EXPECT_EQ(item.title(), c.title == u"=url" ? u"  "_s + address + u" "_s : c.title);
        EXPECT_EQ(item.playUrl(), address);
        EXPECT_EQ(item.subtitle(), c.subtitle);
        EXPECT_EQ(item.group(), c.group);
        EXPECT_EQ(item.kind(), c.kind);
        EXPECT_EQ(item.origin(), MediaOrigin::url);
        EXPECT_FALSE(item.sourceId());
        EXPECT_EQ(item.catchupDays(), 0);
        EXPECT_FALSE(item.isAdult());
        // fromString gives a null id for text that is not a UUID, so this checks that the item's
        // id is a well-formed one.
        EXPECT_FALSE(QUuid::fromString(item.id()).isNull());
        // The tags and the kind have to agree: in this table only the radio rows are live, and
        // only they may be marked as audio.
        EXPECT_EQ(mediaTagsIndicateAudioOnly(item.tags()), c.kind == MediaKind::live);
    }
}

// Local items go in front, are written at once (a pending write-behind of them is dropped) and
// clear a history tombstone of their id and address.
TEST_F(NetworkUrlsNginx, APlainUrlIsSavedAtOnceInFront) {
    // Tombstoned by address alone, with no ids, since the id of the coming item is not known yet.
    runTask(lib->history().tombstoneHistoryIds({}, {server->url(u"/live.m3u"_s)}));
    lib->setLocalMedia({itemOf(u"old"_s, MediaOrigin::localFile, std::nullopt)});
    // Queues a delayed write of the local items, which the add below has to replace with its own.
    lib->schedulePersist(PersistTarget::localMedia);
    const auto changes = countChanges(*lib);
    const int revision = lib->sources().localMediaRevision();
    // Cleared after the preparation, so the list compared below holds only what addNetworkUrl
    // caused.
    persistence->writes.clear();
    runTask(lib->sources().addNetworkUrl(u"Clip"_s, server->url(u"/live.m3u"_s)));
    ASSERT_EQ(lib->localMedia().size(), 2);
    EXPECT_EQ(lib->localMedia().first().title(), u"Clip"_s);
    EXPECT_EQ(lib->localMedia().last().id(), u"old"_s);
    // Exactly one write, and it covers both items. If the queued write had run as well, there
    // would be two.
    EXPECT_EQ(persistence->writes,
              (std::vector<RecordingPersistence::Write>{{PersistTarget::localMedia, 2}}));
    EXPECT_FALSE(lib->dirtyPersistTargets().contains(PersistTarget::localMedia));
    EXPECT_EQ(lib->sources().localMediaRevision(), revision + 1);
    EXPECT_TRUE(lib->history().historyTombstones().isEmpty());
    EXPECT_GE(*changes, 1);

    // A write that fails reaches the caller; the item stays and the write-behind retries it.
    persistence->failing = {PersistTarget::localMedia};
    // The storage error comes through as a std::runtime_error, not turned into a ZelvError.
    EXPECT_THROW(runTask(lib->sources().addTorrent(u"magnet:?dn=x"_s)), std::runtime_error);
    // Old, Clip and the torrent whose write failed: the item is not rolled back, and the target
    // stays dirty so the timer can save it later.
    EXPECT_EQ(lib->localMedia().size(), 3);
    EXPECT_TRUE(lib->dirtyPersistTargets().contains(PersistTarget::localMedia));
    EXPECT_TRUE(lib->persistTimerRunning());
}

// An audio address is a station without a probe; a local playlist file is routed by its content.
TEST_F(NetworkUrls, AudioAddressesAndLocalFiles) {
    // The .mp3 ending is enough here, so the item becomes a live station even though no server was
    // set up at this address.
    runTask(lib->sources().addNetworkUrl({}, u"http://127.0.0.1:9/music/Night%20Drive.mp3"_s));
    ASSERT_EQ(lib->localMedia().size(), 1);
    // Named after the address's last segment, decoded, as written.
    EXPECT_EQ(lib->localMedia().first().title(), u"Night Drive.mp3"_s);
    EXPECT_EQ(lib->localMedia().first().subtitle(), u"Radio"_s);
    EXPECT_EQ(lib->localMedia().first().kind(), MediaKind::live);

    QTemporaryDir dir;
    // The .list ending says nothing about the format, so only the #EXTM3U text inside can make
    // this a source.
    const QString playlist = dir.filePath(u"tv.list"_s);
    QFile f(playlist);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1.ts\n");
    // Closed by hand because f is still in scope when the library reads the file; the text could
    // otherwise still sit in the buffer.
    f.close();
    runTask(lib->sources().addNetworkUrl(u"Home"_s, playlist));
    // One source in all, so the audio address before it added none.
    ASSERT_EQ(lib->sources().sources().size(), 1);
    EXPECT_EQ(lib->sources().sources().first().type(), IptvSourceType::m3u);
    EXPECT_EQ(lib->sources().sources().first().name(), u"Home"_s);

    // A missing file and an unknown scheme stay plain URLs.
    runTask(lib->sources().addNetworkUrl({}, dir.filePath(u"gone.list"_s)));
    runTask(lib->sources().addNetworkUrl({}, u"rtsp://cam.test/live"_s));
    // The station, the missing file and the rtsp address; the playlist became a source and does
    // not count. The newest is in front, so [0] is rtsp and [1] is gone.list.
    ASSERT_EQ(lib->localMedia().size(), 3);
    EXPECT_EQ(lib->localMedia()[0].subtitle(), u"Direct URL"_s);
    EXPECT_EQ(lib->localMedia()[1].subtitle(), u"Direct URL"_s);
}

// A torrent's title: the given name, the magnet's display name, its hash, or the file name.
TEST_F(NetworkUrls, TorrentTitles) {
    struct Case {
        QString link;
        QString name;
        QString title;
        QString subtitle;
    };
    // In a display name "+" becomes a space and percent escapes are decoded as UTF-8; the scheme
    // and the key match in either case. An empty dn is passed over for the next one. "100%+done"
    // has a broken escape and "%E9t%E9" is not valid UTF-8, so both stay as written. A hash gives
    // its first 8 characters, ABCDEF1234567890 becoming "ABCDEF12…", and the 6-character one gives
    // just "Torrent". File names follow the last slash or backslash.
    const QList<Case> cases = {
        {u"magnet:?xt=urn:btih:ABCDEF1234567890&dn=Big+Buck+Bunny"_s, {}, u"Big Buck Bunny"_s, u"Magnet"_s},
        {u"MAGNET:?xt=urn:btih:abcdef12&DN=Caf%C3%A9+Film&tr=udp://t.test"_s,
         {},
         u"Café Film"_s,
         u"Magnet"_s},
        {u"magnet:?dn=&xt=urn:btih:1234&dn=Second"_s, {}, u"Second"_s, u"Magnet"_s},
        {u"magnet:?xt=urn:btih:x&dn=100%+done"_s, {}, u"100%+done"_s, u"Magnet"_s},
        {u"magnet:?xt=urn:btih:x&dn=%E9t%E9"_s, {}, u"%E9t%E9"_s, u"Magnet"_s},
        {u"magnet:?xt=urn:btih:ABCDEF1234567890"_s, {}, u"Torrent ABCDEF12…"_s, u"Magnet"_s},
        {u"magnet:?xt=urn:btih:ABCDEF"_s, {}, u"Torrent"_s, u"Magnet"_s},
        {u"magnet:?xt=urn:btih:ABCDEF1234567890&dn=x"_s, u"  Mine "_s, u"Mine"_s, u"Magnet"_s},
        {u" /films/Some.Movie.torrent "_s, {}, u"Some.Movie.torrent"_s, u"Torrent file"_s},
        {u"C:\\films\\x.torrent"_s, {}, u"x.torrent"_s, u"Torrent file"_s},
        {u"https://t.test/get/file.torrent"_s, {}, u"file.torrent"_s, u"Torrent file"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const MediaItem item = runTask(lib->sources().addTorrent(c.link, c.name));
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.subtitle(), c.subtitle);
        // Only the outer spaces go; the link keeps its escapes and letter case, whatever the title
        // made of them.
        EXPECT_EQ(item.playUrl(), c.link.trimmed());
        EXPECT_EQ(item.origin(), MediaOrigin::torrent);
        EXPECT_EQ(item.kind(), MediaKind::vod);
        EXPECT_EQ(item.group(), u"Torrents"_s);
        // The returned item is the very one stored in front, not a second copy with another id.
        EXPECT_EQ(lib->localMedia().first().id(), item.id());
    }
    // Pasted, a torrent link goes the same way; nothing is started until it is played.
    runTask(lib->sources().addNetworkUrl({}, u"magnet:?xt=urn:btih:ABCDEF1234567890&dn=Pasted"_s));
    EXPECT_EQ(lib->localMedia().first().title(), u"Pasted"_s);
    EXPECT_EQ(torrents->stops, 0);
    // Spaces alone count as no link: trimming comes before the check.
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().addTorrent(u"   "_s)); }),
              u"Invalid argument(s): Magnet link or .torrent path is required"_s);
    // The 11 table rows plus the pasted link make 12; the refused blank link left nothing behind.
    EXPECT_EQ(lib->localMedia().size(), cases.size() + 1);
}

// The privacy tip shows once, and never while a proxy carries the traffic.
TEST_F(NetworkUrls, TorrentPrivacyTip) {
    // expected is whether the torrent may go on, and prompts is how often the user was asked. They
    // are separate because true can come from a yes or from not asking at all.
    struct Case {
        bool seen;
        bool proxy;
        bool prompt;
        bool answer;
        bool expected;
        int prompts;
    };
    // In order: asked and declined, asked and accepted, already seen, proxy active, and no prompt
    // installed. Only the first stops the torrent, and the last three must answer true without a
    // question.
    const QList<Case> cases = {
        {false, false, true, false, false, 1}, {false, false, true, true, true, 1},
        {true, false, true, false, true, 0},   {false, true, true, false, true, 0},
        {false, false, false, false, true, 0},
    };
    ProxySettings::Fields active;
    active.enabled = true;
    active.host = u"127.0.0.1"_s;
    active.port = 1080;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seen << c.proxy << c.prompt);
        lib->sources().setTorrentVpnTipSeen(c.seen);
        lib->setProxySettings(c.proxy ? ProxySettings(active) : ProxySettings());
        int prompts = 0;
        // Cleared each round, as the rows share one provider. The hook of the round before refers
        // to a prompts variable that is gone, and a row without a prompt needs this empty.
        lib->sources().torrentVpnTipPrompt = nullptr;
        if (c.prompt)
            lib->sources().torrentVpnTipPrompt = [&prompts, answer = c.answer]() -> QCoro::Task<bool> {
                ++prompts;
                co_return answer;
            };
        EXPECT_EQ(runTask(lib->sources().maybePromptTorrentVpnTip()), c.expected);
        EXPECT_EQ(prompts, c.prompts);
    }
    lib->sources().setTorrentVpnTipSeen(false);
    // The store is read apart from the flag in memory: false here, and true after
    // markTorrentVpnTipSeen, which therefore has to update both.
    EXPECT_FALSE(runTask(lib->store().loadTorrentVpnTipSeen()));
    runTask(lib->sources().markTorrentVpnTipSeen());
    EXPECT_TRUE(lib->sources().torrentVpnTipSeen());
    EXPECT_TRUE(runTask(lib->store().loadTorrentVpnTipSeen()));
}

// A server with three addresses whose order matters: the first becomes the main address, the
// second the alternate and the third an extra one. The first ends in a slash to show that it is
// removed.
PlexServerResource nas() {
    PlexServerResource s;
    s.name = u"NAS"_s;
    s.clientIdentifier = u"machine-1"_s;
    s.accessToken = u"server-token"_s;
    s.connections = {{u"http://192.168.1.5:32400/"_s, true},
                     {u"https://nas.plex.test:32400"_s, false},
                     {u"http://10.0.0.5:32400"_s, true}};
    return s;
}

// Sign-in, servers, and a source from a server of the account; an unreachable one stores nothing.
TEST_F(NetworkUrls, PlexAccountFlows) {
    const PlexPinRequest pin = runTask(lib->sources().beginPlexSignIn());
    ASSERT_EQ(account->pinClientIds.size(), 1);
    EXPECT_FALSE(account->pinClientIds[0].isEmpty());
    EXPECT_EQ(pin.clientId, account->pinClientIds[0]);
    // Asking again must give the same identifier that went out with the pin, since a new one would
    // no longer match that sign-in.
    EXPECT_EQ(runTask(lib->sources().plexClientIdentifier()), pin.clientId); // made once, kept
    auto wake = std::make_shared<PlexAuthWake>();
    int nudges = 0;
    // Captures nudges by reference, so wake must not be nudged after this test's locals are gone.
    wake->onNudge = [&] { ++nudges; };
    EXPECT_EQ(runTask(lib->sources().completePlexSignIn(
                  pin, [] { return false; }, wake)),
              u"account-token"_s);
    EXPECT_EQ(nudges, 1);
    // The fake sees the cancel check return true and throws; its message has to arrive unchanged.
    // The null wake shows that a caller may leave it out.
    EXPECT_EQ(failureOf([&] {
                  runTask(lib->sources().completePlexSignIn(
                      pin, [] { return true; }, nullptr));
              }),
              u"Plex sign-in cancelled"_s);

    account->servers = {nas()};
    ASSERT_EQ(runTask(lib->sources().listPlexServers(u"account-token"_s)).size(), 1);
    // The token arrives as the caller gave it, once for the single listing.
    EXPECT_EQ(account->listedWith, QStringList{u"account-token"_s});

    account->unreachable = true;
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().addPlexServerFromAccount(u"account-token"_s, nas())); }),
              u"Could not reach NAS (timed out)"_s);
    // An empty connection list has its own message, different from that of a server that was tried
    // and did not answer.
    PlexServerResource bare = nas();
    bare.connections.clear();
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().addPlexServerFromAccount(u"account-token"_s, bare)); }),
              u"No connections listed for NAS"_s);
    // Checked after both failures: neither stored a source nor tried to log in, so the address has
    // to be settled before anything else happens.
    EXPECT_TRUE(lib->sources().sources().isEmpty());
    EXPECT_TRUE(plex->logins.empty());

    account->unreachable = false;
    PlexAccountSourceOptions guide;
    guide.epgUrl = u"http://guide.test/x.xml"_s;
    const IptvSource added =
        runTask(lib->sources().addPlexServerFromAccount(u"account-token"_s, nas(), guide));
    // Without a name in the options the source is called "Plex", not "NAS" after the server.
    EXPECT_EQ(added.name(), u"Plex"_s);
    EXPECT_EQ(added.type(), IptvSourceType::plex);
    EXPECT_EQ(added.serverUrl(), u"http://192.168.1.5:32400"_s);
    EXPECT_EQ(added.alternateServerUrl(), u"https://nas.plex.test:32400"_s);
    EXPECT_EQ(added.extraServerUrls(), QStringList{u"http://10.0.0.5:32400"_s});
    // The account values sit in the ordinary login fields: the username holds the server's
    // identifier and the password its access token. The account's own token is kept apart in
    // plexAccountToken.
    EXPECT_EQ(added.username(), u"machine-1"_s);
    EXPECT_EQ(added.password(), u"server-token"_s);
    EXPECT_EQ(added.plexAccountToken(), u"account-token"_s);
    EXPECT_EQ(added.epgUrl(), u"http://guide.test/x.xml"_s);

    // The update takes the server's current connections and token, and a name.
    PlexServerResource moved = nas();
    moved.accessToken = u"new-token"_s;
    // Down from three addresses to one, so the update has to clear the old alternate and extra
    // addresses, not just replace the main one.
    moved.connections = {{u"http://192.168.1.9:32400"_s, true}};
    PlexAccountSourceOptions renamed;
    renamed.name = u"Basement"_s;
    runTask(lib->sources().updatePlexServerFromAccount(u"account-2"_s, moved, added.id(), renamed));
    // Looked up again by id, because added is a copy taken before the update and still shows the
    // old values.
    const IptvSource updated = *lib->sources().sourceById(added.id());
    EXPECT_EQ(updated.name(), u"Basement"_s);
    EXPECT_EQ(updated.serverUrl(), u"http://192.168.1.9:32400"_s);
    EXPECT_FALSE(updated.alternateServerUrl());
    EXPECT_TRUE(updated.extraServerUrls().isEmpty());
    EXPECT_EQ(updated.password(), u"new-token"_s);
    EXPECT_EQ(updated.plexAccountToken(), u"account-2"_s);

    const IptvSource live = runTask(lib->sources().addPlexFastLiveFromAccount(u"account-token"_s));
    EXPECT_EQ(live.name(), u"Plex Live TV & Movies"_s);
    EXPECT_EQ(live.username(), u"plex-fast"_s);
    // No single server is involved here, so the account token itself serves as the password, and
    // the address is the provider's fixed base URL.
    EXPECT_EQ(live.password(), u"account-token"_s);
    EXPECT_EQ(live.serverUrl(), lib->sources().plexFastLiveBaseUrl);
    // The NAS source and the live one: the update changed the first in place and did not add
    // another.
    EXPECT_EQ(lib->sources().sources().size(), 2);
}

} // namespace
} // namespace zelv::test
