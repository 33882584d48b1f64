// A film page in the program's own window over TMDB: nginx serves a playlist whose film has only
// a messy title and no poster, a TMDB of ours on 127.0.0.1 is the service's address, and with
// TMDB chosen and the user's key saved the page shows TMDB's plot, its director first, its
// trailer and the certification of the device's country, in every layout.

#include "ingest/metadata/metadata_match.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/metadata/tmdb/http_tmdb_client.h"
#include "services/metadata/tmdb/tmdb_service_settings.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/fake_json_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"
#include "support/tmdb_fixtures.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// The page's state object, which holds what the page shows.
QObject* pageView(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TitleDetailScreen"_s);
    if (!screen) return nullptr;
    for (QObject* child : screen->findChildren<QObject*>())
        if (QByteArray(child->metaObject()->className()).endsWith("TitleDetailView")) return child;
    return nullptr;
}

class TitleTmdbScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<test::NginxServer>();
        QFile f(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",EN | The.Matrix.1999.1080p.BluRay\n" +
                 nginx->url(u"/movie/matrix.mp4"_s).toUtf8() + "\n"));
        test::tmdb::serve(tmdb, "user-key");
    }
    void TearDown() override {
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // After the session's own defaults: every TMDB request comes here.
    void pointTmdbHere() {
        TmdbServiceSettings hosts;
        hosts.apiBase = QUrl(tmdb.baseUrl());
        hosts.imageBase = QUrl(nginx->url(u"/img"_s));
        TmdbServiceSettings::install(hosts);
    }

    std::unique_ptr<test::NginxServer> nginx;
    test::FakeJsonServer tmdb;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(TitleTmdbScreen, AMessyFilmGainsTmdbsPlotCastTrailerAndCertification) {
    ScreenSession session;
    pointTmdbHere();
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    MediaItem matrix;
    for (const MediaItem& m : test::runTask(lib->vodDb().pageItems({.series = false})))
        if (m.title().contains(u"Matrix"_s)) matrix = m;
    ASSERT_FALSE(matrix.id().isEmpty());
    EXPECT_FALSE(matrix.posterUrl());

    test::runTask(lib->saveMetadataSettings(MetadataSettings({.provider = MetadataProviderId::tmdb})));

    // The TMDB card: a key TMDB refuses fails its test, the user's key passes and is kept.
    session.router().go(u"/settings/integrations"_s);
    ASSERT_TRUE(test::waitVisible(session, u"tmdbKeyField"_s));
    ASSERT_TRUE(test::typeInto(session, u"tmdbKeyField"_s, u"wrong-key"_s));
    ASSERT_TRUE(test::clickVisible(session, u"tmdbTest"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleText(session, u"tmdbStatus"_s) == u"Could not validate key"_s; }));
    ASSERT_TRUE(test::typeInto(session, u"tmdbKeyField"_s, u"user-key"_s));
    ASSERT_TRUE(test::clickVisible(session, u"tmdbTest"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"tmdbStatus"_s) != u"Could not validate key"_s &&
               !test::visibleText(session, u"tmdbStatus"_s).isEmpty() &&
               !lib->tmdbCredentials().apiKey().isEmpty() && tmdb.count("/3/configuration") == 2;
    })) << test::visibleText(session, u"tmdbStatus"_s).toStdString();
    EXPECT_EQ(lib->tmdbCredentials().apiKey(), u"user-key"_s);
    session.settle();
    session.screenshot(u"title-tmdb-key-card-desktop"_s);

    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(matrix));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* plot = visibleNamed(session, u"titlePlot"_s);
        return plot && plot->property("text").toString() == u"A hacker learns what the world really is."_s;
    }));
    QObject* view = pageView(session);
    ASSERT_TRUE(view);
    const QVariantList cast = view->property("cast").toList();
    ASSERT_FALSE(cast.isEmpty());
    EXPECT_EQ(cast[0].toMap().value(u"name"_s).toString(), u"Lana Wachowski"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleNamed(session, u"titleTrailer"_s) != nullptr; }));
    QQuickItem* facts = visibleNamed(session, u"titleFacts"_s);
    ASSERT_TRUE(facts);
    // The device's country: Germany's rating there, else the United States'.
    const QString country =
        HttpTmdbClient::preferredCountry(MetadataMatch::languageTag()) == u"DE"_s ? u"16"_s : u"R"_s;
    EXPECT_TRUE(facts->property("text").toString().contains(country))
        << facts->property("text").toString().toStdString();
    EXPECT_GE(tmdb.count("/3/search/movie"), 1);
    EXPECT_GE(tmdb.count("/3/movie/603"), 1);
    session.settle();
    session.screenshot(u"title-tmdb-desktop"_s);

    for (const auto& [layout, size] : {std::pair{UiEnvironment::Layout::Phone, QSize(420, 900)},
                                       std::pair{UiEnvironment::Layout::Tv, QSize(1920, 1080)}}) {
        session.window()->resize(size);
        UiEnvironment::instance().setLayout(layout);
        session.settle();
        session.settle();
        EXPECT_TRUE(visibleNamed(session, u"titlePlot"_s));
        session.screenshot(layout == UiEnvironment::Layout::Tv ? u"title-tmdb-tv"_s : u"title-tmdb-phone"_s);
    }
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    session.window()->resize(1280, 800);
    session.settle();
}
