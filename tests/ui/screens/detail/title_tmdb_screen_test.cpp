// A film page in the program's own window over TMDB: nginx serves a playlist whose film has only
// a messy title and no poster, a TMDB of ours on 127.0.0.1 is the service's address, and with
// TMDB chosen and the user's key saved the page shows TMDB's plot, its director first, its
// trailer and the certification of the device's country, in every layout.

#include "ingest/metadata/metadata_match.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/library_startup.h"
#include "library/startup/startup_theme.h"
#include "models/library_collection.h"
#include "models/tmdb_credentials.h"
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
#include "ui/widgets/app_messenger.h"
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

namespace {

// The film page over TMDB in one layout: the match control and the collection tile.
class TitleMatchScreen : public TitleTmdbScreen, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Layouts, TitleMatchScreen, ::testing::Values("desktop", "phone", "tv"));

} // namespace

// The header's match control searches TMDB by the title, lists the hits in a sheet, applies the
// chosen one and loads the details again; a search without hits says so and gives the control
// back. The collection tile gathers the film collection among the library's collections. The
// pointer does it on the desktop and the phone, the remote's keys on the television.
TEST_P(TitleMatchScreen, TheMatchControlAppliesAHitAndTheCollectionTileGathersTheCollection) {
    const QString layout = QString::fromLatin1(GetParam());
    const bool tv = layout == u"tv"_s;
    test::ScreenOptions options;
    options.layout = layout;
    options.size = tv ? QSize(1920, 1080) : layout == u"phone"_s ? QSize(412, 915) : QSize(1280, 720);
    ScreenSession session(options);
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

    // Without a metadata provider there is nothing to match against: no control.
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(matrix));
    ASSERT_TRUE(test::waitVisible(session, u"titleTitle"_s));
    session.settle();
    EXPECT_EQ(test::visibleItem(session, u"titleMatchControl"_s), nullptr);
    session.router().pop();

    test::runTask(lib->saveMetadataSettings(MetadataSettings({.provider = MetadataProviderId::tmdb})));
    test::runTask(lib->saveTmdbCredentials(TmdbCredentials(u"user-key"_s)));
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(matrix));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return test::visibleText(session, u"titlePlot"_s) == u"A hacker learns what the world really is."_s;
    }));
    ASSERT_TRUE(test::waitVisible(session, u"titleMatch"_s));
    session.settle();

    const auto inside = [&](QQuickItem* outer) {
        QQuickItem* focused = session.window()->activeFocusItem();
        return outer && focused && (focused == outer || outer->isAncestorOf(focused));
    };
    // Opens the match: the menu's one entry by the pointer, the sparkle by the remote (Up from
    // the page's Play to the bar, then along it).
    const auto startMatch = [&] {
        if (!tv) {
            session.click(test::visibleItem(session, u"titleMatch"_s));
            ASSERT_TRUE(test::waitVisible(session, u"titleMatchEntry"_s));
            EXPECT_EQ(test::visibleText(session, u"titleMatchEntry"_s), u"Match metadata"_s);
            session.click(test::visibleItem(session, u"titleMatchEntry"_s));
            return;
        }
        QQuickItem* match = test::visibleItem(session, u"titleMatch"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return inside(test::visibleItem(session, u"titlePlay"_s)); }));
        for (int i = 0; i < 3 && !inside(test::visibleItem(session, u"detailBack"_s)) && !inside(match);
             ++i) {
            session.key(Qt::Key_Up);
            session.settle();
        }
        for (int i = 0; i < 3 && !inside(match); ++i) {
            session.key(Qt::Key_Right);
            session.settle();
        }
        ASSERT_TRUE(inside(match)) << [&] {
            std::string out;
            for (QQuickItem* p = session.window()->activeFocusItem(); p; p = p->parentItem())
                out += p->objectName().toStdString() + "<";
            return out;
        }();
        session.key(Qt::Key_Return);
    };

    // A later answer for the film: what the page shows once the match loads it again.
    tmdb.set("/3/movie/603", QByteArray(test::tmdb::kMatrixFilm)
                                 .replace("A hacker learns what the world really is.", "Matched again.")
                                 .toStdString());
    ASSERT_NO_FATAL_FAILURE(startMatch());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return test::visibleItem(session, u"detailSheetRow"_s); }));
    QQuickItem* hit = test::visibleItem(session, u"detailSheetRow"_s);
    EXPECT_EQ(hit->property("text").toString(), u"The Matrix"_s);
    const QVariantMap row = hit->property("modelData").toMap();
    EXPECT_EQ(row.value(u"subtitle"_s).toString(), u"movie · 1999"_s);
    EXPECT_NE(test::visibleItem(session, u"detailSheetPoster"_s), nullptr);
    // While the sheet is up the match runs: the spinner stands in the control's place.
    EXPECT_NE(test::visibleItem(session, u"titleMatchSpinner"_s), nullptr);
    EXPECT_EQ(test::visibleItem(session, u"titleMatch"_s), nullptr);
    session.settle();
    session.screenshot(u"title-match-sheet-"_s + layout);
    const int fetched = tmdb.count("/3/movie/603");
    if (tv) {
        ASSERT_TRUE(ScreenSession::waitFor([&] { return inside(hit); }));
        session.key(Qt::Key_Return);
    } else {
        session.click(hit);
    }
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return test::visibleText(session, u"titlePlot"_s) == u"Matched again."_s; }));
    EXPECT_GT(tmdb.count("/3/movie/603"), fetched);
    ASSERT_TRUE(test::waitVisible(session, u"titleMatch"_s));
    EXPECT_EQ(test::visibleItem(session, u"titleMatchSpinner"_s), nullptr);

    // No hits: the message, and the control is back.
    tmdb.set("/3/search/movie", R"({"results":[]})");
    tmdb.set("/3/search/multi", R"({"results":[]})");
    AppMessenger::instance().clearNow();
    if (tv) QMetaObject::invokeMethod(test::visibleItem(session, u"titlePlay"_s), "takeFocus");
    ASSERT_NO_FATAL_FAILURE(startMatch());
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return AppMessenger::instance().text() == u"No metadata matches found"_s; }));
    ASSERT_TRUE(test::waitVisible(session, u"titleMatch"_s));
    EXPECT_EQ(test::visibleItem(session, u"detailSheetRow"_s), nullptr);

    // A search that fails (an answer that is no JSON object) ends the match without a message:
    // the control is back.
    tmdb.set("/3/search/movie", "[]");
    tmdb.set("/3/search/multi", "[]");
    AppMessenger::instance().clearNow();
    const int searched = tmdb.count("/3/search/");
    if (tv) QMetaObject::invokeMethod(test::visibleItem(session, u"titlePlay"_s), "takeFocus");
    ASSERT_NO_FATAL_FAILURE(startMatch());
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return tmdb.count("/3/search/") > searched && test::visibleItem(session, u"titleMatch"_s) &&
               !test::visibleItem(session, u"titleMatchSpinner"_s);
    }));
    EXPECT_EQ(test::visibleItem(session, u"detailSheetRow"_s), nullptr);
    EXPECT_FALSE(AppMessenger::instance().visible()) << AppMessenger::instance().text().toStdString();

    // The collection tile: named by the details, gathered by a tap or select.
    ASSERT_TRUE(test::waitVisible(session, u"titleCollection"_s));
    QQuickItem* tile = test::visibleItem(session, u"titleCollection"_s);
    QQuickItem* page = test::visibleItem(session, u"titlePage"_s);
    ASSERT_NE(page, nullptr);
    // Scrolled into view as a user would.
    const qreal bottom =
        tile->mapToItem(page->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() +
        tile->height();
    page->setProperty("contentY", std::max<qreal>(0, bottom - page->height() + 20));
    session.settle();
    session.screenshot(u"title-collection-"_s + layout);
    const auto gathered = [&] {
        for (const LibraryCollection& c : lib->startup().sectionState().collections)
            if (c.tmdbCollectionId() == 2344) return c.mediaItemIds().contains(matrix.id());
        return false;
    };
    EXPECT_FALSE(gathered());
    if (tv) {
        QQuickItem* stop = test::visibleItem(session, u"titleCollectionFocus"_s);
        ASSERT_NE(stop, nullptr);
        // Down from the page's actions reaches it.
        for (int i = 0; i < 8 && !inside(stop); ++i) {
            session.key(Qt::Key_Down);
            session.settle();
        }
        ASSERT_TRUE(inside(stop));
        session.key(Qt::Key_Return);
    } else {
        session.click(tile);
    }
    ASSERT_TRUE(ScreenSession::waitFor(gathered));
    EXPECT_GE(tmdb.count("/3/collection/2344"), 1);
}
