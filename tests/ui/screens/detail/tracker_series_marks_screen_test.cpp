// A series' tracker status in the program's window: a SIMKL sync left "watching, 3 of 6, next
// S02E01 halfway" and a guessed season-1 episode. Opening the series from its Xtream server marks
// the first season's episodes watched on the series page; History and Continue Watching show
// S02E01 alone.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/tracker_status_entry.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/media_item_navigation.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <string>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Joins the series details by hand as JSON: two seasons of three episodes, six in all, the total
// the tracker status names. An episode's id is "42", then the season, then the number, so S01E01
// is 4211 and S02E01 is 4221; the test below looks episodes up by these ids.
std::string seriesInfo42() {
    std::string episodes;
    for (int s = 1; s <= 2; ++s) {
        // The comma goes before every entry but the first, which keeps the JSON valid. The
        // std::string is needed because two plain literals can't be joined with +.
        episodes += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + "\":[";
        for (int e = 1; e <= 3; ++e)
            episodes += (e > 1 ? "," : "") + std::string(R"({"id":"42)") + std::to_string(s) +
                        std::to_string(e) + R"(","episode_num":)" + std::to_string(e) + R"(,"title":"S)" +
                        std::to_string(s) + "E" + std::to_string(e) + R"(","container_extension":"mkv"})";
        episodes += "]";
    }
    return R"({"info":{"name":"Forty-Two","plot":"A show"},"episodes":{)" + episodes + "}}";
}

// The visible episode cards: id to watched.
QMap<QString, bool> cards(ScreenSession& session) {
    // Hidden cards are left out, so the map holds just the season on show and is empty until cards
    // appear.
    QMap<QString, bool> out;
    for (QQuickItem* card : session.findAll(u"episodeCard"_s))
        if (card->isVisible())
            out.insert(card->property("episodeId").toString(), card->property("watched").toBool());
    return out;
}

} // namespace

TEST(TrackerSeriesMarksScreen, SeriesPageHistoryAndContinueWatching) {
    test::FakeXtreamServer xtream;
    xtream.setAccount("alice", "s3cret");
    xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
    xtream.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
    xtream.setSeriesInfo("42", seriesInfo42());
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    // The task runs to its end here, because the series item below needs the id of the stored
    // source.
    const IptvSource source =
        test::runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"A"_s, u"alice"_s,
                                                     u"s3cret"_s, SourceAddOptions{.epgEnabled = false}));

    // As a SIMKL sync leaves them.
    lib->startup().sectionState().trackers.statuses = {
        TrackerStatusEntry(u"simkl"_s, TrackerStatusKind::watching, u"Forty-Two"_s,
                           {.tmdbId = 1399,
                            .progress = 0.5,
                            .seasonNumber = 2,
                            .episodeNumber = 1,
                            .watchedEpisodes = 3,
                            .totalEpisodes = 6})};
    // The guess names S01E05, an episode the server doesn't list: its season 1 ends at 3. It
    // shares the series id 42 with the real episodes.
    MediaItem::Data guess;
    guess.id = u"tracker-ep:42:s1e5"_s;
    guess.title = u"Forty-Two · S01E05"_s;
    guess.seasonNumber = 1;
    guess.episodeNumber = 5;
    guess.seriesId = u"42"_s;
    guess.lastWatchedAt = lib->clock().now();
    guess.tags = {u"continue-up-next"_s, u"tracker-guess"_s};
    lib->history().setHistory({MediaItem(std::move(guess))});

    // The item must agree with three things set up above: the source's id, the server's series 42
    // and the status's TMDB id 1399.
    MediaItem::Data d;
    d.id = u"series-42"_s;
    d.title = u"Forty-Two"_s;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = source.id();
    d.streamId = u"42"_s;
    d.seriesId = u"42"_s;
    d.tmdbId = 1399;
    const MediaItem series(std::move(d));
    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(series));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !cards(session).isEmpty(); })) << "no episode cards";
    // The first season holds the marks; its chip is the first.
    if (!cards(session).contains(u"4211"_s)) {
        // The page may open on another season, such as the second, where the next episode is; then
        // 4211 has no visible card until the first chip is clicked.
        const QList<QQuickItem*> chips = session.findAll(u"seasonChip"_s);
        ASSERT_FALSE(chips.isEmpty());
        session.click(chips.first());
    }
    // value() gives false for an id that isn't there, so this waits both for the season's cards to
    // appear and for their marks. Three watched episodes cover 4211 to 4213 exactly.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const QMap<QString, bool> c = cards(session);
        return c.value(u"4211"_s) && c.value(u"4212"_s) && c.value(u"4213"_s);
    })) << cards(session).keys().join(u',').toStdString();
    session.settle();
    session.screenshot(u"tracker-series-marks"_s);
    // The history holds S02E01 alone, the guess gone.
    ASSERT_EQ(lib->history().history().size(), 1);
    // Season 2, episode 1: the real episode's id, not the guess's.
    EXPECT_EQ(lib->history().history().first().id(), u"4221");

    session.router().go(u"/history"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        int shown = 0;
        // A visible entry adds 1 and a hidden one 0.
        for (QQuickItem* item : session.findAll(u"historyEntry"_s))
            shown += item->isVisible();
        return shown == 1;
    }));
    session.screenshot(u"tracker-series-history"_s);

    session.router().go(u"/home"_s);
    // Declared outside the wait so that the titles of the last try can be checked afterwards.
    QStringList shown;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* row = session.find(u"shelfRow_continue"_s);
        // Each try starts afresh, or titles would pile up over repeated tries.
        shown.clear();
        // Other shelves may use the same tile name, so only tiles inside the continue row count.
        // Without the row the list is empty and the wait goes on.
        for (QQuickItem* tile : row ? session.findAll(u"mediaTile"_s) : QList<QQuickItem*>{})
            if (tile->isVisible() && row->isAncestorOf(tile)) shown << tile->property("title").toString();
        return !shown.isEmpty();
    }));
    // The wait ends at the first tile or more; a second one fails here, with the titles in the
    // message.
    EXPECT_EQ(shown.size(), 1) << shown.join(u',').toStdString();
    session.screenshot(u"tracker-series-continue"_s);
}
