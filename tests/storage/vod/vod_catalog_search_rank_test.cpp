// The search's own ranking must give bm25()'s scores exactly, and its ranked-then-joined
// statements the rows of the plain statement.

#include "vod_test_support.h"

#include "storage/sqlite/sqlite_fts_rank.h"
#include "storage/vod/vod_catalog_db_p.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

const char* const kWords[] = {"star", "night", "dark", "starlight", "river", "nightfall", "stars", "king"};

// Titles of one to four words (with repeats, so term frequencies differ), unique by their
// number, over two sources, both kinds, some adult, some with subtitles and stream ids.
QList<MediaItem> catalogue() {
    QList<MediaItem> items;
    for (int i = 0; i < 600; ++i) {
        QString title;
        for (int w = 0; w <= i % 4; ++w)
            title += QString::fromLatin1(kWords[(i * 7 + w * 3) % 8]) + u' ';
        if (i % 11 == 0) title += QString::fromLatin1(kWords[i % 8]) + u' ';
        title += QString::number(i);
        // Source B: few rows with long titles, so they score below most of source A.
        const bool b = i % 40 == 0;
        if (b)
            title = u"the long tale of the star and the night and the dark king number " + QString::number(i);
        MediaItem::Data d =
            vodItem(u"i" + QString::number(i), title, b ? u"B"_s : u"A"_s, u"Group " + QString::number(i % 5),
                    i % 3 ? MediaKind::vod : MediaKind::series)
                .data();
        d.isAdult = i % 7 == 0;
        if (i % 4 == 0) d.subtitle = QStringLiteral("Night edition");
        if (i % 6 == 0) d.streamId = QString::number(1000 + i);
        items.append(MediaItem(std::move(d)));
    }
    return items;
}

} // namespace

TEST(VodFtsRank, ScoresEqualBm25ToTheLastBit) {
    VodFixture f;
    runTask(f.db->upsertItems(catalogue()));
    ASSERT_TRUE(f.db->state()->fastRank);
    auto conn = runTask(f.db->database());
    for (const char* match : {"\"star\"*", "\"night\"*", "\"1\"*", "\"star\"* \"night\"*",
                              "\"dark\"* \"king\"* \"n\"*", "\"group\"*", "\"nothing\"*"}) {
        SCOPED_TRACE(match);
        const QString m = QString::fromLatin1(match);
        auto check = [m](SqliteDb& db) {
            // The phrases' IDFs from their hit counts, as a caller keeps them.
            const int64_t total = db.queryValue("SELECT COUNT(*) FROM vod_fts").toInt();
            std::vector<double> idfs;
            for (const QString& phrase : m.split(u' '))
                idfs.push_back(fts_rank::idf(
                    total,
                    db.queryValue("SELECT COUNT(*) FROM vod_fts WHERE vod_fts MATCH ?", {phrase}).toInt()));
            auto st = db.prepare("SELECT bm25(vod_fts), zelv_bm25(vod_fts, d.sz), zelv_bm25(vod_fts), "
                                 "zelv_bm25(vod_fts, x'00'), zelv_bm25(vod_fts, d.sz, ?), "
                                 "zelv_bm25(vod_fts, d.sz, x'0000') FROM vod_fts "
                                 "LEFT JOIN vod_fts_docsize d ON d.id = vod_fts.rowid WHERE vod_fts MATCH ?");
            st.bindAll({fts_rank::idfBlob(idfs), m});
            std::vector<double> scores;
            while (st.step()) {
                const double bm25 = st.columnDouble(0);
                EXPECT_EQ(st.columnDouble(1), bm25);
                EXPECT_EQ(st.columnDouble(2), bm25); // no sizes: FTS5's own lookup
                EXPECT_EQ(st.columnDouble(3), bm25); // sizes it cannot read: the same
                EXPECT_EQ(st.columnDouble(4), bm25); // the IDFs given
                EXPECT_EQ(st.columnDouble(5), bm25); // IDFs of another query: counted instead
                scores.push_back(bm25);
            }
            if (m.count(u' ') > 0) return;
            // One phrase: the ratio and the IDF from the number of hits.
            auto ratios =
                db.prepare("SELECT zelv_bm25_ratio(vod_fts, d.sz) FROM vod_fts "
                           "LEFT JOIN vod_fts_docsize d ON d.id = vod_fts.rowid WHERE vod_fts MATCH ?");
            ratios.bind(1, m);
            const int64_t rows = db.queryValue("SELECT zelv_fts_rows(vod_fts) FROM vod_fts LIMIT 1").toInt();
            const double idf = fts_rank::idf(rows, int64_t(scores.size()));
            size_t i = 0;
            while (ratios.step()) {
                ASSERT_LT(i, scores.size());
                EXPECT_EQ(fts_rank::scoreFromRatio(idf, ratios.columnDouble(0)), scores[i++]);
            }
            EXPECT_EQ(i, scores.size());
        };
        runTask(conn->exec(check));
    }
    // More than one phrase is refused by the ratio, not scored wrongly.
    auto refused = [](SqliteDb& db) {
        db.queryValue(
            "SELECT zelv_bm25_ratio(vod_fts) FROM vod_fts WHERE vod_fts MATCH '\"star\"* \"night\"*'");
    };
    EXPECT_ANY_THROW(runTask(conn->exec(refused)));
}

TEST(VodFtsRank, RankedThenJoinedSearchGivesThePlainStatementsRows) {
    VodFixture f;
    runTask(f.db->upsertItems(catalogue()));
    auto& state = *f.db->state();
    ASSERT_TRUE(state.fastRank);
    const std::vector<VodSearchQuery> queries = {
        {.query = u"star"_s, .limit = 1},
        {.query = u"star"_s, .limit = 10},
        {.query = u"star"_s},
        {.query = u"night"_s, .limit = 200},
        {.query = u"star night"_s, .limit = 25},
        {.query = u"dark king n"_s, .limit = 5},
        {.query = u"1"_s, .limit = 30},
        {.query = u"star"_s, .excludeAdult = true, .limit = 40},
        {.query = u"star"_s, .limit = 40, .series = true},
        {.query = u"night"_s, .limit = 40, .series = false},
        // Source B's rows score below most hits: the ranked hits must be taken further.
        {.query = u"star"_s, .limit = 5, .sourceId = u"B"_s},
        {.query = u"night"_s, .limit = 3, .allowedSourceIds = QStringList{u"B"_s}},
        {.query = u"star"_s, .limit = 10, .allowedSourceIds = QStringList{}},
        {.query = u"nothing"_s},
    };
    for (const VodSearchQuery& q : queries) {
        SCOPED_TRACE(q.query.toStdString() + " limit " + std::to_string(q.limit));
        state.fastRank = true;
        const auto fast = runTask(f.db->searchFts(q));
        state.fastRank = false;
        const auto plain = runTask(f.db->searchFts(q));
        ASSERT_TRUE(f.db->ftsAvailable());
        QStringList fastIds, plainIds;
        for (const auto& i : fast)
            fastIds.append(i.id());
        for (const auto& i : plain)
            plainIds.append(i.id());
        EXPECT_EQ(fastIds, plainIds);
    }
    // The source filter really had to look past the first hits.
    state.fastRank = true;
    EXPECT_EQ(runTask(f.db->searchFts({.query = u"star"_s, .limit = 5, .sourceId = u"B"_s})).size(), 5);
}
