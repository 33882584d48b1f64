// The guide grid's prefetch against a provider, through the program's own interface: the fake
// Xtream server on 127.0.0.1 lists 60 live channels and answers every short guide with a
// programme on now and the next. The grid asks the server for the channels in reach once each;
// scrolled to the end it asks for the rows that came in reach and no others, and scrolled back
// it asks nothing again. The grid at the phone layout, screenshot.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/live_guide.h"
#include "support/screens/screen_queries.h"
#include "ui/models/live_channel_list_model.h"
#include "ui/screens/live/tv_screen_state.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"
#include "ui/widgets/guide_grid_rules.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;

namespace {

constexpr int kChannels = 60;

class GuideGridPrefetch : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"Stations"}])");
        std::string streams = "[";
        for (int i = 1; i <= kChannels; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Station %02d", i);
            streams += (i > 1 ? "," : "") + std::string(R"({"stream_id":)") + std::to_string(i) +
                       R"(,"name":")" + name + R"(","category_id":"1","epg_channel_id":"st)" +
                       std::to_string(i) + "\"}";
        }
        xtream.setLiveStreams(streams + "]");
        xtream.setVodCategories("[]");
        xtream.setSeriesCategories("[]");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        xtream.setShortEpg(R"({"epg_listings":[{"start_timestamp":)" + std::to_string(now - 1200) +
                           R"(,"stop_timestamp":)" + std::to_string(now + 2400) +
                           R"(,"title":"On now"},{"start_timestamp":)" + std::to_string(now + 2400) +
                           R"(,"stop_timestamp":)" + std::to_string(now + 6000) + R"(,"title":"Up next"}]})");
    }
    void TearDown() override {
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // The short guides asked for, by stream id.
    std::map<std::string, int> guideAsks() const {
        std::map<std::string, int> out;
        for (const auto& r : xtream.seenRequests())
            if (r.action == "get_short_epg") ++out[r.streamId];
        return out;
    }
    static std::set<std::string> streamsOfRows(GuideGridController* c, int first, int last) {
        std::set<std::string> out;
        for (int i = first; i < last; ++i)
            out.insert(c->rows()->channelAt(i)->streamId().value_or(QString()).toStdString());
        return out;
    }
    static std::set<std::string> keysOf(const std::map<std::string, int>& asks) {
        std::set<std::string> out;
        for (const auto& [id, n] : asks)
            out.insert(id);
        return out;
    }
    // No prefetch waits and every requested channel has its boxes.
    static bool settled(GuideGridController* c) {
        if (c->prefetchPending()) return false;
        for (int i = 0; i < c->count(); ++i)
            if (c->requestedGuideKeys().contains(EpgGuides::guideKeyFor(*c->rows()->channelAt(i))) &&
                c->cellsAt(i).isEmpty())
                return false;
        return true;
    }

    test::FakeXtreamServer xtream;
    QByteArray m_oldInProcess;
};

TEST_F(GuideGridPrefetch, TheGridAsksOncePerChannelInReach) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    test::runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Stations"_s, u"alice"_s,
                                                 u"s3cret"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return lib->live().hasLiveDb() &&
                   test::runTask(lib->live().pages().pageLiveChannels({.limit = 100})).size() == kChannels;
        },
        120000))
        << "the channels did not sync";
    const test::LiveGuide guide = test::openLiveGuide(session, kChannels);
    GuideGridController* c = guide.grid;
    ASSERT_NE(c, nullptr);
    auto* cells = qobject_cast<GuideGridItem*>(visibleItem(session, u"epgGuideCells"_s));
    ASSERT_NE(cells, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return c->count() == kChannels; }));
    auto* column = visibleItem(session, u"epgGuideChannels"_s);
    ASSERT_NE(column, nullptr);

    // At the top: the rows in reach, each asked once (the tab's own list asks too, for fewer).
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !c->requestedGuideKeys().isEmpty() && settled(c); }, 30000));
    const double rowHeight = c->rowHeight();
    const GuideGridRules::RowRange top =
        GuideGridRules::prefetchRows(0, column->height(), rowHeight, kChannels);
    // The grid's batch is at most 18 rows; whether the tab's list asked first decides where it
    // starts, so every row of its first batch and none out of reach.
    const std::set<std::string> firstBatch =
        streamsOfRows(c, 0, std::min(top.last, GuideGridRules::kPrefetchBatch));
    const std::set<std::string> inReach = streamsOfRows(c, 0, top.last);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::set<std::string> asked = keysOf(guideAsks());
            return std::includes(asked.begin(), asked.end(), firstBatch.begin(), firstBatch.end());
        },
        30000))
        << guideAsks().size();
    const std::set<std::string> asked = keysOf(guideAsks());
    EXPECT_TRUE(std::includes(inReach.begin(), inReach.end(), asked.begin(), asked.end()))
        << asked.size() << " asked, " << inReach.size() << " in reach";
    for (const auto& [id, n] : guideAsks())
        EXPECT_EQ(n, 1) << "stream " << id;
    ASSERT_TRUE(c->cellsAt(0).size() >= 2);
    EXPECT_EQ(c->cellsAt(0).at(0).program.title(), u"On now"_s);

    // Scrolled to the end: once it stops, the rows now in reach and nothing else.
    const std::set<std::string> askedAtTheTop = keysOf(guideAsks());
    xtream.resetCounts();
    const double end = column->property("contentHeight").toDouble() - column->height();
    ASSERT_GT(end, 0);
    column->setProperty("contentY", end);
    session.settle();
    // The live tab's header scrolls away with the rows and the column grows into its place: the
    // reach is the column's once that is done.
    QQuickItem* header = visibleItem(session, u"tvHeader"_s);
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return header->y() == -header->height(); })) << header->y();
    session.settle();
    const GuideGridRules::RowRange bottom = GuideGridRules::prefetchRows(
        column->property("contentY").toDouble(), column->height(), rowHeight, kChannels);
    ASSERT_GT(bottom.first, top.last) << "the end is out of the first reach";
    const std::set<std::string> wanted = streamsOfRows(c, bottom.first, bottom.last);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return keysOf(guideAsks()) == wanted && settled(c); }, 30000))
        << guideAsks().size() << " asked, " << wanted.size() << " wanted";
    for (const auto& [id, n] : guideAsks())
        EXPECT_EQ(n, 1) << "stream " << id;
    EXPECT_FALSE(c->cellsAt(kChannels - 1).isEmpty());
    session.settle();
    session.screenshot(u"guide-grid-prefetch-end-desktop"_s);

    // Back at the top nothing is asked again.
    xtream.resetCounts();
    column->setProperty("contentY", 0);
    session.settle();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return settled(c); }));
    c->prefetchVisibleGuides();
    session.settle();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return settled(c); }));
    // Rows of the first reach past the first batch may be asked now, if no prefetch ran at the
    // top before the scroll; nothing asked before is asked again.
    for (const auto& [id, n] : guideAsks()) {
        EXPECT_EQ(n, 1) << "stream " << id;
        EXPECT_FALSE(askedAtTheTop.contains(id)) << "stream " << id << " asked again";
        EXPECT_TRUE(inReach.contains(id)) << "stream " << id << " out of reach";
    }

    // The grid at the phone layout: the channel column and the boxes still drawn.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 860);
    session.settle();
    session.settle();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return cells->drawnTitles().contains(u"On now"_s); }))
        << cells->drawnTitles().join(u", "_s).toStdString() << " | " << cells->width() << "x"
        << cells->height() << " at " << cells->contentX() << "," << cells->contentY();
    EXPECT_LT(column->width(), 412);
    EXPECT_GT(cells->width(), 0);
    session.screenshot(u"guide-grid-phone"_s);
}

} // namespace
