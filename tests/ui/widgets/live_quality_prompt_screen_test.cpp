// The quality question of a live channel in the program's own window, over an Xtream account
// (the fake server on 127.0.0.1) with one channel in three copies (SD, HD, FHD): in the "ask" mode the first
// watch asks; cancelling plays the first copy and stores nothing; HD picked is kept with the profile, so a
// new library plays it without asking. The explicit picker with "Remember" off changes this run only. A view
// gone while the question is open opens nothing.

#include "app/router/route_extra.h"
#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/widgets/live_quality_dialog_state.h"
#include "ui/widgets/player/player_settings_panel_state.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// A prompt of the test's own: the case needs the view to go while the question is open.
class LeavingPrompt final : public LiveQualityPrompt {
public:
    explicit LeavingPrompt(std::function<void()> leave) : m_leave(std::move(leave)) {}
    QCoro::Task<std::optional<LiveQualityAnswer>> ask(QString, QList<LiveQualityChoice>, bool) override {
        m_leave();
        co_return LiveQualityAnswer{.row = 1};
    }

private:
    std::function<void()> m_leave;
};

class LiveQualityPromptScreen : public ::testing::Test {
protected:
    void SetUp() override {
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        xtream.setLiveStreams(R"([{"stream_id":1,"name":"News SD","category_id":"1"},
                                  {"stream_id":2,"name":"News HD","category_id":"1"},
                                  {"stream_id":3,"name":"News FHD","category_id":"1"}])");
        xtream.setVodCategories("[]");
        xtream.setSeriesCategories("[]");
        xtream.setVodStreams("[]");
        xtream.setSeries("[]");
    }

    // The channel as the live list shows it, once all three copies are in its family.
    std::optional<MediaItem> channelOf(ScreenSession& session) {
        LibraryProvider* library = session.library();
        std::optional<MediaItem> found;
        QString seen;
        const bool ready = ScreenSession::waitFor([&] {
            LivePageQuery q;
            q.sourceId = sourceId;
            q.limit = 10;
            const QList<LiveListingEntry> rows = test::runTask(library->liveDb().pageListings(q));
            seen = QString::number(rows.size());
            if (rows.isEmpty()) return false;
            found = rows.first().item;
            const qsizetype variants =
                test::runTask(library->live().families().qualityVariantsForAsync(*found)).size();
            seen += u" rows, "_s + found->title() + u" listed with "_s +
                    QString::number(rows.first().variantCount) + u", variants "_s + QString::number(variants);
            return variants == 3;
        });
        if (!ready) ADD_FAILURE() << "the family is not ready: " << seen.toStdString();
        return ready ? found : std::nullopt;
    }
    bool addSource(ScreenSession& session) {
        LibraryProvider* library = session.library();
        test::runTask(library->live().families().setLiveQualityMode(LiveQualityMode::ask));
        sourceId = test::runTask(library->sources().addXtreamSource(xtream.baseUrl(), std::nullopt,
                                                                    u"Panel"_s, u"alice"_s, u"s3cret"_s))
                       .id();
        return channelOf(session).has_value();
    }
    QStringList rowTitles(ScreenSession& session) {
        QStringList out;
        for (QQuickItem* row : session.findAll(u"liveQualityRow"_s))
            if (row->isVisible()) out << row->property("title").toString();
        return out;
    }
    QQuickItem* rowTitled(ScreenSession& session, const QString& title) {
        for (QQuickItem* row : session.findAll(u"liveQualityRow"_s))
            if (row->isVisible() && row->property("title").toString() == title) return row;
        return nullptr;
    }
    MediaNavContext contextOf(ScreenSession& session, const Liveness& view) {
        return {.library = session.library(),
                .playback = session.state()->playback(),
                .router = &session.router(),
                .view = view.token()};
    }
    QString playedTitle(ScreenSession& session) {
        const auto played = mediaItemOfExtra(session.router().top().extra);
        return played ? played->title() : QString();
    }

    test::FakeXtreamServer xtream;
    QString sourceId;
};

} // namespace

TEST_F(LiveQualityPromptScreen, AskModeAsksOnceAndTheRememberedCopySurvivesANewLibrary) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addSource(session));
    const MediaItem channel = *channelOf(session);
    Liveness view;
    // The question openLivePlayback asks before it navigates.
    const auto ask = [&] {
        return promptLiveQualityIfNeeded(session.library(), view.token(), LiveQualityPrompt::current(),
                                         channel);
    };

    // Cancelled: the first copy (the library's order, best first) plays and nothing is stored.
    QCoro::Task<MediaItem> asking = ask();
    ASSERT_TRUE(waitVisible(session, u"liveQualityDialog"_s));
    EXPECT_EQ(rowTitles(session), (QStringList{u"News FHD"_s, u"News HD"_s, u"News SD"_s}));
    EXPECT_EQ(visibleText(session, u"liveQualityTitle"_s), u"Choose quality"_s);
    EXPECT_FALSE(visibleItem(session, u"liveQualityRemember"_s));
    session.screenshot(u"live-quality-prompt-desktop"_s);
    session.click(visibleItem(session, u"liveQualityCancel"_s));
    EXPECT_EQ(test::runTask(std::move(asking)).title(), u"News FHD"_s);
    EXPECT_FALSE(session.library()->live().families().hasPreferredLiveQuality(channel));

    // Asked again; HD is picked and kept.
    asking = ask();
    ASSERT_TRUE(waitVisible(session, u"liveQualityDialog"_s));
    ASSERT_TRUE(rowTitled(session, u"News HD"_s));
    session.click(rowTitled(session, u"News HD"_s));
    EXPECT_EQ(test::runTask(std::move(asking)).title(), u"News HD"_s);
    EXPECT_TRUE(session.library()->live().families().hasPreferredLiveQuality(channel));

    // A new library on the profile: the watch plays HD at once, without a question.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    const std::optional<MediaItem> again = channelOf(session);
    ASSERT_TRUE(again);
    Liveness view2;
    test::runTask(openLivePlayback(contextOf(session, view2), *again));
    EXPECT_FALSE(LiveQualityDialogState::instance().isOpen());
    ASSERT_EQ(session.router().currentPath(), u"/player"_s);
    EXPECT_EQ(playedTitle(session), u"News HD"_s);
}

TEST_F(LiveQualityPromptScreen, ThePickerWithoutRememberChangesThisRunOnly) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addSource(session));
    const MediaItem channel = *channelOf(session);
    LiveFamilies& families = session.library()->live().families();
    test::runTask(families.setPreferredLiveQuality(
        test::runTask(families.qualityVariantsForAsync(channel)).at(1))); // HD, for good
    Liveness view;

    QCoro::Task<std::optional<MediaItem>> picking =
        showLiveQualityPicker(session.library(), view.token(), LiveQualityPrompt::current(), channel);
    ASSERT_TRUE(waitVisible(session, u"liveQualityDialog"_s));
    EXPECT_TRUE(visibleItem(session, u"liveQualityRemember"_s));
    EXPECT_TRUE(visibleText(session, u"liveQualityTitle"_s).startsWith(u"Choose quality · "_s));
    session.screenshot(u"live-quality-picker-desktop"_s);
    session.click(rowTitled(session, u"News FHD"_s));
    const std::optional<MediaItem> picked = test::runTask(std::move(picking));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->title(), u"News FHD"_s);
    EXPECT_EQ(families.resolveLiveChannel(channel).title(), u"News FHD"_s);

    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    const std::optional<MediaItem> again = channelOf(session);
    ASSERT_TRUE(again);
    EXPECT_EQ(session.library()->live().families().resolveLiveChannel(*again).title(), u"News HD"_s);

    // With Remember on, the pick is the family's copy after a restart too.
    Liveness view2;
    picking = showLiveQualityPicker(session.library(), view2.token(), LiveQualityPrompt::current(), *again);
    ASSERT_TRUE(waitVisible(session, u"liveQualityDialog"_s));
    session.click(visibleItem(session, u"liveQualityRemember"_s));
    ASSERT_TRUE(ScreenSession::waitFor([] { return LiveQualityDialogState::instance().remember(); }));
    session.click(rowTitled(session, u"News SD"_s));
    ASSERT_TRUE(test::runTask(std::move(picking)));
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    const std::optional<MediaItem> third = channelOf(session);
    ASSERT_TRUE(third);
    EXPECT_EQ(session.library()->live().families().resolveLiveChannel(*third).title(), u"News SD"_s);
}

TEST_F(LiveQualityPromptScreen, AViewGoneDuringThePromptOpensNothing) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addSource(session));
    auto view = std::make_unique<Liveness>();
    LeavingPrompt prompt([&view] { view.reset(); });
    MediaNavContext ctx = contextOf(session, *view);
    ctx.qualityPrompt = &prompt;
    test::runTask(openLivePlayback(ctx, *channelOf(session)));
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
    EXPECT_FALSE(session.router().canPop());
}

// The player's settings panel on a live channel, in the desktop window: its quality page lists
// the copies under the hint and the "Remember for this channel" switch, off each time the panel
// opens. A pick with the switch off plays the copy for this run only; with it on the copy is the
// family's for good.
TEST_F(LiveQualityPromptScreen, ThePlayerQualityPageRemembersOnlyWithItsSwitch) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(addSource(session));
    LiveFamilies& families = session.library()->live().families();
    test::runTask(families.setLiveQualityMode(LiveQualityMode::auto_));
    const MediaItem channel = *channelOf(session);
    PlaybackProvider* playback = session.state()->playback();
    session.router().pushTo(u"/player"_s, channel);
    QQuickItem* panelItem = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return (panelItem = session.find(u"playerSettingsPanel"_s)) != nullptr &&
               playback->item().has_value();
    })) << session.router().currentPath().toStdString();
    auto* panel = panelItem->property("panelState").value<PlayerSettingsPanelState*>();
    ASSERT_NE(panel, nullptr);
    // The stream of the fake panel does not play: the error card lies over the video, so the
    // rows are activated as their clicks do.
    const auto rowIndex = [&](const QString& keyOrTitle) {
        const QList<PlayerSettingsRows::Row>& rows = panel->rows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].key == keyOrTitle || rows[i].title == keyOrTitle) return int(i);
        return -1;
    };
    const auto keys = [&] {
        QStringList out;
        for (const auto& r : panel->rows())
            out << r.key;
        return out.join(u", "_s).toStdString();
    };
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember ? "remember" : "this run only");
        panel->show();
        ASSERT_GE(rowIndex(u"quality"_s), 0) << keys();
        panel->activate(rowIndex(u"quality"_s));
        ASSERT_EQ(panel->page(), PlayerSettingsPage::quality) << keys();
        ASSERT_GE(panel->rows().size(), 5) << keys();
        EXPECT_EQ(panel->rows().at(0).key, u"quality:hint"_s);
        EXPECT_EQ(panel->rows().at(1).key, u"quality:remember"_s);
        EXPECT_EQ(panel->rows().at(1).title, u"Remember for this channel"_s);
        EXPECT_FALSE(panel->rows().at(1).selected) << "the switch is off when the panel opens";
        ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"playerSettingsSwitch"_s); }));
        if (remember) {
            panel->activate(rowIndex(u"quality:remember"_s));
            EXPECT_TRUE(panel->rows().at(rowIndex(u"quality:remember"_s)).selected);
            EXPECT_EQ(panel->page(), PlayerSettingsPage::quality) << "the switch keeps the page";
        }
        const QString pick = remember ? u"News SD"_s : u"News HD"_s;
        ASSERT_GE(rowIndex(pick), 0) << keys();
        panel->activate(rowIndex(pick));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return families.resolveLiveChannel(channel).title() == pick; }));
        EXPECT_EQ(families.hasPreferredLiveQuality(channel), remember);
        panel->close();
    }
}
