// The browse screens in the program's own window, over its own library: nginx serves a playlist
// of 130 films in "Action", 20 in two more groups, three series of eight episodes, three radio
// streams and ten channels. The catalogue tab shows the groups as shelves of catalogue-database
// rows, its category list filters by name, "Action" opens as a poster grid in pages of 60, a
// sort chosen in the grid reorders the tab's shelf too, and a second source brings the source
// filter, whose choice survives a new library on the same device.

#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/live/live_channel_db.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/models/poster_grid_model.h"
#include "ui/screens/catalog/catalog_category_state.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/screens/library/library_screen_state.h"
#include "ui/screens/music/music_screen_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// A name per number, not in playlist order once sorted.
QString filmName(int i) {
    static const QStringList words = {u"Zero"_s,  u"Echo"_s,  u"Kilo"_s, u"Alpha"_s, u"Tango"_s,
                                      u"Bravo"_s, u"Oscar"_s, u"Mike"_s, u"Delta"_s, u"Lima"_s,
                                      u"Golf"_s,  u"Papa"_s,  u"Romeo"_s};
    return words[(i * 7) % words.size()] + u' ' + QString::number(1000 + (i * 37) % 997);
}

QByteArray playlist() {
    QStringList lines{u"#EXTM3U"_s};
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" group-title=\"News\",News %1").arg(i)
              << QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(i);
    for (int i = 0; i < 130; ++i)
        lines
            << QStringLiteral("#EXTINF:-1 group-title=\"Action\",%1 (20%2)").arg(filmName(i)).arg(10 + i % 10)
            << QStringLiteral("http://127.0.0.1:9/movie/action-%1.mp4").arg(i);
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("#EXTINF:-1 group-title=\"%1\",%1 Film %2")
                     .arg(i % 2 ? u"Drama"_s : u"Comedy"_s)
                     .arg(i)
              << QStringLiteral("http://127.0.0.1:9/movie/other-%1.mp4").arg(i);
    for (int s = 0; s < 3; ++s)
        for (int e = 1; e <= 8; ++e)
            lines << QStringLiteral("#EXTINF:-1 group-title=\"Series\",Show %1 S01 E%2")
                         .arg(QChar(u'A' + s))
                         .arg(e, 2, 10, QChar(u'0'))
                  << QStringLiteral("http://127.0.0.1:9/series/show-%1/s01e%2.mp4").arg(s).arg(e);
    for (int i = 0; i < 3; ++i)
        lines << QStringLiteral("#EXTINF:-1 radio=\"true\" group-title=\"Radio\",Station %1").arg(i)
              << QStringLiteral("http://127.0.0.1:9/radio/%1.mp3").arg(i);
    return lines.join(u'\n').toUtf8();
}

QByteArray secondPlaylist() {
    QStringList lines{u"#EXTM3U"_s};
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("#EXTINF:-1 group-title=\"Indie\",Indie Film %1").arg(i)
              << QStringLiteral("http://127.0.0.1:9/movie/indie-%1.mp4").arg(i);
    return lines.join(u'\n').toUtf8();
}

CatalogScreenState* catalogState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"CatalogScreen"_s);
    return screen ? screen->property("state").value<CatalogScreenState*>() : nullptr;
}

CatalogCategoryState* categoryState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"CatalogCategoryScreen"_s);
    return screen ? screen->property("state").value<CatalogCategoryState*>() : nullptr;
}

QStringList categoryNames(const QList<IptvCategory>& categories) {
    QStringList out;
    for (const IptvCategory& c : categories)
        out << c.name();
    return out;
}

QStringList titlesOf(const MediaItemListModel* model, int limit = 1 << 30) {
    QStringList out;
    for (int i = 0; model && i < std::min(limit, model->count()); ++i)
        out << model->itemAt(i)->title();
    return out;
}

QStringList visibleTexts(ScreenSession& session, const QString& name) {
    QStringList out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out << item->property("text").toString();
    return out;
}

int rowOf(const CatalogShelvesModel* model, const QString& name) {
    for (int i = 0; i < model->count(); ++i)
        if (model->categoryAt(i)->name() == name) return i;
    return -1;
}

class BrowseProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<test::NginxServer>();
        write(u"list.m3u"_s, playlist());
        write(u"second.m3u"_s, secondPlaylist());
        if (test::hasFfmpeg()) ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/clip.mp4"_s, 2));
    }

    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    static bool hasCategory(LibraryProvider* library, const QString& name) {
        return categoryNames(library->vod().browse().vodCategories()).contains(name);
    }

    // Adds the playlist and waits for the end of its sync.
    void addSource(ScreenSession& session, const QString& name, const QString& path, const QString& group) {
        LibraryProvider* library = session.library();
        const IptvSource added = test::runTask(library->sources().addM3uSource(name, nginx->url(path)));
        const QString id = added.id();
        EXPECT_TRUE(ScreenSession::waitFor(
            [&] {
                const std::optional<IptvSource> now = library->sources().sourceById(id);
                return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(id);
            },
            60000))
            << "the sync of " << name.toStdString() << " did not end";
        // The catalogue lists the new groups as soon as the sync has ended.
        EXPECT_TRUE(hasCategory(library, group))
            << "no " << group.toStdString() << " among "
            << categoryNames(library->vod().browse().vodCategories()).join(u", "_s).toStdString();
    }

    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(BrowseProgram, CatalogueShelvesCategoryGridAndSharedSort) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addSource(session, u"Main"_s, u"/list.m3u"_s, u"Action"_s);
    session.router().go(u"/catalog"_s);

    // Shelves of the groups, each holding catalogue rows.
    CatalogScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        return state && state->pageState() == u"content"_s && rowOf(state->shelves(), u"Action"_s) >= 0;
    }));
    const QStringList groups = categoryNames(state->shelves()->categories());
    for (const QString& g : {u"Action"_s, u"Drama"_s, u"Comedy"_s})
        EXPECT_TRUE(groups.contains(g)) << groups.join(u", "_s).toStdString();
    const int action = rowOf(state->shelves(), u"Action"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        MediaItemListModel* items = state->shelves()->itemsAt(action);
        return items && items->count() == CatalogScreenState::kSampleSize;
    })) << state->lastUiLogLine().toStdString();
    for (const QString& title : titlesOf(state->shelves()->itemsAt(action)))
        EXPECT_TRUE(title.contains(u' ')) << title.toStdString();
    EXPECT_TRUE(state->lastUiLogLine().startsWith(u"content cats="_s))
        << state->lastUiLogLine().toStdString();
    // One source: no source chip.
    EXPECT_FALSE(state->sourceChipShown());
    session.settle();
    session.screenshot(u"catalog-shelves-desktop"_s);

    // The category list follows the filter text ("act" finds only Action).
    session.click(session.find(u"catalogModeToggle"_s));
    ASSERT_TRUE(state->categoryMode());
    session.settle();
    QQuickItem* field = visibleItem(session, u"categoryFilterField"_s);
    ASSERT_NE(field, nullptr);
    session.click(field);
    for (Qt::Key k : {Qt::Key_A, Qt::Key_C, Qt::Key_T})
        session.key(k);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return visibleTexts(session, u"categoryTile"_s) == QStringList{u"Action"_s};
    })) << visibleTexts(session, u"categoryTile"_s).join(u", "_s).toStdString();
    session.screenshot(u"catalog-categories-desktop"_s);

    // Action opens with 60 cells and the spinner cell, then 120, then all 130 without it.
    session.click(visibleItem(session, u"categoryTile"_s));
    ASSERT_EQ(session.router().currentPath(), u"/catalog/category"_s);
    CatalogCategoryState* grid = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        grid = categoryState(session);
        return grid && !grid->loading() && grid->items()->count() > 0;
    }));
    EXPECT_EQ(grid->title(), u"Action"_s);
    EXPECT_EQ(grid->items()->count(), 60);
    EXPECT_TRUE(grid->hasMore());
    // The spinner cell may be made a few frames after the first page on a busy machine.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return visibleItem(session, u"categoryMoreSpinner"_s) != nullptr;
    }));
    session.screenshot(u"catalog-category-desktop"_s);
    QQuickItem* gridView = visibleItem(session, u"categoryGrid"_s);
    ASSERT_NE(gridView, nullptr);
    const auto scrollToEnd = [&] {
        session.settle();
        const double end = gridView->property("contentHeight").toDouble() - gridView->height() +
                           gridView->property("originY").toDouble();
        gridView->setProperty("contentY", std::max(0.0, end));
    };
    scrollToEnd();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !grid->loadingMore() && grid->items()->count() == 120; }));
    EXPECT_TRUE(grid->hasMore());
    scrollToEnd();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !grid->loadingMore() && grid->items()->count() == 130; }));
    EXPECT_FALSE(grid->hasMore());
    session.settle();
    EXPECT_EQ(visibleItem(session, u"categoryMoreSpinner"_s), nullptr);

    // "Title A–Z" re-sorts the grid from 60 again.
    gridView->setProperty("contentY", 0);
    QQuickItem* titleChip = nullptr;
    for (QQuickItem* chip : session.findAll(u"sortChip_1"_s))
        if (chip->isVisible()) titleChip = chip;
    ASSERT_NE(titleChip, nullptr);
    EXPECT_EQ(titleChip->property("text").toString(), u"Title A–Z"_s);
    session.click(titleChip);
    QStringList sorted;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        if (grid->loading() || grid->items()->count() != 60) return false;
        sorted = titlesOf(grid->items());
        QStringList expected = sorted;
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return sorted == expected;
    })) << titlesOf(grid->items(), 8).join(u" | "_s).toStdString();
    session.screenshot(u"catalog-category-sorted-desktop"_s);

    // Back on the tab, the Action shelf follows the shared order.
    session.router().pop();
    ASSERT_EQ(session.router().currentPath(), u"/catalog"_s);
    session.click(session.find(u"catalogModeToggle"_s));
    ASSERT_FALSE(state->categoryMode());
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        const int row = rowOf(state->shelves(), u"Action"_s);
        return row >= 0 &&
               titlesOf(state->shelves()->itemsAt(row)) == sorted.mid(0, CatalogScreenState::kSampleSize);
    })) << titlesOf(state->shelves()->itemsAt(rowOf(state->shelves(), u"Action"_s)))
               .join(u" | "_s)
               .toStdString();
}

TEST_F(BrowseProgram, ASecondSourceBringsTheSourceFilterWhichSurvivesARestart) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addSource(session, u"Main"_s, u"/list.m3u"_s, u"Action"_s);
    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        return state && state->pageState() == u"content"_s;
    }));
    // A second source brings the chip; picking it narrows the shelves to its groups.
    addSource(session, u"Second"_s, u"/second.m3u"_s, u"Indie"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->sourceChipShown(); }));
    EXPECT_EQ(state->sourceChipLabel(), u"All sources"_s);
    EXPECT_FALSE(state->sourceChipActive());
    session.settle();
    session.click(session.find(u"catalogSourceChip"_s));
    session.settle();
    QQuickItem* secondRow = nullptr;
    for (QQuickItem* row : session.findAll(u"sourcePickRow"_s))
        if (row->property("text").toString() == u"Second"_s) secondRow = row;
    ASSERT_NE(secondRow, nullptr);
    session.click(secondRow);
    session.click(session.find(u"sourcePickApply"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return categoryNames(state->shelves()->categories()) == QStringList{u"Indie"_s};
    })) << categoryNames(state->shelves()->categories()).join(u", "_s).toStdString();
    EXPECT_EQ(state->sourceChipLabel(), u"Second"_s);
    EXPECT_TRUE(state->sourceChipActive());
    session.settle();
    session.screenshot(u"catalog-source-filter-desktop"_s);

    // The phone layout of the same page.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 915);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    session.screenshot(u"catalog-shelves-phone"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    session.window()->resize(1280, 800);

    // The choice is the device's: a new library on the same home keeps it.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    session.router().go(u"/catalog"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        return state && state->pageState() == u"content"_s &&
               categoryNames(state->shelves()->categories()) == QStringList{u"Indie"_s};
    })) << (state ? categoryNames(state->shelves()->categories()).join(u", "_s).toStdString() : "no screen");
    EXPECT_EQ(state->sourceChipLabel(), u"Second"_s);
}

TEST_F(BrowseProgram, TelevisionCatalogueAndCategory) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addSource(session, u"Main"_s, u"/list.m3u"_s, u"Action"_s);
    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        const int row = state ? rowOf(state->shelves(), u"Action"_s) : -1;
        return row >= 0 && state->shelves()->itemsAt(row) && state->shelves()->itemsAt(row)->count() > 0;
    }));
    session.settle();
    session.screenshot(u"catalog-shelves-tv"_s);
    state->openCategory(rowOf(state->shelves(), u"Action"_s));
    CatalogCategoryState* grid = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        grid = categoryState(session);
        return grid && !grid->loading() && grid->items()->count() == 60;
    }));
    session.settle();
    session.screenshot(u"catalog-category-tv"_s);
}

TEST_F(BrowseProgram, ACategoryPageWithoutArgumentsReadsCategoryNotFound) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().push(u"/catalog/category"_s, u"{\"title\":1}"_s);
    session.settle();
    EXPECT_EQ(session.router().currentView(), u"NotFoundPage"_s);
    EXPECT_EQ(session.router().messageKey(), u"categoryNotFound"_s);
    EXPECT_EQ(categoryState(session), nullptr);
}

TEST_F(BrowseProgram, TheMusicTabListsTheRadioGroupAndAddUrlMakesALibraryRow) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // The pasted film is served on 127.0.0.1, which downloads refuse by default.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    struct Restore {
        ~Restore() { DownloadNetworkSettings::restoreDefaults(); }
    } restore;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addSource(session, u"Main"_s, u"/list.m3u"_s, u"Action"_s);

    // The music tab (switched on) lists the three streams of the "Radio" group.
    test::runTask(session.library()->saveDisplaySettings(
        session.library()->displaySettings().copyWith({.showMusicTab = true})));
    session.router().go(u"/music"_s);
    MusicScreenState* music = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* screen = session.find(u"MusicScreen"_s);
        music = screen ? screen->property("state").value<MusicScreenState*>() : nullptr;
        return music && !music->loading() && music->stations()->count() == 3;
    })) << (music ? music->stations()->count() : -1);
    EXPECT_EQ(titlesOf(music->stations()), (QStringList{u"Station 0"_s, u"Station 1"_s, u"Station 2"_s}));
    // The playlist's group is a chip of its own.
    QStringList chips;
    for (const QVariant& chip : music->chips())
        chips << chip.toMap().value(u"label"_s).toString();
    EXPECT_EQ(chips, (QStringList{u"All"_s, u"Your stations"_s, u"Radio"_s}));
    session.settle();
    session.screenshot(u"music-desktop"_s);

    // Add URL on the library tab with the served film lists a "Direct URL" item.
    session.router().go(u"/library"_s);
    LibraryScreenState* own = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* screen = session.find(u"LibraryScreen"_s);
        own = screen ? screen->property("state").value<LibraryScreenState*>() : nullptr;
        return own != nullptr;
    }));
    session.settle();
    EXPECT_EQ(own->items()->count(), 0);
    EXPECT_EQ(own->downloadsStatus(), u"Offline copies and download queue"_s);
    session.click(session.find(u"libraryAddUrl"_s));
    session.settle();
    QQuickItem* urlBox = session.find(u"libraryUrlField"_s);
    ASSERT_NE(urlBox, nullptr);
    // The URL dialog's title field is labelled plainly; the magnet dialog's says it is optional.
    EXPECT_EQ(session.find(u"libraryUrlTitleLabel"_s)->property("text").toString(), u"Title"_s);
    EXPECT_EQ(session.find(u"libraryMagnetTitle"_s)->property("hint").toString(), u"Title (optional)"_s);
    QQuickItem* urlInput = urlBox->property("input").value<QQuickItem*>();
    ASSERT_NE(urlInput, nullptr);
    urlInput->setProperty("text", nginx->url(u"/clip.mp4"_s));
    session.screenshot(u"library-add-url-desktop"_s);
    session.click(session.find(u"libraryUrlAdd"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return own->items()->count() == 1; }))
        << session.library()->localMedia().size();
    const MediaItem* added = own->items()->itemAt(0);
    EXPECT_EQ(added->subtitle().value_or(QString()), u"Direct URL"_s);
    EXPECT_EQ(added->playUrl(), nginx->url(u"/clip.mp4"_s));
    const QString addedId = added->id();
    session.settle();
    session.screenshot(u"library-desktop"_s);

    // The row's download button, in its icon form: pressed, the film is queued with a word and
    // fetched, and the button follows (a new status is a new face).
    QQuickItem* idle = session.find(u"dl-icon-"_s + addedId + u"-none"_s);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->property("tip").toString(), u"Download"_s);
    AppMessenger::instance().clearNow();
    session.click(idle);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const std::optional<DownloadTask> task =
            session.library()->downloads().downloadTaskFor(*own->items()->itemAt(0));
        return task && task->status == DownloadStatus::completed;
    }));
    EXPECT_EQ(AppMessenger::instance().text(), u"Download queued"_s);
    AppMessenger::instance().clearNow();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return session.find(u"dl-icon-"_s + addedId + u"-completed"_s) != nullptr;
    }));
    EXPECT_EQ(session.find(u"dl-icon-"_s + addedId + u"-completed"_s)->property("tip").toString(),
              u"Downloaded"_s);
    // The copy is a row of its own, labelled offline, with no download button of its own.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return own->items()->count() == 2; }));
    const int copy = own->items()->itemAt(0)->id().startsWith(u"dl-"_s) ? 0 : 1;
    EXPECT_TRUE(own->items()->itemAt(copy)->id().startsWith(u"dl-"_s));
    EXPECT_TRUE(own->items()
                    ->data(own->items()->index(copy), LibraryItemsModel::DownloadButtonRole)
                    .toMap()
                    .isEmpty());
    session.settle();
    session.screenshot(u"library-downloaded-desktop"_s);

    // A playlist address that answers 404: the failure is caught at the screen and shown; no
    // row and no source come of it.
    AppMessenger::instance().clearNow();
    session.click(session.find(u"libraryAddUrl"_s));
    session.settle();
    urlInput->setProperty("text", nginx->url(u"/missing.m3u"_s));
    session.click(session.find(u"libraryUrlAdd"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return visibleTexts(session, u"messageText"_s).size() == 1 &&
               !AppMessenger::instance().text().isEmpty();
    }));
    EXPECT_EQ(visibleTexts(session, u"messageText"_s), QStringList{AppMessenger::instance().text()});
    EXPECT_EQ(own->items()->count(), 2);
    EXPECT_EQ(session.library()->sources().sources().size(), 1);
    session.screenshot(u"library-add-url-failed-desktop"_s);
    AppMessenger::instance().clearNow();

    // The live database closes under the music tab and a source change asks for a reload: it
    // fails, ends with loading off and keeps its stations, is not repeated by itself, and a
    // later change starts a new one.
    addSource(session, u"Second"_s, u"/second.m3u"_s, u"Indie"_s);
    const QString second = session.library()->sources().sources().last().id();
    ASSERT_EQ(session.library()->sources().sourceById(second)->name(), u"Second"_s);
    session.router().go(u"/music"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !music->loading() && music->stations()->count() == 3; }));
    const int reloads = music->reloads();
    session.library()->liveDb().dispose();
    test::runTask(session.library()->sources().setSourceEnabled(second, false));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return music->reloads() > reloads && !music->loading(); }));
    const int failed = music->reloads();
    for (int i = 0; i < 5; ++i)
        session.settle();
    EXPECT_EQ(music->reloads(), failed);
    EXPECT_FALSE(music->loading());
    EXPECT_EQ(titlesOf(music->stations()), (QStringList{u"Station 0"_s, u"Station 1"_s, u"Station 2"_s}));
    test::runTask(session.library()->sources().setSourceEnabled(second, true));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return music->reloads() > failed && !music->loading(); }));
    EXPECT_EQ(music->stations()->count(), 3);

    // The two tabs at the phone and television layouts (the screens may be made again).
    const auto shoot = [&](const QString& name) {
        session.window()->setMinimumSize({0, 0});
        session.window()->resize(412, 915);
        UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
        session.settle();
        session.settle();
        session.screenshot(name + u"-phone"_s);
        session.window()->resize(1920, 1080);
        UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
        session.settle();
        session.settle();
        session.screenshot(name + u"-tv"_s);
        UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
        session.window()->resize(1280, 800);
        session.settle();
    };
    shoot(u"music"_s);
    session.router().go(u"/library"_s);
    session.settle();
    shoot(u"library"_s);
}

// The catalogue database is closed under the screen (as when its profile is being left): the
// category's page query fails. The spinner goes, the error shows with Retry, nothing repeats the
// failing query by itself, and Retry asks again.
TEST_F(BrowseProgram, AFailedPageQueryShowsTheErrorWithRetry) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addSource(session, u"Main"_s, u"/list.m3u"_s, u"Action"_s);
    session.router().go(u"/catalog"_s);
    CatalogScreenState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        return state && state->pageState() == u"content"_s && rowOf(state->shelves(), u"Drama"_s) >= 0;
    }));
    session.settle();

    session.library()->vodDb().dispose();
    state->openCategory(rowOf(state->shelves(), u"Drama"_s));
    CatalogCategoryState* grid = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        grid = categoryState(session);
        return grid && grid->queryFailed();
    }));
    EXPECT_FALSE(grid->loading());
    EXPECT_FALSE(grid->loadingMore());
    EXPECT_EQ(grid->items()->count(), 0);
    EXPECT_FALSE(grid->error().isEmpty());
    // Frames and the grid's scroll do not repeat the failing query.
    const int queries = grid->queries();
    for (int i = 0; i < 5; ++i)
        session.settle();
    grid->onScroll(0, 0);
    EXPECT_EQ(grid->queries(), queries);
    QQuickItem* retry = visibleItem(session, u"categoryRetry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(visibleTexts(session, u"categoryEmptyText"_s), QStringList{grid->error()});
    EXPECT_EQ(visibleItem(session, u"categoryLoadingSpinner"_s), nullptr);
    session.screenshot(u"catalog-category-error-desktop"_s);

    // Retry asks once more, and ends the same way. Looked up again after the screenshot's
    // frames, which may remake it.
    session.click(visibleItem(session, u"categoryRetry"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return grid->queries() == queries + 1 && grid->queryFailed(); }));
    EXPECT_FALSE(grid->loading());
    session.settle();
    EXPECT_NE(visibleItem(session, u"categoryRetry"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"categoryLoadingSpinner"_s), nullptr);
}
