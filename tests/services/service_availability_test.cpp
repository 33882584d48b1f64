#include "services/service_availability.h"

#include "base/zelv_error.h"
#include "services/app_services/external_player.h"
#include "services/cast/cast_service.h"
#include "services/catalogs/custom_catalog_client.h"
#include "services/downloads/download_manager.h"
#include "services/media_servers/media_server_client.h"
#include "services/pairing/phone_remote.h"
#include "services/program_client_factory.h"
#include "services/service_client_factory.h"
#include "services/torrents/torrent_stream_service.h"
#include "services/trackers/tracker_device_login.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Coroutines and plain calls go through the same function, since runTask brings a coroutine's
// error out as an ordinary exception. A call that returns normally yields a text that equals no
// expected message, so an operation that quietly succeeds fails its row. Something thrown that is
// not a std::exception is not caught here.
QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return u"<no error>"_s;
}

IptvSource source(IptvSourceType type) {
    IptvSource::Fields f;
    f.id = u"s1"_s;
    f.name = u"Server"_s;
    f.type = type;
    return IptvSource(std::move(f));
}

} // namespace

// Every operation of a stand-in that can fail says which subsystem the build lacks.
TEST(UnavailableServices, EachFailureNamesWhatIsMissing) {
    // The message names the subsystem and not the operation, so the rows for catalogues share one
    // text and the rows for Plex accounts another.
    const QString catalogs = u"Custom catalogs are not available in this build"_s;
    const QString account = u"Plex accounts are not available in this build"_s;
    UnavailableCustomCatalogClient catalog;
    UnavailablePlexAccountClient plexAccount;
    // Built over null: both the failing key check and the blank one at the end have to settle
    // without this dependency.
    UnavailableTmdbClient tmdb(nullptr);
    const MediaServerClients servers = unavailableMediaServerClients();
    const IptvSource jellyfin = source(IptvSourceType::jellyfin);
    const IptvSource plex = source(IptvSourceType::plex);

    // Each row holds its operation as a function, so nothing runs while the table is built and a
    // failure is charged to its own row. The functions capture the clients and sources above by
    // reference, which is why those are declared first and live until the loop is over.
    const struct {
        const char* operation;
        std::function<void()> run;
        QString expected;
    } cases[] = {
        {"catalogue fetch",
         [&] { runTask(catalog.fetchRoot(u"https://c.test/x.json"_s, {}, {}, {}, u"s1"_s)); }, catalogs},
        {"catalogue parse", [&] { catalog.parse(u"[]"_s, {}, {}, u"s1"_s); }, catalogs},
        {"catalogue parse off the loop",
         [&] { runTask(catalog.parseCatalogBodyInIsolate(QByteArray("[]"), {}, {}, u"s1"_s)); }, catalogs},
        {"catalogue browse", [&] { runTask(catalog.browse(u"https://c.test"_s, {}, 20, {}, u"s1"_s, 1)); },
         catalogs},
        {"catalogue item", [&] { runTask(catalog.fetchItem(u"https://c.test"_s, {}, u"9"_s, {}, u"s1"_s)); },
         catalogs},
        {"catalogue episodes",
         [&] { runTask(catalog.fetchEpisodes(u"https://c.test"_s, {}, u"9"_s, {}, {.season = 1})); },
         catalogs},
        {"Jellyfin sign-in", [&] { runTask(servers.jellyfin->authenticate(jellyfin, {})); },
         u"Jellyfin servers are not available in this build"_s},
        {"Emby libraries", [&] { runTask(servers.emby->libraries(source(IptvSourceType::emby), {})); },
         u"Emby servers are not available in this build"_s},
        {"Plex browse", [&] { runTask(servers.plex->browse(plex, {}, u"1"_s, 50, 0)); },
         u"Plex servers are not available in this build"_s},
        {"Plex stream",
         [&] { runTask(servers.plex->streamUrl(plex, {}, u"9"_s, MediaServerStreamQuality::original)); },
         u"Plex servers are not available in this build"_s},
        {"Plex live channels", [&] { runTask(servers.plex->liveChannels(plex, {})); },
         u"Plex servers are not available in this build"_s},
        // Recordings would answer none on a real client; a stand-in must not pass for one.
        {"Jellyfin recordings", [&] { runTask(servers.jellyfin->dvrRecordings(jellyfin, {})); },
         u"Jellyfin servers are not available in this build"_s},
        {"Plex PIN", [&] { runTask(plexAccount.createPin(u"id"_s)); }, account},
        {"Plex sign-in wait",
         [&] {
             runTask(plexAccount.waitForAuthToken(
                 {}, [] { return false; }, nullptr));
         },
         account},
        {"Plex servers", [&] { runTask(plexAccount.listServers(u"token"_s, u"id"_s)); }, account},
        {"Plex reachability", [&] { runTask(plexAccount.resolveReachableUrl({}, u"id"_s)); }, account},
        {"TMDB key check", [&] { runTask(tmdb.validate(TmdbCredentials(u"key"_s))); },
         u"The TMDB client is not available in this build."_s},
        {"external player launch",
         [&] { runTask(UnavailableExternalPlayer().open(u"http://127.0.0.1:9/a.mp4"_s, u"A"_s)); },
         u"External players are not available in this build (no player launcher)"_s},
        {"tracker sign-in",
         [&] {
             // Over stand-in clients, as a factory of unbuilt services gives them.
             runTask(ClientTrackerDeviceLogin(nullptr, nullptr, nullptr)
                         .link(TrackerLoginService::simkl, {}, nullptr, nullptr));
         },
         u"Tracker sign-in is not available in this build (no tracker clients)"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.run), c.expected) << c.operation;

    // A blank key is refused by every client without asking anyone.
    EXPECT_FALSE(runTask(tmdb.validate(TmdbCredentials(u"  "_s))));
}

// The stand-ins answer unavailable; the interfaces' own answer, which real clients and fakes
// inherit, is available.
TEST(UnavailableServices, StandInsSayTheyAreUnavailable) {
    // The same kind gives different answers from the two factories: simkl is unavailable from the
    // basic one and available from the program's. Code that asks available() therefore learns
    // about the client it was given and not about the kind of service.
    BasicServiceClientFactory factory;
    ProgramServiceClientFactory program(Clock::system(), TimerSource::system());
    const MediaServerClients servers = unavailableMediaServerClients();
    const struct {
        const char* name;
        // The rows mix unrelated client types, so they are held by their common base, and each
        // shared pointer keeps its client alive until the loop has asked it. The program's
        // external player is the exception: current() gives a reference to an object the row does
        // not own, so that pointer has a deleter that does nothing. With the default deleter the
        // end of the table would destroy the player.
        std::shared_ptr<const ServiceAvailability> service;
        bool available;
    } cases[] = {
        {"catalogues", std::make_shared<UnavailableCustomCatalogClient>(), false},
        {"Jellyfin", servers.jellyfin, false},
        {"Emby", servers.emby, false},
        {"Plex", servers.plex, false},
        {"Plex account", servers.plexAccount, false},
        {"TMDB stand-in", std::make_shared<UnavailableTmdbClient>(nullptr), false},
        {"TMDB enricher stand-in", std::make_shared<UnavailableTmdbEnricher>(), false},
        {"discovery stand-in", std::make_shared<UnavailableTmdbLocalDiscovery>(), false},
        {"For You stand-in", std::make_shared<UnavailableForYouRemoteEnricher>(), false},
        // The program's metadata clients are built.
        {"TMDB", factory.makeTmdb(nullptr), true},
        {"TMDB enricher", factory.makeTmdbEnricher(nullptr, {}), true},
        {"discovery", factory.makeDiscovery(nullptr), true},
        {"For You", factory.makeForYou(nullptr, nullptr, nullptr), true},
        {"Simkl", factory.makeClient(ServiceClientKind::simkl, nullptr), false},
        {"Trakt", factory.makeClient(ServiceClientKind::trakt, nullptr), false},
        {"Serializd", factory.makeClient(ServiceClientKind::serializd, nullptr), false},
        {"BetaSeries", factory.makeClient(ServiceClientKind::betaseries, nullptr), false},
        // The composition's factory builds the tracker clients and their enrichers.
        {"the program's Simkl", program.makeClient(ServiceClientKind::simkl, nullptr), true},
        {"the program's Trakt", program.makeClient(ServiceClientKind::trakt, nullptr), true},
        {"the program's Serializd", program.makeClient(ServiceClientKind::serializd, nullptr), true},
        {"the program's BetaSeries", program.makeClient(ServiceClientKind::betaseries, nullptr), true},
        {"the program's Simkl enricher",
         program.makeSimklEnricher(program.makeClient(ServiceClientKind::simkl, nullptr)), true},
        {"the program's Trakt enricher",
         program.makeTraktEnricher(program.makeClient(ServiceClientKind::trakt, nullptr)), true},
        {"the program's segments", program.makeClient(ServiceClientKind::segments, nullptr), true},
        {"cast", std::make_shared<UnavailableCastService>(), false},
        {"downloads", std::make_shared<UnavailableDownloadManager>(), false},
        {"torrents", std::make_shared<UnavailableTorrentStreamService>(), false},
        {"external player", std::make_shared<UnavailableExternalPlayer>(), false},
        {"the program's external player",
         std::shared_ptr<const ServiceAvailability>(&ExternalPlayer::current(),
                                                    [](const ServiceAvailability*) {}),
         false},
        // The segment resolver is the player's own: its slot holds a plain client.
        {"segments", factory.makeClient(ServiceClientKind::segments, nullptr), true},
        {"a service", std::make_shared<ServiceAvailability>(), true},
    };
    // The factories hand out an object even for a service that is not built, so availability is
    // asked without a null check.
    for (const auto& c : cases)
        EXPECT_EQ(c.service->available(), c.available) << c.name;
}

// Which addresses another player takes, and when a screen offers the phone remote.
TEST(ExternalPlayerRules, TheSchemesAnotherPlayerTakes) {
    // The scheme decides, and its case does not matter, as the HTTPS row shows. A plain path
    // without a scheme counts as a local file and passes. A scheme that is well formed but not
    // among those accepted, such as magnet, is refused; so is an address that cannot be parsed,
    // like the one with an unclosed bracket, although it begins with http.
    const struct {
        // No address, an empty one and one of blanks are all accepted as input and all refused, so
        // a caller need not check for them first.
        std::optional<QString> url;
        bool opens;
    } cases[] = {
        {u"http://127.0.0.1:9/a.mp4"_s, true},
        {u"HTTPS://h.test/a.m3u8"_s, true},
        {u"file:///home/u/a.mkv"_s, true},
        {u"content://media/1"_s, true},
        {u"rtsp://h.test/live"_s, true},
        {u"rtsps://h.test/live"_s, true},
        {u"udp://239.0.0.1:1234"_s, true},
        {u"rtp://239.0.0.1:1234"_s, true},
        {u"/films/a.mkv"_s, true}, // no scheme
        {u"plugin://video/1"_s, false},
        {u"magnet:?xt=urn:btih:abc"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u""_s, false},
        {u"   "_s, false},
        {std::nullopt, false},
        {u"http://[broken"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExternalPlayer::canOpenUrl(c.url), c.opens) << c.url.value_or(u"<none>"_s).toStdString();
}

TEST(PhoneRemoteRules, TheEntryIsOfferedOnTheTelevisionAndWithTheDesktopInterface) {
    // Either flag alone is enough. The four calls cover each combination of the two, and the entry
    // is withheld only when both are false.
    EXPECT_TRUE(phoneRemoteEntryAvailable(true, false));
    EXPECT_TRUE(phoneRemoteEntryAvailable(false, true));
    EXPECT_TRUE(phoneRemoteEntryAvailable(true, true));
    EXPECT_FALSE(phoneRemoteEntryAvailable(false, false));
}
