// The side panels' rules: how far back the channel guide reaches, where the episode list
// scrolls, and the panels over a playback state with nothing open.

#include "foundation/async/promise.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/tv/tv_player_panels.h"

#include <map>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(TvPlayerPanelsRules, EarlierProgrammesByCatchupDays) {
    struct Case {
        int64_t days;
        int earlier;
    } cases[] = {{-1, 8}, {0, 8}, {1, 12}, {2, 12}, {3, 18}, {5, 30}, {8, 48}, {14, 48}, {30, 48}};
    for (const Case& c : cases)
        EXPECT_EQ(tvGuideEarlierPrograms(c.days), c.earlier) << c.days;
}

TEST(TvPlayerPanelsRules, EpisodeListOffset) {
    EXPECT_DOUBLE_EQ(tvEpisodeScrollOffset(4, 2000), 304);
    EXPECT_DOUBLE_EQ(tvEpisodeScrollOffset(4, 100), 100) << "a shorter list scrolls to its end";
    EXPECT_DOUBLE_EQ(tvEpisodeScrollOffset(0, 2000), 0);
    EXPECT_DOUBLE_EQ(tvEpisodeScrollOffset(3, -5), 0);
}

TEST(TvPlayerPanelsTest, NothingPlaying) {
    PlaybackProvider playback;
    TvEpisodePickerState picker;
    picker.setPlayback(&playback);
    picker.start();
    EXPECT_FALSE(picker.loading());
    EXPECT_EQ(picker.error(), u"Not an episode"_s);
    EXPECT_TRUE(picker.episodes().isEmpty());

    TvRelatedOverlayState related;
    related.setPlayback(&playback);
    EXPECT_TRUE(related.suggestions().isEmpty());

    TvEpgOverlayState guide;
    guide.setPlayback(&playback);
    EXPECT_FALSE(guide.hasChannel());
    EXPECT_TRUE(guide.programmes().isEmpty());
    EXPECT_EQ(guide.emptyText(), u"No guide entries for this channel yet."_s);
}

// Each query's answer is held until the test lets it go, in any order.
struct HeldSearches {
    std::map<QString, Promise<QList<MediaItem>>> pending;
    TvLibrarySearchState::Search search() {
        return [this](QString query, int) -> QCoro::Task<QList<MediaItem>> {
            Promise<QList<MediaItem>> answer = pending[query];
            co_return co_await answer.future();
        };
    }
    void answer(const QString& query, const QString& title) {
        pending[query].complete({MediaItem(
            {.id = title, .title = title, .playUrl = u"http://127.0.0.1/x"_s, .kind = MediaKind::vod})});
    }
};

QStringList titlesOf(const TvLibrarySearchState& state) {
    QStringList out;
    for (const MediaItem& item : state.results())
        out << item.title();
    return out;
}

TEST(TvLibrarySearchTest, OnlyTheLatestTextsSearchCounts) {
    HeldSearches held;
    TvLibrarySearchState state;
    state.setSearch(held.search());

    state.runSearch(u"  dar "_s);
    EXPECT_EQ(state.query(), u"dar"_s);
    EXPECT_TRUE(state.searching());
    state.runSearch(u"dark"_s);
    // The earlier search ends late: dropped, the spinner stays.
    held.answer(u"dar"_s, u"Darling"_s);
    EXPECT_TRUE(state.results().isEmpty());
    EXPECT_TRUE(state.searching());
    held.answer(u"dark"_s, u"Dark Matter"_s);
    EXPECT_EQ(titlesOf(state), QStringList{u"Dark Matter"_s});
    EXPECT_FALSE(state.searching());

    // Spaces clear the results; a search still running then is dropped too.
    state.runSearch(u"darker"_s);
    state.runSearch(u"   "_s);
    EXPECT_EQ(state.query(), QString());
    EXPECT_FALSE(state.searching());
    EXPECT_TRUE(state.results().isEmpty());
    held.answer(u"darker"_s, u"Darker"_s);
    EXPECT_TRUE(state.results().isEmpty());
    EXPECT_FALSE(state.searching());
}

} // namespace
} // namespace zelv::test
