#include "ui/screens/mylist/my_list_state.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem item(const QString& title, MediaKind kind, std::optional<int64_t> episode = std::nullopt) {
    return MediaItem(
        {.id = title, .title = title, .playUrl = u"x"_s, .kind = kind, .episodeNumber = episode});
}

QStringList titles(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out << i.title();
    return out;
}

const auto byTitle = [](const MediaItem& i) { return i.title(); };

} // namespace

TEST(MyListState, KindFilterSearchAndOrder) {
    const QList<MediaItem> items = {
        item(u"Zeta"_s, MediaKind::vod),      item(u"alpha"_s, MediaKind::series),
        item(u"Bravo"_s, MediaKind::network), item(u"Ep"_s, MediaKind::vod, 2),
        item(u"Live One"_s, MediaKind::live), item(u"Old Show"_s, MediaKind::catchup),
        item(u"Mike"_s, MediaKind::local)};
    struct Case {
        MyListKindFilter kind;
        QString query;
        MyListSort sort;
        QStringList expected;
    };
    const Case cases[] = {
        // Recently added keeps the list's order.
        {MyListKindFilter::all,
         {},
         MyListSort::recentlyAdded,
         {u"Zeta"_s, u"alpha"_s, u"Bravo"_s, u"Ep"_s, u"Live One"_s, u"Old Show"_s, u"Mike"_s}},
        // Movies drops series, episodes, live and catch-up, keeps local and network files.
        {MyListKindFilter::movies, {}, MyListSort::recentlyAdded, {u"Zeta"_s, u"Bravo"_s, u"Mike"_s}},
        {MyListKindFilter::series, {}, MyListSort::recentlyAdded, {u"alpha"_s}},
        // A–Z by the lower-cased title: a small first letter is not sorted after the capitals.
        {MyListKindFilter::movies, {}, MyListSort::titleAsc, {u"Bravo"_s, u"Mike"_s, u"Zeta"_s}},
        {MyListKindFilter::all, u"  ONE "_s, MyListSort::titleAsc, {u"Live One"_s}},
        // Anywhere inside the title, not only at word starts.
        {MyListKindFilter::all, u"lph"_s, MyListSort::recentlyAdded, {u"alpha"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(MyListState::filterItems(items, c.kind, c.query, c.sort, byTitle)), c.expected)
            << c.query.toStdString();
    const QList<MediaItem> mixed = {item(u"beta"_s, MediaKind::vod), item(u"Alpha"_s, MediaKind::vod),
                                    item(u"Carol"_s, MediaKind::vod)};
    EXPECT_EQ(
        titles(MyListState::filterItems(mixed, MyListKindFilter::all, {}, MyListSort::titleAsc, byTitle)),
        (QStringList{u"Alpha"_s, u"beta"_s, u"Carol"_s}));
}

TEST(MyListState, EffectiveSourceFallsBackToAllWhenItsChipIsNotOffered) {
    const QList<MyListSourceFilter> offered = MyListState::offeredSources();
    ASSERT_EQ(offered, (QList<MyListSourceFilter>{MyListSourceFilter::all, MyListSourceFilter::local}));
    struct Case {
        MyListSourceFilter saved;
        QList<MyListSourceFilter> offered;
        MyListSourceFilter effective;
    };
    const Case cases[] = {
        {MyListSourceFilter::local, offered, MyListSourceFilter::local},
        {MyListSourceFilter::trakt, offered, MyListSourceFilter::all},
        // The legacy Simkl value is Watching.
        {MyListSourceFilter::simkl,
         {MyListSourceFilter::all, MyListSourceFilter::simklWatching},
         MyListSourceFilter::simklWatching},
        {MyListSourceFilter::simkl, offered, MyListSourceFilter::all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyListState::effectiveSourceOf(c.saved, c.offered), c.effective)
            << toName(c.saved).toStdString();
}

TEST(MyListState, EmptyPanes) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    struct Case {
        MyListSourceFilter source;
        bool ownEmpty;
        QString title;
    };
    const Case cases[] = {
        {MyListSourceFilter::all, true, u"Your shelf is empty"_s},
        {MyListSourceFilter::local, true, u"Your shelf is empty"_s},
        {MyListSourceFilter::all, false, u"No matches"_s},
        {MyListSourceFilter::trakt, true, u"Trakt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyListState::emptyPaneFor(l10n, c.source, c.ownEmpty).title, c.title)
            << toName(c.source).toStdString();
    EXPECT_EQ(MyListState::emptyPaneFor(l10n, MyListSourceFilter::trakt, true).message,
              u"Link Trakt under Integrations to pull your watchlist."_s);
}
