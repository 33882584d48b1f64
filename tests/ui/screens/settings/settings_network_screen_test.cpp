// The network page through the program's own window against real proxies on 127.0.0.1:
// tinyproxy with a Basic login and microsocks with a user. A wrong password is an
// authentication failure in red, the right one connects in green, a routed sync goes through
// the proxy, and a proxy switched off is saved without a test. The probe page is local.

#include "foundation/network/network_settings.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "models/proxy_preset.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "support/test_servers.h"
#include "ui/screens/settings/network_page_view.h"

#include <QColor>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::clickVisible;
using test::snackbar;
using test::typeInto;

namespace {

bool statusIsRed(ScreenSession& session) {
    QQuickItem* status = visibleItem(session, u"proxyStatus"_s);
    return status && status->property("color").value<QColor>() == QColor(u"#E11D48"_s);
}

// Saves and waits for the save (and its test) to end; the status then.
QString saveAndWait(ScreenSession& session) {
    QQuickItem* tab = visibleItem(session, u"SettingsNetworkTab"_s);
    auto* view = tab ? tab->findChild<NetworkPageView*>() : nullptr;
    if (!view) return u"<no page>"_s;
    bool sawBusy = false;
    QMetaObject::Connection c =
        QObject::connect(view, &NetworkPageView::changed, [&] { sawBusy |= view->busy(); });
    if (!clickVisible(session, u"saveProxy"_s)) return u"<no save button>"_s;
    ScreenSession::waitFor([&] { return sawBusy && !view->busy(); }, 30000);
    QObject::disconnect(c);
    session.settle();
    return visibleText(session, u"proxyStatus"_s);
}

class SettingsNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled() || !test::TinyproxyServer::isInstalled() ||
            !test::MicrosocksServer::isInstalled())
            GTEST_SKIP() << "nginx, tinyproxy or microsocks is not installed";
        nginx = std::make_unique<test::NginxServer>();
        QFile probe(nginx->root() + u"/probe"_s);
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        probe.write("ok");
        QFile list(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/live/one.ts\n");
        NetworkSettings settings = NetworkSettings::current();
        settings.probeUrl = QUrl(nginx->url(u"/probe"_s));
        NetworkSettings::install(settings);
    }
    void TearDown() override { NetworkSettings::restoreDefaults(); }

    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(SettingsNetwork, AnHttpProxyLoginIsTestedAndCarriesTheRoutedSync) {
    test::TinyproxyServer proxy(test::ProxyLogin{u"ann"_s, u"s3cret"_s});
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/settings/network"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsNetworkTab"_s));
    EXPECT_EQ(visibleItem(session, u"proxyHost"_s), nullptr) << "fields hidden while off";
    session.screenshot(u"settings-network-off-desktop"_s);

    // Off: saved without a test.
    EXPECT_EQ(saveAndWait(session), u"Proxy saved (Off)"_s);
    EXPECT_FALSE(statusIsRed(session));

    ASSERT_TRUE(clickVisible(session, u"useProxy"_s));
    ASSERT_TRUE(waitVisible(session, u"proxyHost"_s));
    ASSERT_TRUE(typeInto(session, u"proxyHost"_s, u"127.0.0.1"_s));
    ASSERT_TRUE(typeInto(session, u"proxyPort"_s, QString::number(proxy.port())));
    ASSERT_TRUE(typeInto(session, u"proxyUser"_s, u"ann"_s));
    ASSERT_TRUE(typeInto(session, u"proxyPassword"_s, u"wrong"_s));
    ASSERT_TRUE(clickVisible(session, u"proxyRoute_0"_s));
    auto* view = visibleItem(session, u"SettingsNetworkTab"_s)->findChild<NetworkPageView*>();
    ASSERT_NE(view, nullptr);
    // The route switch hands its value over after its animation.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return view->currentSettings().routeIptv(); }));
    EXPECT_TRUE(view->enabled());
    EXPECT_EQ(view->host(), u"127.0.0.1"_s);
    EXPECT_EQ(view->port(), QString::number(proxy.port()));
    EXPECT_EQ(view->user(), u"ann"_s);
    LibraryProvider* library = session.library();
    // The wrong password (tinyproxy answers it with 401 on a plain page): saved with its route,
    // and the test reports the refusal in red.
    EXPECT_EQ(saveAndWait(session), u"Proxy authentication failed. Check the username and password."_s);
    EXPECT_TRUE(statusIsRed(session));
    EXPECT_TRUE(library->proxySettings().routeIptv()) << "the IPTV route was saved";
    session.screenshot(u"settings-network-auth-failed-desktop"_s);

    ASSERT_TRUE(typeInto(session, u"proxyPassword"_s, u"s3cret"_s));
    const QString label = u"HTTP ann@127.0.0.1:"_s + QString::number(proxy.port());
    EXPECT_EQ(saveAndWait(session), u"Proxy connected ("_s + label + u")"_s);
    EXPECT_FALSE(statusIsRed(session));
    session.screenshot(u"settings-network-connected-desktop"_s);

    // A later sync of an IPTV source goes through the proxy.
    test::runTask(library->sources().addM3uSource(u"News"_s, nginx->url(u"/list.m3u"_s)));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return proxy.log().contains(u"list.m3u"_s); }, 30000))
        << proxy.log().toStdString();

    // A freshly opened page keeps the saved record; switched off it saves "Off" again.
    session.router().go(u"/settings"_s);
    session.router().go(u"/settings/network"_s);
    ASSERT_TRUE(waitVisible(session, u"proxyHost"_s));
    EXPECT_EQ(visibleItem(session, u"proxyHost"_s)->property("text").toString(), u"127.0.0.1"_s);
    ASSERT_TRUE(clickVisible(session, u"useProxy"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"proxyHost"_s) == nullptr; }));
    EXPECT_EQ(saveAndWait(session), u"Proxy saved (Off)"_s);
}

// A proxy that fails at run time, during a source add elsewhere in the app (microsocks refusing
// a stale password): a freshly opened page shows the failure in red, until the next save. A
// handshake failure reaches the page as the one clear proxy error, so it reads as a login failure.
TEST_F(SettingsNetwork, ARunTimeFailureShowsOnAFreshPageUntilTheNextSave) {
    test::MicrosocksServer socks(test::ProxyLogin{u"ann"_s, u"pa55"_s});
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    test::runTask(library->saveProxySettings(ProxySettings({.enabled = true,
                                                            .type = ProxyType::socks5,
                                                            .host = u"127.0.0.1"_s,
                                                            .port = socks.port(),
                                                            .username = u"ann"_s,
                                                            .password = u"old-pa55"_s,
                                                            .routeIptv = true})));
    try {
        test::runTask(library->sources().addM3uSource(u"News"_s, nginx->url(u"/list.m3u"_s)));
    } catch (...) {
        // The add through the proxy may fail; that is the point.
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->proxyFailureDetail().has_value(); }, 30000));

    session.router().go(u"/settings/network"_s);
    ASSERT_TRUE(waitVisible(session, u"proxyStatus"_s));
    EXPECT_EQ(library->proxyFailureHost(), u"127.0.0.1"_s) << "the failing request's host";
    EXPECT_EQ(visibleText(session, u"proxyStatus"_s),
              u"Proxy authentication failed. Check the username and password."_s);
    EXPECT_TRUE(statusIsRed(session));
    ASSERT_NE(test::scrollIntoView(session, u"proxyStatus"_s), nullptr);
    session.screenshot(u"settings-network-runtime-failure-desktop"_s);

    // Switched off and saved: the failure is gone, from this page and the next.
    ASSERT_TRUE(clickVisible(session, u"useProxy"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"proxyHost"_s) == nullptr; }));
    EXPECT_EQ(saveAndWait(session), u"Proxy saved (Off)"_s);
    session.router().go(u"/settings"_s);
    session.router().go(u"/settings/network"_s);
    ASSERT_TRUE(waitVisible(session, u"SettingsNetworkTab"_s));
    session.settle();
    EXPECT_EQ(visibleText(session, u"proxyStatus"_s), QString());
}

TEST_F(SettingsNetwork, ASocksProxyWithAUser) {
    test::MicrosocksServer proxy(test::ProxyLogin{u"bob"_s, u"pa55"_s});
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/settings/network"_s);
    ASSERT_TRUE(clickVisible(session, u"useProxy"_s));
    ASSERT_TRUE(clickVisible(session, u"proxyTypeSocks"_s));
    // 8080 becomes 1080 with the switch.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleItem(session, u"proxyPort"_s)->property("text").toString() == u"1080"_s; }));
    ASSERT_TRUE(typeInto(session, u"proxyHost"_s, u"127.0.0.1"_s));
    ASSERT_TRUE(typeInto(session, u"proxyPort"_s, QString::number(proxy.port())));
    ASSERT_TRUE(typeInto(session, u"proxyUser"_s, u"bob"_s));
    ASSERT_TRUE(typeInto(session, u"proxyPassword"_s, u"nope"_s));
    EXPECT_EQ(saveAndWait(session), u"Proxy authentication failed. Check the username and password."_s);
    ASSERT_TRUE(typeInto(session, u"proxyPassword"_s, u"pa55"_s));
    EXPECT_EQ(saveAndWait(session),
              u"Proxy connected (SOCKS5 bob@127.0.0.1:"_s + QString::number(proxy.port()) + u")"_s);
    session.screenshot(u"settings-network-socks-desktop"_s);
}

TEST(NetworkPageView, PortsPresetsAndStatus) {
    struct PortCase {
        ProxyType to;
        QString before;
        QString after;
    };
    const QList<PortCase> ports = {
        {ProxyType::socks5, u"8080"_s, u"1080"_s}, {ProxyType::socks5, u""_s, u"1080"_s},
        {ProxyType::socks5, u"3128"_s, u"3128"_s}, {ProxyType::http, u"1080"_s, u"8080"_s},
        {ProxyType::http, u"abc"_s, u"8080"_s},    {ProxyType::http, u"3128"_s, u"3128"_s},
    };
    for (const PortCase& c : ports)
        EXPECT_EQ(NetworkPageView::portAfterTypeSwitch(c.to, c.before), c.after) << c.before.toStdString();
    EXPECT_EQ(NetworkPageView::portToSave(ProxyType::socks5, u" x "_s), 1080);
    EXPECT_EQ(NetworkPageView::portToSave(ProxyType::http, u""_s), 8080);
    EXPECT_EQ(NetworkPageView::portToSave(ProxyType::http, u" 3128 "_s), 3128);

    // A provider's host selects its preset; another host returns to Custom.
    NetworkPageView view;
    const QList<ProxyPreset>& all = ProxyPreset::all();
    for (int i = 1; i < all.size(); ++i) {
        view.setHost(all[i].host.toUpper());
        EXPECT_EQ(view.preset(), i) << all[i].label.toStdString();
    }
    view.setHost(u"proxy.example.com"_s);
    EXPECT_EQ(view.preset(), 0);
    // A preset fills SOCKS5, host and port and keeps the login; a type switch selects Custom.
    view.setUser(u"me"_s);
    view.applyPreset(2);
    EXPECT_TRUE(view.socks());
    EXPECT_EQ(view.host(), all[2].host);
    EXPECT_EQ(view.port(), QString::number(all[2].port));
    EXPECT_EQ(view.user(), u"me"_s);
    view.chooseType(false);
    EXPECT_EQ(view.preset(), 0);
    EXPECT_EQ(view.port(), u"8080"_s);
    // A blank host saves a record that is not in force.
    view.setEnabled(true);
    view.setHost(u"  "_s);
    EXPECT_FALSE(view.currentSettings().isActive());

    // The run-time failure a fresh page shows.
    EXPECT_EQ(NetworkPageView::runtimeStatus(std::nullopt, u"h"_s, false), std::nullopt);
    EXPECT_EQ(NetworkPageView::runtimeStatus(u"refused"_s, u"10.0.0.1"_s, false).value_or(QString()),
              u"Proxy failed for 10.0.0.1: refused"_s);
    EXPECT_EQ(NetworkPageView::runtimeStatus(u"refused"_s, u" "_s, false).value_or(QString()),
              u"Proxy test failed: refused"_s);
    EXPECT_EQ(NetworkPageView::runtimeStatus(u"407"_s, u"h"_s, true).value_or(QString()),
              u"Proxy authentication failed. Check the username and password."_s);
}
