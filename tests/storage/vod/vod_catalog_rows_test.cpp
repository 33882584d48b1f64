/*
 * Checks how a MediaItem becomes a VodCatalogRow and turns back into an item, with no database
 * opened. packItem fills the row's columns and puts further fields into extrasJson; itemFromRow
 * reads both together again. buildRows does the packing for a whole list and also filters by kind
 * and sets the group. The tests compare either the row itself or the item after the full trip, and
 * one edits a packed row by hand to see how bad values unpack.
 */
#include "vod_test_support.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

TEST(VodCatalogRows, LeanItemPacksWithoutExtras) {
    MediaItem::Data d;
    d.id = QStringLiteral("m1");
    d.title = QStringLiteral("Heat");
    d.playUrl = QStringLiteral("http://x/1");
    const VodCatalogRow row = VodCatalogDb::packItem(MediaItem(d));
    // With nothing to put into the extras the field stays unset, instead of holding an empty JSON
    // object.
    EXPECT_FALSE(row.extrasJson.has_value());
    EXPECT_EQ(row.isAdult, 0);
    EXPECT_EQ(row.sourceId, QString());
    // The second argument is only a fallback for items without a source id. The item's own id wins
    // below, and is trimmed before it is stored.
    EXPECT_EQ(VodCatalogDb::packItem(MediaItem(d), QStringLiteral("fb")).sourceId, QStringLiteral("fb"));
    d.sourceId = QStringLiteral("  own  ");
    EXPECT_EQ(VodCatalogDb::packItem(MediaItem(d), QStringLiteral("fb")).sourceId, QStringLiteral("own"));
}

TEST(VodCatalogRows, ExtrasKeepZeroesAndDropEmptyValues) {
    MediaItem::Data d;
    d.id = QStringLiteral("e1");
    d.title = QStringLiteral("Episode");
    d.playUrl = QStringLiteral("http://x/e1");
    // Season 0 is a real value and must survive, while the plot on the next line is set but empty
    // and must leave no key behind. A plain truth test on the values would mix the two up.
    d.seasonNumber = 0;
    d.plot = QString();
    d.genres = {QStringLiteral("Drama")};
    // An hour and a half plus 500 ms: the odd half second shows that the duration is kept in
    // milliseconds, not in whole seconds.
    d.duration = millisToDuration(5400500);
    d.httpHeaders.insert(QStringLiteral("User-Agent"), QStringLiteral("Zelv"));
    const VodCatalogRow row = VodCatalogDb::packItem(MediaItem(d));
    ASSERT_TRUE(row.extrasJson.has_value());
    const auto doc = JsonDocument::parse(row.extrasJson->toStdString());
    const JsonObject x = doc.root().toObject();
    EXPECT_EQ(x.optInt("seasonNumber"), 0);
    EXPECT_FALSE(x.contains("plot"));
    EXPECT_EQ(x.optInt("durationMs"), 5400500);
    const MediaItem back = VodCatalogDb::itemFromRow(row);
    EXPECT_EQ(back.seasonNumber(), 0);
    EXPECT_EQ(back.genres(), QStringList{QStringLiteral("Drama")});
    EXPECT_EQ(back.duration(), millisToDuration(5400500));
    EXPECT_EQ(back.httpHeaders().value(QStringLiteral("User-Agent")), QStringLiteral("Zelv"));
}

TEST(VodCatalogRows, RoundTripKeepsTheStoredFields) {
    MediaItem::Data d;
    d.id = QStringLiteral("r1");
    d.title = QStringLiteral("Amélie");
    d.playUrl = QStringLiteral("http://x/r1");
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::jellyfin;
    d.sourceId = QStringLiteral("src");
    d.posterUrl = QStringLiteral("http://img/p.jpg");
    d.year = 2001;
    d.rating = 7.5;
    d.popularity = 12.25;
    d.tmdbId = 194;
    d.imdbId = QStringLiteral("tt0211915");
    d.isAdult = true;
    // The spaces are there on purpose: the id comes back trimmed, as "srv".
    d.serverItemId = QStringLiteral(" srv ");
    d.tags = {QStringLiteral("a"), QStringLiteral("b")};
    d.updatedAt = DateTime::utc(2024, 5, 1, 10, 20, 30);
    d.progress = 0.5;  // not stored
    d.catchupDays = 3; // not stored
    const MediaItem back = VodCatalogDb::itemFromRow(VodCatalogDb::packItem(MediaItem(d)));
    EXPECT_EQ(back.kind(), MediaKind::series);
    EXPECT_EQ(back.origin(), MediaOrigin::jellyfin);
    EXPECT_EQ(back.posterUrl(), d.posterUrl);
    EXPECT_EQ(back.year(), 2001);
    EXPECT_EQ(back.rating(), 7.5);
    EXPECT_EQ(back.popularity(), 12.25);
    EXPECT_EQ(back.tmdbId(), 194);
    EXPECT_TRUE(back.isAdult());
    EXPECT_EQ(back.serverItemId(), QStringLiteral("srv"));
    EXPECT_EQ(back.tags(), d.tags);
    EXPECT_EQ(back.updatedAt(), d.updatedAt);
    // Fields that are not stored come back at their default, so the 0.5 and the 3 set above are
    // gone.
    EXPECT_EQ(back.progress(), 0);
    EXPECT_EQ(back.catchupDays(), 0);
}

TEST(VodCatalogRows, XtreamCredentialsAreNeverReadBack) {
    MediaItem::Data d;
    d.id = QStringLiteral("xtream-vod-s-1");
    d.title = QStringLiteral("Film");
    // The login is part of the path, as the segments user and secret. After packing and unpacking,
    // playUrl must no longer hold the password, so it is not the address the item was packed with.
    d.playUrl = QStringLiteral("http://host:8080/movie/user/secret/1.mkv");
    d.origin = MediaOrigin::iptvXtream;
    const MediaItem back = VodCatalogDb::itemFromRow(VodCatalogDb::packItem(MediaItem(d)));
    EXPECT_FALSE(back.playUrl().contains(QStringLiteral("secret")));
}

TEST(VodCatalogRows, UnknownNamesAndDamagedExtrasUnpackSafely) {
    VodCatalogRow row = VodCatalogDb::packItem(vodItem(u"u1"_s, u"T"_s, u"s"_s));
    // One row is changed step by step, so each check also carries the earlier changes. A missing
    // origin and an unknown one have different fallbacks: iptvXtream for the first, url for the
    // second.
    row.origin = QString();
    EXPECT_EQ(VodCatalogDb::itemFromRow(row).origin(), MediaOrigin::iptvXtream);
    row.origin = QStringLiteral("martian");
    EXPECT_EQ(VodCatalogDb::itemFromRow(row).origin(), MediaOrigin::url);
    // live is a real kind, but a catalogue row that names it unpacks as vod, just like a word that
    // is no kind at all.
    row.kind = QStringLiteral("live");
    EXPECT_EQ(VodCatalogDb::itemFromRow(row).kind(), MediaKind::vod);
    row.kind = QStringLiteral("nonsense");
    EXPECT_EQ(VodCatalogDb::itemFromRow(row).kind(), MediaKind::vod);
    // With the column empty, the popularity is taken from the extras.
    row.popularity.reset();
    row.extrasJson = QStringLiteral("{\"popularity\":3.5}");
    EXPECT_EQ(VodCatalogDb::itemFromRow(row).popularity(), 3.5);
    // Extras that do not parse must not fail the whole row: the item still unpacks, with the
    // fields kept there left empty.
    row.extrasJson = QStringLiteral("{not json");
    const MediaItem damaged = VodCatalogDb::itemFromRow(row);
    EXPECT_TRUE(damaged.genres().isEmpty());
    EXPECT_TRUE(damaged.httpHeaders().isEmpty());
    EXPECT_FALSE(damaged.plot().has_value());
}

TEST(VodCatalogRows, BuildRowsKeepsFilmsAndSeriesAndAppliesTheGroup) {
    const QList<MediaItem> items{vodItem(u"a"_s, u"A"_s, u"s"_s, QStringLiteral("Old")),
                                 vodItem(u"l"_s, u"Live"_s, u"s"_s, std::nullopt, MediaKind::live),
                                 vodItem(u"b"_s, u"B"_s, u"s"_s, std::nullopt, MediaKind::series)};
    const auto rows = runTask(VodCatalogDb::buildRows(items, QStringLiteral("s"), QStringLiteral("New")));
    // The live item is dropped, so three items give two rows. The group passed in replaces "Old"
    // and also fills the item that had none.
    ASSERT_EQ(rows.size(), 2);
    for (const auto& r : rows)
        EXPECT_EQ(r.groupName, QStringLiteral("New"));
}

TEST(VodCatalogRows, SortTitleIsTheRankingTitle) {
    // The "FR |" prefix, the bracketed tag and the dash go, the rest is lower-cased and the year
    // stays.
    const auto row = VodCatalogDb::packItem(vodItem(u"h"_s, u"FR | Heat [MULTI-SUB] - 1995"_s, u"s"_s));
    EXPECT_EQ(row.sortTitle, QStringLiteral("heat 1995"));
}
