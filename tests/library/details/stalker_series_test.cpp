// A portal's series through the library, against the fake Stalker portal on 127.0.0.1: the
// seasons the portal lists under the library's own title, the episodes as playable items that
// carry the portal's command, and the next and previous episodes across the season boundary.

#include "foundation/network/dns_fallback_http_client.h"
#include "library/core/library_test_env.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "support/fake_stalker_server.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Fixture that runs a real LibraryProvider against the local portal. SetUp registers one Stalker
// source and a catalogue holding a single series shell, and each test then loads that shell's
// seasons through the provider.
class StalkerSeriesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        // A real HTTP client is needed here because the portal answers over a socket.
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = portal.url(u"/stalker_portal/c/"_s);
        f.username = u"00-1a-79-12-34-56"_s;
        f.password = u"SN123"_s;
        lib->sources().setSources({sourceOf(u"st"_s, IptvSourceType::stalker, u"Portal"_s, f)});
        lib->sources().markSourceListLoaded();
        MediaItem::Data d = itemOf(u"stalker-series-77"_s, MediaOrigin::iptvStalker, u"st"_s).data();
        d.title = u"The Long Road"_s;
        // The shell has no address of its own, so a playable address can only come from an
        // episode.
        d.playUrl = QString();
        d.kind = MediaKind::series;
        // Only the part before the colon goes to the portal: "77:3" is requested as movie_id 77,
        // which the first test checks.
        d.streamId = u"77:3"_s;
        show = MediaItem(std::move(d));
        lib->setCatalog({show});
    }
    void TearDown() override {
        // Disposal is a task, so it is run to its end while the provider and the base environment
        // still exist. Only then is the provider destroyed.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    FakeStalkerServer portal;
    std::unique_ptr<LibraryProvider> lib;
    MediaItem show;
};

TEST_F(StalkerSeriesTest, ThePortalsSeasonsPlayAndLeadFromOneEpisodeToTheNext) {
    // The "series" array holds the episode numbers, and "cmd" belongs to the whole season. This
    // reply gives three episodes, s1:1, s1:2 and s2:1, and the first two share /media/s1.mpg, so
    // the id is what tells them apart.
    portal.setSeriesSeasons(R"({"data":[{"id":"s1","name":"P-77-S1","cmd":"/media/s1.mpg","series":[1,2]},)"
                            R"({"id":"s2","name":"P-77-S2","cmd":"/media/s2.mpg","series":[1]}]})");
    const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(show));
    EXPECT_EQ(portal.lastParam("get_ordered_list", "movie_id"), "77");
    // The portal's name is a code: the library's title is shown.
    EXPECT_EQ(info.name(), u"The Long Road"_s);
    // The size checks are ASSERTs because the code below indexes into these lists, and a short
    // list would be read out of bounds.
    ASSERT_EQ(info.seasons().size(), 2);
    ASSERT_EQ(info.seasons()[0].episodes().size(), 2);
    ASSERT_EQ(info.seasons()[1].episodes().size(), 1);

    EpisodePlayback& playback = lib->details().episodes();
    const std::optional<MediaItem> first = playback.episodeMediaItem(info.seasons()[0].episodes()[0], show);
    ASSERT_TRUE(first);
    // The command is the play address, so the item is the episode itself.
    EXPECT_EQ(first->id(), u"s1:1"_s);
    EXPECT_EQ(first->playUrl(), u"/media/s1.mpg"_s);
    EXPECT_EQ(first->origin(), MediaOrigin::iptvStalker);
    EXPECT_EQ(first->sourceId(), u"st"_s);
    EXPECT_EQ(first->seasonNumber(), 1);
    EXPECT_EQ(first->episodeNumber(), 1);

    EpisodeNavigation& nav = lib->details().navigation();
    const struct {
        const char* name;
        // Both are zero-based positions in the loaded lists, while ids count episodes from 1:
        // season 0, index 1 is s1:2.
        int season, index;
        QString next, previous; // empty: none
    } cases[] = {
        {"within the season", 0, 0, u"s1:2"_s, QString()},
        {"the last of season 1 leads into season 2", 0, 1, u"s2:1"_s, u"s1:1"_s},
        {"the last of the series", 1, 0, QString(), u"s1:2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MediaItem> item =
            playback.episodeMediaItem(info.seasons()[c.season].episodes()[c.index], show);
        ASSERT_TRUE(item);
        // Navigation receives the episode alone, without the show or the loaded info, so the item
        // must carry enough to lead back to its series.
        const std::optional<MediaItem> next = runTask(nav.nextEpisodeItem(*item));
        // A missing neighbour becomes an empty string, so one comparison covers both a wrong
        // episode and an unexpected one at either end of the series.
        EXPECT_EQ(next ? next->id() : QString(), c.next);
        if (next) EXPECT_FALSE(next->playUrl().isEmpty());
        const std::optional<MediaItem> previous = runTask(nav.previousEpisodeItem(*item));
        EXPECT_EQ(previous ? previous->id() : QString(), c.previous);
    }
}

TEST_F(StalkerSeriesTest, AFailingPortalReachesTheSeriesScreen) {
    portal.refuse("get_ordered_list", 10);
    // The failure has to come out of the task as an exception. A load that swallowed it and
    // returned a SeriesInfo without seasons would fail here.
    EXPECT_THROW(runTask(lib->details().series().loadSeriesInfo(show)), std::exception);
}

} // namespace
} // namespace zelv::test
