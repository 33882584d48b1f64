// The TMDB enricher over a scripted TMDB client: the key read at each call, forced ids, stored
// and outside ids, the title search with its year and type fall-backs and the original title,
// the folded-title best hit, and the manual search rows.

#include "services/metadata/enrichers/tmdb_title_enricher.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Answers searches by "<type>|<query>|<year or ->" and fetches by "movie:<id>" / "tv:<id>",
// recording each call.
class ScriptedTmdb final : public TmdbClient {
public:
    // The base gets no HTTP client, since the overrides below answer from memory.
    ScriptedTmdb() : TmdbClient(nullptr) {}
    // A key that was never set gives an empty list, so a test scripts only the searches that
    // should find something.
    QHash<QString, QList<TmdbSearchHit>> searches;
    // Only these fetches find a title; any other is recorded and answered with none.
    QSet<QString> known; // "movie:603", "tv:603"
    std::optional<TmdbSearchHit> findHit;
    QStringList calls;

    QCoro::Task<QList<TmdbSearchHit>> search(TmdbCredentials, QString, QString query,
                                             std::optional<QString> type,
                                             std::optional<int64_t> year) override {
        // No type is written as "multi" and no year as "-", so a search for films of 1999 reads
        // movie|The Matrix|1999. Tests must script their answers under exactly this form.
        const QString key =
            type.value_or(u"multi"_s) + u'|' + query + u'|' + (year ? QString::number(*year) : u"-"_s);
        // The call is recorded before the answer is looked up, so searches that find nothing are
        // counted too.
        calls << u"search:"_s + key;
        co_return searches.value(key);
    }
    QCoro::Task<std::optional<TmdbSearchHit>> findByExternalId(TmdbCredentials, std::optional<QString> imdb,
                                                               QString,
                                                               std::optional<int64_t> tvdb) override {
        // A missing id is written as "-", on either side of the bar.
        calls << u"find:"_s + imdb.value_or(u"-"_s) + u'|' + (tvdb ? QString::number(*tvdb) : u"-"_s);
        co_return findHit;
    }
    QCoro::Task<bool> validate(TmdbCredentials) override { co_return true; }
    QCoro::Task<std::optional<MediaDetails>> fetchMovie(TmdbCredentials, int64_t id, QString,
                                                        QString item) override {
        co_return answer(u"movie:"_s + QString::number(id), item);
    }
    QCoro::Task<std::optional<MediaDetails>> fetchTv(TmdbCredentials, int64_t id, QString,
                                                     QString item) override {
        co_return answer(u"tv:"_s + QString::number(id), item);
    }
    QCoro::Task<QList<TmdbSeasonEpisode>> fetchTvSeason(TmdbCredentials, int64_t, QString, int64_t) override {
        co_return QList<TmdbSeasonEpisode>{};
    }
    QCoro::Task<std::optional<TmdbCollectionInfo>> fetchCollection(TmdbCredentials, int64_t,
                                                                   QString) override {
        co_return std::nullopt;
    }

    // Searches and finds are left out. "search:movie|..." does not slip in, because only the start
    // of the entry is tested.
    QStringList fetches() const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(u"movie:") || c.startsWith(u"tv:")) out << c;
        return out;
    }

private:
    // Films and series share this answer. A fetch is recorded even when the id is unknown, which
    // is how the tests see what was tried in vain.
    std::optional<MediaDetails> answer(const QString& key, const QString& item) {
        calls << key;
        if (!known.contains(key)) return std::nullopt;
        // The key movie:603 becomes the id tmdb-movie-603, so the id tells which kind of fetch
        // succeeded. The key is copied first because replace changes the string it is called on.
        return MediaDetails(
            {.id = u"tmdb-"_s + QString(key).replace(u':', u'-'), .title = key, .mediaItemId = item});
    }
};

TmdbSearchHit hit(int64_t id, const QString& title, const QString& type = u"movie"_s) {
    return {.id = id, .title = title, .mediaType = type};
}

// No ids, season or original title are set, so unless an id is forced only the title can lead to a
// result.
MediaItem item(const QString& title, MediaKind kind = MediaKind::vod) {
    return MediaItem(MediaItem::Data{.id = u"it-1"_s, .title = title, .kind = kind});
}

// The scripted client is shared between the test and the enricher, so a test can script answers
// and read the calls after the enricher is built. Both it and the key are declared before the
// enricher, whose initialiser uses them.
class TmdbEnricherTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedTmdb> tmdb = std::make_shared<ScriptedTmdb>();
    QString key = u"k"_s;
    // The lambda reads the member at the time of the call, so changing key in a test takes effect
    // without a new enricher.
    TmdbTitleEnricher enricher{tmdb, [this] { return TmdbCredentials(key); }};

    // Reduces the result to its id, or to none when nothing was found, so that the cases can be
    // compared in one step.
    std::optional<QString> enrich(const MediaItem& m, std::optional<QString> id = std::nullopt,
                                  std::optional<QString> type = std::nullopt) {
        const std::optional<MediaDetails> d = runTask(enricher.enrich(m, id, type));
        return d ? std::optional<QString>(d->id()) : std::nullopt;
    }
};

TEST_F(TmdbEnricherTest, TheKeyIsReadAtEveryCall) {
    // A key made of blanks counts as no key.
    key = u"   "_s;
    EXPECT_FALSE(enricher.isAvailable());
    EXPECT_FALSE(enrich(item(u"The Matrix"_s), u"603"_s, u"movie"_s));
    EXPECT_TRUE(runTask(enricher.search(u"Matrix"_s)).isEmpty());
    // Even the forced id above made no call, so the key is checked before anything is asked.
    EXPECT_TRUE(tmdb->calls.isEmpty());
    key = u"k"_s;
    EXPECT_TRUE(enricher.isAvailable());
}

TEST_F(TmdbEnricherTest, ForcedAndStoredIds) {
    // 603 is known both as a film and as a series, so only the type decides which one comes back.
    // 1399 is known only as a series, and 77, the stored id, not at all.
    tmdb->known = {u"movie:603"_s, u"tv:603"_s, u"tv:1399"_s};
    MediaItem::Data stored{.id = u"it-1"_s, .title = u"X"_s, .kind = MediaKind::vod};
    stored.tmdbId = 77;
    MediaItem::Data episode{.id = u"ep"_s, .title = u"Winter"_s, .kind = MediaKind::vod};
    episode.tmdbId = 1399;
    // The kind says film, but the season number makes it an episode, so its TMDB id is taken as
    // that of the series and no film is fetched.
    episode.seasonNumber = 1;
    // The same id without a season number: it is tried as a film first, finds nothing, and is then
    // tried as a series.
    MediaItem::Data filmOfSeries{.id = u"f"_s, .title = u"Odd"_s, .kind = MediaKind::vod};
    filmOfSeries.tmdbId = 1399;
    MediaItem::Data imdbOnly{.id = u"i"_s, .title = u"The Matrix"_s, .kind = MediaKind::vod};
    imdbOnly.imdbId = u"tt0133093"_s;
    // The fetches are compared as a whole list, so a case also fails on one fetch too many or in
    // the wrong order. "tt0133093" is not a number, so it can't be a TMDB id and the stored 77 is
    // tried both ways.
    const struct {
        const char* name;
        MediaItem item;
        std::optional<QString> id, type;
        std::optional<QString> want;
        QStringList fetches;
    } cases[] = {
        {"a forced film id wins over the stored id",
         MediaItem(stored),
         u"603"_s,
         u"movie"_s,
         u"tmdb-movie-603"_s,
         {u"movie:603"_s}},
        {"forced as a series", MediaItem(stored), u"603"_s, u"tv"_s, u"tmdb-tv-603"_s, {u"tv:603"_s}},
        {"a series item is fetched as a series whatever the type",
         item(u"S"_s, MediaKind::series),
         u"603"_s,
         u"movie"_s,
         u"tmdb-tv-603"_s,
         {u"tv:603"_s}},
        {"an unknown forced id is none, with no fallback",
         item(u"The Matrix"_s),
         u"999"_s,
         u"movie"_s,
         std::nullopt,
         {u"movie:999"_s}},
        {"a forced IMDb id is no TMDB id: the stored id decides",
         MediaItem(stored),
         u"tt0133093"_s,
         u"movie"_s,
         std::nullopt,
         {u"movie:77"_s, u"tv:77"_s}},
        {"an episode stands for its series",
         MediaItem(episode),
         std::nullopt,
         std::nullopt,
         u"tmdb-tv-1399"_s,
         {u"tv:1399"_s}},
        {"a film whose id is a series' ends with the series",
         MediaItem(filmOfSeries),
         std::nullopt,
         std::nullopt,
         u"tmdb-tv-1399"_s,
         {u"movie:1399"_s, u"tv:1399"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client records across cases, so the list is emptied before each one.
        tmdb->calls.clear();
        EXPECT_EQ(enrich(c.item, c.id, c.type), c.want);
        EXPECT_EQ(tmdb->fetches(), c.fetches);
    }
    // Outside ids: the find's hit is fetched by its type.
    tmdb->calls.clear();
    // The find answers only from here on; in the loop above it had nothing to give.
    tmdb->findHit = hit(603, u"The Matrix"_s);
    EXPECT_EQ(enrich(MediaItem(imdbOnly)), u"tmdb-movie-603"_s);
    // All calls are compared here, not only the fetches, to show that the hit is fetched straight
    // away and that no title search is made.
    EXPECT_EQ(tmdb->calls, (QStringList{u"find:tt0133093|-"_s, u"movie:603"_s}));
}

TEST_F(TmdbEnricherTest, TitleSearchFallbacks) {
    tmdb->known = {u"movie:603"_s, u"movie:604"_s, u"tv:1399"_s, u"movie:1"_s};
    // Nothing with the year, hits without it.
    tmdb->searches[u"movie|The Matrix|1999"_s] = {};
    // The year in the item's title is cut from the query and used as a filter: "The Matrix (1999)"
    // is searched as "The Matrix" with 1999, and only then without a year.
    tmdb->searches[u"movie|The Matrix|-"_s] = {hit(603, u"The Matrix"_s)};
    EXPECT_EQ(enrich(item(u"The Matrix (1999)"_s)), u"tmdb-movie-603"_s);
    // Only the first two calls are compared; the fetch of 603 comes after them.
    EXPECT_EQ(tmdb->calls.mid(0, 2),
              (QStringList{u"search:movie|The Matrix|1999"_s, u"search:movie|The Matrix|-"_s}));

    // A series that finds no series takes the film.
    tmdb->calls.clear();
    tmdb->searches[u"movie|Lone Film|-"_s] = {hit(1, u"Lone Film"_s)};
    // This title has no year, so there is one search for each type, the series type first because
    // of the item's kind.
    EXPECT_EQ(enrich(item(u"Lone Film"_s, MediaKind::series)), u"tmdb-movie-1"_s);
    EXPECT_EQ(tmdb->calls.mid(0, 2),
              (QStringList{u"search:tv|Lone Film|-"_s, u"search:movie|Lone Film|-"_s}));

    // The original title is searched after both types, untouched by cleaning; one equal to the
    // cleaned title but for case is not searched again.
    tmdb->calls.clear();
    MediaItem::Data orig{.id = u"o"_s, .title = u"Das Boot"_s, .kind = MediaKind::vod};
    // The blanks around it are cut but the full stop stays, as the expected queries show.
    orig.originalTitle = u" Le Bateau. "_s;
    EXPECT_FALSE(enrich(MediaItem(orig)));
    // Nothing is scripted for either title, so the whole chain runs: film then series for the
    // title, then the same for the original title.
    EXPECT_EQ(tmdb->calls, (QStringList{u"search:movie|Das Boot|-"_s, u"search:tv|Das Boot|-"_s,
                                        u"search:movie|Le Bateau.|-"_s, u"search:tv|Le Bateau.|-"_s}));
    tmdb->calls.clear();
    // It differs from the title only in case, so the calls drop from four to two.
    orig.originalTitle = u"DAS BOOT"_s;
    EXPECT_FALSE(enrich(MediaItem(orig)));
    EXPECT_EQ(tmdb->calls.size(), 2);

    // At most eight searches: two titles, two types, with and without the year.
    tmdb->calls.clear();
    // The year 2001 stands only in the title, yet the original title "Rien" is also searched with
    // and without it: 2 titles by 2 types by 2 year forms make 8. Nothing is found, so no fetch
    // adds to the count.
    MediaItem::Data all{.id = u"a"_s, .title = u"Nothing Here (2001)"_s, .kind = MediaKind::vod};
    all.originalTitle = u"Rien"_s;
    EXPECT_FALSE(enrich(MediaItem(all)));
    EXPECT_EQ(tmdb->calls.size(), 8);
}

TEST_F(TmdbEnricherTest, BestHitByFoldedTitle) {
    // Titles are compared in folded form, the cleaned title before the original one. Where nothing
    // agrees the first hit is taken, so the result depends on the order of the hits only then. In
    // the fourth case nothing matches "The Boat", and "le-bateau" folds to the same key as "Le
    // Bateau", which gives 2.
    const struct {
        const char* name;
        QList<TmdbSearchHit> hits;
        QString cleaned;
        std::optional<QString> original;
        int64_t want;
    } cases[] = {
        {"one hit whatever its title", {hit(9, u"Other"_s)}, u"Alien"_s, std::nullopt, 9},
        {"the sequel by folded title although listed second",
         {hit(1, u"Alien"_s), hit(2, u"Alien: Resurrection"_s)},
         u"Alien Resurrection"_s,
         std::nullopt,
         2},
        {"none folds to a key: the first",
         {hit(1, u"A"_s), hit(2, u"B"_s), hit(3, u"C"_s)},
         u"Z"_s,
         u"Y"_s,
         1},
        {"the original title's key after the cleaned one's",
         {hit(1, u"X"_s), hit(2, u"Le Bateau"_s), hit(3, u"Das Boot"_s)},
         u"The Boat"_s,
         u"le-bateau"_s,
         2},
        {"kana and ideographs are kept",
         {hit(1, u"千と千尋"_s), hit(2, u"千と千尋の神隠し"_s)},
         u"千と千尋の神隠し"_s,
         std::nullopt,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TmdbTitleEnricher::bestHit(c.hits, c.cleaned, c.original).id, c.want);
    }
    // Neither case nor the sign between the words makes a difference to the key.
    EXPECT_EQ(TmdbTitleEnricher::foldTitle(u"The Matrix"_s), TmdbTitleEnricher::foldTitle(u"the-matrix"_s));
    // The accented letter is dropped, not turned into a plain e, so "Amélie" and "Amelie" do not
    // share a key.
    EXPECT_EQ(TmdbTitleEnricher::foldTitle(u"Amélie"_s), u"amlie"_s);
}

TEST_F(TmdbEnricherTest, ManualSearchRowsGoBackAsForcedIds) {
    tmdb->known = {u"movie:603"_s};
    // The manual search names no type or year, so its answer is scripted under "multi" and "-".
    tmdb->searches[u"multi|Matrix|-"_s] = {TmdbSearchHit{.id = 603,
                                                         .title = u"The Matrix"_s,
                                                         .mediaType = u"movie"_s,
                                                         .year = 1999,
                                                         .posterUrl = u"https://img.test/p.jpg"_s}};
    // A query of blanks gives no rows.
    EXPECT_TRUE(runTask(enricher.search(u"  "_s)).isEmpty());
    const QList<MetadataSearchHit> rows = runTask(enricher.search(u"Matrix"_s));
    ASSERT_EQ(rows.size(), 1);
    // The numeric id is handed out as text, the form in which enrich takes a forced id.
    EXPECT_EQ(rows[0].externalId, u"603"_s);
    EXPECT_EQ(rows[0].type, u"movie"_s);
    EXPECT_EQ(rows[0].year, 1999);
    // No search is scripted for "Anything", so only the id and type from the row can lead to the
    // film.
    EXPECT_EQ(enrich(item(u"Anything"_s), rows[0].externalId, rows[0].type), u"tmdb-movie-603"_s);
}

} // namespace
} // namespace zelv::test
