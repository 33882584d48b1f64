// The catalogue tab's shelves in the program's window over forty groups: the page reuses the
// shelves that scroll away for the rows that come into view, so a shelf shown after a long
// scroll must hold its own row's heading and titles and start at its first title, even where
// the shelf it was made from had been scrolled sideways.

#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_browse.h"
#include "library/vod/vod_theme.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/models/catalog_shelves_model.h"
#include "ui/screens/catalog/catalog_screen_state.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

constexpr int kGroups = 40;

QByteArray playlist() {
    QStringList lines{u"#EXTM3U"_s};
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("#EXTINF:-1 group-title=\"Group %1\",Film %1-%2 (2010)")
                         .arg(g, 2, 10, QChar(u'0'))
                         .arg(i, 2, 10, QChar(u'0'))
                  << QStringLiteral("http://127.0.0.1:9/movie/%1-%2.mp4").arg(g).arg(i);
    return lines.join(u'\n').toUtf8();
}

CatalogScreenState* catalogState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"CatalogScreen"_s);
    return screen ? screen->property("state").value<CatalogScreenState*>() : nullptr;
}

// The shelves the page holds now, by their row's key.
QList<QQuickItem*> shelfDelegates(QQuickItem* list) {
    QList<QQuickItem*> out;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content ? content->childItems() : QList<QQuickItem*>{})
        if (child->objectName().startsWith(u"shelf-"_s) && child->isVisible()) out << child;
    return out;
}

QQuickItem* rowOf(QQuickItem* shelf) {
    return shelf->findChild<QQuickItem*>(u"shelfRow"_s);
}

// The titles of the tiles the row holds now. The row keeps the tiles that scroll away for the
// ones that come into view, hidden until then: only the view's own items are asked.
QStringList tileTitles(QQuickItem* row) {
    QStringList out;
    const int count = row->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* tile = nullptr;
        QMetaObject::invokeMethod(row, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, i));
        if (tile && tile->objectName() == u"mediaTile"_s) out << tile->property("title").toString();
    }
    return out;
}

QStringList titlesOf(const MediaItemListModel* model) {
    QStringList out;
    for (int i = 0; model && i < model->count(); ++i)
        out << model->itemAt(i)->title();
    return out;
}

// The catalogue of the playlist's groups, synced and shown with its shelves.
void openCatalogue(test::NginxServer& nginx, ScreenSession& session, CatalogScreenState*& state) {
    {
        QFile f(nginx.root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(playlist());
    }
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    const QString id =
        test::runTask(library->sources().addM3uSource(u"Main"_s, nginx.url(u"/list.m3u"_s))).id();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> now = library->sources().sourceById(id);
            return now && now->lastSyncedAt() && !library->syncingSourceIds().contains(id);
        },
        60000));
    session.router().go(u"/catalog"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        state = catalogState(session);
        return state && state->pageState() == u"content"_s && state->shelves()->count() >= kGroups;
    }));
}

} // namespace

TEST(CatalogShelvesScreen, AShelfShownAfterALongScrollHoldsItsOwnRowFromItsStart) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer nginx;
    ScreenSession session;
    CatalogScreenState* state = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCatalogue(nginx, session, state));
    QQuickItem* list = session.find(u"catalogShelves"_s);
    ASSERT_NE(list, nullptr);

    // Which row each shelf item was seen holding: a shelf seen with another row was reused.
    QHash<QQuickItem*, QString> seen;
    bool reused = false;
    // Every shown shelf holds the titles of its own row, at its start unless it was scrolled.
    const auto check = [&](const char* when) {
        const QList<QQuickItem*> shelves = shelfDelegates(list);
        ASSERT_FALSE(shelves.isEmpty()) << when;
        for (QQuickItem* shelf : shelves) {
            const auto before = seen.constFind(shelf);
            if (before != seen.constEnd() && *before != shelf->objectName()) reused = true;
            seen.insert(shelf, shelf->objectName());
            const int row = state->shelves()->rowOfShelfKey(shelf->objectName());
            ASSERT_GE(row, 0) << when << " " << shelf->objectName().toStdString();
            const QModelIndex index = state->shelves()->index(row);
            EXPECT_EQ(shelf->property("title").toString(),
                      state->shelves()->data(index, CatalogShelvesModel::TitleRole).toString())
                << when;
            const QStringList own = titlesOf(state->shelves()->itemsAt(row));
            QQuickItem* shelfRow = rowOf(shelf);
            ASSERT_NE(shelfRow, nullptr) << when;
            const QStringList shown = tileTitles(shelfRow);
            EXPECT_FALSE(shown.isEmpty()) << when << " " << shelf->objectName().toStdString();
            for (const QString& title : shown)
                EXPECT_TRUE(own.contains(title)) << when << ": " << title.toStdString() << " on the shelf of "
                                                 << shelf->property("title").toString().toStdString();
            EXPECT_EQ(shelfRow->property("contentX").toDouble(),
                      shelfRow->property("originX").toDouble() - shelfRow->property("leftMargin").toDouble())
                << when << " " << shelf->objectName().toStdString();
        }
    };
    const auto scrollTo = [&](double y) {
        list->setProperty("contentY", y);
        // The shelves that come into view read their samples; wait until each shows titles.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            session.settle();
            for (QQuickItem* shelf : shelfDelegates(list))
                if (!rowOf(shelf) || tileTitles(rowOf(shelf)).isEmpty()) return false;
            return true;
        })) << "shelves without titles at "
            << y;
    };
    scrollTo(list->property("originY").toDouble());
    check("first");
    // The shelves at the top scrolled sideways, then the page to its end and back.
    for (QQuickItem* shelf : shelfDelegates(list))
        rowOf(shelf)->setProperty("contentX", 300.0);
    const double end =
        list->property("contentHeight").toDouble() - list->height() + list->property("originY").toDouble();
    ASSERT_GT(end, 4000);
    scrollTo(end / 2);
    check("halfway");
    scrollTo(end);
    check("at the end");
    scrollTo(list->property("originY").toDouble());
    check("back at the top");
    EXPECT_TRUE(reused) << "no shelf was made for another row";
    session.screenshot(u"catalog-shelves-after-scrolling"_s);
}

// A hovered card shows its shadow under it, never over it: the card keeps its own colours.
// Without motion the card does not grow, so its pixels compare with those it had before the
// pointer came.
TEST(CatalogShelvesScreen, AHoveredCardsShadowLiesUnderTheCard) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer nginx;
    ScreenSession session;
    CatalogScreenState* state = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCatalogue(nginx, session, state));
    UiEnvironment::instance().setReduceMotion(true);
    QQuickItem* list = session.find(u"catalogShelves"_s);
    ASSERT_NE(list, nullptr);
    session.move(QPoint(4, 4));
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        const QList<QQuickItem*> shelves = shelfDelegates(list);
        if (shelves.isEmpty()) return false;
        QQuickItem* row = rowOf(shelves.first());
        QMetaObject::invokeMethod(row, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 1));
        return tile && tile->height() > 0;
    }));
    const QRectF box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
    // On the artwork, away from the play badge.
    const QPoint onCard(int(box.left() + box.width() * 0.25), int(box.top() + box.width() * 1.2));
    const QImage before = session.window()->grabWindow();

    session.move(session.centreOf(tile));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return tile->property("hovered").toBool();
    }));
    session.settle();
    const QImage after = session.window()->grabWindow();
    session.screenshot(u"catalog-card-hovered"_s);
    const QColor card0 = before.pixelColor(onCard), card1 = after.pixelColor(onCard);
    EXPECT_LE(std::abs(card0.lightness() - card1.lightness()), 3)
        << card0.name().toStdString() << " became " << card1.name().toStdString();
    // The shadow is there all the same.
    const QList<QQuickItem*> parts = tile->findChildren<QQuickItem*>();
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](QQuickItem* part) {
        return part->inherits("zelv::BoxShadowItem") && part->isVisible() && part->width() > 0;
    }));
    UiEnvironment::instance().setReduceMotion(false);
}

namespace {

class CatalogFloatingBar : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Layouts, CatalogFloatingBar, ::testing::Values("desktop", "phone", "tv"));

double yOf(QQuickItem* item) {
    return item->property("y").toDouble();
}

} // namespace

// The catalogue's app bar floats over the page: at rest the first shelf starts below it, it
// goes away with the page scrolled down, and the first upward scroll brings it back whole; in
// the list of categories the same. Switching the mode in the bar keeps it. On the television the
// remote's Up into the bar brings it back.
TEST_P(CatalogFloatingBar, TheBarGoesWithTheScrollAndTheFirstUpwardScrollBringsItBack) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    const QString layout = QString::fromLatin1(GetParam());
    const bool tv = layout == u"tv"_s;
    test::ScreenOptions options;
    options.layout = layout;
    options.size = tv ? QSize(1920, 1080) : layout == u"phone"_s ? QSize(412, 915) : QSize(1280, 720);
    test::NginxServer nginx;
    ScreenSession session(options);
    CatalogScreenState* state = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCatalogue(nginx, session, state));
    QQuickItem* list = session.find(u"catalogShelves"_s);
    QQuickItem* bar = session.find(u"catalogAppBar"_s);
    QQuickItem* title = session.find(u"catalogTitle"_s);
    ASSERT_TRUE(list && bar && title);
    session.settle();
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 18);
    EXPECT_EQ(title->property("text").toString(), u"Catalog"_s);
    QQuickItem* screenItem = session.find(u"CatalogScreen"_s);
    EXPECT_EQ(yOf(bar), 0) << screenItem->property("barShift").toDouble() << " "
                           << screenItem->property("scrolled").toDouble() << " "
                           << list->property("contentY").toDouble() << " "
                           << list->property("originY").toDouble();
    ASSERT_GT(bar->height(), 56);
    // Nothing of the page lies under the bar at rest.
    QList<QQuickItem*> shelves = shelfDelegates(list);
    ASSERT_FALSE(shelves.isEmpty());
    const auto topOf = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    double first = 1e9;
    for (QQuickItem* shelf : shelves)
        first = std::min(first, topOf(shelf));
    EXPECT_GE(first, topOf(bar) + bar->height() - 0.5);
    session.screenshot(u"catalog-bar-rest-"_s + layout);

    const double origin = list->property("originY").toDouble();
    const auto scrollBy = [&](QQuickItem* view, double dy) {
        view->setProperty("contentY", view->property("contentY").toDouble() + dy);
        session.settle();
    };
    // Down: the bar goes with the page, a part at a time, then whole.
    scrollBy(list, 20);
    EXPECT_EQ(yOf(bar), -20);
    scrollBy(list, 600);
    EXPECT_EQ(yOf(bar), -bar->height());
    session.screenshot(u"catalog-bar-hidden-"_s + layout);
    // The first upward scroll brings it back whole.
    scrollBy(list, -30);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return yOf(bar) == 0;
    }));
    session.screenshot(u"catalog-bar-back-"_s + layout);
    scrollBy(list, 200);
    EXPECT_EQ(yOf(bar), -bar->height());
    list->setProperty("contentY", origin);
    session.settle();
    EXPECT_EQ(yOf(bar), 0);

    if (tv) {
        // By the remote: down the shelves the bar goes, back up into the bar it returns.
        QQuickItem* toggle = session.find(u"catalogModeToggle"_s);
        ASSERT_NE(toggle, nullptr);
        // Until the page and the bar stand still for a few frames (a reveal starts a frame late).
        const auto rest = [&] {
            std::pair<double, double> last{-1e9, -1e9};
            int still = 0;
            for (int frame = 0; frame < 120; ++frame) {
                session.settle();
                const std::pair<double, double> now{list->property("contentY").toDouble(), yOf(bar)};
                still = now == last ? still + 1 : 0;
                if (still >= 3) return;
                last = now;
            }
            ADD_FAILURE() << "the page did not come to rest";
        };
        const auto inBar = [&] {
            QQuickItem* focused = session.window()->activeFocusItem();
            return focused && bar->isAncestorOf(focused);
        };
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QMetaObject::invokeMethod(toggle, "takeFocus");
            return inBar();
        }));
        for (int i = 0; i < 4; ++i) {
            session.key(Qt::Key_Down);
            rest();
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            session.settle();
            return yOf(bar) < 0;
        })) << "the page did not follow the focus down";
        // Each step once the page and the bar have come to rest, as a viewer's next press would.
        for (int i = 0; i < 10 && !inBar(); ++i) {
            session.key(Qt::Key_Up);
            rest();
            // A focus on the page never lies under the bar.
            QQuickItem* focused = session.window()->activeFocusItem();
            if (focused && !inBar())
                EXPECT_GE(topOf(focused), topOf(bar) + bar->height() - 0.5) << "after Up " << i;
        }
        const auto chain = [&] {
            std::string out;
            for (QQuickItem* p = session.window()->activeFocusItem(); p; p = p->parentItem())
                out += p->objectName().toStdString() + "(" + p->metaObject()->className() + ")<";
            return out;
        };
        ASSERT_TRUE(inBar()) << "the focus is on " << chain() << ", the bar at " << yOf(bar)
                             << ", the page at " << list->property("contentY").toDouble();
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            session.settle();
            return yOf(bar) == 0;
        }));
        return;
    }

    // The list of categories: the heading and its filter scroll under the bar with the tiles.
    session.click(session.find(u"catalogModeToggle"_s));
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        grid = session.find(u"categoryGrid"_s);
        return grid && grid->isVisible() && grid->property("count").toInt() >= kGroups;
    }));
    session.settle();
    EXPECT_EQ(yOf(bar), 0) << "the switch in the bar moved it";
    QQuickItem* heading = session.find(u"categoryHeader"_s);
    ASSERT_NE(heading, nullptr);
    EXPECT_GE(topOf(heading), topOf(bar) + bar->height() - 0.5);
    session.screenshot(u"catalog-bar-categories-"_s + layout);
    const double headingAt = topOf(heading);
    scrollBy(grid, 400);
    EXPECT_EQ(yOf(bar), -bar->height());
    EXPECT_LT(topOf(heading), headingAt - 399);
    scrollBy(grid, -30);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return yOf(bar) == 0;
    }));
    // Back to the shelves, scrolled where they were: the bar stays.
    session.click(session.find(u"catalogModeToggle"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return list->isVisible(); }));
    session.settle();
    EXPECT_EQ(yOf(bar), 0);
}
