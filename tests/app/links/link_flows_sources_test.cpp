// An add-source link through the production link readers into a real library: nothing is
// fetched or stored before the user confirms; once confirmed the playlist that nginx serves on
// 127.0.0.1 is added and synced, and the same link later offers a sync of that source.

#include "../../library/core/library_test_env.h"
#include "app/links/link_flows.h"
#include "app/router/zelv_router.h"
#include "foundation/async/promise.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "support/proxy_servers.h"

#include "../services/fake_app_services.h"

#include <QFile>
#include <QTimer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Two entries, which is the channel count expected after the sync.
const char* const kPlaylist = "#EXTM3U\n"
                              "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n"
                              "http://a.test/live/1.ts\n"
                              "#EXTINF:-1 tvg-id=\"two\" group-title=\"News\",Two\n"
                              "http://a.test/live/2.ts\n";

// Completes once the condition holds after a change of the notifier. The guard only ends a
// run that went wrong (the checks after it then fail) instead of hanging it.
QCoro::Task<> until(ChangeNotifier& notifier, std::function<bool()> done) {
    // Checked before connecting, since the change may already have happened and no further signal
    // need follow.
    if (done()) co_return;
    Promise<> reached;
    QObject context;
    // The lambda completes a copy of the promise, which shares its state with the one awaited
    // below. Connections are bound to the local context object, so they end with this coroutine
    // and cannot fire into it later.
    QObject::connect(&notifier, &ChangeNotifier::changed, &context, [reached, done]() mutable {
        if (done()) reached.complete();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &context, [reached]() mutable { reached.complete(); });
    // This is real time, not the tests' fake clock, so it elapses even if nothing moves that
    // clock.
    guard.start(std::chrono::seconds(60));
    co_await reached;
}

// Acts as the router's host itself, so the router's questions about onboarding and link handling
// are answered from the real link library and flows. Objects are built in SetUp in the order they
// depend on each other: server, library, link library, router, flows.
class LinkFlowsSources : public LibraryTestEnv, public RouterHost {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The skip leaves SetUp at this point, but GoogleTest still calls TearDown, which
        // therefore has to cope with members that were not created.
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        NetworkSettings s;
        // With this list empty there are no DoH resolvers to ask. The settings are installed
        // through a static call, so they outlast the fixture unless TearDown restores the
        // defaults.
        s.dohResolvers.clear();
        NetworkSettings::install(s);
        nginx = std::make_unique<NginxServer>();
        QFile f(nginx->root() + u"/list.m3u");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kPlaylist);
        // Closing flushes the buffered text, so the server has the whole playlist on disk before
        // any test requests it.
        f.close();
        LibraryProviderOptions o = options();
        // Replaces the client from the environment's options with a real one, because the playlist
        // has to be fetched over HTTP from the local server.
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        lib->markHomeRevealSettled(QStringLiteral("test"));
        // The library is looked up through the lambda on each use instead of being stored as a
        // pointer here, so lib must be reset only after links in TearDown.
        links = std::make_unique<AppLinkLibrary>([this] { return lib.get(); }, [] { return false; });
        links->follow(lib.get());
        router = std::make_unique<ZelvRouter>(*this);
        flows = std::make_unique<LinkFlows>(LinkFlowParts{.library = *links,
                                                          .parental = parental,
                                                          .router = *router,
                                                          .presenter = presenter,
                                                          .parsers = parsers,
                                                          .pairClient = pairClient,
                                                          .timers = timers});
        // Fake timers, frames and idle work move on as the loop turns.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] {
            timers.runDue();
            scheduler.presentFrame();
            scheduler.runIdle();
        });
        pump.start();
    }
    void TearDown() override {
        // The pump stops first so that no tick runs fake timers or frames while the objects are
        // being taken down. The rest goes in reverse order of creation, as the flows refer to the
        // router and the link library.
        pump.stop();
        flows.reset();
        router.reset();
        links.reset();
        // Disposal is asynchronous and has to finish before the provider is destroyed. The check
        // covers a skipped SetUp, where lib is still null.
        if (lib) runTask(lib->dispose());
        lib.reset();
        nginx.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    bool libraryLoading() const override { return false; }
    bool onboardingCompleted() const override { return links->onboardingCompleted(); }
    bool openedViaExternalDeepLink() const override { return false; }
    // The null check covers the time when the router exists without flows: between their creation
    // in SetUp and after their reset in TearDown.
    bool handlingExternalLink() const override { return flows && flows->handling(); }
    void handleExternalDeepLink(const QString& link) override {
        runTask(flows->handleExternalDeepLink(link));
    }
    bool parentalAllows(const MediaItem& item) const override { return parental.allows(item); }

    // The playlist URL is inserted without escaping, which works as long as it contains no
    // ampersand that would start another query parameter.
    QString link() const { return u"zelv://add?type=m3u&name=Home&url="_s + nginx->url(u"list.m3u"_s); }

    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<LibraryProvider> lib;
    std::unique_ptr<AppLinkLibrary> links;
    FakeParentalLock parental;
    FakePresenter presenter;
    ZelvDeepLinkParsers parsers;
    // Source links never open the pairing client.
    struct : DevicePairClient {
        QCoro::Task<> open(ZelvPairRequest) override { co_return; }
    } pairClient;
    std::unique_ptr<ZelvRouter> router;
    std::unique_ptr<LinkFlows> flows;
    QTimer pump;
};

TEST_F(LinkFlowsSources, ACancelledConfirmationAddsNothing) {
    presenter.confirmAnswers = {u"cancel"_s};
    runTask(flows->handleExternalDeepLink(link()));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Add M3U playlist?"_s);
    // The body is built from the parsed link, so it also proves that name and url came through the
    // real parser unchanged.
    EXPECT_EQ(presenter.shown[0].body, u"Name: Home\n\nURL: "_s + nginx->url(u"list.m3u"_s));
    // Together with the empty snack bars this shows that cancelling leaves neither a source nor an
    // announcement behind.
    EXPECT_TRUE(links->sources().isEmpty());
    EXPECT_TRUE(presenter.snackBars.isEmpty());
    EXPECT_EQ(router->currentPath(), u"/home"_s);
}

TEST_F(LinkFlowsSources, AConfirmedLinkAddsAndSyncsThePlaylistAndLaterOffersASync) {
    presenter.confirmAnswers = {u"action"_s};
    runTask(flows->handleExternalDeepLink(link()));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Add M3U playlist?"_s);
    EXPECT_TRUE(presenter.failures.isEmpty()) << presenter.failures.join(u'|').toStdString();
    // The announcement is already there when the flow ends, without waiting for the sync.
    EXPECT_EQ(presenter.snackBars, QStringList{u"Added \"Home\" — syncing in background"_s});

    // The sync runs behind the confirmation.
    const auto synced = [this] {
        // An added source is not enough; the condition holds only once its sync time is set, which
        // separates adding from syncing.
        const QList<IptvSource> sources = links->sources();
        return sources.size() == 1 && sources.first().lastSyncedAt().has_value();
    };
    runTask(until(*links, synced));
    // Asked again because until also returns when its guard runs out, and the reads below need a
    // source in the list.
    ASSERT_TRUE(synced());
    const IptvSource source = links->sources().first();
    EXPECT_EQ(source.type(), IptvSourceType::m3u);
    EXPECT_EQ(source.name(), u"Home"_s);
    EXPECT_EQ(source.playlistUrl(), nginx->url(u"list.m3u"_s));
    EXPECT_EQ(source.channelCount(), 2);

    // The same link again (past the repeat window) finds the source and syncs it on request.
    clock.advanceSeconds(5);
    presenter.confirmAnswers = {u"action"_s};
    runTask(flows->handleExternalDeepLink(link()));
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[1].title, u"Source already added"_s);
    EXPECT_TRUE(presenter.failures.isEmpty()) << presenter.failures.join(u'|').toStdString();
    EXPECT_EQ(links->sources().size(), 1);
    // The clock was moved five seconds after the first sync, so a time equal to now can only come
    // from the second one.
    EXPECT_EQ(links->sources().first().lastSyncedAt(), clock.now());
}

} // namespace
} // namespace zelv::test
