#pragma once

// The on-demand catalogue of one profile: films and series of every source in "vod_catalog.db"
// in the profile's folder, read by page, group and full-text search, and replaced per source
// while readers keep browsing.
//
// A replacement stages the source's new rows in `vod_items_staging` under a fresh sync
// generation and swaps them in with one transaction at the end, so a reader (on any
// connection, in any process) sees either the source's whole old set or its whole new set; a
// failed replacement drops only its staged rows, so the old rows stay untouched.
//
// All statements run on the connection's own thread (SqliteConnection); the operations are
// awaited from the loop. Objects of one process on the same file share one connection by
// reference: close() releases this object's reference only; dispose() also refuses any
// later reopening. The mutable state lives in a shared block that running operations keep,
// so an operation that resumes after its owner is gone touches nothing of the owner.

#include "models/media_item.h"
#include "storage/vod/vod_catalog_row.h"
#include "storage/vod/vod_replace_progress.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class SqliteConnection;
class SqliteDb;
class VodStreamingReplace;

enum class VodCatalogOrder { title, popularity, rating, year, rowid };

using VodProgressCallback = std::function<void(const VodReplaceProgress&)>;

struct VodPageQuery {
    bool excludeAdult = false;
    int64_t limit = 60;
    VodCatalogOrder order = VodCatalogOrder::title;
    std::optional<bool> series{}; // true: series only; false: films only; none: both
    std::optional<QStringList> allowedSourceIds{};
    std::optional<QString> groupName{};
    bool latestGenerationOnly = true;
    std::optional<QString> sourceId{};
};

// Where a page ended: the sort keys and rowid of its last row, so that the next page of the same
// query reads on from there instead of from the first row.
struct VodPageCursor {
    VodCatalogOrder order = VodCatalogOrder::title;
    QString sortTitle{};
    QString title{};
    std::optional<double> popularity{};
    std::optional<double> rating{};
    std::optional<int64_t> year{};
    int64_t rowid = 0;
    bool operator==(const VodPageCursor&) const = default;
};

struct VodPage {
    QList<MediaItem> items{};
    // None for an empty page.
    std::optional<VodPageCursor> last{};
};

struct VodSearchQuery {
    QString query{};
    bool excludeAdult = false;
    int64_t limit = 60; // below 1 means 60
    std::optional<QStringList> allowedSourceIds{};
    std::optional<bool> series{};
    std::optional<QString> sourceId{};
};

struct VodGroupCount {
    int64_t count = 0;
    QString name{};
    bool operator==(const VodGroupCount&) const = default;
};

class VodCatalogDb {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kInsertSlice = 400;
    static inline const QString kFileName = QStringLiteral("vod_catalog.db");

    // profileFolder: the profile's folder (created with missing parents when the database opens).
    VodCatalogDb(QString profileId, QString profileFolder);
    ~VodCatalogDb();
    VodCatalogDb(const VodCatalogDb&) = delete;
    VodCatalogDb& operator=(const VodCatalogDb&) = delete;

    const QString& profileId() const;

    // ---- Connection ----
    QCoro::Task<> ensureOpen();
    // Releases this object's reference to the connection; the next operation opens again.
    void close();
    // Closes and refuses every later operation (the owner is being disposed).
    void dispose();
    bool isDisposed() const;
    // A connection is held or being opened.
    bool isOpen() const;
    QCoro::Task<QString> databaseFilePath();
    bool ftsAvailable() const;
    // The connection, opening it on first use; concurrent first uses share one opening.
    QCoro::Task<std::shared_ptr<SqliteConnection>> database();

    // ---- Meta ----
    QCoro::Task<std::optional<QString>> getMeta(QString key);
    QCoro::Task<> setMeta(QString key, QString value);
    static QString encodeSourceId(const QString& sourceId);
    static QString sourceFpMetaKey(const QString& sourceId);
    static QString sourceBodyFpMetaKey(const QString& sourceId);

    // ---- Rows ----
    static VodCatalogRow packItem(const MediaItem& item,
                                  const std::optional<QString>& fallbackSourceId = std::nullopt);
    static MediaItem itemFromRow(const VodCatalogRow& row);
    static QCoro::Task<QList<MediaItem>> itemsFromRowsYielding(QList<VodCatalogRow> rows);
    static QCoro::Task<QList<VodCatalogRow>> buildRows(QList<MediaItem> items,
                                                       std::optional<QString> fallbackSourceId = std::nullopt,
                                                       std::optional<QString> groupName = std::nullopt);
    // The row insert of every writer: an upsert by id, in slices of 400, on the given
    // connection inside the caller's transaction.
    static void insertRows(SqliteDb& db, const QList<VodCatalogRow>& rows);
    // The same, every row under the given generation; `inserted` hears the count so far after
    // every slice.
    static void insertRows(SqliteDb& db, const QList<VodCatalogRow>& rows, int64_t generation,
                           const std::function<void(qsizetype)>& inserted);
    // The same into the staging table (an upsert by generation and id), under the given
    // generation when there is one, else each row's own.
    static void insertStagedRows(SqliteDb& db, const QList<VodCatalogRow>& rows,
                                 std::optional<int64_t> generation = std::nullopt);

    // ---- Queries ----
    QCoro::Task<QList<MediaItem>> pageItems(VodPageQuery query);
    // The rows of the query's order that follow `after` (from the first without it), at most
    // its limit; pageItems of a larger limit gives the same rows in the same order. The
    // cursor's order must be the query's.
    QCoro::Task<VodPage> pageItemsAfter(VodPageQuery query, std::optional<VodPageCursor> after);
    QCoro::Task<QList<MediaItem>> pageHomePreviewItems(std::optional<QStringList> allowedSourceIds,
                                                       bool excludeAdult, std::optional<bool> series);
    QCoro::Task<QList<VodGroupCount>> listGroupCounts(std::optional<QStringList> allowedSourceIds,
                                                      bool excludeAdult);
    QCoro::Task<QHash<QString, QSet<QString>>> listGroupsBySource(bool excludeAdult,
                                                                  std::optional<bool> series);
    QCoro::Task<int64_t> fillEmptyGroups(QHash<QString, QString> groupBySource);
    QCoro::Task<QList<MediaItem>> itemsByTmdbIds(QList<int64_t> tmdbIds,
                                                 std::optional<QStringList> allowedSourceIds = std::nullopt,
                                                 bool excludeAdult = false,
                                                 std::optional<bool> series = std::nullopt);
    QCoro::Task<int64_t> countItems();
    QCoro::Task<QSet<QString>> idsForSource(QString sourceId);
    QCoro::Task<QSet<QString>> listSourceIds();
    QCoro::Task<bool> hasItems();
    QCoro::Task<> storeCachedItemCount(int64_t count);
    QCoro::Task<std::optional<int64_t>> cachedItemCount();

    // ---- Search ----
    QCoro::Task<QList<MediaItem>> searchFts(VodSearchQuery query);
    QCoro::Task<QList<MediaItem>> searchLike(VodSearchQuery query);
    // q, q + "%", first word + "%", q.
    static QStringList searchRankArgs(const QString& query);
    static QList<MediaItem> rankSearchHits(QList<MediaItem> items, int64_t limit, const QString& query);

    // ---- Writes and generations ----
    QCoro::Task<> replaceSourceVod(QList<MediaItem> items, QString sourceId,
                                   VodProgressCallback onProgress = {});
    QCoro::Task<> replaceSourceVodPacked(QList<VodCatalogRow> rows, QString sourceId,
                                         VodProgressCallback onProgress = {});
    // Adds or updates rows, never deletes. Begun before dispose(), it still completes.
    QCoro::Task<> upsertItems(QList<MediaItem> items);
    QCoro::Task<> upsertItemsPacked(QList<VodCatalogRow> rows);
    QCoro::Task<> upsertSourceGroupVod(QString groupName, QList<MediaItem> items, QString sourceId);
    // Deletes the source's rows, staged rows and fingerprints, so a re-added source syncs fully.
    QCoro::Task<> deleteSource(QString sourceId);
    // A digest of every column that is written: a changed poster or play URL changes it.
    static QString vodContentFingerprint(const QList<VodCatalogRow>& rows);
    // The same over the rows in id order (rows of one id as given): the same rows listed in
    // another order give the same digest.
    static QString vodContentFingerprintInIdOrder(const QList<VodCatalogRow>& rows);
    // The same over the rows of the chunks, taken one after another.
    static QString vodChunksFingerprintInIdOrder(const std::vector<QList<VodCatalogRow>>& chunks);
    static QCoro::Task<QString> vodContentFingerprintAsync(QList<VodCatalogRow> rows);
    // The generation of the source's committed rows (the largest in the table, 0 without rows).
    QCoro::Task<int64_t> writeGenerationFor(QString sourceId);
    // Process-wide, strictly increasing: wall-clock microseconds, or the last one plus one.
    static int64_t nextGeneration();

    // ---- Streaming replacement ----
    // Waits for the source's earlier replacements and returns one that holds the source's
    // place in the chain until it is closed.
    QCoro::Task<std::shared_ptr<VodStreamingReplace>> beginStreamingReplace(VodProgressCallback onProgress,
                                                                            QString sourceId);

    // ---- Maintenance ----
    QCoro::Task<bool> needsSortTitleReindex();
    QCoro::Task<int64_t> reindexSortTitles();
    QCoro::Task<> migrateFromMediaItems(QList<MediaItem> items);
    QCoro::Task<> markMigratedFromJson();
    // Deletes the rows and fingerprints of sources outside the set; returns the rows deleted.
    // The caller passes the set of a source list that was read: an unreadable list is no set.
    QCoro::Task<int64_t> pruneUnknownSources(QSet<QString> knownSourceIds);

    struct State;
    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zelv
