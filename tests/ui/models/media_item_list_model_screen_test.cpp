/*
 * Checks the texts, pictures and flags a media list model gives for its rows, and that the tiles
 * of a real QML list show the same titles. A table pairs an item and its inputs with the expected
 * role values; the first test splits it by the compact flag, reads the roles from a model filled
 * with one half, then shows that same model in a window. The second test records dataChanged while
 * it emits the library's catalogue signals, to see which rows are refreshed. Both start a session
 * first, because the model takes its library from it.
 */
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_list_model.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScreenSession = test::InterfaceSession;

namespace {

// The id also goes into the title and the address, so different ids give different titles and a
// tile in the wrong row is noticed. Everything optional stays unset, so a case adds just what it
// is about.
MediaItem::Data film(const QString& id) {
    return {
        .id = id, .title = u"Film "_s + id, .playUrl = u"http://127.0.0.1/"_s + id, .kind = MediaKind::vod};
}

// The id comes from the progress alone: 0.5 gives "p0.5" and the title "Film p0.5". The three
// cases at 0.5 therefore share an id and differ in duration, and the model has to keep them as
// separate rows. Passing nullopt makes an item of unknown length.
MediaItem withProgress(double p, std::optional<Duration> duration = 60min) {
    MediaItem::Data d = film(u"p"_s + QString::number(p));
    d.progress = p;
    d.duration = duration;
    return MediaItem(d);
}

// Expected fields that a case leaves out are still compared, so their defaults mean "nothing
// shown": a case without a caption asserts an empty caption.
struct TileCase {
    QString name;
    MediaItem item;
    MediaTileInputs inputs{};
    // Selects the pass the case runs in, rows or cards, since the model has one compact setting
    // for its whole list.
    bool compact = false;
    // Expected.
    QString title{};
    QString detail{};
    QString caption{};
    QString progressLabel{};
    // The model answers -1 when there is no bar to draw, which keeps that apart from a progress of
    // 0.
    double bar = -1;
    bool programArt = false;
    bool liveBadge = false;
    QString glyph{};
};

QList<TileCase> tileCases() {
    QList<TileCase> cases;
    // These films have no episode code, subtitle or count of sources, so the progress label is all
    // their caption holds.
    const auto progressCase = [&](double p, std::optional<Duration> duration, QString label, double bar) {
        TileCase c{.name = u"progress %1"_s.arg(p), .item = withProgress(p, duration)};
        c.title = c.item.title();
        c.progressLabel = label;
        c.caption = label;
        c.bar = bar;
        c.glyph = u"play"_s;
        cases.append(c);
    };
    // The label between 2 % and 95 % only; the bar up to 99 %.
    progressCase(0.02, 60min, {}, -1);
    // The upper ends are exclusive: at exactly 0.95 the label is already gone while the bar stays,
    // and at exactly 0.99 the bar goes too.
    progressCase(0.95, 60min, {}, 0.95);
    progressCase(0.96, 60min, {}, 0.96);
    progressCase(0.99, 60min, {}, -1);
    // The label is the time left, duration × (1 - progress): half of 90 minutes leaves 45m. Half
    // of 120 minutes leaves a full hour, written "1h 0m", and half of 60 seconds is given in
    // seconds.
    progressCase(0.5, 90min, u"45m left"_s, 0.5);
    progressCase(0.5, 120min, u"1h 0m left"_s, 0.5);
    progressCase(0.5, 60s, u"30s left"_s, 0.5);
    // With no duration there is no time left to work out, so the label falls back to the share
    // watched.
    progressCase(0.4, std::nullopt, u"40% watched"_s, 0.4);

    {
        MediaItem::Data d = film(u"e1"_s);
        d.title = u"Episode 0"_s;
        // The episode number stays unset and is printed as 00, giving S02E00.
        d.seasonNumber = 2;
        d.seriesId = u"s9"_s;
        cases.append({.name = u"season without episode"_s,
                      .item = MediaItem(d),
                      .title = u"Episode 0"_s,
                      .detail = u"S02E00"_s,
                      .caption = u"S02E00"_s,
                      .glyph = u"play"_s});
    }
    {
        MediaItem::Data d = film(u"e2"_s);
        d.title = u"The Pilot"_s;
        // The subtitle is split: "Lost" becomes the tile's title, and the code, put in capitals,
        // leads the detail, followed by the item's own title.
        d.subtitle = u"Lost · s01e03"_s;
        d.seriesId = u"lost"_s;
        cases.append({.name = u"code from the subtitle"_s,
                      .item = MediaItem(d),
                      .title = u"Lost"_s,
                      .detail = u"S01E03 · The Pilot"_s,
                      .caption = u"S01E03 · The Pilot"_s,
                      .glyph = u"play"_s});
    }
    {
        MediaItem::Data d = film(u"s1"_s);
        d.kind = MediaKind::series;
        d.title = u"Dark"_s;
        d.subtitle = u"3/10 eps"_s;
        // A series at 0.5 gets the bar but no progress label, where a film without a duration
        // would say how much was watched.
        d.progress = 0.5;
        cases.append({.name = u"series counting its episodes"_s,
                      .item = MediaItem(d),
                      .title = u"Dark"_s,
                      .caption = u"3/10 eps • Series"_s,
                      .bar = 0.5,
                      .glyph = u"series"_s});
    }
    {
        // The same film twice: a single source's name stays out of the caption, while a count such
        // as "3 sources" goes into it. The source badge carries the label in both cases.
        MediaItem item(film(u"one"_s));
        cases.append({.name = u"one source"_s,
                      .item = item,
                      .inputs = {.sourceLabel = u"My TV"_s},
                      .title = item.title(),
                      .glyph = u"play"_s});
        cases.append({.name = u"a count of sources"_s,
                      .item = item,
                      .inputs = {.sourceLabel = u"3 sources"_s},
                      .title = item.title(),
                      .caption = u"3 sources"_s,
                      .glyph = u"play"_s});
    }
    {
        MediaItem::Data d = film(u"ch"_s);
        d.kind = MediaKind::live;
        d.title = u"News 24"_s;
        // Needed by the row case below: the test dereferences the thumbnail of a case that expects
        // programme art, to compare it with the logo.
        d.thumbnailUrl = u"http://127.0.0.1:9/logo.png"_s;
        const MediaTileInputs programme{.programImageUrl = u"http://127.0.0.1:9/programme.jpg"_s};
        cases.append({.name = u"live row with a programme image"_s,
                      .item = MediaItem(d),
                      .inputs = programme,
                      .title = u"News 24"_s,
                      .programArt = true});
        // As a card the channel ignores the programme image and shows the live badge and glyph
        // instead; as a row it is the other way round.
        cases.append({.name = u"the same channel as a card"_s,
                      .item = MediaItem(d),
                      .inputs = programme,
                      .compact = true,
                      .title = u"News 24"_s,
                      .liveBadge = true,
                      .glyph = u"live"_s});
    }
    return cases;
}

// A ListView makes delegates just for its viewport and cache buffer, so the height and spacing
// limit how many cases fit: the row pass waits for all 14 tiles to exist at once.
const char* kTileScene = R"(
import QtQuick
import Zelv.Ui

ListView {
    id: list
    property bool compactTiles: false
    objectName: "tileList"
    width: 1280
    height: 800
    spacing: 4
    delegate: MediaTile {
        width: compact ? cardWidth : list.width
        compact: list.compactTiles
    }
}
)";

} // namespace

TEST(MediaTileScreen, TileRulesOnRowsAndCards) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    for (const bool compact : {false, true}) {
        QList<TileCase> cases;
        for (const TileCase& c : tileCases())
            if (c.compact == compact) cases.append(c);
        MediaItemListModel model;
        model.setLibrary(session.library());
        model.setCompact(compact);
        QList<MediaItemListModel::Row> rows;
        for (const TileCase& c : cases)
            rows.append({c.item, c.inputs});
        model.setRows(rows);
        // Stops the test here on a mismatch, because the loops below use one index for both the
        // model and the cases.
        ASSERT_EQ(model.count(), cases.size());

        for (int i = 0; i < cases.size(); ++i) {
            const TileCase& c = cases[i];
            SCOPED_TRACE(c.name.toStdString());
            const QModelIndex at = model.index(i);
            EXPECT_EQ(at.data(MediaItemListModel::TitleRole).toString(), c.title);
            EXPECT_EQ(at.data(MediaItemListModel::DetailRole).toString(), c.detail);
            EXPECT_EQ(at.data(MediaItemListModel::CaptionRole).toString(), c.caption);
            EXPECT_EQ(at.data(MediaItemListModel::ProgressLabelRole).toString(), c.progressLabel);
            EXPECT_DOUBLE_EQ(at.data(MediaItemListModel::ProgressRole).toDouble(), c.bar);
            EXPECT_EQ(at.data(MediaItemListModel::ProgramArtRole).toBool(), c.programArt);
            EXPECT_EQ(at.data(MediaItemListModel::LiveBadgeRole).toBool(), c.liveBadge);
            EXPECT_EQ(at.data(MediaItemListModel::GlyphRole).toString(), c.glyph);
            EXPECT_EQ(at.data(MediaItemListModel::SourceBadgeRole).toString(), c.inputs.sourceLabel);
            if (c.programArt) {
                EXPECT_EQ(at.data(MediaItemListModel::ArtUrlRole).toString(), c.inputs.programImageUrl);
                EXPECT_EQ(at.data(MediaItemListModel::LogoUrlRole).toString(), *c.item.thumbnailUrl());
            }
            // The width pictures are decoded at depends on the compact setting alone, not on the
            // item.
            EXPECT_EQ(at.data(MediaItemListModel::DecodeWidthRole).toInt(), compact ? 440 : 176);
        }

        // The tiles the window shows carry the same texts.
        const std::unique_ptr<QQuickItem> list(
            session.showScene(QString::fromUtf8(kTileScene),
                              {{u"model"_s, QVariant::fromValue(&model)}, {u"compactTiles"_s, compact}}));
        ASSERT_NE(list, nullptr) << session.failure().toStdString();
        // The tiles the list made, by row (a list may keep a spare delegate beside them).
        const auto shown = [&] {
            // Keyed by row, so two delegates for one row count once and the size is the number of
            // different rows shown.
            QMap<int, QString> byRow;
            for (QQuickItem* tile : session.findAll(u"mediaTile"_s))
                if (tile->isVisible())
                    byRow.insert(tile->property("index").toInt(), tile->property("title").toString());
            return byRow;
        };
        ASSERT_TRUE(ScreenSession::waitFor([&] { return shown().size() >= cases.size(); })) << shown().size();
        session.settle();
        const QMap<int, QString> titles = shown();
        // A row without a tile yields an empty string, which fails here because no case expects an
        // empty title.
        for (int i = 0; i < cases.size(); ++i)
            EXPECT_EQ(titles.value(i), cases[i].title) << i;
        const QList<QQuickItem*> live = session.findAll(u"tileLiveBadge"_s);
        // Badges are counted by visibility, since a tile may hold a hidden one. The card pass has
        // a single case, the live channel, so a further live card would raise the expected number.
        int liveShown = 0;
        for (QQuickItem* badge : live)
            liveShown += badge->isVisible() ? 1 : 0;
        EXPECT_EQ(liveShown, compact ? 1 : 0);
        session.screenshot(compact ? u"media-tiles-cards"_s : u"media-tiles-rows"_s);
    }
}

TEST(MediaTileScreen, OnlyFamilyRowsFollowTheCatalogue) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    MediaItemListModel model;
    model.setLibrary(session.library());
    MediaItem::Data episode = film(u"ep"_s);
    // A season number alone, without a series id, is enough to keep this row out of the refresh
    // although it has a source label.
    episode.seasonNumber = 1;
    model.setRows({{MediaItem(film(u"a"_s)), {.sourceLabel = u"My TV"_s}},
                   {MediaItem(film(u"b"_s)), {}},
                   {MediaItem(episode), {.sourceLabel = u"My TV"_s}},
                   {MediaItem(film(u"c"_s)), {.sourceLabel = u"3 sources"_s}}});
    // Connected after the rows are set, so filling the model is not recorded.
    QList<std::pair<int, int>> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         changed.append({a.row(), b.row()});
                     });
    // The catalogue's signal without a new key changes nothing.
    Q_EMIT session.library()->vod().vodChanged();
    EXPECT_TRUE(changed.isEmpty());
    // A new families revision: rows 0 and 3 only.
    Q_EMIT session.library()->vod().families().familiesChanged();
    // Row 1 has no source label and row 2 is an episode. The ranges are compared exactly, so one
    // merged signal for 0 to 3 would fail, as it would refresh the two rows between.
    const QList<std::pair<int, int>> expected = {{0, 0}, {3, 3}};
    EXPECT_EQ(changed, expected);
}
