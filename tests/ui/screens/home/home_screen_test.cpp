// The home tab in the program's own window, over its own library: nginx serves a playlist of
// channels and films with a guide around the current time, and at the same address a panel's
// two series (a playlist carries no series: its episode rows are on-demand titles). The sources
// are added as the sources page adds them, onboarding ends as the welcome screen ends it, a
// channel is pinned, and "/home" shows Movies and Series shelves of catalogue rows, the On-now
// card of the pinned channel with the programme it airs, reports the reveal, and on the
// television the Watch live block with the rail's focus rules. Without sources the home is empty.

#include "app/router/zelv_router.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_store.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_group_index.h"
#include "library/vod/vod_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/home_sections_model.h"
#include "ui/models/media_item_list_model.h"
#include "ui/models/on_now_model.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"

#include <QDateTime>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

const QStringList kGroups = {u"News"_s, u"Sport"_s, u"Kids"_s, u"Music"_s};

// 40 channels in 4 groups with guide ids and 30 films.
QByteArray playlist(const QString& guideUrl) {
    QStringList lines{u"#EXTM3U url-tvg=\""_s + guideUrl + u'"'};
    for (int i = 0; i < 40; ++i) {
        const QString group = kGroups[i % 4];
        lines << QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" group-title=\"%2\",%2 %1").arg(i).arg(group)
              << QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(i);
    }
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("#EXTINF:-1 group-title=\"Movies\",Film %1 (20%2)").arg(i).arg(10 + i % 10)
              << QStringLiteral("http://127.0.0.1:9/movie/film-%1.mp4").arg(i);
    return lines.join(u'\n').toUtf8();
}

const QStringList kSeries = {u"Harbour Lights"_s, u"Northern Line"_s};

// Six episodes of one season of a panel series.
std::string seriesInfo(int series) {
    std::string episodes;
    for (int e = 1; e <= 6; ++e)
        episodes += (e > 1 ? "," : "") + std::string(R"({"id":")") + std::to_string(series * 100 + e) +
                    R"(","episode_num":)" + std::to_string(e) + R"(,"title":"Episode )" + std::to_string(e) +
                    R"(","container_extension":"mkv"})";
    return R"({"info":{"name":")" + kSeries[series].toStdString() +
           R"("},"seasons":[{"season_number":1,"name":"Season 1"}],"episodes":{"1":[)" + episodes + "]}}";
}

// Three-hour programmes on every channel, the third one ("Show <n>.2") airing from an hour and a
// half before now to as long after: a run that crosses the hour still finds it on now.
QByteArray guide() {
    constexpr int64_t kSlotMs = 3 * 3600000;
    const int64_t start = QDateTime::currentMSecsSinceEpoch() - 2 * kSlotMs - kSlotMs / 2;
    auto stamp = [](int64_t ms) -> QString {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyyMMddHHmmss"_s) +
               u" +0000"_s;
    };
    QStringList xml{u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s, u"<tv>"_s};
    for (int c = 0; c < 40; ++c)
        xml << QStringLiteral("<channel id=\"ch%1\"><display-name>%2 %1</display-name></channel>")
                   .arg(c)
                   .arg(kGroups[c % 4]);
    for (int c = 0; c < 40; ++c)
        for (int h = 0; h < 6; ++h)
            xml << QStringLiteral(
                       "<programme start=\"%1\" stop=\"%2\" channel=\"ch%3\"><title>Show %3.%4</title>"
                       "</programme>")
                       .arg(stamp(start + h * kSlotMs), stamp(start + (h + 1) * kSlotMs))
                       .arg(c)
                       .arg(h);
    xml << u"</tv>"_s;
    return xml.join(u'\n').toUtf8();
}

HomeScreenState* homeState(ScreenSession& session) {
    QQuickItem* home = session.find(u"HomeScreen"_s);
    return home ? home->property("state").value<HomeScreenState*>() : nullptr;
}

// The texts of the visible items of that name, in tree order.
QStringList visibleTexts(ScreenSession& session, const QString& name) {
    QStringList out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out << item->property("text").toString();
    return out;
}

QStringList titlesOf(MediaItemListModel* model) {
    QStringList out;
    for (int i = 0; model && i < model->count(); ++i)
        out << model->itemAt(i)->title();
    return out;
}

class HomeScreenProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories("[]");
        xtream.setLiveStreams("[]");
        xtream.setVodCategories("[]");
        xtream.setVodStreams("[]");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":1,"name":"Harbour Lights","category_id":"20"},)"
                         R"({"series_id":2,"name":"Northern Line","category_id":"20"}])");
        xtream.setSeriesInfo("1", seriesInfo(0));
        xtream.setSeriesInfo("2", seriesInfo(1));
        nginx = std::make_unique<test::NginxServer>(u"    location = /player_api.php { proxy_pass "_s +
                                                    xtream.baseUrl() + u"; }\n"_s);
        write(u"guide.xml"_s, guide());
        write(u"list.m3u"_s, playlist(nginx->url(u"/guide.xml"_s)));
    }

    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    // Adds the sources, awaits the sync, pins the first channel and ends onboarding as the welcome
    // screen ends it (the redirect opens the home tab); the pinned channel. The pin comes first:
    // a home of catalogue titles alone counts as empty until its reveal has begun.
    std::optional<MediaItem> addLibrary(ScreenSession& session) {
        LibraryProvider* library = session.library();
        test::runTask(library->sources().addM3uSource(u"Home"_s, nginx->url(u"/list.m3u"_s)));
        test::runTask(library->sources().addXtreamSource(nginx->url(QString()), std::nullopt, u"Panel"_s,
                                                         u"alice"_s, u"s3cret"_s,
                                                         SourceAddOptions{.epgEnabled = false}));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return library->live().hasLiveDb(); }, 60000));
        const QList<MediaItem> channels =
            test::runTask(library->live().pages().pageLiveChannels({.limit = 5}));
        EXPECT_FALSE(channels.isEmpty());
        if (channels.isEmpty()) return {};
        test::runTask(library->live().pins().toggleFavoriteChannel(channels.first()));
        test::runTask(library->completeOnboarding());
        return channels.first();
    }

    test::FakeXtreamServer xtream;
    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(HomeScreenProgram, ShelvesAndOnNowFromTheDatabases) {
    test::LogCapture log;
    ScreenSession session({.onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/welcome"_s);
    const std::optional<MediaItem> pinned = addLibrary(session);
    ASSERT_TRUE(pinned.has_value());

    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    HomeScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            state = homeState(session);
            return state && state->sections()->indexOfKind(u"movies"_s) >= 0 &&
                   state->sections()->indexOfKind(u"series"_s) >= 0 && state->onNow()->count() > 0;
        },
        60000))
        << (state ? state->statusLine().toStdString() : "no home screen");
    // The shelves hold rows of the catalogue database: the playlist's films and the panel's series.
    const QStringList movies = titlesOf(state->sections()->itemsOf(u"movies"_s));
    ASSERT_FALSE(movies.isEmpty());
    for (const QString& title : movies)
        EXPECT_TRUE(title.startsWith(u"Film "_s)) << title.toStdString();
    QStringList series = titlesOf(state->sections()->itemsOf(u"series"_s));
    series.sort();
    EXPECT_EQ(series, kSeries);
    EXPECT_TRUE(state->revealDone());
    // The state line of a settled library: the catalogue is read and nothing loads it.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return state->statusLine().contains(
            u" hydrated=true hydrating=false idleWait=false vodBusy=idle sync=false"_s);
    })) << state->statusLine().toStdString();
    EXPECT_TRUE(state->statusLine().contains(u" snapCw=false "_s)) << state->statusLine().toStdString();

    // The On-now card shows the pinned channel and the programme the guide database has on now.
    const QString guideId = pinned->epgChannelId().value_or(QString());
    ASSERT_TRUE(guideId.startsWith(u"ch"_s)) << guideId.toStdString();
    const QString airing = u"Show "_s + guideId.mid(2) + u".2"_s;
    const OnNowEntry& onNow = state->onNow()->entryAt(0);
    EXPECT_EQ(onNow.channel.epgChannelId(), pinned->epgChannelId());
    EXPECT_EQ(onNow.program.title(), airing);

    // The rows grow to their full length once the reveal settled. The home that the welcome page
    // covered at start reported nothing then; shown, it reports "reveal" (the library may have
    // stopped waiting for it already: its own cap runs from the start).
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->tileCap() == 18; }));
    EXPECT_EQ(state->sections()->itemsOf(u"movies"_s)->count(), 18);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !state->settledReason().isEmpty(); }));
    EXPECT_EQ(state->settledReason(), u"reveal"_s);
    EXPECT_TRUE(session.library()->homeRevealSettled());
    for (const QString& line : log.messages(u"shelf"_s))
        EXPECT_FALSE(line.startsWith(u"home reveal settled reason=empty"_s)) << line.toStdString();
    session.settle();
    EXPECT_EQ(visibleTexts(session, u"nowOnChannel"_s).value(0), onNow.channel.title());
    EXPECT_EQ(visibleTexts(session, u"nowOnProgram"_s).value(0), airing);
    // The shelves are made over several frames; in the end they show their tiles.
    for (const QString& kind : {u"movies"_s, u"series"_s}) {
        QStringList shown;
        EXPECT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* row = session.find(u"shelfRow_"_s + kind);
            shown.clear();
            for (QQuickItem* tile : row ? session.findAll(u"mediaTile"_s) : QList<QQuickItem*>{})
                if (tile->isVisible() && row->isAncestorOf(tile)) shown << tile->property("title").toString();
            return !shown.isEmpty();
        })) << kind.toStdString();
        for (const QString& title : shown)
            EXPECT_TRUE(kind == u"series"_s ? kSeries.contains(title) : title.startsWith(u"Film "_s))
                << title.toStdString();
    }
    session.settle();
    session.screenshot(u"home-desktop"_s);
    // Scrolled down to the On-now row.
    QQuickItem* list = session.find(u"homeList"_s);
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    session.settle();
    session.screenshot(u"home-desktop-on-now"_s);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");

    // The rail's Search entry opens its page over the shell; back returns to the home tab.
    session.click(session.find(u"railPage_search"_s));
    EXPECT_EQ(session.router().currentPath(), u"/search"_s);
    session.router().pop();
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);

    // The phone layout: the bottom bar instead of the rail.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(420, 860);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    QQuickItem* bar = session.find(u"ShellBottomBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(visibleTexts(session, u"barLabel"_s),
              (QStringList{u"Home"_s, u"TV"_s, u"Catalog"_s, u"Library"_s, u"Settings"_s}));
    session.screenshot(u"home-phone"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
}

// The tiles of a shelf row that show, in order.
QList<QQuickItem*> shelfTiles(ScreenSession& session, const QString& kind) {
    QList<QQuickItem*> out;
    QQuickItem* row = session.find(u"shelfRow_"_s + kind);
    for (QQuickItem* tile : row ? session.findAll(u"mediaTile"_s) : QList<QQuickItem*>{})
        if (tile->isVisible() && row->isAncestorOf(tile)) out << tile;
    return out;
}

// Continue watching's menu plays and removes (and the removal outlives a restart); offline
// copies fill the Downloaded series and Downloaded shelves; the cover setting shapes the tiles;
// a language switch renames the shelves with no restart.
TEST_F(HomeScreenProgram, ContinueWatchingMenuDownloadsCoversAndLanguage) {
    ScreenSession session({.onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addLibrary(session).has_value());
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    HomeScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            state = homeState(session);
            return state && state->revealDone() && state->sections()->indexOfKind(u"movies"_s) >= 0;
        },
        60000))
        << (state ? state->statusLine().toStdString() : "no home screen");
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }, 60000));
    MediaItemListModel* movieShelf = state->sections()->itemsOf(u"movies"_s);
    ASSERT_GE(movieShelf->count(), 2);
    const MediaItem film = *movieShelf->itemAt(0);
    const MediaItem other = *movieShelf->itemAt(1);
    test::runTask(library->history().recordProgress(other, 0.3));
    test::runTask(library->history().recordProgress(film, 0.4));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        MediaItemListModel* row = state->sections()->itemsOf(u"continue"_s);
        return row && row->count() == 2;
    }));
    EXPECT_EQ(titlesOf(state->sections()->itemsOf(u"continue"_s)),
              (QStringList{film.title(), other.title()}));

    // The menu of a Continue watching tile: Resume (the item is under way) and Remove.
    const AppLocalizations& en = appLocalizationsForEffectiveLanguage(u"en");
    const auto openMenuOn = [&](const QString& title) {
        QQuickItem* tile = nullptr;
        EXPECT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* t : shelfTiles(session, u"continue"_s))
                if (t->property("title").toString() == title) tile = t;
            return tile != nullptr;
        }));
        if (!tile) return false;
        session.click(tile, Qt::RightButton);
        return waitVisible(session, u"mediaItemActionsSurface"_s);
    };
    const auto chooseRow = [&](const QString& label) {
        QQuickItem* chosen = nullptr;
        for (QQuickItem* row : session.findAll(u"actionRow"_s))
            if (row->isVisible() && row->property("label").toString() == label) chosen = row;
        if (chosen) session.click(chosen);
        return chosen != nullptr;
    };
    ASSERT_TRUE(openMenuOn(film.title()));
    const QStringList labels = session.texts(u"actionLabel"_s);
    EXPECT_EQ(labels.value(0), en.resume());
    EXPECT_TRUE(labels.contains(en.removeFromContinueWatching())) << labels.join(u", ").toStdString();
    EXPECT_FALSE(labels.contains(en.remove())) << labels.join(u", ").toStdString();
    session.settle();
    session.screenshot(u"home-continue-menu-desktop"_s);
    ASSERT_TRUE(chooseRow(en.removeFromContinueWatching()));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return titlesOf(state->sections()->itemsOf(u"continue"_s)) == QStringList{other.title()}; }));

    // Resume from the same menu opens the player on the item.
    ASSERT_TRUE(openMenuOn(other.title()));
    ASSERT_TRUE(chooseRow(en.resume()));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    const std::optional<MediaItem> played = session.router().currentItem();
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->id(), other.id());
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));

    // Landscape covers on every shelf once the setting says so.
    QQuickItem* portraitRow = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        portraitRow = session.find(u"shelfRow_movies"_s);
        return portraitRow != nullptr && portraitRow->height() > 0;
    })) << "the films' shelf row is not built";
    const int portraitHeight = int(portraitRow->height());
    test::runTask(library->saveDisplaySettings(
        library->displaySettings().copyWith({.moviesCoverOrientation = MoviesCoverOrientation::horizontal})));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const int row = state->sections()->indexOfKind(u"movies"_s);
        return row >= 0 && !state->sections()->sectionAt(row).portrait;
    }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* row = session.find(u"shelfRow_movies"_s);
        return row && int(row->height()) < portraitHeight;
    }));
    const QList<QQuickItem*> movieTiles = shelfTiles(session, u"movies"_s);
    ASSERT_FALSE(movieTiles.isEmpty());
    EXPECT_GT(movieTiles.first()->width(), movieTiles.first()->height() * 0.9);
    session.settle();
    session.screenshot(u"home-landscape-covers-desktop"_s);

    // Two episodes of one series and a film saved on this device: the series on its shelf, the
    // film alone on Downloaded.
    const auto episode = [&](int n) {
        return MediaItem({.id = u"offline-ep"_s + QString::number(n),
                          .title = u"Episode "_s + QString::number(n),
                          .playUrl = session.home() + u"/ep"_s + QString::number(n) + u".mp4"_s,
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::download,
                          .subtitle = u"Harbour Lights"_s,
                          .seasonNumber = 1,
                          .episodeNumber = n,
                          .seriesId = u"harbour"_s});
    };
    const MediaItem offlineFilm({.id = u"offline-film"_s,
                                 .title = u"Comet"_s,
                                 .playUrl = session.home() + u"/comet.mp4"_s,
                                 .kind = MediaKind::vod,
                                 .origin = MediaOrigin::download});
    library->downloads().restoreCompletedDownloads({episode(1), episode(2), offlineFilm});
    library->notifyListeners();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return state->sections()->indexOfKind(u"downloadedSeries"_s) >= 0 &&
               state->sections()->indexOfKind(u"downloaded"_s) >= 0;
    })) << state->statusLine().toStdString();
    EXPECT_EQ(state->sections()->itemsOf(u"downloadedSeries"_s)->count(), 1);
    EXPECT_EQ(titlesOf(state->sections()->itemsOf(u"downloaded"_s)), QStringList{u"Comet"_s});
    session.settle();
    session.screenshot(u"home-downloads-desktop"_s);

    // A language switch renames the shelves at once.
    const AppLocalizations& de = appLocalizationsForEffectiveLanguage(u"de");
    uiLocalization().setRequestedLocale(u"de"_s);
    const int movies = state->sections()->indexOfKind(u"movies"_s);
    const QString german = movies >= 0 ? state->sections()->sectionAt(movies).title : QString();
    session.settle();
    session.screenshot(u"home-german-desktop"_s);
    uiLocalization().setRequestedLocale(QString());
    EXPECT_EQ(german, de.movies());
    EXPECT_NE(german, en.movies());

    // The removal outlives a restart.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }, 60000));
    for (const MediaItem& item : library->history().continueWatching())
        EXPECT_NE(item.id(), film.id());
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = homeState(session);
        return state && state->contentState() == u"content"_s;
    }));
    EXPECT_FALSE(titlesOf(state->sections()->itemsOf(u"continue"_s)).contains(film.title()));
}

// A tile of the Watching shelf that stands for a SIMKL title: one the library holds opens its
// page; one nothing stands behind says so and opens nothing.
TEST_F(HomeScreenProgram, AWatchingShellOpensItsLocalTitleOrSaysThereIsNone) {
    ScreenSession session({.onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addLibrary(session).has_value());
    LibraryProvider* library = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->startup().bootstrapDeferredDone(); }, 60000));
    // The series shelf holds the local series once the catalogue is in.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            HomeScreenState* home = homeState(session);
            MediaItemListModel* series = home ? home->sections()->itemsOf(u"series"_s) : nullptr;
            return series && titlesOf(series).contains(u"Harbour Lights"_s);
        },
        60000));
    const auto shell = [](const QString& id, const QString& title) {
        MediaItem::Data d;
        d.id = u"simkl:"_s + id;
        d.title = title;
        d.kind = MediaKind::series;
        d.tags = {u"simkl-watching"_s};
        return MediaItem(std::move(d));
    };
    library->startup().sectionState().trackers.simklWatching = {shell(u"1"_s, u"Harbour Lights"_s),
                                                                shell(u"2"_s, u"Nowhere Show"_s)};
    library->notifyListeners();
    HomeScreenState* state = nullptr;
    MediaItemListModel* watching = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = homeState(session);
        watching = state ? state->sections()->itemsOf(u"watching"_s) : nullptr;
        return watching && watching->count() == 2;
    }));
    const auto rowOf = [&](const QString& title) {
        for (int i = 0; i < watching->count(); ++i)
            if (watching->itemAt(i)->title() == title) return i;
        return -1;
    };

    state->openTile(u"watching"_s, watching, rowOf(u"Nowhere Show"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() ==
               u"No local stream yet — add a source that includes this title"_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
    EXPECT_FALSE(state->resolving());

    state->openTile(u"watching"_s, watching, rowOf(u"Harbour Lights"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/series"_s; }));
    const std::optional<MediaItem> opened = session.router().currentItem();
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->title(), u"Harbour Lights"_s);
    EXPECT_FALSE(opened->id().startsWith(u"simkl:"_s)) << opened->id().toStdString();
    session.router().pop();
}

TEST_F(HomeScreenProgram, TelevisionWatchLiveAndTheRail) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    HomeScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            state = homeState(session);
            return state && state->revealDone() && state->sections()->indexOfKind(u"watchLive"_s) >= 0 &&
                   state->sections()->indexOfKind(u"recentLive"_s) >= 0;
        },
        60000))
        << (state ? state->statusLine().toStdString() : "no home screen");
    // The television rail reads "Live"; My List stands before Settings; no Now playing while nothing docks.
    EXPECT_EQ(visibleTexts(session, u"tvRailLabel"_s),
              (QStringList{u"Home"_s, u"Live"_s, u"Catalog"_s, u"Library"_s, u"My List"_s, u"Settings"_s,
                           u"Search"_s, u"Sources"_s}));
    session.settle();
    // Right from the Home entry focuses Watch live; Left comes back to the Home entry.
    QQuickItem* homeEntry = session.find(u"tvRailItem0"_s);
    ASSERT_NE(homeEntry, nullptr);
    homeEntry->forceActiveFocus();
    session.key(Qt::Key_Right);
    QQuickItem* focused = session.window()->activeFocusItem();
    QQuickItem* watchLive = session.find(u"watchLiveButton"_s);
    ASSERT_NE(watchLive, nullptr);
    bool inWatchLive = false;
    for (QQuickItem* p = focused; p; p = p->parentItem())
        inWatchLive = inWatchLive || p == watchLive;
    EXPECT_TRUE(inWatchLive) << (focused ? focused->objectName().toStdString() : "no focus");
    session.screenshot(u"home-tv"_s);
    // Up on Watch live with the list scrolled brings the list back to its top, the app bar
    // above the button, and the focus stays.
    QQuickItem* list = session.find(u"homeList"_s);
    ASSERT_NE(list, nullptr);
    // A low window, so that the home scrolls.
    session.window()->resize(1920, 480);
    session.settle();
    session.settle();
    const double top = list->property("originY").toDouble();
    list->setProperty("contentY", top + 60);
    session.settle();
    ASSERT_GT(list->property("contentY").toDouble(), top);
    session.key(Qt::Key_Up);
    EXPECT_EQ(list->property("contentY").toDouble(), top);
    EXPECT_EQ(session.window()->activeFocusItem(), focused);
    session.settle();
    session.settle();
    EXPECT_EQ(list->property("contentY").toDouble(), top);
    session.window()->resize(1920, 1080);
    session.settle();
    // Nothing of the page lies left of Watch live: Left goes to the rail entry of the current tab.
    session.key(Qt::Key_Left);
    focused = session.window()->activeFocusItem();
    EXPECT_EQ(focused, homeEntry) << (focused ? focused->objectName().toStdString() : "no focus");
    // Up on Home with the rail scrolled away from its top scrolls it back and keeps the focus.
    QQuickItem* rail = session.find(u"tvRailList"_s);
    ASSERT_NE(rail, nullptr);
    rail->setProperty("contentY", 40);
    session.key(Qt::Key_Up);
    EXPECT_EQ(rail->property("contentY").toDouble(), 0);
    EXPECT_EQ(session.window()->activeFocusItem(), homeEntry);
}

// A playlist of channels alone, without a guide and without films, at the desktop layouts: the
// home offers Watch live, never "Your shelf is empty".
TEST_F(HomeScreenProgram, ChannelsAloneShowWatchLiveOnTheDesktop) {
    QByteArray channels = "#EXTM3U\n";
    for (int i = 0; i < 200; ++i)
        channels += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"News\",News " +
                    QByteArray::number(i) + "\nhttp://127.0.0.1:9/live/c" + QByteArray::number(i) + ".ts\n";
    write(u"channels.m3u"_s, channels);
    for (const QSize size : {QSize(1280, 800), QSize(412, 915)}) {
        ScreenSession session({.size = size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* library = session.library();
        const IptvSource added =
            test::runTask(library->sources().addM3uSource(u"Channels"_s, nginx->url(u"/channels.m3u"_s)));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> s = library->sources().sourceById(added.id());
                return s && s->channelCount() == 200 && !library->isSourceSyncActivity(added.id());
            },
            60000));
        session.router().go(u"/home"_s);
        HomeScreenState* state = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            state = homeState(session);
            return state && state->contentState() == u"content"_s &&
                   state->sections()->indexOfKind(u"watchLive"_s) >= 0;
        })) << (state ? state->statusLine().toStdString() : "no home screen");
        EXPECT_FALSE(visibleItem(session, u"EmptyHome"_s));
        ASSERT_TRUE(waitVisible(session, u"watchLiveButton"_s));
        session.settle();
        session.screenshot(size.width() < 600 ? u"home-channels-only-phone"_s
                                              : u"home-channels-only-desktop"_s);
    }
}

TEST_F(HomeScreenProgram, WithoutSourcesTheHomeIsEmpty) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    HomeScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = homeState(session);
        return state && state->settledReason() == u"empty"_s;
    }));
    EXPECT_EQ(state->contentState(), u"empty"_s);
    QQuickItem* empty = session.find(u"EmptyHome"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    session.settle();
    session.screenshot(u"home-empty"_s);
    session.click(session.find(u"emptyHomeAddSource"_s));
    EXPECT_EQ(session.router().currentPath(), u"/sources"_s);
}
