// The because-you-watched list: what is skipped (finished, in progress unless in My List), the
// evidence a candidate needs once the user has taste signals, the genre and documentary costs,
// and the group and genre caps of the diversification.

#include "services/metadata/local_recommender.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

const DateTime kNoon = DateTime::utc(2026, 3, 1, 12);

MediaItem film(const QString& id, MediaItem::Data d = {}) {
    d.id = id;
    if (d.title.isEmpty()) d.title = u"Title "_s + id;
    d.playUrl = u"http://h/"_s + id;
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvXtream;
    d.tmdbId = d.tmdbId ? d.tmdbId : std::optional<int64_t>(int64_t(qHash(id) % 1000000) + 1000);
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& m : items)
        out.append(m.id());
    return out;
}

TEST(LocalRecommender, TasteIdentityKeys) {
    const struct {
        const char* name;
        MediaItem::Data data;
        QString key;
    } cases[] = {
        {"series by AniList", {.kind = MediaKind::series, .tmdbId = 5, .anilistId = 7}, u"al:7"_s},
        {"series by TMDB", {.kind = MediaKind::series, .tmdbId = 5}, u"tmdb-tv:5"_s},
        {"series by title and year",
         {.title = u"The Wire"_s, .kind = MediaKind::series, .year = 2002},
         u"series:the wire|2002"_s},
        {"episode by series id", {.kind = MediaKind::vod, .seriesId = u" s9 "_s}, u"series-id:s9"_s},
        {"film by its group key", {.kind = MediaKind::vod, .tmdbId = 42}, u"vod:tmdb:movie:42"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaItem::Data d = c.data;
        d.id = u"x"_s;
        if (d.title.isEmpty()) d.title = u"X"_s;
        EXPECT_EQ(LocalRecommender::tasteIdentityKey(MediaItem(d)), c.key);
    }
}

TEST(LocalRecommender, NoCandidatesAndNoSignals) {
    LocalRecommender r;
    EXPECT_TRUE(r.recommend({}, {film(u"1"_s)}, {}, {}, kNoon).isEmpty());
    // Without signals every candidate stays, ordered by its bonuses; 20 at most.
    QList<MediaItem> pool;
    for (int i = 0; i < 30; ++i)
        pool.append(film(QString::number(i)));
    pool.append(film(u"art"_s, {.posterUrl = u"http://p"_s, .tmdbId = 77}));
    const QList<MediaItem> out = r.recommend(pool, {}, {}, {}, kNoon);
    ASSERT_EQ(out.size(), LocalRecommender::kRecommendLimit);
    EXPECT_EQ(out.first().id(), u"art"_s);
}

TEST(LocalRecommender, FinishedNeverAndInProgressOnlyFromMyList) {
    LocalRecommender r;
    const MediaItem done = film(u"1"_s, {.progress = 0.97});
    const MediaItem half = film(u"2"_s, {.progress = 0.5});
    const MediaItem other = film(u"3"_s, {.lastWatchedAt = kNoon});
    const QList<MediaItem> pool = {film(u"1"_s), film(u"2"_s), other};
    // Completed titles are never recommended, not even from My List.
    EXPECT_EQ(idsOf(r.recommend(pool, {done, half}, {}, {}, kNoon)), QStringList{u"3"_s});
    EXPECT_EQ(idsOf(r.recommend(pool, {done, half}, {}, {film(u"1"_s), film(u"2"_s)}, kNoon)),
              (QStringList{u"3"_s, u"2"_s}));
    // A show finished on a tracker is finished without any history entry, My List or not.
    MediaItem::Data show{.id = u"s"_s, .title = u"Show"_s, .kind = MediaKind::series, .tmdbId = 1399};
    const MediaItem series(show);
    const QSet<QString> finished{LocalRecommender::tasteIdentityKey(series)};
    EXPECT_EQ(idsOf(r.recommend({series, other}, {}, {}, {}, kNoon)), (QStringList{u"3"_s, u"s"_s}));
    EXPECT_EQ(idsOf(r.recommend({series, other}, {}, {}, {series}, kNoon, finished)), QStringList{u"3"_s});
}

TEST(LocalRecommender, GenreEvidenceAndDocumentaryCost) {
    LocalRecommender r;
    const MediaItem watched = film(u"h"_s, {.progress = 0.3, .genres = {u"Drama"_s}});
    const MediaItem drama = film(u"1"_s, {.genres = {u" drama "_s}});
    const MediaItem comedy = film(u"2"_s, {.genres = {u"Comedy"_s}});
    const MediaItem bare = film(u"3"_s, {.posterUrl = u"p"_s, .lastWatchedAt = kNoon});
    const MediaItem bareLow = film(u"4"_s);
    const QList<MediaItem> out = r.recommend({drama, comedy, bare, bareLow}, {watched}, {}, {}, kNoon);
    // The unweighted genre needs evidence; a candidate without genres stays while it reaches 8.
    EXPECT_EQ(idsOf(out), (QStringList{u"3"_s, u"1"_s}));

    // A boost is evidence; an unweighted documentary costs 35 more than another genre.
    const MediaItem doc = film(u"5"_s, {.genres = {u"Documentary"_s}});
    const QHash<QString, double> boosts = {{LocalRecommender::tasteIdentityKey(comedy), 40},
                                           {LocalRecommender::tasteIdentityKey(doc), 40}};
    EXPECT_EQ(idsOf(r.recommend({doc, comedy}, {watched}, boosts, {}, kNoon)), (QStringList{u"2"_s, u"5"_s}));
}

TEST(LocalRecommender, GroupAndGenreCapsDeferTheFourthAndFifth) {
    LocalRecommender r;
    QList<MediaItem> pool;
    for (int i = 0; i < 4; ++i)
        pool.append(film(QString::number(i), {.group = u"Action"_s, .progress = 0.9 - i * 0.1}));
    pool.append(film(u"x"_s));
    // The fourth of one group goes behind the others.
    EXPECT_EQ(idsOf(r.recommend(pool, {}, {}, {}, kNoon)),
              (QStringList{u"0"_s, u"1"_s, u"2"_s, u"x"_s, u"3"_s}));
    QList<MediaItem> genres;
    for (int i = 0; i < 5; ++i)
        genres.append(film(QString::number(i), {.progress = 0.9 - i * 0.1, .genres = {u"Horror"_s}}));
    genres.append(film(u"y"_s, {.progress = 0.05, .genres = {u"Horror"_s, u"x"_s}}));
    genres.append(film(u"z"_s, {.progress = 0.01}));
    EXPECT_EQ(idsOf(r.recommend(genres, {}, {}, {}, kNoon)).mid(0, 5),
              (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"z"_s}));
}

TEST(LocalRecommender, TwoEditionsOfOneFilmGiveOneRow) {
    LocalRecommender r;
    const MediaItem a = film(u"a"_s, {.tmdbId = 603});
    const MediaItem b = film(u"b"_s, {.tmdbId = 603});
    EXPECT_EQ(r.recommend({a, b}, {}, {}, {}, kNoon).size(), 1);
}

} // namespace
} // namespace zelv
