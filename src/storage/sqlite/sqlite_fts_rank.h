#pragma once

// The ranking function of the full-text searches (on-demand titles, live channels). It
// computes exactly what FTS5's bm25() computes (default weights, k1 = 1.2, b = 0.75), but takes
// a row's token count from the "vod_fts_docsize" row that the query joins in, instead of the
// statement per row that bm25() runs to look it up, which is most of a search's time when a
// word matches many titles:
//
//   SELECT … zelv_bm25(vod_fts, d.sz) … FROM vod_fts LEFT JOIN vod_fts_docsize d ON d.id = vod_fts.rowid
//
// The arithmetic is bm25()'s, in the same order, so scores are equal to the last bit and ties
// stay ties. A missing or unreadable size row falls back to FTS5's own lookup.

#include <QByteArray>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelv {
class SqliteDb;
}

namespace zelv::fts_rank {

// zelv_bm25(vod_fts, sz): the score bm25(vod_fts) gives the row. zelv_bm25(vod_fts, sz, idfs)
// takes the phrases' IDFs from idfs (idfBlob()) instead of counting each phrase's hits.
inline constexpr const char* kScoreFunction = "zelv_bm25";
// zelv_bm25_ratio(vod_fts, sz), for a query of exactly one phrase: the score without the phrase's
// IDF; scoreFromRatio() adds it from the number of rows the query matched (which is the count
// bm25() runs a second pass for). An error on a query of more phrases.
inline constexpr const char* kRatioFunction = "zelv_bm25_ratio";
// zelv_fts_rows(vod_fts): the number of rows in the index.
inline constexpr const char* kRowsFunction = "zelv_fts_rows";

// Registers the functions on the connection (once per connection). False when the build has no
// FTS5 or the registration failed; the search then ranks with bm25() itself.
bool install(SqliteDb& db);

// The IDF of a phrase found in `hits` of `rows` rows, and the score of a one-phrase query.
double idf(int64_t rows, int64_t hits);
// The IDFs as zelv_bm25's third argument takes them.
QByteArray idfBlob(const std::vector<double>& idfs);
double scoreFromRatio(double idfValue, double ratioValue);
// The score bm25() gives a row of d tokens in which phrase i occurs freq[i] times, in bm25()'s
// arithmetic (what zelv_bm25 answers for that row).
double score(const std::vector<double>& idf, const std::vector<double>& freq, double d, double avgdl);
// The total row count and token count of an FTS5 index from its "averages" record (the block
// of rowid 1 in its _data table); false when the record does not read.
bool readTotals(std::string_view averages, int columns, int64_t& rows, int64_t& tokens);
// The token count of a row from its docsize blob (one size per column); false when it does
// not read as exactly that.
bool readDocsize(std::string_view blob, int columns, std::vector<int>& sizes);

} // namespace zelv::fts_rank
