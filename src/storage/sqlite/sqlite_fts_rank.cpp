#include "storage/sqlite/sqlite_fts_rank.h"

#include "storage/sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace zelv::fts_rank {

double idf(int64_t rows, int64_t hits) {
    double v = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (v <= 0.0) v = 1e-6;
    return v;
}

QByteArray idfBlob(const std::vector<double>& idfs) {
    return QByteArray(reinterpret_cast<const char*>(idfs.data()), qsizetype(sizeof(double) * idfs.size()));
}

double scoreFromRatio(double idfValue, double ratioValue) {
    double score = 0.0;
    score += idfValue * ratioValue;
    return -1.0 * score;
}

namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// The statistics of one query, computed on its first row as bm25() does.
struct QueryStats {
    double avgdl = 0.0;
    std::vector<double> idf; // empty for the one-phrase ratio
    std::vector<double> freq;
};

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* userData) {
    ++*static_cast<sqlite3_int64*>(userData);
    return SQLITE_OK;
}

void freeStats(void* p) {
    delete static_cast<QueryStats*>(p);
}

// idfs: none, or a blob of one native double per phrase (the IDFs the caller counted for this
// state of the file), which spares a pass over every phrase's hits.
int queryStats(const Fts5ExtensionApi* api, Fts5Context* fts, bool withIdf, sqlite3_value* idfs,
               QueryStats** out) {
    auto* stats = static_cast<QueryStats*>(api->xGetAuxdata(fts, 0));
    if (!stats) {
        auto fresh = std::make_unique<QueryStats>();
        const int phrases = api->xPhraseCount(fts);
        fresh->freq.assign(size_t(phrases), 0.0);
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        int rc = api->xRowCount(fts, &rows);
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
        if (rc == SQLITE_OK) fresh->avgdl = double(tokens) / double(rows);
        if (withIdf) fresh->idf.assign(size_t(phrases), 0.0);
        const bool given = withIdf && idfs && sqlite3_value_type(idfs) == SQLITE_BLOB &&
                           sqlite3_value_bytes(idfs) == int(sizeof(double)) * phrases;
        if (given) std::memcpy(fresh->idf.data(), sqlite3_value_blob(idfs), sizeof(double) * size_t(phrases));
        for (int i = 0; withIdf && !given && rc == SQLITE_OK && i < phrases; ++i) {
            sqlite3_int64 hits = 0;
            rc = api->xQueryPhrase(fts, i, &hits, countRow);
            if (rc == SQLITE_OK) fresh->idf[size_t(i)] = idf(rows, hits);
        }
        if (rc != SQLITE_OK) return rc;
        stats = fresh.release();
        rc = api->xSetAuxdata(fts, stats, freeStats);
        if (rc != SQLITE_OK) return rc; // the data was freed by FTS5
    }
    *out = stats;
    return SQLITE_OK;
}

// SQLite's variable-length integer, the form of the sizes in a docsize row.
bool readVarint(const unsigned char*& p, const unsigned char* end, uint64_t& out) {
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p == end) return false;
        const unsigned char c = *p++;
        if (i == 8) {
            out = (v << 8) | c;
            return true;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            out = v;
            return true;
        }
    }
    return false;
}

// The row's token count from its docsize blob: one size per column, nothing left over.
bool tokensFromDocsize(sqlite3_value* value, int columns, int& tokens) {
    if (!value || sqlite3_value_type(value) != SQLITE_BLOB) return false;
    const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(value));
    const unsigned char* end = p + sqlite3_value_bytes(value);
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        uint64_t n = 0;
        if (!readVarint(p, end, n)) return false;
        sum += int(uint32_t(n));
    }
    if (p != end) return false;
    tokens = sum;
    return true;
}

// The phrase frequencies and the token count of the current row.
int rowFigures(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_value* docsize, QueryStats& stats,
               double& d) {
    std::fill(stats.freq.begin(), stats.freq.end(), 0.0);
    int instances = 0;
    int rc = api->xInstCount(fts, &instances);
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        if (rc == SQLITE_OK) stats.freq[size_t(phrase)] += 1.0;
    }
    if (rc == SQLITE_OK) {
        int tokens = 0;
        if (!tokensFromDocsize(docsize, api->xColumnCount(fts), tokens))
            rc = api->xColumnSize(fts, -1, &tokens);
        d = double(tokens);
    }
    return rc;
}

// The part of a phrase's score that is not its IDF, as bm25() computes it.
double ratio(double f, double d, double avgdl) {
    return (f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * d / avgdl));
}

} // namespace

double score(const std::vector<double>& idf, const std::vector<double>& freq, double d, double avgdl) {
    double sum = 0.0;
    for (size_t i = 0; i < idf.size(); ++i)
        sum += idf[i] * ratio(freq[i], d, avgdl);
    return -1.0 * sum;
}

bool readTotals(std::string_view averages, int columns, int64_t& rows, int64_t& tokens) {
    const auto* p = reinterpret_cast<const unsigned char*>(averages.data());
    const unsigned char* end = p + averages.size();
    uint64_t n = 0;
    if (!readVarint(p, end, n)) return false;
    rows = int64_t(n);
    // The record holds as many column totals as it has bytes for; bm25() sums those there.
    int64_t sum = 0;
    for (int c = 0; c < columns && p != end; ++c) {
        uint64_t size = 0;
        if (!readVarint(p, end, size)) return false;
        sum += int64_t(size);
    }
    tokens = sum;
    return rows > 0;
}

bool readDocsize(std::string_view blob, int columns, std::vector<int>& sizes) {
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* end = p + blob.size();
    sizes.assign(size_t(columns), 0);
    for (int c = 0; c < columns; ++c) {
        uint64_t n = 0;
        if (!readVarint(p, end, n)) return false;
        sizes[size_t(c)] = int(uint32_t(n));
    }
    return p == end;
}

namespace {

// zelv_bm25(vod_fts, sz[, idfs]): the score of bm25(vod_fts).
void bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
          sqlite3_value** argv) {
    QueryStats* stats = nullptr;
    double d = 0.0;
    int rc = queryStats(api, fts, true, argc > 1 ? argv[1] : nullptr, &stats);
    if (rc == SQLITE_OK) rc = rowFigures(api, fts, argc > 0 ? argv[0] : nullptr, *stats, d);
    if (rc == SQLITE_OK)
        sqlite3_result_double(ctx, score(stats->idf, stats->freq, d, stats->avgdl));
    else
        sqlite3_result_error_code(ctx, rc);
}

// zelv_bm25_ratio(vod_fts, sz): for a query of one phrase, the score without its IDF, which
// the caller adds from the number of rows the query matched (so no second pass counts them).
void bm25Ratio(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
               sqlite3_value** argv) {
    if (api->xPhraseCount(fts) != 1) {
        sqlite3_result_error(ctx, "zelv_bm25_ratio: the query has more than one phrase", -1);
        return;
    }
    QueryStats* stats = nullptr;
    double d = 0.0;
    int rc = queryStats(api, fts, false, nullptr, &stats);
    if (rc == SQLITE_OK) rc = rowFigures(api, fts, argc > 0 ? argv[0] : nullptr, *stats, d);
    if (rc == SQLITE_OK)
        sqlite3_result_double(ctx, ratio(stats->freq[0], d, stats->avgdl));
    else
        sqlite3_result_error_code(ctx, rc);
}

// zelv_fts_rows(vod_fts): the number of rows in the index.
void rowCount(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_int64 rows = 0;
    const int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK)
        sqlite3_result_int64(ctx, rows);
    else
        sqlite3_result_error_code(ctx, rc);
}

// Recursive: FTS5 may call forget() from inside a failed registration.
std::recursive_mutex g_mutex;
std::unordered_set<sqlite3*> g_installed;

// Called by FTS5 when the connection closes.
void forget(void* db) {
    std::lock_guard lock(g_mutex);
    g_installed.erase(static_cast<sqlite3*>(db));
}

fts5_api* fts5Api(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    return api;
}

} // namespace

bool install(SqliteDb& connection) {
    sqlite3* db = connection.handle();
    std::lock_guard lock(g_mutex);
    if (g_installed.contains(db)) return true;
    fts5_api* api = fts5Api(db);
    if (!api || api->iVersion < 2) return false;
    // The connection is forgotten when FTS5 drops the first function, at close.
    if (api->xCreateFunction(api, kScoreFunction, db, bm25, forget) != SQLITE_OK ||
        api->xCreateFunction(api, kRatioFunction, nullptr, bm25Ratio, nullptr) != SQLITE_OK ||
        api->xCreateFunction(api, kRowsFunction, nullptr, rowCount, nullptr) != SQLITE_OK)
        return false;
    g_installed.insert(db);
    return true;
}

} // namespace zelv::fts_rank
