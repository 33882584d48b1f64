/*
 * Runs the tracker-shell predicates and the source-label lookup over tables of hand-built media
 * items. The first test pins when an item counts as a shell and of which kind, the second which
 * tracker name it then shows. Both results depend on tags and on the prefix of the id, and a
 * usable way to play the item overrides them for the predicates.
 */
#include "models/trackers/tracker_list_shells.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// The server and source ids stay unset here, so an item that needs them has to fill in
// MediaItem::Data itself, as the Plex cases do.
MediaItem item(const QString& id, QStringList tags, const QString& playUrl = {},
               MediaOrigin origin = MediaOrigin::url) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"T"_s;
    d.playUrl = playUrl;
    d.origin = origin;
    d.tags = std::move(tags);
    return MediaItem(d);
}

TEST(TrackerListShells, ThePredicatesFollowTagsAndPrefixes) {
    struct Case {
        MediaItem item;
        bool simklWatching, simklPlan, betaWatching, betaPlan, shell;
    };
    // With both a server item id and a source id the item is no shell, although its id starts with
    // "plex-watchlist:". The copy that loses only sourceId becomes one.
    MediaItem::Data plex;
    plex.id = u"plex-watchlist:1"_s;
    plex.title = u"T"_s;
    plex.origin = MediaOrigin::plex;
    plex.serverItemId = u"99"_s;
    plex.sourceId = u"px"_s;
    MediaItem::Data plexNoSource = plex;
    plexNoSource.sourceId.reset();
    // The first row's play address turns every predicate off despite its tag, while the three
    // blanks in the "simkl:1" row count as no address. An item tagged for both SIMKL and Trakt is
    // still a shell, but not a SIMKL watching one.
    const QList<Case> cases{
        {item(u"x"_s, {u"simkl-watching"_s}, u"http://a/b"_s), false, false, false, false, false},
        {item(u"simkl-plan:123"_s, {}), false, true, false, false, true},
        {item(u"betaseries-plan:9"_s, {}), false, false, false, true, true},
        {item(u"betaseries:9"_s, {}), false, false, true, false, true},
        {item(u"x"_s, {u"simkl-watching"_s, u"trakt-watchlist"_s}), false, false, false, false, true},
        {item(u"simkl:1"_s, {}, u"   "_s), true, false, false, false, true},
        {MediaItem(plex), false, false, false, false, false},
        {MediaItem(plexNoSource), false, false, false, false, true},
        {item(u"letterboxd:k"_s, {}), false, false, false, false, true},
        {item(u"local"_s, {}), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.item.id().toStdString();
        EXPECT_EQ(isSimklWatchingShell(c.item), c.simklWatching) << name;
        EXPECT_EQ(isSimklPlanShell(c.item), c.simklPlan) << name;
        EXPECT_EQ(isBetaseriesWatchingShell(c.item), c.betaWatching) << name;
        EXPECT_EQ(isBetaseriesPlanShell(c.item), c.betaPlan) << name;
        EXPECT_EQ(isTrackerListShell(c.item), c.shell) << name;
    }
}

TEST(TrackerListShells, AShellsSourceLabelIsItsTracker) {
    // The last row shows that the label needs no shell: an item that matches no tracker gets the
    // general "Watchlist".
    const struct {
        MediaItem item;
        QString label;
    } cases[] = {
        {item(u"simkl:1"_s, {}), u"SIMKL"_s},
        {item(u"simkl-plan:2"_s, {}), u"SIMKL"_s},
        // Tags before prefixes within a tracker; trackers in their order.
        {item(u"trakt:3"_s, {u"simkl-watching"_s}), u"SIMKL"_s},
        {item(u"x"_s, {u"trakt-watchlist"_s}), u"Trakt"_s},
        {item(u"plex-watchlist:4"_s, {}), u"Plex"_s},
        {item(u"letterboxd:k"_s, {}), u"Letterboxd"_s},
        {item(u"x"_s, {u"serializd-watchlist"_s}), u"Serializd"_s},
        {item(u"betaseries-plan:9"_s, {}), u"BetaSeries"_s},
        {item(u"other"_s, {}), u"Watchlist"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackerShellSourceLabel(c.item), c.label) << c.item.id().toStdString();
}

} // namespace
} // namespace zelv
