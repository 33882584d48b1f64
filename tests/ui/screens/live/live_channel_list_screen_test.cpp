// The live tab's channel list in the program: nginx serves a small playlist (two groups with
// guide ids) and its guide; the source is added and synced as the sources screen does. At the
// phone, desktop and television layouts the Channels page lays its rows out as one list or a grid
// of the layout's columns, 72 px high; the For-you view stacks one section per shelf under its
// heading, each a run of the list's rows, and a row's buttons act on that row's channel. On the
// television the arrows walk the grid in reading order and cross from one shelf into the next.
// On the desktop only the row under the pointer shows the hover border, however the list moves.

#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/gzip_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/tv_screen_state.h"

#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;
using test::visibleItem;

namespace {

constexpr int kPerGroup = 20;
const QStringList kGroups{u"News"_s, u"Sport"_s};

QByteArray playlist(const QString& base) {
    QByteArray out = "#EXTM3U\n";
    for (const QString& group : kGroups)
        for (int i = 0; i < kPerGroup; ++i) {
            const QByteArray id = (group.toLower() + u'.' + QString::number(i)).toUtf8();
            out += "#EXTINF:-1 tvg-id=\"" + id + "\" group-title=\"" + group.toUtf8() + "\"," +
                   group.toUtf8() + ' ' + QByteArray::number(i + 1) + "\n" + (base + u"none/"_s).toUtf8() +
                   id + ".ts\n";
        }
    return out;
}

QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const QString& group : kGroups)
        for (int i = 0; i < kPerGroup; ++i) {
            const QByteArray id = (group.toLower() + u'.' + QString::number(i)).toUtf8();
            out += "<channel id=\"" + id + "\"><display-name>" + id + "</display-name></channel>\n";
            out += "<programme start=\"" + stamp(now.addSecs(-1200)) + "\" stop=\"" +
                   stamp(now.addSecs(2400)) + "\" channel=\"" + id + "\"><title>" + group.toUtf8() +
                   " tonight " + QByteArray::number(i) + "</title></programme>\n";
            out += "<programme start=\"" + stamp(now.addSecs(2400)) + "\" stop=\"" +
                   stamp(now.addSecs(6000)) + "\" channel=\"" + id + "\"><title>Later</title></programme>\n";
        }
    out += "</tv>\n";
    return out;
}

struct Layout {
    QString name;
    QString mode;
    QSize size;
    int columns;
};

class LiveChannelListScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        QFile list(nginx->root() + u"/live.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(playlist(nginx->url(QString())));
        list.close();
        QFile xml(nginx->root() + u"/guide.xml.gz"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(test::gzip(guide()));
        xml.close();
    }
    void TearDown() override {
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    void addAndSync(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(lib);
        test::runTask(lib->sources().addM3uSource(
            u"Small"_s, nginx->url(u"live.m3u"_s),
            SourceAddOptions{.epgUrl = nginx->url(u"guide.xml.gz"_s), .vodEnabled = false}));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return lib->live().hasLiveDb() &&
                       test::runTask(lib->live().pages().pageLiveChannels({.limit = 50})).size() ==
                           kPerGroup * kGroups.size();
            },
            120000))
            << "the playlist did not sync";
    }

    static TvScreenState* tabState(ScreenSession& session) {
        QQuickItem* screen = session.find(u"TvScreen"_s);
        return screen ? screen->findChild<TvScreenState*>() : nullptr;
    }
    // The live tab's channel list (its second tab) once its categories are listed; null if not.
    static TvScreenState* openChannels(ScreenSession& session) {
        session.router().go(u"/tv"_s);
        if (!ScreenSession::waitFor([&] { return tabState(session) != nullptr; })) return nullptr;
        TvScreenState* tab = tabState(session);
        if (!ScreenSession::waitFor([&] { return !tab->scopedCategories().isEmpty(); }, 60000))
            return nullptr;
        tab->setTabIndex(1);
        return tab;
    }
    static QString categoryId(TvScreenState* state, const QString& name) {
        for (const QVariant& v : state->categories()) {
            const QVariantMap c = v.toMap();
            if (c.value(u"name"_s).toString() == name) return c.value(u"id"_s).toString();
        }
        return {};
    }
    // The visible items of that name under the item, in the item tree (a view's delegates).
    static QList<QQuickItem*> itemsIn(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> out;
        for (QQuickItem* child : root->childItems()) {
            if (!child->isVisible()) continue;
            if (child->objectName() == name) out.append(child);
            out += itemsIn(child, name);
        }
        return out;
    }
    // The rows the view has built.
    static QList<QQuickItem*> rowsIn(QQuickItem* view) { return itemsIn(view, u"tvChannelRow"_s); }
    // Each row 72 px high and as wide as the view's column, in as many columns as the layout has.
    static void expectGrid(QQuickItem* view, int columns) {
        EXPECT_EQ(view->property("columns").toInt(), columns);
        // Rows still being made have no width yet.
        const double rowWidth = view->property("rowWidth").toDouble();
        ScreenSession::waitFor([&] {
            const QList<QQuickItem*> built = rowsIn(view);
            return std::all_of(built.begin(), built.end(),
                               [&](QQuickItem* r) { return r->width() == rowWidth; });
        });
        const QList<QQuickItem*> rows = rowsIn(view);
        ASSERT_GE(rows.size(), columns);
        QSet<int> xs;
        for (QQuickItem* row : rows) {
            EXPECT_EQ(row->height(), 72);
            EXPECT_DOUBLE_EQ(row->width(), view->property("rowWidth").toDouble());
            xs.insert(int(row->x()));
        }
        EXPECT_EQ(xs.size(), columns);
        if (columns == 1) {
            EXPECT_DOUBLE_EQ(view->property("rowWidth").toDouble(), view->width());
        }
    }

    // A row's hover tile: whether it shows hover, whether the pointer (in the window) is over it
    // where the list shows it, and whether the whole tile is in view (its border drawn).
    struct RowHover {
        QString title;
        bool hovered = false;
        bool underPointer = false;
        bool inView = false;
        QRectF rect;
    };
    static QList<RowHover> rowHovers(QQuickItem* view, QPointF pointer) {
        QList<RowHover> out;
        const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        for (QQuickItem* row : rowsIn(view)) {
            auto* area = row->findChild<QQuickItem*>(u"desktopHoverArea"_s);
            if (!area || !area->isVisible()) continue;
            const QRectF rect = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
            out.append({row->property("title").toString(), area->parentItem()->property("hovered").toBool(),
                        rect.contains(pointer) && shown.contains(pointer), shown.contains(rect), rect});
        }
        return out;
    }
    // The accent border down the tile's left edge, half way down.
    static bool borderDrawn(const QImage& frame, const QRectF& tile) {
        const int y = int(tile.center().y());
        for (int x = int(tile.left()); x <= int(tile.left()) + 1; ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 160 && c.red() - c.green() > 80 && c.red() - c.blue() > 60) return true;
        }
        return false;
    }
    // Only the row under the pointer shows hover, both in its state and on screen; none when the
    // pointer is elsewhere. A frame or two first: hover follows a moved scene on the next frame.
    static void expectHoverOnlyUnder(ScreenSession& session, QQuickItem* view, QPointF pointer,
                                     const char* when) {
        SCOPED_TRACE(when);
        session.settle();
        session.settle();
        const QImage frame = session.window()->grabWindow();
        const QList<RowHover> rows = rowHovers(view, pointer);
        ASSERT_FALSE(rows.isEmpty());
        for (const RowHover& r : rows) {
            EXPECT_EQ(r.hovered, r.underPointer) << r.title.toStdString() << " at " << r.rect.y();
            if (r.inView) EXPECT_EQ(borderDrawn(frame, r.rect), r.hovered) << r.title.toStdString();
        }
    }
    static void wheel(QQuickWindow* window, QPoint at, int notches) {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &event);
        }
    }

    std::unique_ptr<NginxServer> nginx;
    QByteArray m_oldInProcess;
};

TEST_F(LiveChannelListScreen, RowsAndShelvesFollowTheLayoutsColumns) {
    // The phone is the touch interface in a phone-sized window: one column, no grid.
    const Layout layouts[] = {{u"phone"_s, u"desktop"_s, {412, 860}, 1},
                              {u"desktop"_s, u"desktop"_s, {1280, 800}, 2},
                              {u"tv"_s, u"tv"_s, {1920, 1080}, 4}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.mode, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        addAndSync(session);
        if (HasFatalFailure()) return;
        LibraryProvider* lib = session.library();
        TvScreenState* tab = openChannels(session);
        ASSERT_NE(tab, nullptr) << "the live tab did not list its categories";

        // All channels: one list or a grid, rows 72 px high.
        tab->chooseChip(u"All"_s);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return tab->listCurrent() && tab->liveChannels().size() == kPerGroup * kGroups.size(); },
            60000));
        ASSERT_TRUE(test::waitVisible(session, u"tvChannelList"_s));
        QQuickItem* list = visibleItem(session, u"tvChannelList"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return rowsIn(list).size() >= layout.columns; }));
        session.settle();
        expectGrid(list, layout.columns);
        // The rows were made under a pointer no test moved: at most the one under it shows hover.
        if (layout.mode != u"tv"_s)
            expectHoverOnlyUnder(session, list, session.window()->mapFromGlobal(QCursor::pos()),
                                 "still pointer");
        session.screenshot(u"live-channel-list-"_s + layout.name);

        if (layout.mode == u"tv"_s) {
            // The arrows walk the grid in reading order: Right to the second row, Down a line on.
            list->forceActiveFocus();
            list->setProperty("currentIndex", 0);
            session.key(Qt::Key_Right);
            EXPECT_EQ(list->property("currentIndex").toInt(), 1);
            session.key(Qt::Key_Down);
            EXPECT_EQ(list->property("currentIndex").toInt(), 1 + layout.columns);
            session.key(Qt::Key_Left);
            EXPECT_EQ(list->property("currentIndex").toInt(), layout.columns);
        }

        // The favourite category "Sport" and three favourites: the For-you view's shelves.
        const QString sport = categoryId(tab, u"Sport"_s);
        ASSERT_FALSE(sport.isEmpty());
        tab->toggleFavoriteCategory(sport);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return tab->categoryActions(sport).value(u"pinned"_s).toBool(); }));
        for (int row = 0; row < 3; ++row)
            test::runTask(lib->live().pins().toggleFavoriteChannel(tab->liveChannels().at(row)));
        tab->backToForYou();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->listCurrent() && tab->showShelves(); }, 60000));
        // The favourites' shelf, then the favourite category's once its pin is stored.
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return tab->listCurrent() && tab->channels()->sections().size() >= 2; }, 30000))
            << tab->channels()->sections().size() << " shelves";
        const QVariantList sections = tab->channels()->sections();
        ASSERT_TRUE(test::waitVisible(session, u"tvShelfList"_s));
        QQuickItem* shelves = visibleItem(session, u"tvShelfList"_s);
        session.settle();

        // Each shelf in view is a section of its own run of rows under its title.
        const QList<QQuickItem*> built = itemsIn(shelves, u"tvShelf"_s);
        ASSERT_FALSE(built.isEmpty());
        int checked = 0;
        for (QQuickItem* shelf : built) {
            const int index = shelf->property("index").toInt();
            ASSERT_LT(index, sections.size());
            const QVariantMap section = sections.at(index).toMap();
            auto* heading = shelf->findChild<QQuickItem*>(u"tvShelfHeading"_s);
            ASSERT_NE(heading, nullptr);
            EXPECT_EQ(heading->property("text").toString(), section.value(u"title"_s).toString());
            auto* rows = shelf->findChild<QQuickItem*>(u"liveChannelSliverList"_s);
            ASSERT_NE(rows, nullptr);
            EXPECT_EQ(rows->property("count").toInt(), section.value(u"count"_s).toInt());
            EXPECT_EQ(rows->property("columns").toInt(), layout.columns);
            // A section is as tall as its rows: no scrolling of its own.
            const int lines = (section.value(u"count"_s).toInt() + layout.columns - 1) / layout.columns;
            EXPECT_DOUBLE_EQ(rows->height(), lines * rows->property("cellHeight").toDouble());
            ++checked;
        }
        EXPECT_GE(checked, 1);
        session.screenshot(u"live-channel-shelves-"_s + layout.name);

        if (layout.mode == u"tv"_s) {
            // From the first shelf's first row, Down past its last line lands on the next shelf's
            // first row; Up from there on the first shelf's last row.
            const int firstCount = sections.at(0).toMap().value(u"count"_s).toInt();
            QQuickItem* firstShelf = shelves->property("currentItem").value<QQuickItem*>();
            ASSERT_NE(firstShelf, nullptr);
            // Watched: the keys below may make the shelves anew.
            const QPointer<QQuickItem> firstRows =
                firstShelf->findChild<QQuickItem*>(u"liveChannelSliverList"_s);
            ASSERT_TRUE(firstRows);
            firstRows->forceActiveFocus();
            firstRows->setProperty("currentIndex", 0);
            const int lines = (firstCount + layout.columns - 1) / layout.columns;
            for (int i = 0; i < lines; ++i)
                session.key(Qt::Key_Down);
            EXPECT_EQ(shelves->property("currentIndex").toInt(), 1);
            QQuickItem* second = shelves->property("currentItem").value<QQuickItem*>();
            ASSERT_NE(second, nullptr);
            const QQuickItem* secondRows = second->findChild<QQuickItem*>(u"liveChannelSliverList"_s);
            ASSERT_NE(secondRows, nullptr);
            EXPECT_TRUE(secondRows->hasActiveFocus());
            EXPECT_EQ(secondRows->property("currentIndex").toInt(), 0);
            session.key(Qt::Key_Up);
            EXPECT_EQ(shelves->property("currentIndex").toInt(), 0);
            ASSERT_TRUE(firstRows) << "the first shelf was made anew under the keys";
            EXPECT_TRUE(firstRows->hasActiveFocus());
            EXPECT_EQ(firstRows->property("currentIndex").toInt(), firstCount - 1);
            session.settle();
            session.screenshot(u"live-channel-shelves-focus-tv"_s);
        }

        // The star of a later shelf's first row pins that row's channel, not the list's first.
        int later = -1;
        for (int s = 1; s < sections.size() && later < 0; ++s) {
            const int first = sections.at(s).toMap().value(u"first"_s).toInt();
            if (!lib->live().pins().isFavoriteChannel(tab->liveChannels().at(first))) later = s;
        }
        ASSERT_GE(later, 0);
        const MediaItem target = tab->liveChannels().at(sections.at(later).toMap().value(u"first"_s).toInt());
        const MediaItem firstRow = tab->liveChannels().at(0);
        ASSERT_TRUE(lib->live().pins().isFavoriteChannel(firstRow));
        QMetaObject::invokeMethod(shelves, "positionViewAtIndex", Q_ARG(int, later), Q_ARG(int, 1));
        // Both frames before the star is looked for: the shelves made in the first may be remade
        // in the next, and a star found before that is gone when it is clicked.
        session.settle();
        session.settle();
        QQuickItem* star = nullptr;
        for (QQuickItem* shelf : itemsIn(shelves, u"tvShelf"_s)) {
            if (shelf->property("index").toInt() != later) continue;
            for (QQuickItem* row : rowsIn(shelf))
                if (row->property("index").toInt() == 0)
                    star = row->findChild<QQuickItem*>(u"tvFavoriteButton"_s);
        }
        ASSERT_NE(star, nullptr);
        session.click(star);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return lib->live().pins().isFavoriteChannel(target); }, 10000));
        EXPECT_TRUE(lib->live().pins().isFavoriteChannel(firstRow));
    }
}

// Under a pointer that stays put, the hover border is the row's under it, whatever moves the
// list: the wheel, the arrows, a page's jump, another category's rows; none once it has left.
TEST_F(LiveChannelListScreen, HoverStaysWithTheRowUnderAStillPointer) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    TvScreenState* tab = openChannels(session);
    ASSERT_NE(tab, nullptr) << "the live tab did not list its categories";
    const auto showAll = [&](const QString& chip, int rows) {
        tab->chooseChip(chip);
        return ScreenSession::waitFor(
            [&] { return tab->listCurrent() && tab->liveChannels().size() == rows; }, 60000);
    };
    ASSERT_TRUE(showAll(u"All"_s, kPerGroup * kGroups.size()));
    // The guide still loading shows a status line over the list; when it goes, the list moves
    // up under the pointer in a layout pass, which is not one of the moves below.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->syncStatus().isEmpty(); }, 60000));
    ASSERT_TRUE(test::waitVisible(session, u"tvChannelList"_s));
    QQuickItem* list = visibleItem(session, u"tvChannelList"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowsIn(list).size() >= 6; }));
    session.settle();

    // The pointer on the third row, in its left column, then held there.
    QQuickItem* third = nullptr;
    for (QQuickItem* row : rowsIn(list))
        if (row->property("index").toInt() == 2) third = row;
    ASSERT_NE(third, nullptr);
    const QPoint pointer = third->mapToScene(QPointF(160, 36)).toPoint();
    session.move(pointer);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const QList<RowHover> rows = rowHovers(list, pointer);
        return std::any_of(rows.begin(), rows.end(), [](const RowHover& r) { return r.hovered; });
    }));
    expectHoverOnlyUnder(session, list, pointer, "pointer on a row");
    EXPECT_EQ(session.window()->cursor().shape(), Qt::PointingHandCursor);
    session.screenshot(u"live-channel-hover-start"_s);

    const auto settled = [&] {
        return ScreenSession::waitFor([&] { return !list->property("moving").toBool(); });
    };
    const double cell = list->property("cellHeight").toDouble();
    struct Move {
        const char* name;
        std::function<void()> run;
    };
    const Move moves[] = {
        {"wheel", [&] { wheel(session.window(), pointer, 3); }},
        {"arrows",
         [&] {
             list->forceActiveFocus();
             list->setProperty("currentIndex", 0);
             for (int i = 0; i < 8; ++i)
                 session.key(Qt::Key_Down);
         }},
        {"a page on",
         [&] { list->setProperty("contentY", list->property("contentY").toDouble() + list->height()); }},
        {"half a row back",
         [&] { list->setProperty("contentY", list->property("contentY").toDouble() - cell / 2); }},
        {"another category", [&] { ASSERT_TRUE(showAll(u"Sport"_s, kPerGroup)); }},
    };
    for (const Move& move : moves) {
        const double before = list->property("contentY").toDouble();
        const QString firstBefore =
            rowsIn(list).value(0) ? rowsIn(list).value(0)->property("title").toString() : QString();
        move.run();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(settled()) << move.name;
        const QString firstAfter =
            rowsIn(list).value(0) ? rowsIn(list).value(0)->property("title").toString() : QString();
        EXPECT_TRUE(list->property("contentY").toDouble() != before || firstAfter != firstBefore)
            << move.name << ": the list did not move";
        expectHoverOnlyUnder(session, list, pointer, move.name);
        session.screenshot(u"live-channel-hover-"_s + QString::fromLatin1(move.name).replace(u' ', u'-'));
    }

    // The pointer leaves the window: no row keeps its border, nor takes one as rows are remade.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(session.window(), &leave);
    expectHoverOnlyUnder(session, list, QPointF(-1, -1), "pointer gone");
    ASSERT_TRUE(showAll(u"All"_s, kPerGroup * kGroups.size()));
    ASSERT_TRUE(settled());
    expectHoverOnlyUnder(session, list, QPointF(-1, -1), "rows remade after the pointer left");

    // It comes back without a move, over a row of the other column (the window shown again under
    // it): the program's last pointer position is still the one before it left. Rows remade and
    // scrolled then show hover only under where the pointer is now.
    QQuickItem* right = nullptr;
    for (QQuickItem* row : rowsIn(list))
        if (row->property("index").toInt() == 5) right = row;
    ASSERT_NE(right, nullptr);
    const QPoint back = right->mapToScene(QPointF(160, 36)).toPoint();
    QEnterEvent enter(back, back, session.window()->mapToGlobal(back));
    QCoreApplication::sendEvent(session.window(), &enter);
    expectHoverOnlyUnder(session, list, back, "pointer back elsewhere");
    ASSERT_TRUE(showAll(u"News"_s, kPerGroup));
    ASSERT_TRUE(settled());
    expectHoverOnlyUnder(session, list, back, "rows remade under the pointer back");
    session.screenshot(u"live-channel-hover-back"_s);
    wheel(session.window(), back, 2);
    ASSERT_TRUE(settled());
    expectHoverOnlyUnder(session, list, back, "wheel under the pointer back");
    QCoreApplication::sendEvent(session.window(), &leave);
    expectHoverOnlyUnder(session, list, QPointF(-1, -1), "pointer gone again");
    session.screenshot(u"live-channel-hover-gone"_s);
}

// Another category shows from its first row, wherever the list was; a reload of the same list
// (its source renamed, so every row's label is read again) keeps the rows where they were.
TEST_F(LiveChannelListScreen, AnotherCategoryStartsAtItsFirstRowAReloadKeepsItsPlace) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addAndSync(session);
    if (HasFatalFailure()) return;
    LibraryProvider* lib = session.library();
    TvScreenState* tab = openChannels(session);
    ASSERT_NE(tab, nullptr) << "the live tab did not list its categories";
    const auto show = [&](const QString& chip, int rows) {
        tab->chooseChip(chip);
        return ScreenSession::waitFor(
            [&] { return tab->listCurrent() && !tab->filterRunning() && tab->liveChannels().size() == rows; },
            60000);
    };
    ASSERT_TRUE(show(u"All"_s, kPerGroup * kGroups.size()));
    ASSERT_TRUE(test::waitVisible(session, u"tvChannelList"_s));
    QQuickItem* list = visibleItem(session, u"tvChannelList"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowsIn(list).size() >= 4; }));
    session.settle();
    const double cell = list->property("cellHeight").toDouble();
    const auto scrolled = [&] {
        return list->property("contentY").toDouble() - list->property("originY").toDouble();
    };
    // The title of the row drawn at the list's top left, and how far above the top it starts.
    const auto topRow = [&]() -> std::pair<QString, double> {
        const double top = list->mapToScene(QPointF(0, 0)).y();
        QQuickItem* best = nullptr;
        double bestY = 0;
        for (QQuickItem* row : rowsIn(list)) {
            const double y = row->mapToScene(QPointF(0, 0)).y();
            if (row->x() > 1 || y + row->height() <= top) continue;
            if (!best || y < bestY) {
                best = row;
                bestY = y;
            }
        }
        return {best ? best->property("title").toString() : QString(), best ? top - bestY : -1};
    };

    // The arrows make the seventeenth row current, then the list goes three and a half lines
    // down: half a row shows at the top.
    list->forceActiveFocus();
    list->setProperty("currentIndex", 0);
    for (int i = 0; i < 8; ++i)
        session.key(Qt::Key_Down);
    ASSERT_EQ(list->property("currentIndex").toInt(), 16);
    list->setProperty("contentY", list->property("originY").toDouble() + 3.5 * cell);
    session.settle();
    ASSERT_DOUBLE_EQ(scrolled(), 3.5 * cell);
    const std::pair<QString, double> before = topRow();
    ASSERT_FALSE(before.first.isEmpty());

    // A reload of the same list keeps its place.
    ASSERT_EQ(lib->sources().sources().size(), 1);
    const QString sourceId = lib->sources().sources().first().id();
    const int runs = tab->filterRuns();
    test::runTask(lib->sources().renameSource(sourceId, u"Small again"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return tab->filterRuns() > runs && tab->listCurrent() && !tab->filterRunning(); }, 60000));
    session.settle();
    EXPECT_DOUBLE_EQ(scrolled(), 3.5 * cell);
    EXPECT_EQ(topRow(), before);

    // Another category: its first row at the top, whole.
    ASSERT_TRUE(show(u"Sport"_s, kPerGroup));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !list->property("moving").toBool(); }));
    session.settle();
    EXPECT_DOUBLE_EQ(scrolled(), 0);
    const std::pair<QString, double> first = topRow();
    EXPECT_EQ(first.first,
              tab->channels()->data(tab->channels()->index(0), MediaItemListModel::TitleRole).toString());
    EXPECT_DOUBLE_EQ(first.second, 0);
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
    session.screenshot(u"live-channel-list-another-category"_s);

    // Back to all channels: a new list again, from its top.
    list->setProperty("contentY", list->property("originY").toDouble() + 1.5 * cell);
    ASSERT_TRUE(show(u"All"_s, kPerGroup * kGroups.size()));
    session.settle();
    EXPECT_DOUBLE_EQ(scrolled(), 0);
}

} // namespace

// The live tab's header floats: scrolling the channels down takes it up out of sight by as much
// (the page growing into its place), scrolling up brings it back at once, and another page
// shows it again; the guide's time grid moves it the same way. On the television the arrows do
// the scrolling.
TEST_F(LiveChannelListScreen, TheHeaderScrollsAwayAndComesBackOnTheWayUp) {
    const Layout layouts[] = {{u"phone"_s, u"desktop"_s, {412, 860}, 1},
                              {u"desktop"_s, u"desktop"_s, {1280, 800}, 2},
                              {u"tv"_s, u"tv"_s, {1280, 720}, 3}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.mode, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        addAndSync(session);
        if (HasFatalFailure()) return;
        TvScreenState* tab = openChannels(session);
        ASSERT_NE(tab, nullptr) << "the live tab did not list its categories";
        tab->chooseChip(u"All"_s);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return tab->listCurrent() && tab->liveChannels().size() == kPerGroup * kGroups.size(); },
            60000));
        ASSERT_TRUE(test::waitVisible(session, u"tvChannelList"_s));
        QQuickItem* list = visibleItem(session, u"tvChannelList"_s);
        QQuickItem* header = visibleItem(session, u"tvHeader"_s);
        ASSERT_NE(header, nullptr);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return rowsIn(list).size() >= layout.columns; }));
        session.settle();
        const double full = header->height();
        ASSERT_GT(full, 0);
        ASSERT_GT(list->property("contentHeight").toDouble(), list->height() + 2 * full)
            << "too few rows to scroll";
        EXPECT_EQ(header->y(), 0);
        const double listTop = list->mapToScene(QPointF(0, 0)).y();
        const auto scrolled = [&] {
            return list->property("contentY").toDouble() - list->property("originY").toDouble();
        };
        const auto scrollTo = [&](double y) {
            list->setProperty("contentY", list->property("originY").toDouble() + y);
            session.settle();
        };
        const bool tv = layout.mode == u"tv"_s;

        if (tv) {
            // Down line by line until the list has moved past the header's height.
            list->forceActiveFocus();
            list->setProperty("currentIndex", 0);
            for (int i = 0; i < 12 && scrolled() <= full; ++i) {
                session.key(Qt::Key_Down);
                ScreenSession::waitFor([&] { return !list->property("moving").toBool(); });
                session.settle();
            }
            ASSERT_TRUE(ScreenSession::waitFor([&] { return scrolled() > full; })) << scrolled();
        } else {
            scrollTo(full / 2);
            EXPECT_DOUBLE_EQ(header->y(), -full / 2) << "half the scroll, half the header";
            scrollTo(3 * full);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == -full; })) << header->y();
        // The page takes the header's place.
        EXPECT_DOUBLE_EQ(list->mapToScene(QPointF(0, 0)).y(), listTop - full);
        session.screenshot(u"live-tab-header-hidden-"_s + layout.name);

        if (tv) {
            // Up until the list moves back a line: the header starts coming back by as much; at
            // the top it is whole again.
            const double before = scrolled();
            for (int i = 0; i < 20 && scrolled() >= before; ++i) {
                session.key(Qt::Key_Up);
                session.settle();
            }
            ASSERT_LT(scrolled(), before);
            EXPECT_DOUBLE_EQ(header->y(), -full + (before - scrolled()));
            for (int i = 0; i < 12 && list->property("currentIndex").toInt() >= layout.columns; ++i)
                session.key(Qt::Key_Up);
        } else {
            // A little way up brings as much of it back at once.
            scrollTo(3 * full - 20);
            EXPECT_DOUBLE_EQ(header->y(), -full + 20);
            scrollTo(0);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == 0; })) << header->y();
        EXPECT_DOUBLE_EQ(list->mapToScene(QPointF(0, 0)).y(), listTop);

        // Hidden again, then another page: the header shows with it.
        if (!tv) {
            scrollTo(3 * full);
            ASSERT_DOUBLE_EQ(header->y(), -full);
        }
        tab->setTabIndex(2);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == 0; })) << header->y();

        // The guide's time grid: its rows moving down take the header away by as much (the
        // channel column follows them and the grid grows into the header's place), moving back
        // up bring it back; on the television the remote moves the focus down the rows.
        ASSERT_TRUE(test::waitVisible(session, u"epgGuideCells"_s, 20000));
        QQuickItem* timeline = visibleItem(session, u"epgGuideTimeline"_s);
        QQuickItem* channels = visibleItem(session, u"epgGuideChannels"_s);
        ASSERT_NE(timeline, nullptr);
        ASSERT_NE(channels, nullptr);
        session.settle();
        ASSERT_GT(timeline->property("contentHeight").toDouble(), timeline->height() + 3 * full)
            << "too few guide rows to scroll";
        // The header as it stands over this page, once no sync or guide reload shows its line
        // under it.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->syncStatus().isEmpty(); }, 60000))
            << tab->syncStatus().toStdString();
        session.settle();
        const double whole = header->height();
        const double gridTop = channels->mapToScene(QPointF(0, 0)).y();
        const auto rowsScrolled = [&] { return timeline->property("contentY").toDouble(); };
        const auto channelsScrolled = [&] {
            return channels->property("contentY").toDouble() - channels->property("originY").toDouble();
        };
        QObject* yAnimation = timeline->findChild<QObject*>(u"epgGuideCentreY"_s);
        ASSERT_NE(yAnimation, nullptr);
        const auto press = [&](Qt::Key key) {
            session.key(key);
            ScreenSession::waitFor([&] { return !yAnimation->property("running").toBool(); });
            session.settle();
        };
        if (tv) {
            auto* cells = visibleItem(session, u"epgGuideCells"_s);
            cells->forceActiveFocus();
            session.settle();
            for (int i = 0; i < 40 && rowsScrolled() <= whole; ++i)
                press(Qt::Key_Down);
            ASSERT_GT(rowsScrolled(), whole);
        } else {
            timeline->setProperty("contentY", 3 * whole);
            session.settle();
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == -whole; }))
            << header->y() << " of " << whole << ", rows at " << rowsScrolled();
        EXPECT_DOUBLE_EQ(channelsScrolled(), rowsScrolled());
        EXPECT_DOUBLE_EQ(channels->mapToScene(QPointF(0, 0)).y(), gridTop - whole);
        session.screenshot(u"live-guide-header-hidden-"_s + layout.name);
        if (tv) {
            const double before = rowsScrolled();
            for (int i = 0; i < 40 && rowsScrolled() >= before; ++i)
                press(Qt::Key_Up);
            ASSERT_LT(rowsScrolled(), before);
            EXPECT_DOUBLE_EQ(header->y(), -whole + (before - rowsScrolled()));
            for (int i = 0; i < 60 && rowsScrolled() > 0; ++i)
                press(Qt::Key_Up);
        } else {
            timeline->setProperty("contentY", 3 * whole - 20);
            session.settle();
            EXPECT_DOUBLE_EQ(header->y(), -whole + 20);
            timeline->setProperty("contentY", 0);
            session.settle();
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == 0; })) << header->y();
        EXPECT_DOUBLE_EQ(channels->mapToScene(QPointF(0, 0)).y(), gridTop);
    }
}
