// The live tab's guide page in its list view, in the program's own window: a guide channel
// block with catch-up offers Start Over for the programme airing now, its expanded rows carry
// the action their state allows, and a programme row opens the programme sheet.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/epg/epg_program_db.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/models/tv_guide_group_list_model.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/catchup_record_dialog_state.h"
#include "ui/widgets/download/catchup_record_dialogs.h"
#include "ui/widgets/epg_program_sheet_state.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

MediaItem channel(const QString& id, const QString& title, int64_t catchupDays) {
    MediaItem::Data d{.id = u"a:"_s + id,
                      .title = title,
                      .playUrl = u"http://127.0.0.1:9/"_s + id + u".ts"_s,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvM3u};
    d.group = u"News"_s;
    d.sourceId = u"a"_s;
    d.streamId = id;
    d.epgChannelId = id + u".tv"_s;
    d.catchupDays = catchupDays;
    return MediaItem(d);
}

TvScreenState* tabState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TvScreen"_s);
    return screen ? screen->findChild<TvScreenState*>() : nullptr;
}

QQuickItem* programmeRow(ScreenSession& session, const QString& title) {
    for (QQuickItem* row : session.findAll(u"tvgProgramme"_s))
        if (row->isVisible() && row->property("title").toString() == title) return row;
    return nullptr;
}

// The remote's select on the item's focus stop.
void activate(ScreenSession& session, QQuickItem* item) {
    QQuickItem* stop = nullptr;
    for (QQuickItem* child : item->childItems())
        if (child->isVisible() && child->property("tvFocusStop").toBool()) stop = child;
    ASSERT_NE(stop, nullptr);
    stop->forceActiveFocus();
    session.key(Qt::Key_Return);
}

QQuickItem* shownNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

QQuickItem* focusStopIn(QQuickItem* item) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->property("tvFocusStop").toBool()) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* stop = focusStopIn(child)) return stop;
    return nullptr;
}

// A click off the television; there, Select (or Menu) on the control's focus stop.
void pressControl(ScreenSession& session, bool tv, QQuickItem* item, Qt::Key tvKey = Qt::Key_Return) {
    ASSERT_NE(item, nullptr);
    if (!tv) {
        session.click(item);
        return;
    }
    QQuickItem* stop = focusStopIn(item);
    ASSERT_NE(stop, nullptr);
    stop->forceActiveFocus();
    session.key(tvKey);
}

// The record dialog shows for the channel; cancelling it closes it.
void expectRecordDialogFor(const QString& channelTitle) {
    CatchupRecordDialogState* dialog = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (dialog = CatchupRecordDialogs::instance().dialog()); }));
    EXPECT_EQ(dialog->channelTitle(), channelTitle);
    dialog->cancel();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return CatchupRecordDialogs::instance().dialog() == nullptr; }));
}

struct Layout {
    QString name;
    QString ui;
    QSize size;
};

} // namespace

TEST(GuideListBlockScreen, StartOverTheProgrammeSheetAndRowActions) {
    const Layout layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                              {u"phone"_s, u"desktop"_s, {412, 860}},
                              {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.ui, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
        test::runTask(lib->live().replaceLiveSourceInDb(
            {channel(u"one"_s, u"One"_s, 3), channel(u"two"_s, u"Two"_s, 0)}, u"a"_s));
        // One: an ended programme, the one airing now, a later one; Two: only one airing now.
        const int64_t nowMs = lib->clock().now().toUtc().micros() / 1000;
        const int64_t minute = 60000;
        const QList<EpgProgramRow> rows{
            {.channelId = u"one.tv"_s,
             .startMs = nowMs - 120 * minute,
             .endMs = nowMs - 60 * minute,
             .title = u"Old News"_s},
            {.channelId = u"one.tv"_s,
             .startMs = nowMs - 30 * minute,
             .endMs = nowMs + 30 * minute,
             .title = u"Now News"_s},
            {.channelId = u"one.tv"_s,
             .startMs = nowMs + 30 * minute,
             .endMs = nowMs + 90 * minute,
             .title = u"Later News"_s},
            {.channelId = u"two.tv"_s,
             .startMs = nowMs - 30 * minute,
             .endMs = nowMs + 30 * minute,
             .title = u"Two Now"_s},
        };
        test::runTask(lib->epgDb().ensureOpen());
        ASSERT_TRUE(test::runTask(lib->epgDb().replaceFeed(
            u"http://127.0.0.1:9/guide.xml"_s, rows, {{u"one.tv"_s, u"One"_s}, {u"two.tv"_s, u"Two"_s}})));
        test::runTask(lib->epg().enableEpgDb());

        session.router().go(u"/tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
        TvScreenState* tab = tabState(session);
        tab->chooseChip(u"All"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return tab->listCurrent() && tab->liveChannels().size() == 2; }));
        tab->setTabIndex(2);
        QQuickItem* page = session.find(u"tvGuidePage"_s);
        ASSERT_NE(page, nullptr);
        page->setProperty("showGrid", false);
        TvGuideGroupListModel* groups = tab->guideGroups();
        // "Catchup only" lists the block of One alone.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() == 1; }));
        EXPECT_EQ(groups->groups().first().tvgId, u"one.tv"_s);
        tab->toggleGuideGroup(u"one.tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return groups->count() == 1 && groups->groups().first().programmes.size() == 3 &&
                   programmeRow(session, u"Old News"_s) != nullptr;
        }));
        session.settle();
        QQuickItem* startOver = session.find(u"tvgStartOver"_s);
        ASSERT_NE(startOver, nullptr);
        EXPECT_TRUE(startOver->isVisible());
        // Each row's action: catch-up for the ended one, start over for the one airing, none later.
        const auto trailing = [&](const QString& title) {
            QQuickItem* row = programmeRow(session, title);
            return row ? row->property("trailing").toString() : u"?"_s;
        };
        EXPECT_EQ(trailing(u"Old News"_s), u"catchup"_s);
        EXPECT_EQ(trailing(u"Now News"_s), u"startOver"_s);
        EXPECT_EQ(trailing(u"Later News"_s), QString());
        session.screenshot(u"live-tab-guide-list-block-"_s + layout.name);

        // A row opens the programme sheet: on the television with the select key, elsewhere a tap.
        QQuickItem* old = programmeRow(session, u"Old News"_s);
        ASSERT_NE(old, nullptr);
        if (layout.ui == u"tv"_s) {
            activate(session, old);
        } else {
            session.click(QPoint(int(old->mapToScene({60, old->height() / 2}).x()),
                                 int(old->mapToScene({60, old->height() / 2}).y())));
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->guideSheet()->isOpen(); }));
        EXPECT_EQ(tab->guideSheet()->title(), u"Old News"_s);
        QQuickItem* sheet = session.find(u"epgProgramSheet"_s);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(session.waitStill(sheet));
        session.screenshot(u"live-tab-guide-programme-sheet-"_s + layout.name);
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* shown = session.find(u"epgProgramSheet"_s);
            return !tab->guideSheet()->isOpen() && (!shown || !shown->isVisible());
        }));
        session.settle();

        // Start Over asks the archive for the airing programme; these channels carry no archive
        // address, so it says so and stays on the page.
        AppMessenger::instance().clearNow();
        startOver = session.find(u"tvgStartOver"_s);
        ASSERT_NE(startOver, nullptr);
        if (layout.ui == u"tv"_s) {
            activate(session, startOver);
        } else {
            session.click(startOver);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return AppMessenger::instance().text() == u"Catchup requires archive metadata on this channel."_s;
        })) << AppMessenger::instance().text().toStdString();
        EXPECT_EQ(session.router().currentPath(), u"/tv"_s);

        // "Download for offline" asks for the pads first: the settings' 5 and 10 minutes, a step
        // up shows at once, Cancel queues nothing.
        if (layout.name != u"desktop"_s) continue;
        old = programmeRow(session, u"Old News"_s);
        ASSERT_NE(old, nullptr);
        session.click(QPoint(int(old->mapToScene({60, old->height() / 2}).x()),
                             int(old->mapToScene({60, old->height() / 2}).y())));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->guideSheet()->isOpen(); }));
        QQuickItem* download = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            download = session.find(u"epgSheetAction_download"_s);
            return download && download->isVisible();
        }));
        session.click(download);
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            dialog = session.find(u"dvrPadDialog"_s);
            return dialog && dialog->isVisible();
        }));
        ASSERT_TRUE(session.waitStill(dialog));
        const auto textOf = [&](const QString& name) {
            QQuickItem* item = session.find(name);
            return item ? item->property("text").toString() : u"?"_s;
        };
        EXPECT_EQ(textOf(u"padBeforeValue"_s), u"5 min"_s);
        EXPECT_EQ(textOf(u"padAfterValue"_s), u"10 min"_s);
        EXPECT_EQ(textOf(u"dvrPadEstimate"_s), u"About 75 min with padding"_s);
        session.click(session.find(u"padBeforePlus"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return textOf(u"padBeforeValue"_s) == u"6 min"_s; }));
        EXPECT_EQ(textOf(u"dvrPadEstimate"_s), u"About 76 min with padding"_s);
        session.screenshot(u"live-tab-guide-download-pads-"_s + layout.name);
        session.click(session.find(u"dvrPadCancel"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* shown = session.find(u"dvrPadDialog"_s);
            return tab->guideSheet()->padDialog() == nullptr && (!shown || !shown->isVisible());
        }));
        EXPECT_TRUE(lib->downloadManager().tasks().isEmpty());
    }
}

// The list view's own search and filters: "Catchup only" (on at first) keeps the block with
// catch-up alone; turned off in the filters sheet, every block lists; a category keeps that
// category's blocks and its Clear lists them all again; the search narrows to a programme title.
TEST(GuideListBlockScreen, SearchCatchupOnlyAndTheCategoryFilter) {
    const Layout layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}}, {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.ui, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
        MediaItem sport = channel(u"two"_s, u"Two"_s, 0);
        sport = sport.copyWith({.group = u"Sport"_s});
        test::runTask(lib->live().replaceLiveSourceInDb({channel(u"one"_s, u"One"_s, 3), sport}, u"a"_s));
        const int64_t nowMs = lib->clock().now().toUtc().micros() / 1000;
        const QList<EpgProgramRow> rows{
            {.channelId = u"one.tv"_s,
             .startMs = nowMs - 600000,
             .endMs = nowMs + 600000,
             .title = u"Morning News"_s},
            {.channelId = u"two.tv"_s,
             .startMs = nowMs - 600000,
             .endMs = nowMs + 600000,
             .title = u"Cup Final"_s},
        };
        test::runTask(lib->epgDb().ensureOpen());
        ASSERT_TRUE(test::runTask(lib->epgDb().replaceFeed(
            u"http://127.0.0.1:9/guide.xml"_s, rows, {{u"one.tv"_s, u"One"_s}, {u"two.tv"_s, u"Two"_s}})));
        test::runTask(lib->epg().enableEpgDb());
        session.router().go(u"/tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
        TvScreenState* tab = tabState(session);
        tab->chooseChip(u"All"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return tab->listCurrent() && tab->liveChannels().size() == 2; }));
        tab->setTabIndex(2);
        session.find(u"tvGuidePage"_s)->setProperty("showGrid", false);
        TvGuideGroupListModel* groups = tab->guideGroups();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() == 1; }));
        QQuickItem* toolbar = session.find(u"tvGuideToolbar"_s);
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_FALSE(toolbar->property("filtersActive").toBool());
        EXPECT_EQ(toolbar->property("countLabel").toString(), u"1"_s);

        // The filters sheet from the toolbar's button; "Catchup only" off lists both blocks.
        QQuickItem* filtersButton = nullptr;
        for (QQuickItem* b : session.findAll(u"iptvToolbarFilters"_s))
            if (toolbar->isAncestorOf(b)) filtersButton = b;
        ASSERT_NE(filtersButton, nullptr);
        if (layout.ui == u"tv"_s)
            activate(session, filtersButton);
        else
            session.click(filtersButton);
        QQuickItem* sheet = session.find(u"tvGuideFilters"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return sheet && sheet->isVisible(); }));
        session.settle();
        session.screenshot(u"live-tab-guide-filters-"_s + layout.name);
        QQuickItem* catchupOnly = session.find(u"tvGuideCatchupOnly"_s);
        ASSERT_NE(catchupOnly, nullptr);
        if (layout.ui == u"tv"_s)
            activate(session, catchupOnly);
        else
            session.click(catchupOnly);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !tab->guideCatchupOnly() && groups->count() == 2; }));
        EXPECT_TRUE(tab->guideFiltersActive());

        // The category picker behind the row: Sport keeps Two's block; Clear lists both again.
        QQuickItem* categoryRow = session.find(u"tvGuideCategoryRow"_s);
        ASSERT_NE(categoryRow, nullptr);
        if (layout.ui == u"tv"_s)
            activate(session, categoryRow);
        else
            session.click(categoryRow);
        QQuickItem* picker = session.find(u"tvGuideCategoryPicker"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return picker && picker->property("open").toBool(); }));
        QQuickItem* sportRow = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* r : session.findAll(u"categoryPickerRow"_s))
                if (r->isVisible() && r->property("text").toString() == u"Sport"_s) sportRow = r;
            return sportRow != nullptr;
        }));
        session.click(sportRow);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return groups->count() == 1 && groups->groups().first().tvgId == u"two.tv"_s; }));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return sheet->isVisible(); }));
        EXPECT_EQ(session.texts(u"tvGuideCategoryLabel"_s).value(0), u"Sport"_s);
        session.settle();
        session.screenshot(u"live-tab-guide-filters-category-"_s + layout.name);
        QQuickItem* clear = session.find(u"tvGuideCategoryClear"_s);
        ASSERT_NE(clear, nullptr);
        session.click(clear);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() == 2; }));
        EXPECT_EQ(session.texts(u"tvGuideCategoryLabel"_s).value(0), u"All categories"_s);
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !sheet->isVisible(); }));

        // A programme title narrows the blocks to the one that airs it.
        tab->setGuideSearch(u"final"_s);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return groups->count() == 1 && groups->groups().first().tvgId == u"two.tv"_s; }));
        EXPECT_EQ(toolbar->property("countLabel").toString(), u"1"_s);
        session.settle();
        session.screenshot(u"live-tab-guide-list-search-"_s + layout.name);
    }
}

// With "Catchup only" off: a guide id shared by two channels shows a chip per channel, the one
// with an archive starred, and a chip plays its own channel; a group whose guide has nothing says so once its
// fetch ends; a catch-up channel without a guide id is listed after the groups under its own heading, and its
// tile plays it.
TEST(GuideListBlockScreen, ChannelChipsAnEmptyGuideAndCatchupWithoutAGuideId) {
    const Layout layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                              {u"phone"_s, u"desktop"_s, {412, 860}},
                              {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.ui, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
        const auto sharing = [](MediaItem c) {
            MediaItem::Data d = c.data();
            d.epgChannelId = u"one.tv"_s;
            return MediaItem(d);
        };
        // Two channels of their own (not quality copies of one) on one guide id.
        const MediaItem hd = sharing(channel(u"oneeast"_s, u"Alpha"_s, 3));
        const MediaItem sd = sharing(channel(u"onewest"_s, u"Beta"_s, 0));
        const MediaItem quiet = channel(u"four"_s, u"Four"_s, 1);
        MediaItem::Data bare = channel(u"three"_s, u"Three"_s, 2).data();
        bare.epgChannelId.reset();
        bare.group.reset();
        const MediaItem three(bare);
        test::runTask(lib->live().replaceLiveSourceInDb({hd, sd, quiet, three}, u"a"_s));
        const int64_t nowMs = lib->clock().now().toUtc().micros() / 1000;
        test::runTask(lib->epgDb().ensureOpen());
        ASSERT_TRUE(test::runTask(lib->epgDb().replaceFeed(u"http://127.0.0.1:9/guide.xml"_s,
                                                           {{.channelId = u"one.tv"_s,
                                                             .startMs = nowMs - 600000,
                                                             .endMs = nowMs + 600000,
                                                             .title = u"Morning"_s}},
                                                           {{u"one.tv"_s, u"One"_s}})));
        test::runTask(lib->epg().enableEpgDb());
        session.router().go(u"/tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
        TvScreenState* tab = tabState(session);
        tab->chooseChip(u"All"_s);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return tab->listCurrent() && tab->liveChannels().size() == 4; }));
        tab->setTabIndex(2);
        session.find(u"tvGuidePage"_s)->setProperty("showGrid", false);
        tab->setGuideCatchupOnly(false);
        TvGuideGroupListModel* groups = tab->guideGroups();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() == 2; })) << groups->count();
        ASSERT_EQ(groups->noTvgCatchup().size(), 1);
        const QVariantMap tile = groups->noTvgCatchup().first().toMap();
        EXPECT_EQ(tile.value(u"title"_s).toString(), u"Three"_s);
        EXPECT_EQ(tile.value(u"subtitle"_s).toString(), u"Catchup \u00b7 2d"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return session.texts(u"tvGuideNoTvgHeading"_s).value(0) == u"Catchup without tvg-id (1)"_s;
        })) << session.texts(u"tvGuideNoTvgHeading"_s).value(0).toStdString();

        // A guide id with nothing in the guide: once its fetch is over, the message.
        tab->toggleGuideGroup(u"four.tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* t : session.findAll(u"tvgNoEntries"_s))
                if (t->isVisible() && t->property("text").toString() == u"No EPG entries for this tvg-id"_s)
                    return true;
            return false;
        }));
        // Its channel has an archive: the header's record button and the one under the message
        // open the record dialog for it.
        const bool tv = layout.ui == u"tv"_s;
        // The fetch's end rebuilds the block: the button as it stands after that.
        session.settle();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return shownNamed(session, u"tvgNoEntriesRecord"_s); }));
        pressControl(session, tv, shownNamed(session, u"tvgNoEntriesRecord"_s));
        expectRecordDialogFor(u"Four"_s);
        if (HasFatalFailure()) return;
        QQuickItem* headerRecord = nullptr;
        for (QQuickItem* block : session.findAll(u"tvgGuideGroup"_s))
            if (block->isVisible() && block->property("tvgId").toString() == u"four.tv"_s)
                for (QQuickItem* b : session.findAll(u"tvgRecord"_s))
                    if (b->isVisible() && block->isAncestorOf(b)) headerRecord = b;
        pressControl(session, tv, headerRecord);
        expectRecordDialogFor(u"Four"_s);
        if (HasFatalFailure()) return;

        // The catch-up tile plays its channel itself.
        PlaybackProvider* playback = session.state()->playback();
        QQuickItem* noTvg = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* t : session.findAll(u"tvGuideNoTvgTile"_s))
                if (t->isVisible()) noTvg = t;
            return noTvg != nullptr;
        }));
        QMetaObject::invokeMethod(session.find(u"tvGuideGroups"_s), "positionViewAtEnd");
        session.settle();
        session.screenshot(u"live-tab-guide-list-no-tvg-"_s + layout.name);
        noTvg = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* t : session.findAll(u"tvGuideNoTvgTile"_s))
                if (t->isVisible()) noTvg = t;
            return noTvg != nullptr;
        }));
        // Its record button records that channel; its menu (secondary click, a long press on
        // the phone, Menu on the television) offers the channel's own actions without details
        // or lists.
        pressControl(session, tv, shownNamed(session, u"tvGuideNoTvgRecord"_s));
        expectRecordDialogFor(u"Three"_s);
        if (HasFatalFailure()) return;
        QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
        ASSERT_NE(menu, nullptr);
        const bool phone = layout.name == u"phone"_s;
        if (tv) {
            pressControl(session, true, noTvg, Qt::Key_Menu);
        } else if (phone) {
            // Held until the menu opens; the release over it chooses nothing.
            const QPoint at = ScreenSession::centreOf(noTvg) - QPoint(noTvg->width() / 4, 0);
            session.press(at);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
            session.release(at);
            session.settle();
            ASSERT_FALSE(playback->item()) << "the long press also played the channel";
        } else {
            session.click(noTvg, Qt::RightButton);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->isVisible(); }));
        QStringList labels;
        for (QQuickItem* row : session.findAll(u"actionRow"_s))
            if (row->isVisible()) labels << row->property("label").toString();
        EXPECT_TRUE(labels.contains(u"Play"_s)) << labels.join(u", "_s).toStdString();
        EXPECT_TRUE(labels.contains(u"Record from archive"_s)) << labels.join(u", "_s).toStdString();
        EXPECT_FALSE(labels.contains(u"Details"_s)) << labels.join(u", "_s).toStdString();
        EXPECT_FALSE(labels.contains(u"My List"_s)) << labels.join(u", "_s).toStdString();
        session.settle();
        session.screenshot(u"live-tab-guide-list-no-tvg-menu-"_s + layout.name);
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return !menu->isVisible(); }));
        if (tv)
            activate(session, noTvg);
        else
            session.click(noTvg);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return playback->item() && playback->item()->id() == three.id();
        })) << (playback->item() ? playback->item()->id().toStdString() : "nothing");
        // Back to the live tab: Back leaves the player (the television's live overlay too). The
        // stream can't open here; stopped, its failure can't bring the player back meanwhile.
        test::runTask(playback->stop());
        for (int i = 0; i < 6 && session.router().currentPath() != u"/tv"_s; ++i) {
            session.key(Qt::Key_Escape);
            ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv"_s; }, 1500);
        }
        ASSERT_EQ(session.router().currentPath(), u"/tv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tabState(session) != nullptr; }));
        tab = tabState(session);
        tab->setTabIndex(2);
        session.find(u"tvGuidePage"_s)->setProperty("showGrid", false);
        groups = tab->guideGroups();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() >= 1; }));

        if (tab->guideCatchupOnly()) tab->setGuideCatchupOnly(false);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return groups->count() == 2; }));
        // The shared block: one chip per channel, the one with an archive starred.
        tab->toggleGuideGroup(u"one.tv"_s);
        QList<QQuickItem*> chips;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            chips.clear();
            for (QQuickItem* c : session.findAll(u"tvgChannelChip"_s))
                if (c->isVisible()) chips << c;
            return chips.size() == 2;
        })) << chips.size();
        // The chips follow the group's channels; the one with its own archive is starred (the
        // other too once the guide names both "One" and so one family).
        QList<MediaItem> members;
        for (const TvGuideGroup& g : groups->groups())
            if (g.tvgId == u"one.tv"_s) members = g.channels;
        ASSERT_EQ(members.size(), 2);
        const qsizetype own = members.at(0).id() == hd.id() ? 0 : 1;
        EXPECT_TRUE(chips.at(own)->property("text").toString().endsWith(u" \u2605"_s))
            << chips.at(own)->property("text").toString().toStdString();
        session.settle();
        session.screenshot(u"live-tab-guide-list-chips-"_s + layout.name);
        // The page rebuilds its blocks as the guide comes in: the chip as it stands now.
        QQuickItem* second = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QList<QQuickItem*> shown;
            for (QQuickItem* c : session.findAll(u"tvgChannelChip"_s))
                if (c->isVisible()) shown << c;
            second = shown.size() == 2 ? shown.at(1) : nullptr;
            return second != nullptr;
        }));
        const MediaItem expected = members.at(1);
        if (layout.ui == u"tv"_s)
            activate(session, second);
        else
            session.click(second);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return playback->item() && playback->item()->id() == expected.id();
        })) << (playback->item() ? playback->item()->id().toStdString() : "nothing");
    }
}
