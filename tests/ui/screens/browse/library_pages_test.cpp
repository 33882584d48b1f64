/*
 * Checks the logic behind the library pages without opening a window: which titles a genre page
 * keeps, how stored ids become a list of items, and what an offline copy shows as text and
 * picture. Each test passes hand-built items straight to the function under test and compares what
 * comes back, so no database, server or session takes part. The tests share no state and can run
 * in any order.
 */
#include "ui/screens/browse/collections_state.h"
#include "ui/screens/browse/downloaded_series_state.h"
#include "ui/screens/browse/genre_browse_state.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the items, so one list comparison checks both which items came through and
// their sequence.
QStringList titles(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out << i.title();
    return out;
}

} // namespace

TEST(GenreBrowseState, FiltersByOwnOrCachedGenresAndTheWatchedLine) {
    // Channel carries the Drama genre, so under Drama its kind alone can keep it out; Replay has
    // no genre, so the unfiltered case is the one that tests its kind.
    const QList<MediaItem> content = {
        MediaItem(
            {.id = u"a"_s, .title = u"Own"_s, .playUrl = u"x"_s, .progress = 0.89, .genres = {u"Drama"_s}}),
        MediaItem({.id = u"b"_s,
                   .title = u"Watched"_s,
                   .playUrl = u"x"_s,
                   .progress = 0.90,
                   .genres = {u"Drama"_s}}),
        // Its own list lacks the genre; the details loaded under its details id have it.
        MediaItem({.id = u"c"_s, .title = u"Cached"_s, .playUrl = u"x"_s, .detailsId = u"d-c"_s}),
        MediaItem({.id = u"d"_s, .title = u"Other"_s, .playUrl = u"x"_s, .genres = {u"Comedy"_s}}),
        MediaItem({.id = u"e"_s,
                   .title = u"Channel"_s,
                   .playUrl = u"x"_s,
                   .kind = MediaKind::live,
                   .genres = {u"Drama"_s}}),
        MediaItem({.id = u"f"_s, .title = u"Replay"_s, .playUrl = u"x"_s, .kind = MediaKind::catchup}),
    };
    // Keyed by the details id, not the item id: item c is found through d-c, and without this
    // entry Cached would drop out of both Drama cases.
    QMap<QString, MediaDetails> details;
    details.insert(u"d-c"_s, MediaDetails({.id = u"d-c"_s, .genres = {u"Drama"_s}}));
    struct Case {
        QString genre;
        bool hide;
        QStringList expected;
    };
    // An empty genre means All. A genre that no title has gives an empty list, with no fallback to
    // All.
    const Case cases[] = {
        // Live and catch-up never show, even under All.
        {{}, false, {u"Own"_s, u"Watched"_s, u"Cached"_s, u"Other"_s}},
        {u"Drama"_s, false, {u"Own"_s, u"Watched"_s, u"Cached"_s}},
        // 89 % stays, 90 % counts as watched.
        {u"Drama"_s, true, {u"Own"_s, u"Cached"_s}},
        {u"Western"_s, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(GenreBrowseState::filterTitles(content, details, c.genre, c.hide)), c.expected)
            << c.genre.toStdString() << " " << c.hide;
}

TEST(CollectionsState, IdsThatNoLongerResolveAreSkippedInOrder) {
    // The title is the id in upper case, so the expected A, B, C can come only from items this
    // lookup returned, not from the ids themselves.
    const auto lookup = [](const QString& id) -> std::optional<MediaItem> {
        if (id.startsWith(u"gone")) return std::nullopt;
        return MediaItem({.id = id, .title = id.toUpper(), .playUrl = u"x"_s});
    };
    EXPECT_EQ(titles(CollectionsState::resolve({u"a"_s, u"gone1"_s, u"b"_s, u"gone2"_s, u"c"_s}, lookup)),
              (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // A playlist whose first id is gone starts with its second.
    EXPECT_EQ(titles(CollectionsState::resolve({u"gone"_s, u"b"_s}, lookup)).value(0), u"B"_s);
    // When no id resolves the result is an empty list, not a list holding a blank item.
    EXPECT_TRUE(CollectionsState::resolve({u"gone"_s}, lookup).isEmpty());
}

TEST(OfflineCopies, DetailLine) {
    // The expected lines below are English, so they hold only while this catalogue is the English
    // one.
    const AppLocalizations& l10n = uiLocalization().catalogue();
    struct Case {
        MediaItem item;
        QString line;
    };
    // The first case shows the full order: season 1 and episode 2 become S01E02, then the subtitle
    // with its outer spaces trimmed, the date, and last the origin.
    const Case cases[] = {
        {MediaItem({.id = u"1"_s,
                    .title = u"E"_s,
                    .playUrl = u"/f"_s,
                    .origin = MediaOrigin::download,
                    .subtitle = u" Pilot "_s,
                    .seasonNumber = 1,
                    .episodeNumber = 2,
                    .releaseDate = u"2021-03-04"_s}),
         u"S01E02 · Pilot · 2021-03-04 · Downloaded"_s},
        // The date already in the subtitle is not repeated.
        {MediaItem({.id = u"2"_s,
                    .title = u"E"_s,
                    .playUrl = u"/f"_s,
                    .origin = MediaOrigin::download,
                    .subtitle = u"Aired 2021-03-04"_s,
                    .releaseDate = u"2021-03-04"_s}),
         u"Aired 2021-03-04 · Downloaded"_s},
        // A season without an episode gives no code; an imported file says so.
        {MediaItem({.id = u"3"_s,
                    .title = u"F"_s,
                    .playUrl = u"/f"_s,
                    .origin = MediaOrigin::localFile,
                    .seasonNumber = 3}),
         u"Imported"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfflineCopies::detailLine(l10n, c.item), c.line) << c.item.id().toStdString();
    // With both pictures set, the thumbnail wins over the backdrop.
    EXPECT_EQ(OfflineCopies::artUrl(MediaItem({.id = u"a"_s,
                                               .title = u"A"_s,
                                               .playUrl = u"/f"_s,
                                               .thumbnailUrl = u"t"_s,
                                               .backdropUrl = u"b"_s})),
              u"t"_s);
    // With neither picture the answer is empty; QString compares null and empty as equal, so
    // either passes.
    EXPECT_EQ(OfflineCopies::artUrl(MediaItem({.id = u"a"_s, .title = u"A"_s, .playUrl = u"/f"_s})),
              QString());
}
