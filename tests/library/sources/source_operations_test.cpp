// Adds, probes, the dedupe store step, the deferred soft sync, edits, removal and media-server
// sessions, against real servers on 127.0.0.1 and fake source clients.

#include "../core/library_test_env.h"
#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "ingest/iptv/source_content_sniff.h"
#include "library/core/not_built_calls.h"
#include "library/history/history_theme.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_theme.h"
#include "source_fixtures.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/fake_stalker_server.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/test_servers.h"

#include <QFile>

namespace zelv::test {
namespace {

using T = IptvSourceType;

// Plays both the Jellyfin and the Plex client, one instance each in the fixture. It makes no
// request: a login is recorded and then either refused or answered at once, so a test can count
// logins and see which address and credentials each one carried.
class FakeMediaServer final : public MediaServerClient {
public:
    QCoro::Task<MediaServerSession> authenticate(IptvSource source,
                                                 std::optional<QString> preferred) override {
        // The login is recorded before the failure check, so a refused attempt counts in logins
        // too. With failFirst at 1, the first call is recorded and throws, and the second is
        // recorded and returns a session.
        logins.push_back(source);
        preferredBases.push_back(preferred);
        if (failFirst > 0) {
            --failFirst;
            throw ZelvError(QStringLiteral("Plex server unreachable"));
        }
        // The session hands back the server URL of the source it was given. In the Plex repair
        // this shows which address the successful login used.
        co_return MediaServerSession{QStringLiteral("u"), QStringLiteral("tok"), serverName,
                                     source.serverUrl()};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession session, QString itemId,
                                   MediaServerStreamQuality quality) override {
        // Token, item and quality are joined into one string, so a single comparison checks the
        // three: "tok/item9/medium" means the cached token, the item's server id and the resolved
        // quality name.
        co_return session.accessToken + u"/" + itemId + u"/" + toName(quality);
    }
    void setClientIdentifier(const QString& id) override { clientId = id; }
    void rememberResolvedBase(const QString& sourceId, const QString& base) override {
        remembered.insert(sourceId, base);
    }
    std::vector<IptvSource> logins;
    std::vector<std::optional<QString>> preferredBases;
    int failFirst = 0;
    QString serverName = QStringLiteral("Living room");
    QString clientId;
    QHash<QString, QString> remembered;
};

// Answers for the Plex account. The server list waits behind a gate that the test opens, which
// gives it a fixed point at which to change the source while a repair is under way.
class FakePlexAccount final : public PlexAccountClient {
public:
    QCoro::Task<QList<PlexServerResource>> listServers(QString, QString) override {
        // A caller stays suspended here until gate.complete() is called. A test that reaches the
        // account lookup without completing the gate would wait on it forever.
        co_await gate;
        co_return servers;
    }
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource server, QString) override {
        // The first listed connection counts as reachable without being tried, so the order of the
        // connections in the test data decides the repaired address. value(0) gives a
        // default-constructed entry for an empty list instead of reading out of range.
        co_return server.connections.value(0).uri;
    }
    Promise<> gate;
    QList<PlexServerResource> servers;
};

// Tells when the held work is cancelled.
class CancelProbe final : public SourceSyncHandle {
public:
    explicit CancelProbe(std::function<void()> onCancel) : m_onCancel(std::move(onCancel)) {}
    // There is no guard against a second call: each cancel runs the callback again, so a test that
    // collects the calls in a list also notices work that is cancelled twice.
    void cancel() override { m_onCancel(); }

private:
    std::function<void()> m_onCancel;
};

// Fixture with one library, "p1", whose HTTP client is real and whose media-server clients are
// fakes. Loopback routes answer the probes, secrets live in memory, and the sync hook writes down
// what would have been synced. Tests that need a library before its home reveal, or another secret
// store, dispose this one and build their own.
class SourceOperations : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        // With no DNS-over-HTTPS resolvers configured, name lookups in these tests do not go out
        // to a resolver service. The settings are installed process-wide, which is why TearDown
        // restores the defaults.
        s.dohResolvers.clear();
        NetworkSettings::install(s);
        secrets = std::make_shared<MemorySecretStore>();
        // The store is a process-wide instance, put in place before the library is built. The
        // fixture keeps its own pointer so that tests can list the keys, peek at values and make
        // the store fail.
        SecretStore::setInstance(secrets);
        server.routes().Get("/list.m3u", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1.ts\n", "audio/x-mpegurl");
        });
        // The body is the same as for /list.m3u, so when the two links are treated differently it
        // is the shape of the URL that decides, not the content.
        server.routes().Get("/get.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#EXTM3U\n#EXTINF:-1,One\nhttp://a.test/1.ts\n", "audio/x-mpegurl");
        });
        // Starts with #EXTM3U like a channel list, but its entry is a stream variant. The probe
        // has to look past the header line to tell the two apart.
        server.routes().Get("/master.m3u8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1280000\nlow/index.m3u8\n",
                            "application/x-mpegurl");
        });
        server.routes().Get("/locked.m3u",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
        // Bare stream URLs without an #EXTM3U header. The probe still accepts this as a playlist.
        server.routes().Get("/plain.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("http://a.test/1.ts\nhttp://a.test/2.ts\nhttp://a.test/3.ts\n", "text/plain");
        });
        // The guide itself can't be fetched. Adding it succeeds all the same, which shows that the
        // .xml.gz name was enough.
        server.routes().Get("/guide.xml.gz",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // The header must match exactly, so a token sent with its surrounding spaces would get a
        // 401 here.
        server.routes().Get("/catalog.json", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") != "Bearer tok") {
                res.status = 401;
                return;
            }
            res.set_content("{\"items\":[]}", "application/json");
        });
        server.start();
        LibraryProviderOptions o = options();
        // The client that the fallback factory returns makes real requests, so the probes go
        // through actual HTTP to the loopback server.
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        o.mediaServers.jellyfin = jellyfin;
        o.mediaServers.plex = plex;
        o.mediaServers.plexAccount = account;
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        // Replaces the sync itself: it notes the source id and the reason and finishes at once.
        // The tests can then check which syncs were asked for, and in what order, without any
        // catalogue being fetched.
        lib->sync().syncSourceHook = [this](QString id, bool, bool, QString reason) -> QCoro::Task<> {
            syncs.push_back({id, reason});
            co_return;
        };
        // Until the reveal has settled, adds only queue their soft sync. Settling it here lets the
        // tests see a sync right after each add.
        lib->markHomeRevealSettled(QStringLiteral("test"));
    }
    void TearDown() override {
        // Disposal is asynchronous and is run to its end before the object is destroyed. The
        // network defaults and the base environment come after it, so the library does not outlive
        // what it was set up with.
        runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }

    // Runs the call and gives back the error's message. A call that succeeds gives "(no failure)",
    // so comparing with EXPECT_NE against that text means "it failed, whatever the wording".
    // Exceptions other than ZelvError pass through and fail the test.
    template <typename F> static QString failureOf(F&& run) {
        try {
            run();
        } catch (const ZelvError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

    LocalHttpServer server;
    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<FakeMediaServer> jellyfin = std::make_shared<FakeMediaServer>();
    std::shared_ptr<FakeMediaServer> plex = std::make_shared<FakeMediaServer>();
    std::shared_ptr<FakePlexAccount> account = std::make_shared<FakePlexAccount>();
    std::unique_ptr<LibraryProvider> lib;
    // Source id and reason of each requested sync, in the order of the requests.
    std::vector<std::pair<QString, QString>> syncs;
};

// What a playlist URL answers decides whether it is added as a playlist.
TEST_F(SourceOperations, PlaylistProbeOutcomes) {
    // The expected texts come from the library's own function, so the test checks which kind of
    // content was recognised and does not break when the wording changes.
    const QString hls =
        mismatchMessageFor(SourceContentKind::hlsPlaylist, SourceContentExpectation::m3uPlaylist);
    struct Case {
        QString location;
        QString failure; // empty: added
        bool softSuggest = false;
    };
    // Each row is a location, the expected error and whether the error suggests adding the link
    // anyway. The rows share one library, so the accepted ones stay in the list and each check
    // compares with the size just before its own add.
    const Case cases[] = {
        {url("/list.m3u"), {}},
        {url("/plain.txt"), {}},
        {url("/get.php?username=u&password=p&type=m3u"),
         mismatchMessageFor(SourceContentKind::xtreamCodes, SourceContentExpectation::m3uPlaylist), true},
        {url("/master.m3u8"), hls},
        {url("/locked.m3u"), QStringLiteral("Catalog auth failed (401) — check the access token")},
        // An unreachable player API is still an Xtream server.
        {QStringLiteral("http://127.0.0.1:1/player_api.php?username=u&password=p"),
         mismatchMessageFor(SourceContentKind::xtreamCodes, SourceContentExpectation::m3uPlaylist)},
        {QStringLiteral("ftp://host/list.m3u"),
         QStringLiteral("Enter a valid playlist URL or local .m3u file path")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const qsizetype before = lib->sources().sources().size();
        // If the add returns, the lines after it demand that no failure was expected, so a
        // location that is wrongly accepted fails the test there. If it throws, those lines are
        // skipped and a handler checks the message and that the list did not grow.
        try {
            runTask(lib->sources().addM3uSource(QString(), c.location));
            EXPECT_TRUE(c.failure.isEmpty());
            EXPECT_EQ(lib->sources().sources().size(), before + 1);
            // The add was given an empty name, so the source gets the default one.
            EXPECT_EQ(lib->sources().sources().last().name(), QStringLiteral("M3U Source"));
        } catch (const SourceKindMismatchException& e) {
            EXPECT_EQ(e.message(), c.failure);
            // Of the two Xtream links, the get.php export is the one with the suggestion, because
            // it does deliver a playlist. The player_api.php link is refused without it.
            EXPECT_EQ(e.softSuggest(), c.softSuggest);
            EXPECT_EQ(lib->sources().sources().size(), before);
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), c.failure);
            EXPECT_EQ(lib->sources().sources().size(), before);
        }
    }
    // The export link is added as a playlist when the user says so.
    SourceAddOptions anyway;
    // The same link was refused in the table above. With this option set it is stored as a
    // playlist under the given name.
    anyway.acceptXtreamPlaylistExport = true;
    runTask(lib->sources().addM3uSource(QStringLiteral("Export"),
                                        url("/get.php?username=u&password=p&type=m3u"), anyway));
    EXPECT_EQ(lib->sources().sources().last().name(), QStringLiteral("Export"));
    // A compressed guide is taken on its name; a catalogue needs its token.
    runTask(lib->sources().addXmltvSource(url("/guide.xml.gz"), QString()));
    EXPECT_EQ(lib->sources().sources().last().type(), T::xmltv);
    // Without a token the server answers 401, and the error names the access token as the thing to
    // check.
    EXPECT_EQ(
        failureOf([&] { runTask(lib->sources().addCustomCatalogSource(url("/catalog.json"), QString())); }),
        QStringLiteral("Catalog auth failed (401) — check the access token"));
    // The spaces around the token are trimmed before the request, or the route would have refused
    // it, and before storing, as the next check shows.
    runTask(lib->sources().addCustomCatalogSource(url("/catalog.json"), QString(), QStringLiteral(" tok ")));
    EXPECT_EQ(lib->sources().sources().last().password(), QStringLiteral("tok"));
    // The token went to secure storage, not into the stored list.
    const QString id = lib->sources().sources().last().id();
    bool inSecrets = false;
    // Keys are matched by their ending, the password prefix followed by the source id, because the
    // test does not depend on what stands in front of it.
    for (const QString& key : secrets->keys())
        inSecrets |=
            key.endsWith(u"iptv_source_password." + id) && secrets->peek(key) == QStringLiteral("tok");
    EXPECT_TRUE(inSecrets);
    EXPECT_FALSE(
        prefs->getString(QStringLiteral("profile.p1.iptv_sources")).value_or(QString()).contains(u"tok"));
}

// The same Xtream account added twice is one source; another user is a second one.
TEST_F(SourceOperations, DedupeReplacesTheSameAccountInPlace) {
    FakeXtreamServer xtream;
    xtream.setAccount("alice", "pw");
    const QString base = xtream.baseUrl(); // "http://127.0.0.1:<port>"
    // Capturing starts before the first add, so the log line about replacing an existing source
    // can be found at the end.
    LogCapture logs;
    const IptvSource first = runTask(lib->sources().addXtreamSource(
        base, std::nullopt, QStringLiteral("TV"), QStringLiteral("alice"), QStringLiteral("pw")));
    ASSERT_TRUE(first.color().has_value());
    EXPECT_EQ(first.serverUrl(), base);
    struct Case {
        QString server;
        const char* user;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("HTTP") + base.mid(4), "alice", true},
        {base + u'/', "alice", true},
        {u' ' + base + u' ', "alice", true},
        {base, "bob", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        // The server takes the new password before each add, so the login succeeds although the
        // password differs from the first add. The source is still recognised as the same one, so
        // the password is not part of its identity.
        xtream.setAccount(c.user, "pw2");
        const int revision = lib->sources().sourcesRevision();
        const IptvSource added =
            runTask(lib->sources().addXtreamSource(c.server, std::nullopt, QStringLiteral("Renamed"),
                                                   QString::fromUtf8(c.user), QStringLiteral("pw2")));
        EXPECT_EQ(added.id() == first.id(), c.same);
        // Only a new source changes the source set (the catalogue's filters rebuild on it).
        EXPECT_EQ(lib->sources().sourcesRevision(), revision + (c.same ? 0 : 1));
        if (c.same) {
            // A replacement keeps the id, the creation time and the colour of the stored source
            // and takes the new name. Anything that refers to the source by its id stays valid.
            EXPECT_EQ(added.createdAt(), first.createdAt());
            EXPECT_EQ(added.color(), first.color());
            EXPECT_EQ(added.name(), QStringLiteral("Renamed"));
        } else {
            EXPECT_NE(added.color(), first.color());
        }
    }
    // Five adds leave two sources, alice's and bob's.
    EXPECT_EQ(lib->sources().sources().size(), 2);
    EXPECT_TRUE(logs.messages(u"source").join(u'\n').contains(u"upsert existing id=" + first.id()));
    const int beforeRemoval = lib->sources().sourcesRevision();
    runTask(lib->sources().removeSource(first.id()));
    EXPECT_EQ(lib->sources().sourcesRevision(), beforeRemoval + 1);
    // Each add kicked one soft sync with its reason.
    ASSERT_EQ(syncs.size(), 5u);
    EXPECT_EQ(syncs[0], std::make_pair(first.id(), QStringLiteral("add-xtream")));
}

// Adds before the home reveal are synced once each, in order, when it settles.
TEST_F(SourceOperations, AddsBeforeTheRevealSyncOnceEachAfterIt) {
    // The fixture's library has already settled its reveal, so it can't show the waiting phase. A
    // new one is built in its place, and the sync hook has to be installed again because it
    // belongs to the library object.
    runTask(lib->dispose());
    lib = makeLibrary();
    lib->sync().syncSourceHook = [this](QString id, bool, bool, QString reason) -> QCoro::Task<> {
        syncs.push_back({id, reason});
        co_return;
    };
    // Calls the store step directly, without the probe of the public add methods. The .test
    // address therefore does not have to answer.
    const IptvSource a = runTask(
        lib->sources().upsertSourceByDedupe(sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("A"),
                                                     {.playlistUrl = QStringLiteral("http://a.test/l")}),
                                            QStringLiteral("add-m3u")));
    runTask(lib->sources().upsertSourceByDedupe(a, QStringLiteral("add-m3u"))); // pending twice
    runTask(lib->sources().upsertSourceByDedupe(sourceOf(QStringLiteral("b"), T::xmltv),
                                                QStringLiteral("add-xmltv")));
    EXPECT_TRUE(syncs.empty());
    runTask(lib->sources().upsertSourceByDedupe(sourceOf(QStringLiteral("c"), T::xmltv),
                                                QStringLiteral("add-xmltv")));
    // Four stores leave three waiting ids: the second store of "a" neither adds an entry nor moves
    // it, and the order is that of the first adds.
    EXPECT_EQ(lib->sources().deferredAddSoftSyncIds(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    runTask(lib->sources().removeSource(QStringLiteral("c"))); // removed while it waited: never synced
    lib->markHomeRevealSettled(QStringLiteral("test"));
    // The waiting syncs run from the event loop, so it gets a turn before the result is compared.
    runTask(pumpUi());
    // A sync that had to wait carries the reason "add-deferred" in place of the reason given with
    // the add.
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("a"), QStringLiteral("add-deferred")},
        {QStringLiteral("b"), QStringLiteral("add-deferred")}};
    EXPECT_EQ(syncs, expected);
}

// Unreadable is not empty: every change refuses and nothing is pruned.
TEST_F(SourceOperations, AnUnreadableSourceListRefusesChangesAndPrunesNothing) {
    // JSON that breaks off in the middle. It has to be told apart from an empty list, because an
    // empty list would make every cached source look unknown and open to pruning.
    runTask(prefs->setString(QStringLiteral("profile.p1.iptv_sources"), QStringLiteral("[{\"id\":")));
    // Live rows for a source that the loaded list does not contain. Pruning would delete them if
    // it took the unreadable list for an empty one.
    runTask(lib->liveDb().replaceSourceLive(
        {itemOf(QStringLiteral("ch"), MediaOrigin::iptvM3u, QStringLiteral("kept"))}, {}, {},
        QStringLiteral("kept")));
    runTask(lib->sources().loadSourcesFromStore());
    ASSERT_TRUE(lib->sources().sourcesUnreadable());
    const QString refusal =
        QStringLiteral("The stored sources could not be read, so they can't be changed now");
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().addM3uSource(QString(), url("/list.m3u"))); }), refusal);
    // "kept" is not in the list, yet the answer is the refusal and not "Source not found". The
    // check for an unreadable list comes before the lookup.
    EXPECT_EQ(
        failureOf([&] { runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("kept"))); }),
        refusal);
    EXPECT_EQ(failureOf([&] { runTask(lib->sources().removeSource(QStringLiteral("kept"))); }), refusal);
    runTask(lib->sources().pruneUnknownSourceCaches());
    EXPECT_EQ(runTask(lib->liveDb().listSourceIds()), QSet<QString>{QStringLiteral("kept")});
    // The damaged text is left exactly as it was. Writing a new list over it would lose whatever
    // could still be recovered from it.
    EXPECT_EQ(prefs->getString(QStringLiteral("profile.p1.iptv_sources")), QStringLiteral("[{\"id\":"));
}

// A failed save of the list in an add or an edit puts the previous list back; no soft sync.
TEST_F(SourceOperations, AFailedSaveRestoresThePreviousList) {
    runTask(lib->sources().addM3uSource(QStringLiteral("Keep"), url("/list.m3u")));
    const QList<IptvSource> before = lib->sources().sources();
    // Drops the sync of the successful add, so the later check for an empty list speaks for the
    // failed one alone.
    syncs.clear();
    secrets->setUnavailableForTesting(QStringLiteral("keyring locked"));
    // The catalogue request itself succeeds with this token. The failure comes from saving, where
    // the token has to go into the locked keyring, after the source was already placed in the
    // list.
    EXPECT_NE(failureOf([&] {
                  runTask(lib->sources().addCustomCatalogSource(url("/catalog.json"), QString(),
                                                                QStringLiteral("tok")));
              }),
              QStringLiteral("(no failure)"));
    EXPECT_EQ(lib->sources().sources().size(), before.size());
    EXPECT_TRUE(syncs.empty());
    // An edit that gives the playlist credentials fails the same way and keeps the old record.
    EXPECT_NE(failureOf([&] {
                  SourceEdit e;
                  e.playlistUrl =
                      url("/list.m3u").replace(QStringLiteral("http://"), QStringLiteral("http://me:pw@"));
                  runTask(lib->sources().updateSourceDetails(QStringLiteral("New name"), before[0].id(), e));
              }),
              QStringLiteral("(no failure)"));
    EXPECT_EQ(lib->sources().sources()[0].name(), QStringLiteral("Keep"));
    // One that carries no secret needs no keyring.
    SourceEdit plain;
    plain.playlistUrl = url("/list.m3u");
    // The keyring is still locked here. The save goes through because neither the list nor the
    // edit carries a secret.
    runTask(lib->sources().updateSourceDetails(QStringLiteral("New name"), before[0].id(), plain));
    EXPECT_EQ(lib->sources().sources()[0].name(), QStringLiteral("New name"));
    secrets->setUnavailableForTesting(std::nullopt);
}

// An edit whose source was removed while its login ran stores nothing.
TEST_F(SourceOperations, AnEditOfASourceRemovedDuringItsLoginFails) {
    FakeXtreamServer xtream;
    xtream.setAccount("u", "p");
    // Sets the list directly, without a login or a save, so the first request to the server is the
    // edit's own.
    lib->sources().setSources({sourceOf(
        QStringLiteral("x"), T::xtream, QStringLiteral("X"),
        {.serverUrl = xtream.baseUrl(), .username = QStringLiteral("u"), .password = QStringLiteral("p")})});
    // The edit waits for the server's answer; the removal runs meanwhile.
    QCoro::Task<> edit = lib->sources().updateSourceDetails(QStringLiteral("Edited"), QStringLiteral("x"));
    // QCoro starts a task when it is called, so the edit has already read the source and is
    // waiting for its login. The removal runs to its end in between, and the edit has to look the
    // source up again before it stores anything.
    runTask(lib->sources().removeSource(QStringLiteral("x")));
    // Drives the suspended edit to its end. The error reaches the test only now, because the task
    // holds it until it is awaited.
    EXPECT_EQ(failureOf([&] { runTask(std::move(edit)); }), QStringLiteral("Source not found"));
    EXPECT_TRUE(lib->sources().sources().isEmpty());
}

// Removal stops the source's work first, drops its guide link elsewhere, and deletes its secrets
// and rows only after the list without it was saved.
TEST_F(SourceOperations, RemovalStopsWorkAndDeletesOnlyAfterTheSave) {
    // The source's on-demand fetch job is held under its key; the removal cancels it.
    QStringList stopped;
    // The probe is attached under the same key that the on-demand fetch uses, so the removal finds
    // and cancels it as it would real work.
    lib->attachSyncClient(VodPrefetch::vodSyncClientKey(QStringLiteral("a")),
                          std::make_shared<CancelProbe>([&] {
                              // Runs inside the cancel call, so it sees the list as it is at that
                              // moment. Work that was stopped after the source had left the list
                              // could still have written rows for it.
                              stopped.append(QStringLiteral("a"));
                              EXPECT_TRUE(lib->sources().sourceById(QStringLiteral("a")).has_value())
                                  << "work stops before the source leaves the list";
                          }));
    // Source "b" takes its guide from "a". That link must be cleared along with "a", or it would
    // point to a source that no longer exists.
    lib->sources().setSources(
        {sourceOf(QStringLiteral("a"), T::xtream, QStringLiteral("A"), {.password = QStringLiteral("pa")}),
         sourceOf(QStringLiteral("b"), T::xtream, QStringLiteral("B"),
                  {.epgSourceId = QStringLiteral("a"), .password = QStringLiteral("pb")})});
    // Saved while the keyring still works, so both records and both passwords are in place before
    // the removal is made to fail.
    runTask(lib->store().saveSources(lib->sources().sources()));
    runTask(lib->liveDb().replaceSourceLive(
        {itemOf(QStringLiteral("ch"), MediaOrigin::iptvM3u, QStringLiteral("a"))}, {}, {},
        QStringLiteral("a")));
    lib->sources().deepSyncedSourceIds().insert(QStringLiteral("a"));
    lib->history().setHistory({itemOf(QStringLiteral("h"), MediaOrigin::iptvM3u, QStringLiteral("a"))});

    // The save fails: the rows and the secret stay for the next start.
    secrets->setUnavailableForTesting(QStringLiteral("keyring locked"));
    // The list without "a" still holds the password of "b", so saving it needs the keyring and
    // fails while that is locked.
    EXPECT_NE(failureOf([&] { runTask(lib->sources().removeSource(QStringLiteral("a"))); }),
              QStringLiteral("(no failure)"));
    secrets->setUnavailableForTesting(std::nullopt);
    // The work is stopped even though the removal then fails, because stopping comes before the
    // save. The live rows and both stored sources are still there.
    EXPECT_EQ(stopped, QStringList{QStringLiteral("a")});
    EXPECT_EQ(runTask(lib->liveDb().listSourceIds()), QSet<QString>{QStringLiteral("a")});
    EXPECT_EQ(runTask(lib->store().loadSources()).size(), 2);

    // Again with a working store.
    lib->sources().setSources(
        {sourceOf(QStringLiteral("a"), T::xtream, QStringLiteral("A"), {.password = QStringLiteral("pa")}),
         sourceOf(QStringLiteral("b"), T::xtream, QStringLiteral("B"),
                  {.epgSourceId = QStringLiteral("a"), .password = QStringLiteral("pb")})});
    // Quality choices are keyed "<source>|<family>", edition choices name the source in their key.
    lib->startup().sectionState().preferredLiveQualities = {
        {QStringLiteral("a|news"), QStringLiteral("a-hd")},
        {QStringLiteral("b|news"), QStringLiteral("b-hd")},
        {QStringLiteral("ab|news"), QStringLiteral("ab-hd")}};
    // These keys end with the source id after a colon, while the quality keys above begin with it
    // before a bar. The removal has to recognise both forms.
    lib->startup().sectionState().preferredVodVariants = {{QStringLiteral("film:a"), QStringLiteral("v1")},
                                                          {QStringLiteral("film:b"), QStringLiteral("v2")}};
    lib->home().snapshot().applyHomeShelfSnapshot(HomeShelfSnapshot(
        {.movies = {itemOf(QStringLiteral("m-a"), MediaOrigin::iptvM3u, QStringLiteral("a")),
                    itemOf(QStringLiteral("m-b"), MediaOrigin::iptvM3u, QStringLiteral("b"))}}));
    runTask(lib->sources().removeSource(QStringLiteral("a")));
    // "ab|news" has to survive. A match on the bare prefix "a", without the bar, would drop the
    // choices of source "ab" as well.
    const QMap<QString, QString> qualitiesLeft{{QStringLiteral("b|news"), QStringLiteral("b-hd")},
                                               {QStringLiteral("ab|news"), QStringLiteral("ab-hd")}};
    const QMap<QString, QString> variantsLeft{{QStringLiteral("film:b"), QStringLiteral("v2")}};
    // The choices are checked both in memory and as read back from the store. If only the memory
    // copy were cleaned, the removed source's choices would return at the next start.
    EXPECT_EQ(lib->startup().sectionState().preferredLiveQualities, qualitiesLeft);
    EXPECT_EQ(runTask(lib->store().loadPreferredLiveQualities()), qualitiesLeft);
    EXPECT_EQ(lib->startup().sectionState().preferredVodVariants, variantsLeft);
    EXPECT_EQ(runTask(lib->store().loadPreferredVodVariants()), variantsLeft);
    // The saved home rows lose the removed source's items.
    ASSERT_TRUE(lib->home().snapshot().homeShelfSnapshot());
    // An ASSERT, since the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(lib->home().snapshot().homeShelfSnapshot()->movies().size(), 1);
    EXPECT_EQ(lib->home().snapshot().homeShelfSnapshot()->movies()[0].id(), QStringLiteral("m-b"));
    ASSERT_EQ(lib->sources().sources().size(), 1);
    EXPECT_EQ(lib->sources().sources()[0].epgSourceId(), std::nullopt);
    EXPECT_TRUE(runTask(lib->liveDb().listSourceIds()).isEmpty());
    EXPECT_FALSE(lib->sources().deepSyncedSourceIds().contains(QStringLiteral("a")));
    EXPECT_TRUE(lib->history().history().isEmpty());
    const QList<IptvSource> stored = runTask(lib->store().loadSources());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].password(), QStringLiteral("pb"));
    // Secret keys end with a dot and the source id, as in "iptv_source_password.a". Looking at the
    // ending covers any kind of secret stored for "a", not just the password.
    for (const QString& key : secrets->keys())
        EXPECT_FALSE(key.endsWith(u".a")) << key.toStdString();
}

// A keyring that reads and writes but refuses to delete the secrets of source "a".
class DeleteRefusingSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> readEntry(QString key) override { return inner.readEntry(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override {
        return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        // This is a plain function and not a coroutine, so the error leaves the call itself,
        // before there is a task to await. Keys of other sources are still deleted.
        if (refuse && key.endsWith(u".a")) throw ZelvError(QStringLiteral("keyring refused the delete"));
        return inner.remove(std::move(key));
    }
    // Tests read this directly, so they see what is really stored whether or not deletes are being
    // refused.
    MemorySecretStore inner;
    bool refuse = false;
};

// A removal whose secret can't be deleted still removes everything else, and the secret goes
// at the next start.
TEST_F(SourceOperations, ARemovalFinishesWhenTheSecretCannotBeDeletedAndRetriesItLater) {
    auto refusing = std::make_shared<DeleteRefusingSecrets>();
    // The refusing store is installed first and the library rebuilt after it, so the new library
    // does its saves and deletes through this store from the start.
    SecretStore::setInstance(refusing);
    runTask(lib->dispose());
    lib = makeLibrary();
    lib->sources().setSources(
        {sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("A"), {.password = QStringLiteral("pa")}),
         sourceOf(QStringLiteral("b"), T::m3u, QStringLiteral("B"))});
    runTask(lib->store().saveSources(lib->sources().sources()));
    runTask(lib->liveDb().replaceSourceLive(
        {itemOf(QStringLiteral("ch"), MediaOrigin::iptvM3u, QStringLiteral("a"))}, {}, {},
        QStringLiteral("a")));
    // Marks the item as a film, so that it belongs in the film catalogue and the removal has a row
    // to delete there besides the live one.
    MediaItem::Data film;
    film.kind = MediaKind::vod;
    runTask(lib->vodDb().replaceSourceVod(
        {itemOf(QStringLiteral("f"), MediaOrigin::iptvM3u, QStringLiteral("a"), {}, film)},
        QStringLiteral("a")));
    // History and local media each get an item of "a". Without them the later check for an emptied
    // list would have nothing to show.
    lib->history().setHistory({itemOf(QStringLiteral("h"), MediaOrigin::iptvM3u, QStringLiteral("a"))});
    lib->setLocalMedia({itemOf(QStringLiteral("l"), MediaOrigin::iptvM3u, QStringLiteral("a"))});
    // Looks into the inner store, past the refusal, and gives no value when no matching key is
    // left. That tells a kept secret from a deleted one.
    auto secretOfA = [&] {
        for (const QString& key : refusing->inner.keys())
            if (key.endsWith(u"iptv_source_password.a")) return refusing->inner.peek(key);
        return std::optional<QString>();
    };
    // The secret has to be there before the removal, or finding it or missing it later would prove
    // nothing.
    ASSERT_EQ(secretOfA(), QStringLiteral("pa"));

    LogCapture log;
    refusing->refuse = true;
    runTask(lib->sources().removeSource(QStringLiteral("a")));
    EXPECT_EQ(runTask(lib->store().loadSources()).size(), 1);
    EXPECT_TRUE(runTask(lib->liveDb().listSourceIds()).isEmpty());
    EXPECT_TRUE(runTask(lib->vodDb().idsForSource(QStringLiteral("a"))).isEmpty());
    // Each of these lists must have been written out empty at some point. any_of is used because
    // other writes may have been recorded before or after it.
    for (const PersistTarget target :
         {PersistTarget::catalog, PersistTarget::history, PersistTarget::localMedia})
        EXPECT_TRUE(std::any_of(persistence->writes.begin(), persistence->writes.end(), [&](const auto& w) {
            return w.target == target && w.size == 0;
        })) << toName(target).toStdString();
    EXPECT_EQ(secretOfA(), QStringLiteral("pa"));
    // The id of "a" is kept in the store, not just in memory, so the delete can be retried after a
    // restart although the source itself is gone from the list.
    EXPECT_EQ(runTask(lib->store().loadPendingSecretDeletes()), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(log.messages(u"sources").filter(u"secret delete failed id=a").isEmpty());

    // The next start: the keyring lets go, the secret is deleted and nothing is left to retry.
    runTask(lib->dispose());
    // The first library is disposed while deletes are still refused, so the secret can't disappear
    // during shutdown. What deletes it must be the retry in the new library.
    refusing->refuse = false;
    lib = makeLibrary();
    runTask(lib->sources().loadSourcesFromStore());
    runTask(lib->sources().retryPendingSecretDeletes());
    EXPECT_EQ(secretOfA(), std::nullopt);
    EXPECT_TRUE(runTask(lib->store().loadPendingSecretDeletes()).isEmpty());
    // Puts the fixture's own store back as the process-wide one, which TearDown then runs with.
    SecretStore::setInstance(secrets);
}

// Enabling and removing show their change past the quiet gate without lifting it: a sync that
// holds the gate keeps its count and still gets its closing notification.
TEST_F(SourceOperations, EnableAndRemoveNotifyPastTheQuietGateAndKeepItsCount) {
    lib->sources().setSources({sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("A")),
                               sourceOf(QStringLiteral("b"), T::m3u, QStringLiteral("B"))});
    const auto changes = countChanges(*lib);
    int held = 0;
    {
        // Holds the gate as a running sync does. The scope object closes it here and opens it
        // again at the closing brace, so the checks after the block see the state once the sync
        // has ended.
        LibraryProvider::QuietScope runningSync(*lib);
        struct Case {
            const char* name;
            std::function<QCoro::Task<>()> op;
        };
        const Case cases[] = {
            {"enable", [&] { return lib->sources().setSourceEnabled(QStringLiteral("b"), false); }},
            {"remove", [&] { return lib->sources().removeSource(QStringLiteral("a")); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int before = *changes;
            runTask(c.op());
            EXPECT_GT(*changes, before);
            // The depth is still 1 after each operation. An operation that opened the gate to get
            // its change out would leave 0, and one that forgot to release its own hold would
            // leave 2.
            EXPECT_EQ(lib->quietDepth(), 1);
        }
        // Remembered so that an ordinary notification can be shown to stay behind the closed gate,
        // and so that the one sent on opening can be counted exactly.
        held = *changes;
        lib->notifyListeners();
        EXPECT_EQ(*changes, held) << "the gate is still closed";
    }
    EXPECT_EQ(lib->quietDepth(), 0);
    // Exactly one notification follows when the scope ends, however many were held back meanwhile.
    EXPECT_EQ(*changes, held + 1);
}

// Reordering, renaming and enabling run on one list in turn, so each step starts from what the
// last one left. Calls that change nothing must have no effect on the order, the list stamp or the
// revision.
TEST_F(SourceOperations, EnableOrderAndRenameChangeOnlyWhatTheySay) {
    lib->sources().setSources({sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("A")),
                               sourceOf(QStringLiteral("b"), T::m3u, QStringLiteral("B")),
                               sourceOf(QStringLiteral("c"), T::m3u, QStringLiteral("C"))});
    // The ids are single letters, so the whole order reads as one short string such as "bca".
    auto order = [&] {
        QString s;
        for (const IptvSource& x : lib->sources().sources())
            s += x.id();
        return s;
    };
    struct Case {
        std::function<QCoro::Task<>()> op;
        QString order;
    };
    // The first four rows change nothing: the same place, a target of 3 in a list of three, the
    // first source moved earlier and the last moved later. Then moving index 0 to 2 turns "abc"
    // into "bca", where the target is the place after "a" was taken out, and moving "a" one
    // earlier gives "bac".
    const Case cases[] = {
        {[&] { return lib->sources().reorderSources(0, 0); }, QStringLiteral("abc")},
        {[&] { return lib->sources().reorderSources(0, 3); }, QStringLiteral("abc")},
        {[&] { return lib->sources().moveSourceEarlier(QStringLiteral("a")); }, QStringLiteral("abc")},
        {[&] { return lib->sources().moveSourceLater(QStringLiteral("c")); }, QStringLiteral("abc")},
        {[&] { return lib->sources().reorderSources(0, 2); }, QStringLiteral("bca")},
        {[&] { return lib->sources().moveSourceEarlier(QStringLiteral("a")); }, QStringLiteral("bac")},
    };
    for (const Case& c : cases) {
        runTask(c.op());
        EXPECT_EQ(order(), c.order);
    }
    // The stamp shows whether the list was touched. "  A " is trimmed to "A", which is the current
    // name, so the rename stops before saving.
    const int64_t stamp = lib->sources().sourcesListStamp();
    runTask(lib->sources().renameSource(QStringLiteral("a"), QStringLiteral("  A ")));
    EXPECT_EQ(lib->sources().sourcesListStamp(), stamp) << "an unchanged name saves nothing";
    runTask(lib->sources().renameSource(QStringLiteral("a"), QStringLiteral("Alpha")));
    EXPECT_EQ(
        lib->sources().sourceLabelFor(itemOf(QStringLiteral("i"), MediaOrigin::iptvM3u, QStringLiteral("a"))),
        QStringLiteral("Alpha"));
    runTask(lib->sources().setSourceEnabled(QStringLiteral("b"), false));
    EXPECT_FALSE(lib->sources().sourceById(QStringLiteral("b"))->enabled());
    // The revision stands at 1 after the source was disabled, and disabling it again leaves it
    // there. Filters that rebuild on the revision are not made to do so for nothing.
    EXPECT_EQ(lib->sources().sourcesRevision(), 1);
    runTask(lib->sources().setSourceEnabled(QStringLiteral("b"), false));
    EXPECT_EQ(lib->sources().sourcesRevision(), 1);
}

// Pruning after a source vanished from the list: its live rows, secrets, categories and pinned
// channels go; a known source's stay.
TEST_F(SourceOperations, PruningDropsWhatUnknownSourcesLeftBehind) {
    lib->sources().setSources(
        {sourceOf(QStringLiteral("kept"), T::xtream, QStringLiteral("K"), {.password = QStringLiteral("pk")}),
         sourceOf(QStringLiteral("gone"), T::xtream, QStringLiteral("G"),
                  {.password = QStringLiteral("pg")})});
    // Writes both passwords to the secret store, so there is a secret of "gone" for the pruning to
    // delete.
    runTask(lib->store().saveSources(lib->sources().sources()));
    for (const char* id : {"kept", "gone"}) {
        const QString sid = QString::fromUtf8(id);
        // Each source gets one channel, "ch-kept" or "ch-gone", so the ids in the later checks
        // tell whose channel was left.
        runTask(lib->liveDb().replaceSourceLive({itemOf(u"ch-" + sid, MediaOrigin::iptvXtream, sid)}, {}, {},
                                                sid));
        lib->live().noteLiveDbSource(sid, true);
    }
    lib->live().markLiveDbOn();
    lib->live().categories().setList(
        {IptvCategory(
             {.id = QStringLiteral("1"), .name = QStringLiteral("News"), .sourceId = QStringLiteral("kept")}),
         IptvCategory({.id = QStringLiteral("2"),
                       .name = QStringLiteral("Sport"),
                       .sourceId = QStringLiteral("gone")})});
    lib->live().pins().setFavoriteChannelIds({QStringLiteral("ch-gone"), QStringLiteral("ch-kept")});
    lib->live().pins().setRecentChannelIds({QStringLiteral("ch-gone")});
    // The list loses "gone" (say, after a profile sync).
    lib->sources().setSources({lib->sources().sources()[0]});
    const int revision = lib->live().liveDbRevision();
    runTask(lib->sources().pruneUnknownSourceCaches());
    // The pinned channels are read again in the background, so the event loop gets a turn before
    // they are checked.
    runTask(pumpUi());
    EXPECT_EQ(runTask(lib->liveDb().listSourceIds()), QSet<QString>{QStringLiteral("kept")});
    EXPECT_EQ(lib->live().liveDbSourceIds(), QSet<QString>{QStringLiteral("kept")});
    // One step up for the whole pruning run, which is enough for readers of the live rows to
    // notice that they changed.
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);
    ASSERT_EQ(lib->live().categories().list().size(), 1);
    EXPECT_EQ(lib->live().categories().list()[0].sourceId(), QStringLiteral("kept"));
    EXPECT_EQ(lib->live().pins().favoriteChannelIds(), QStringList{QStringLiteral("ch-kept")});
    EXPECT_TRUE(lib->live().pins().recentChannelIds().isEmpty());
    // The stored favourites are pruned too, or the removed channel would come back with the next
    // load.
    EXPECT_EQ(runTask(lib->store().loadFavoriteChannelIds()), QStringList{QStringLiteral("ch-kept")});
    // The pinned channels were read again from what is left.
    ASSERT_EQ(lib->live().pins().favoriteChannelItems().size(), 1);
    EXPECT_EQ(lib->live().pins().favoriteChannelItems()[0].id(), QStringLiteral("ch-kept"));
    EXPECT_TRUE(lib->live().pins().recentChannelItems().isEmpty());
    for (const QString& key : secrets->keys())
        EXPECT_FALSE(key.endsWith(u".gone")) << key.toStdString();
}

// Edits by kind: what is kept, what is reset, and the checks before anything changes.
TEST_F(SourceOperations, EditsKeepOrResetFieldsByKind) {
    FakeXtreamServer xtream;
    // The server accepts just this password. The later edit without a password can log in only if
    // it uses the stored one.
    xtream.setAccount("u", "stored");
    FakeStalkerServer portal;
    const QString guideFile = profileFolder() + QStringLiteral("-guide.xml");
    {
        // The inner block closes the file, which flushes the text to disk before the guide edit
        // has to read it.
        QFile f(guideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><tv></tv>");
    }
    // The later checks go by position: x is 0, x0 is 1, s is 2, g is 3 and c is 4. A new entry
    // belongs at the end, or those indexes have to change with it.
    lib->sources().setSources({
        sourceOf(QStringLiteral("x"), T::xtream, QStringLiteral("X"),
                 {.serverUrl = xtream.baseUrl(),
                  .username = QStringLiteral("u"),
                  .password = QStringLiteral("stored"),
                  .channelCount = 5,
                  .catalogVersion = 3,
                  .color = QStringLiteral("#112233")}),
        sourceOf(QStringLiteral("x0"), T::xtream, QStringLiteral("X0"),
                 {.serverUrl = xtream.baseUrl(), .username = QStringLiteral("v")}),
        sourceOf(QStringLiteral("s"), T::stalker, QStringLiteral("S"),
                 {.serverUrl = portal.url(QStringLiteral("/c/")),
                  .username = QStringLiteral("00:1A:79:00:00:01")}),
        sourceOf(QStringLiteral("g"), T::xmltv, QStringLiteral("G"),
                 {.epgUrl = guideFile, .channelCount = 9, .vodCount = 4}),
        sourceOf(QStringLiteral("c"), T::custom, QStringLiteral("C"),
                 {.playlistUrl = QStringLiteral("asset://demo/catalog.json"),
                  .catalogVersion = 4,
                  .catalogCapabilities = {QStringLiteral("search")},
                  .vastUrl = QStringLiteral("https://ads.test/v")}),
    });
    // Xtream: a blank password keeps the stored one; the colour and position stay; the version resets.
    runTask(lib->sources().updateSourceDetails(QStringLiteral(" Edited "), QStringLiteral("x")));
    const IptvSource x = lib->sources().sources()[0];
    EXPECT_EQ(x.id(), QStringLiteral("x"));
    EXPECT_EQ(x.name(), QStringLiteral("Edited"));
    EXPECT_EQ(x.password(), QStringLiteral("stored"));
    EXPECT_EQ(x.color(), QStringLiteral("#112233"));
    EXPECT_EQ(x.channelCount(), 5);
    // The version goes from 3 back to 1 while the channel count of 5 stays. An edit may point to a
    // different catalogue, so the version known so far no longer applies.
    EXPECT_EQ(x.catalogVersion(), 1);
    // No password given or stored: refused, nothing changed.
    EXPECT_EQ(
        failureOf([&] { runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("x0"))); }),
        QStringLiteral("Enter a password"));
    // The name is still "X0": the missing password is noticed before any field of the record is
    // changed.
    EXPECT_EQ(lib->sources().sources()[1].name(), QStringLiteral("X0"));
    // Stalker: the MAC address is normalised before the portal login.
    SourceEdit mac;
    // Dashes and lower case, as a user might type it. It has to become 00:1A:79:AB:CD:EF both in
    // the record and in the request to the portal.
    mac.username = QStringLiteral("00-1a-79-ab-cd-ef");
    runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("s"), mac));
    EXPECT_EQ(lib->sources().sources()[2].username(), QStringLiteral("00:1A:79:AB:CD:EF"));
    // The portal was logged in to with the normalised address.
    EXPECT_GE(portal.handshakes(), 1);
    // rfind with position 0 can match only at the very start, so this checks that the cookie
    // begins with the normalised address. The header is printed if it does not.
    EXPECT_EQ(portal.lastHeader("handshake", "Cookie").rfind("mac=00:1A:79:AB:CD:EF;", 0), 0u)
        << portal.lastHeader("handshake", "Cookie");
    // Guide: counts reset.
    runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("g")));
    // The counts were 9 and 4 before. A guide's edit sets both to 0, unlike the Xtream edit above,
    // which keeps its count.
    EXPECT_EQ(lib->sources().sources()[3].channelCount(), 0);
    EXPECT_EQ(lib->sources().sources()[3].vodCount(), 0);
    // Custom catalogue: version, capabilities and advertising tag kept.
    runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("c")));
    const IptvSource c = lib->sources().sources()[4];
    // Still 4, where the Xtream edit went back to 1. The reset depends on the kind of source, so a
    // change to the shared edit code has to keep both behaviours.
    EXPECT_EQ(c.catalogVersion(), 4);
    EXPECT_EQ(c.catalogCapabilities(), QStringList{QStringLiteral("search")});
    EXPECT_EQ(c.vastUrl(), QStringLiteral("https://ads.test/v"));
    EXPECT_EQ(
        failureOf([&] { runTask(lib->sources().updateSourceDetails(QString(), QStringLiteral("nope"))); }),
        QStringLiteral("Source not found"));
}

// Media servers: the server's name, the cached session, stream quality by the item's name; a
// Plex server that moved is repaired from the account into the record as it is now.
TEST_F(SourceOperations, MediaServerSessionsAndThePlexRepair) {
    const IptvSource j = runTask(lib->sources().addMediaServerSource(
        QStringLiteral("Mine"), QStringLiteral("pw"), QStringLiteral("http://jf.test"), T::jellyfin));
    // The name comes from the server's answer to the login, as the fake's serverName shows.
    EXPECT_EQ(j.name(), QStringLiteral("Living room"));
    // The add keeps the session of its own login under the new source's id, so playing an item
    // afterwards needs no second login.
    EXPECT_TRUE(lib->sources().mediaServerSessions().contains(j.id()));
    MediaItem::Data d;
    d.serverItemId = QStringLiteral("item9");
    // The item's resolution text picks the stream quality by name. A name that is not known, like
    // "nonsense" below, falls back to "original" instead of failing.
    d.resolution = QStringLiteral("medium");
    EXPECT_EQ(runTask(lib->sources().resolveServerStreamUrl(
                  itemOf(QStringLiteral("m"), MediaOrigin::jellyfin, j.id(), {}, d))),
              QStringLiteral("tok/item9/medium"));
    d.resolution = QStringLiteral("nonsense");
    EXPECT_EQ(runTask(lib->sources().resolveServerStreamUrl(
                  itemOf(QStringLiteral("m"), MediaOrigin::jellyfin, j.id(), {}, d))),
              QStringLiteral("tok/item9/original"));
    // The add and the two stream lookups together made a single login.
    EXPECT_EQ(jellyfin->logins.size(), 1u) << "the session is cached";
    // This item has no server item id and its play URL is cleared, so there is nothing to build a
    // stream address from. The result is no value rather than an error.
    EXPECT_EQ(runTask(lib->sources().resolveServerStreamUrl(
                  itemOf(QStringLiteral("n"), MediaOrigin::jellyfin, j.id(), QStringLiteral("x"))
                      .copyWith({.playUrl = QString()}))),
              std::nullopt);
    EXPECT_EQ(failureOf([&] { lib->sources().clientFor(T::m3u); }),
              QStringLiteral("Not a media server type: m3u"));
    // The spaces around the library type do not stop it from being recognised as music. A library
    // that gives no type at all counts as video, so it is not hidden by mistake.
    EXPECT_FALSE(SourcesTheme::isVideoMediaServerLibrary(QStringLiteral(" Music ")));
    EXPECT_TRUE(SourcesTheme::isVideoMediaServerLibrary(std::nullopt));

    // Plex: the old address fails; the account lists the server at a new one.
    lib->sources().setSources({sourceOf(QStringLiteral("px"), T::plex, QStringLiteral("Plex"),
                                        {.serverUrl = QStringLiteral("http://old.test:32400"),
                                         .username = QStringLiteral("srv-1"),
                                         .password = QStringLiteral("server-token"),
                                         .plexAccountToken = QStringLiteral("acct")})});
    runTask(lib->store().saveSources(lib->sources().sources()));
    // The account's entry carries the same id, "srv-1", that the source keeps in its user name,
    // and it brings a new token and two addresses. The first address ends with a slash, which the
    // repaired record must not have.
    account->servers = {PlexServerResource{QStringLiteral("Plex"),
                                           QStringLiteral("srv-1"),
                                           QStringLiteral("server-token-2"),
                                           {{QStringLiteral("http://new.test:32400/"), false},
                                            {QStringLiteral("http://192.168.1.2:32400"), true}}}};
    // The first login, at the old address, fails and sets off the repair. The next one succeeds,
    // so the session that comes back is from the repaired address.
    plex->failFirst = 1;
    int syncable = 0;
    // urgent is a bool and adds 1 or 0, so this counts the urgent changes and leaves the others
    // out.
    lib->onSyncableChange = [&](bool urgent) { syncable += urgent; };
    QCoro::Task<MediaServerSession> session =
        lib->sources().sessionFor(*lib->sources().sourceById(QStringLiteral("px")));
    // Renamed while the account answers: the repair keeps the new name.
    runTask(lib->sources().renameSource(QStringLiteral("px"), QStringLiteral("Den")));
    // The account answers only after the rename is complete. The repair must therefore merge its
    // new address and token into the current record. Writing back the copy that sessionFor was
    // called with would bring the name "Plex" back.
    account->gate.complete();
    const MediaServerSession s = runTask(std::move(session));
    EXPECT_EQ(s.baseUrl, QStringLiteral("http://new.test:32400"));
    const IptvSource repaired = *lib->sources().sourceById(QStringLiteral("px"));
    EXPECT_EQ(repaired.name(), QStringLiteral("Den"));
    EXPECT_EQ(repaired.serverUrl(), QStringLiteral("http://new.test:32400"));
    EXPECT_EQ(repaired.password(), QStringLiteral("server-token-2"));
    // The address that was not chosen is kept as an extra one, and the old, failing address is not
    // among them.
    EXPECT_EQ(repaired.extraServerUrls(), QStringList{QStringLiteral("http://192.168.1.2:32400")});
    // The working address is also stored on its own under the source id, so it is still known
    // after a restart.
    EXPECT_EQ(runTask(lib->store().loadPlexActiveUrl(QStringLiteral("px"))),
              QStringLiteral("http://new.test:32400"));
    EXPECT_GE(syncable, 2);
    EXPECT_FALSE(plex->clientId.isEmpty());
    // The id handed to the Plex client is the one in the store, so the next start can present the
    // same client to the account instead of a new one.
    EXPECT_EQ(runTask(lib->store().loadPlexClientId()), plex->clientId);
}

} // namespace
} // namespace zelv::test
