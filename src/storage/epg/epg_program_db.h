#pragma once

// The programme guides of one profile: every feed's programmes, channel names and one
// bookkeeping row in "epg_programs.db" in the profile's folder, read by channel and time window
// or searched by title without holding whole guides in memory.
//
// A feed is replaced whole through beginFeedReplace: its new programmes are staged on a writer
// connection and swapped in with one transaction, so a reader (any connection, any process)
// sees the feed's old programmes or its new ones, never an empty or partial guide; a failed or
// aborted replacement leaves the old programmes untouched. The single-step operations
// (clearFeed, insertPrograms, insertChannels, touchFeed) remain for callers that build a feed
// in place.
//
// Feeds are stored under their keys (epgFeedKey: the location without credentials); every
// operation that names a feed takes its location or its key, and listFeedUrls answers keys.
//
// Statements run on the connection's own thread (SqliteConnection); operations are awaited
// from the loop. Objects of one process on the same file share one connection by reference:
// close() releases this object's reference only; dispose() also refuses later reopening.

#include "base/date_time.h"
#include "models/epg_program.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

class SqliteConnection;
class SqliteStatement;
class EpgFeedReplace;

// One programme as the guide parser hands it over (times in ms since the epoch, UTC).
struct EpgProgramRow {
    QString channelId{};
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::optional<QString> title{}; // stored as "Program" when absent
    std::optional<QString> description{};
    std::optional<QString> imageUrl{};
    std::optional<QString> catchupId{};
    int64_t hasArchive = 0;
    bool operator==(const EpgProgramRow&) const = default;
};
} // namespace zelv
// Texts and numbers only: a guide's million rows grow their list by moving bytes.
Q_DECLARE_TYPEINFO(zelv::EpgProgramRow, Q_RELOCATABLE_TYPE);
namespace zelv {

// Whether a comes before b as the guide table keeps a feed's programmes: by channel id in code
// point order (as SQLite compares their UTF-8 form), then by start.
bool epgRowBefore(const EpgProgramRow& a, const EpgProgramRow& b);
// Rows in that order, equal ones keeping theirs (as a stable sort by epgRowBefore leaves them);
// rows that come in order are left as they are.
void sortEpgRows(QList<EpgProgramRow>& rows);

// A feed's channel names in the feed's order: channel id → display name.
using EpgChannelNames = QList<std::pair<QString, QString>>;

class EpgProgramDb {
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr int kInsertSlice = 400;
    static constexpr int kWindowLimit = 400;
    static inline const QString kFileName = QStringLiteral("epg_programs.db");

    // profileFolder: the profile's folder (created with missing parents on opening). The clock
    // stamps touchFeed.
    EpgProgramDb(QString profileId, QString profileFolder, const Clock* clock = &Clock::system());
    ~EpgProgramDb();
    EpgProgramDb(const EpgProgramDb&) = delete;
    EpgProgramDb& operator=(const EpgProgramDb&) = delete;

    const QString& profileId() const;
    QString filePath() const;

    // ---- Connection ----
    QCoro::Task<> ensureOpen();
    // Releases this object's reference; the next operation opens again.
    void close();
    // The file names of the copies kept aside when this process opened a damaged file (and
    // replaced it by a new one), as known once this object has opened; empty when none was.
    QStringList keptAside() const;
    // Closes and refuses every later operation (the owner is being disposed).
    void dispose();

    // ---- Reads ----
    QCoro::Task<int64_t> countPrograms();
    QCoro::Task<bool> hasPrograms();
    // True when the feed has a bookkeeping row with a programme count above 0.
    QCoro::Task<bool> hasFeed(QString feedUrl);
    QCoro::Task<QSet<QString>> listFeedUrls();
    // Feed key → when its programmes were last applied (ms since the epoch).
    QCoro::Task<QHash<QString, int64_t>> feedAppliedAt();
    // Channel id → display name over all feeds (a later row for an id wins).
    QCoro::Task<QHash<QString, QString>> loadChannelNames();
    // The channel's programmes that end at or after fromMs and start at or before toMs, by
    // start, at most 400; the same programme from several feeds comes back once, as the feed
    // written last has it.
    QCoro::Task<QList<EpgProgram>> programsForChannel(QString channelId, int64_t fromMs, int64_t toMs);
    // Programmes in the window whose title contains the query (folded for search, so case and
    // Latin diacritics don't matter), by start. Not grouped across feeds.
    QCoro::Task<QList<EpgProgram>> searchTitles(QString query, int64_t fromMs, int64_t toMs, int64_t limit);

    // ---- Single-step writes ----
    // In transactions of 400 rows; an existing identical programme of the feed is kept.
    QCoro::Task<> insertPrograms(QString feedUrl, QList<EpgProgramRow> rows);
    // Blank ids or names are skipped; an existing id of the feed is replaced.
    QCoro::Task<> insertChannels(QString feedUrl, EpgChannelNames names);
    QCoro::Task<> touchFeed(QString feedUrl, int64_t programCount);
    QCoro::Task<> clearFeed(QString feedUrl);
    // Removes every feed outside the set; an empty set empties the database. The caller passes
    // the feeds of a configuration that was read: an unreadable one is no set. Answers the rows
    // removed (programmes, channel names and bookkeeping rows; 0 when nothing changed).
    QCoro::Task<int64_t> keepFeeds(QSet<QString> feedUrls);
    QCoro::Task<> clear();

    // ---- Whole-feed replacement ----
    QCoro::Task<std::shared_ptr<EpgFeedReplace>> beginFeedReplace(QString feedUrl);
    // Stages the rows and names and swaps them in; false (old programmes kept) when the feed
    // gave neither programmes nor channels.
    QCoro::Task<bool> replaceFeed(QString feedUrl, QList<EpgProgramRow> rows, EpgChannelNames names);
    // A replacement's commit leaves its rows in the log and copies them into the file while the
    // caller goes on (the next feed's rows go in meanwhile). Waits for the copies queued so far;
    // one that failed is left to the next.
    QCoro::Task<> checkpointed();

    // The programme of a row of the eight programme columns starting at `first`.
    static EpgProgram programFromRow(const SqliteStatement& st, int first = 0);
    static EpgProgram programFromRow(const EpgProgramRow& row);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zelv
