// The live tab's Categories page when the grid has nothing to show: with no categories, or a
// search that matches none, the page lists the matching channels in pages of 80 instead, and
// its summary, counter and empty texts follow that list.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/tv_screen_state.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Channel 0…199 in the groups News, Sport and Kids; none of the group names holds "channel".
QList<MediaItem> channels(bool grouped) {
    static const QStringList groups{u"News"_s, u"Sport"_s, u"Kids"_s};
    QList<MediaItem> out;
    for (int i = 0; i < 200; ++i) {
        MediaItem::Data d{.id = u"a:"_s + QString::number(i),
                          .title = u"Channel "_s + QString::number(i),
                          .playUrl = u"http://127.0.0.1:9/"_s + QString::number(i) + u".ts"_s,
                          .kind = MediaKind::live,
                          .origin = MediaOrigin::iptvM3u};
        if (grouped) d.group = groups.at(i % 3);
        d.sourceId = u"a"_s;
        out.append(MediaItem(d));
    }
    return out;
}

TvScreenState* tabState(ScreenSession& session) {
    QQuickItem* screen = session.find(u"TvScreen"_s);
    return screen ? screen->findChild<TvScreenState*>() : nullptr;
}

struct Layout {
    QString name;
    QString ui;
    QSize size;
};

const Layout kLayouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                           {u"phone"_s, u"desktop"_s, {412, 860}},
                           {u"tv"_s, u"tv"_s, {1920, 1080}}};

class Page {
public:
    explicit Page(const Layout& layout) : session({.layout = layout.ui, .size = layout.size}) {}

    bool open(bool grouped) {
        if (!session.start()) return false;
        LibraryProvider* lib = session.library();
        if (!ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); })) return false;
        lib->sources().setSources({test::sourceOf(u"a"_s, IptvSourceType::m3u)});
        test::runTask(lib->live().replaceLiveSourceInDb(channels(grouped), u"a"_s));
        session.router().go(u"/tv"_s);
        if (!ScreenSession::waitFor([&] { return tabState(session) != nullptr; })) return false;
        tab = tabState(session);
        tab->setTabIndex(0);
        return true;
    }
    QString summary() { return session.texts(u"tvCategoriesSummary"_s).value(0); }
    QString counter() { return session.texts(u"tvCategoriesCounter"_s).value(0); }
    int held() { return tab->fallbackChannels()->count(); }
    bool fallbackSettled() { return tab->categoryFallbackShown() && !tab->fallbackLoading(); }

    ScreenSession session;
    TvScreenState* tab = nullptr;
};

} // namespace

// With categories, a search matching none lists the matching channels: "No categories · " and
// the count with "+" while pages remain; scrolling to the end brings the rest; clearing the text
// brings the grid back at once; a text matching nothing at all says so.
TEST(TvCategoriesFallbackScreen, ASearchMatchingNoCategoryListsTheMatchingChannels) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name.toStdString());
        Page page(layout);
        ASSERT_TRUE(page.open(true)) << page.session.failure().toStdString();
        TvScreenState* tab = page.tab;
        ASSERT_TRUE(ScreenSession::waitFor([&] { return tab->scopedCategories().size() == 3; }));
        EXPECT_FALSE(tab->categoryFallbackShown());
        EXPECT_EQ(page.held(), 0);

        // "channel 1": Channel 1, 10…19 and 100…199, 111 channels and no category.
        tab->setCategorySearchText(u"channel 1"_s);
        EXPECT_TRUE(tab->categoryFallbackShown());
        ASSERT_TRUE(ScreenSession::waitFor([&] { return page.fallbackSettled() && page.held() == 80; }));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return page.summary() == u"No categories \u00b7 80+ channels"_s;
        })) << page.summary().toStdString();
        page.session.settle();
        QQuickItem* list = page.session.find(u"tvCategoryFallback"_s);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        page.session.screenshot(u"live-tab-categories-fallback-"_s + layout.name);
        for (int i = 0; i < 80; ++i)
            EXPECT_TRUE(tab->fallbackChannels()->channelAt(i)->title().startsWith(u"Channel 1"_s));

        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ASSERT_TRUE(ScreenSession::waitFor([&] { return page.held() == 111 && tab->fallbackExhausted(); }));
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return page.summary() == u"No categories \u00b7 111 channels"_s;
        })) << page.summary().toStdString();

        // Cleared: the grid at once, the held list gone.
        tab->setCategorySearchText(QString());
        EXPECT_FALSE(tab->categoryFallbackShown());
        EXPECT_TRUE(page.summary().startsWith(u"3 categories"_s)) << page.summary().toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return page.held() == 0; }));
        EXPECT_EQ(page.counter(), u"3"_s);

        // Nothing at all matches.
        tab->setCategorySearchText(u"zzz"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return page.fallbackSettled() && page.summary() == u"No matches"_s;
        })) << page.summary().toStdString();
        page.session.settle();
        EXPECT_EQ(page.session.texts(u"tvCategoriesEmpty"_s).value(0), u"No categories or channels match."_s);
    }
}

// Without categories the page lists every channel of the scope in pages of 80, hinted as a
// channel search; quick typing reloads once, for the last text only.
TEST(TvCategoriesFallbackScreen, WithoutCategoriesThePageListsTheChannels) {
    Page page(kLayouts[0]);
    ASSERT_TRUE(page.open(false)) << page.session.failure().toStdString();
    TvScreenState* tab = page.tab;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return page.fallbackSettled() && page.held() == 80; }));
    EXPECT_TRUE(tab->scopedCategories().isEmpty());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return page.summary() == u"80+ channels"_s; }))
        << page.summary().toStdString();
    EXPECT_EQ(page.counter(), u"80+"_s);
    QQuickItem* field = page.session.find(u"tvCategoriesSearch"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("hint").toString(), u"Search channels\u2026"_s);
    page.session.screenshot(u"live-tab-categories-no-categories-desktop"_s);

    const int loads = tab->fallbackLoads();
    for (const QString& text : {u"c"_s, u"ch"_s, u"channel 19"_s})
        tab->setCategorySearchText(text);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return tab->fallbackLoads() > loads && page.fallbackSettled(); }));
    EXPECT_EQ(tab->fallbackLoads(), loads + 1);
    // Channel 19 and 190…199.
    EXPECT_EQ(page.held(), 11);
    EXPECT_EQ(page.summary(), u"11 channels"_s);
}
