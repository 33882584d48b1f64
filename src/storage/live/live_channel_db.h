#pragma once

// Every live channel of every source of one profile, in "live_channels.db" in the profile's
// folder: the channels as delivered (`live_channels`), the list as the user browses it (one
// listing per channel family or lone channel, `live_listings`), the families' members
// (`live_variants`), bookkeeping (`live_meta`) and, where SQLite has FTS5, a full-text index
// over the channels (`live_fts`).
//
// A source's channels, listings and variants are never half-visible: every writer (whole
// source, one group, a re-index, the sync worker's streaming merge) stages the new rows on its
// writer connection and swaps them in, with the removal of channels that did not come again
// and the fingerprints and stamps, in one transaction. A whole-source or group write into a
// scope that holds nothing yet skips the stage: its rows go straight in, in one transaction. A reader on any
// connection, in any process, sees the old set or the new one, never an empty or partial list;
// a failed write leaves the old set.
//
// Reads run on the process's shared connection; writes on a writer connection of this object,
// so the lists keep answering during a sync. Objects of one process on the same file share the
// reading connection by reference: close() releases this object's references only; dispose()
// also refuses any later reopening.
//
// A first write of many rows lists them before it fills the full-text index and builds the
// indexes that only speed pages up, each in a transaction of its own after the rows'. The meta
// table names what is still to come: a search waits for the full-text index (it reads the old
// set or the whole new one), and any other write of channels fills it first.

#include "base/date_time.h"
#include "models/media_item.h"
#include "storage/live/live_channel_db_rows.h"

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

namespace zelv {

class SqliteConnection;
class SqliteStatement;
class LiveStreamingMerge;

enum class LiveListingSort { name, category, catchupFirst, position };

enum class LiveGroupUpsertResult { written, keptExisting, unchanged };
QString toName(LiveGroupUpsertResult v);

// Where a listing stands in every sort order: the page after it continues from here.
struct LiveListingKey {
    int64_t position = 0;
    QString sortTitle{};
    std::optional<QString> groupName{};
    int64_t catchupDays = 0;
    QString sourceId{};
    QString id{};
    bool operator==(const LiveListingKey&) const = default;
};

// One entry of a listing page.
struct LiveListingEntry {
    MediaItem item{};
    int64_t variantCount = 1;
    int64_t familyCatchupDays = 0;
    LiveListingKey key{};
};

struct LiveGroupCount {
    int64_t count = 0;
    QString name{};
    bool operator==(const LiveGroupCount&) const = default;
};

struct LivePageQuery {
    QStringList allowedSourceIds{};
    bool catchupFirst = false;
    bool catchupOnly = false;
    bool excludeAdult = false;
    std::optional<QStringList> excludedGroupNames{};
    std::optional<QString> groupName{};
    int64_t limit = 60;
    int64_t offset = 0;
    std::optional<QString> search{};
    LiveListingSort sort = LiveListingSort::position;
    std::optional<QString> sourceId{}; // wins over allowedSourceIds when not empty
    // The key of the last listing of the page before: this page starts after it (offset then
    // counts from there). A far page costs no walk over the listings before it. Not with a
    // search, which orders by rank.
    std::optional<LiveListingKey> after{};
    bool operator==(const LivePageQuery&) const = default;
};

using LiveMergeProgress = std::function<void(int64_t committed, int64_t total)>;

class LiveChannelDb {
public:
    static constexpr int kSchemaVersion = 12;
    static constexpr int kSlice = 400;
    static inline const QString kFileName = QStringLiteral("live_channels.db");
    static inline const QString kFamilyKeyLogic = QStringLiteral("8");
    static inline const QString kUnknownSource = QStringLiteral("__unknown__");

    // profileFolder: the profile's folder (created with missing parents when the file opens).
    // The clock stamps the freshness keys.
    LiveChannelDb(QString profileId, QString profileFolder, const Clock* clock = &Clock::system());
    ~LiveChannelDb();
    LiveChannelDb(const LiveChannelDb&) = delete;
    LiveChannelDb& operator=(const LiveChannelDb&) = delete;

    const QString& profileId() const;
    QString filePath() const;

    // ---- Connection ----
    QCoro::Task<> ensureOpen();
    // Releases this object's references; the next operation opens again. A failed opening
    // is kept (every use fails the same way) until close().
    void close();
    void dispose();
    // A connection is held or being opened.
    bool isOpen() const;
    // Whether searches use the full-text index (false until opened, and after a failure).
    bool ftsEnabled() const;

    // Ends once the writes queued so far have run, the indexes a first write builds after its
    // rows are listed among them, and their log is copied into the file.
    QCoro::Task<> writesDone();
    // Ends once this object's last first write has filled the full-text index that it fills
    // after listing its rows (searches wait for it meanwhile).
    QCoro::Task<> searchIndexesFilled();

    // ---- Meta ----
    QCoro::Task<std::optional<QString>> getMeta(QString key);
    QCoro::Task<> setMeta(QString key, QString value);
    // Percent-encoding of a key segment (every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( )).
    static QString encodeKeyPart(const QString& part);
    static QString sourceFpMetaKey(const QString& sourceId);
    static QString groupFpMetaKey(const QString& sourceId, const QString& groupName);
    static QString groupFilledMetaKey(const QString& sourceId, const QString& groupName);
    static QString sourceLiveDumpAtMetaKey(const QString& sourceId);

    // ---- Rows ----
    // The live item of a stored channel row (Xtream credentials never reach the item).
    static MediaItem itemFromRow(const LiveChannelRow& row);

    // ---- Writes and freshness ----
    // True when written, false when the content equals the stored one. An empty list clears
    // the source.
    QCoro::Task<bool> replaceSourceLive(QList<MediaItem> items, LiveEpgDisplayNames epgDisplayNames,
                                        LivePreferredQualities preferredLiveQualities, QString sourceId);
    QCoro::Task<bool> replaceSourceLivePacked(QList<LiveChannelRow> rows, LiveEpgDisplayNames epgDisplayNames,
                                              LivePreferredQualities preferredLiveQualities, QString sourceId,
                                              std::optional<LiveIngestPlan> plan = std::nullopt);
    QCoro::Task<LiveGroupUpsertResult>
    upsertSourceGroupLivePacked(QList<LiveChannelRow> rows, LiveEpgDisplayNames epgDisplayNames,
                                QString groupName, LivePreferredQualities preferredLiveQualities,
                                QString sourceId);
    QCoro::Task<> touchGroupFilled(QString groupName, QString sourceId);
    QCoro::Task<> touchGroupFilledIfMissing(QString groupName, QString sourceId);
    // More than 24 hours since the group's last fill (no or unreadable stamp: not stale).
    QCoro::Task<bool> groupIsStale(QString groupName, QString sourceId);
    QCoro::Task<> touchSourceLiveDumpAt(QString sourceId);
    QCoro::Task<bool> sourceLiveDumpIsFresh(QString sourceId);
    QCoro::Task<> migrateFromMediaItems(QList<MediaItem> items, LiveEpgDisplayNames epgDisplayNames,
                                        LivePreferredQualities preferredLiveQualities);
    // Removes the rows and the meta keys of every stored source outside the set; returns the
    // sources removed. The caller passes the set of a source list that was read: an
    // unreadable list is no set, and must not be passed as an empty one.
    QCoro::Task<QSet<QString>> pruneUnknownSources(QSet<QString> knownSourceIds);
    QCoro::Task<QSet<QString>> listSourceIds();
    QCoro::Task<bool> needsFamilyKeyReindex();
    QCoro::Task<> reindexFamilyKeys(LiveEpgDisplayNames epgDisplayNames,
                                    LivePreferredQualities preferredLiveQualities);

    // ---- Streaming merge ----
    std::shared_ptr<LiveStreamingMerge> beginStreamingMerge(LiveMergeProgress onProgress, QString sourceId);

    // ---- Queries ----
    QCoro::Task<QList<LiveListingEntry>> pageListings(LivePageQuery query);
    QCoro::Task<QStringList> listGroupNames(QStringList allowedSourceIds, bool excludeAdult,
                                            std::optional<QString> sourceId);
    QCoro::Task<QList<LiveGroupCount>> listGroupCounts(QStringList allowedSourceIds, bool excludeAdult,
                                                       std::optional<QString> sourceId);
    // Group name ("" for none) → listings of the source.
    QCoro::Task<QHash<QString, int64_t>> listingCountsByGroup(QString sourceId);
    QCoro::Task<int64_t> countChannels(QString sourceId);
    QCoro::Task<int64_t> countListingsInGroup(QString groupName, QString sourceId);
    QCoro::Task<bool> hasListings();
    // In the order of the ids; unknown ids are skipped, repeated ones repeated.
    QCoro::Task<QList<MediaItem>> channelsByIds(QStringList ids);
    // At most one channel per guide channel id.
    QCoro::Task<QList<MediaItem>> channelsByEpgChannelIds(QStringList epgChannelIds);
    QCoro::Task<std::optional<QString>> familyKeyFor(QString channelId);
    QCoro::Task<QList<MediaItem>> variantsForChannel(MediaItem item);
    QCoro::Task<std::optional<MediaItem>> listingForChannel(MediaItem item);

    struct State;
    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zelv
