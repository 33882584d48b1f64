// The actions menu of a channel row of the live tab, through the program's own interface: the
// fake Xtream server on 127.0.0.1 offers a channel in two copies (HD and SD) and a channel of
// one copy. The menu of a row offers its quality and no details or list rows; for
// the two-copy channel the quality sheet lists both copies, ticks the one that plays and, with
// "Remember for this channel" on, saves the pick; for the single copy it says there is no other.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/live_quality_dialog_state.h"
#include "ui/widgets/media_item_menus.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

class LiveChannelMenu : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        xtream.setLiveStreams(R"([{"stream_id":1,"name":"Alpha HD","category_id":"1"},
                                  {"stream_id":2,"name":"Alpha SD","category_id":"1"},
                                  {"stream_id":3,"name":"Solo","category_id":"1"}])");
        xtream.setVodCategories("[]");
        xtream.setSeriesCategories("[]");
    }
    void TearDown() override {
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // The rows' tile of the channel whose title starts so.
    static QQuickItem* rowOf(ScreenSession& session, const QString& title) {
        for (QQuickItem* row : session.findAll(u"tvChannelRow"_s))
            if (row->isVisible() && row->property("title").toString().startsWith(title)) return row;
        return nullptr;
    }
    static QQuickItem* actionRow(ScreenSession& session, const QString& startsWith) {
        for (QQuickItem* row : session.findAll(u"actionRow"_s))
            if (row->isVisible() && row->property("label").toString().startsWith(startsWith)) return row;
        return nullptr;
    }

    test::FakeXtreamServer xtream;
    QByteArray m_oldInProcess;
};

TEST_F(LiveChannelMenu, TheQualityRowOpensTheSheetOfTheChannelsCopies) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    test::runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Copies"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return lib->live().hasLiveDb() &&
                   test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"News"_s}))
                           .size() >= 2;
        },
        120000))
        << "the playlist did not sync";
    session.router().go(u"/tv"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"TvScreen"_s) != nullptr; }));
    auto* tab = session.find(u"TvScreen"_s)->findChild<TvScreenState*>();
    ASSERT_NE(tab, nullptr);
    tab->chooseChip(u"All"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return rowOf(session, u"Alpha"_s) && rowOf(session, u"Solo"_s); }));
    session.settle();

    // The menu of the two-copy channel: its quality with the count, no details or list rows.
    session.click(rowOf(session, u"Alpha"_s), Qt::RightButton);
    ASSERT_TRUE(waitVisible(session, u"mediaItemActionsMenu"_s));
    const QStringList labels = session.texts(u"actionLabel"_s);
    ASSERT_NE(actionRow(session, u"Quality"_s), nullptr) << labels.join(u", "_s).toStdString();
    EXPECT_EQ(actionRow(session, u"Quality"_s)->property("label").toString(), u"Quality · 2 versions"_s);
    EXPECT_FALSE(labels.contains(u"Details"_s)) << labels.join(u", "_s).toStdString();
    ASSERT_TRUE(session.waitStill(actionRow(session, u"Quality"_s)));
    session.click(actionRow(session, u"Quality"_s));

    // The dialog: both copies, the one that plays ticked.
    ASSERT_TRUE(waitVisible(session, u"liveQualityDialog"_s));
    EXPECT_EQ(visibleItem(session, u"mediaItemActionsMenu"_s), nullptr);
    EXPECT_TRUE(visibleText(session, u"liveQualityTitle"_s).startsWith(u"Choose quality · "_s));
    QList<QQuickItem*> rows;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        rows.clear();
        for (QQuickItem* r : session.findAll(u"liveQualityRow"_s))
            if (r->isVisible()) rows.append(r);
        return rows.size() == 2;
    }));
    QStringList titles;
    int ticked = 0;
    QQuickItem* sd = nullptr;
    for (QQuickItem* r : rows) {
        titles.append(r->property("title").toString());
        ticked += r->property("current").toBool() ? 1 : 0;
        if (r->property("title").toString() == u"Alpha SD"_s) sd = r;
    }
    EXPECT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles.contains(u"Alpha HD"_s)) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(ticked, 1);
    ASSERT_NE(sd, nullptr);
    EXPECT_FALSE(sd->property("current").toBool()) << "the automatic choice is the better copy";
    session.settle();
    session.screenshot(u"live-quality-dialog-desktop"_s);

    // Remembered, the SD copy becomes the channel's saved choice.
    session.click(visibleItem(session, u"liveQualityRemember"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return LiveQualityDialogState::instance().remember(); }));
    session.click(sd);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"liveQualityDialog"_s) == nullptr; }));
    const QList<MediaItem> news =
        test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"News"_s}));
    std::optional<MediaItem> alpha;
    for (const MediaItem& c : news)
        if (c.title().startsWith(u"Alpha"_s)) alpha = c;
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return lib->live().families().hasPreferredLiveQuality(*alpha); }));
    EXPECT_EQ(lib->live().families().resolveLiveChannel(*alpha).title(), u"Alpha SD"_s);

    // A channel of one copy: the row is there, and it says there is no other quality.
    session.click(rowOf(session, u"Solo"_s), Qt::RightButton);
    ASSERT_TRUE(waitVisible(session, u"mediaItemActionsMenu"_s));
    ASSERT_NE(actionRow(session, u"Quality"_s), nullptr);
    EXPECT_EQ(actionRow(session, u"Quality"_s)->property("label").toString(), u"Quality"_s);
    ASSERT_TRUE(session.waitStill(actionRow(session, u"Quality"_s)));
    session.click(actionRow(session, u"Quality"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.texts(u"messageText"_s).contains(u"No other qualities for this EPG id"_s); }));
    EXPECT_EQ(visibleItem(session, u"liveQualityDialog"_s), nullptr);
}

} // namespace
