#pragma once

// Replaces one guide feed whole, on a writer connection of its own. Programmes that come by
// channel and start (as the guide ingest hands them) go straight into the table inside one write
// transaction, begun at the first of them with the feed's old programmes deleted, so each row is
// written once; others are staged in a temporary table and sorted in at the end. Channel names
// are staged. finish() swaps in what is staged, records the count in the bookkeeping row and
// commits. Until then every reader sees the old guide (readers never wait for the writer; other
// writers of the file wait for the commit); after it, the new one. A failure, an abort or a
// replacement dropped unfinished leaves the old guide as it was.
//
// Created by EpgProgramDb::beginFeedReplace. Loop only; calls are awaited one after another.

#include "storage/epg/epg_program_db.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zelv {

class EpgFeedReplace : public std::enable_shared_from_this<EpgFeedReplace> {
public:
    static QCoro::Task<std::shared_ptr<EpgFeedReplace>> start(std::shared_ptr<EpgProgramDb::State> db,
                                                              QString feedUrl);
    ~EpgFeedReplace();
    EpgFeedReplace(const EpgFeedReplace&) = delete;
    EpgFeedReplace& operator=(const EpgFeedReplace&) = delete;

    const QString& feedUrl() const { return m_feedUrl; }
    int64_t programsStaged() const { return m_programs; }
    bool isClosed() const { return m_closed; }

    // Writes or stages the rows while the caller goes on, then lets the loop draw a
    // frame; a staging failure reaches the caller at the next call or at finish.
    QCoro::Task<> addPrograms(QList<EpgProgramRow> rows);
    // rows[from, from + count): the list is shared with the writer, never copied.
    QCoro::Task<> addPrograms(QList<EpgProgramRow> rows, qsizetype from, qsizetype count);
    // Stages the names; blank ids or names are skipped, a later name for an id wins.
    QCoro::Task<> addChannels(EpgChannelNames names);
    // The swap. The count defaults to the programmes staged. Answers false, changing nothing,
    // when neither programmes nor names were staged: an empty feed never wipes a guide.
    QCoro::Task<bool> finish(std::optional<int64_t> programCount = std::nullopt);
    // Drops what was staged; the old guide stays.
    QCoro::Task<> abort();

private:
    EpgFeedReplace(std::shared_ptr<EpgProgramDb::State> db, QString feedUrl,
                   std::shared_ptr<SqliteConnection> writer);
    void requireOpen() const;

    struct StageOrder;

    std::shared_ptr<EpgProgramDb::State> m_db;
    QString m_feedUrl;
    std::shared_ptr<SqliteConnection> m_writer;
    std::optional<QCoro::Task<>> m_staging; // the last rows queued on the writer
    std::shared_ptr<StageOrder> m_order;    // read and written on the writer only
    int64_t m_programs = 0;
    int64_t m_channels = 0;
    bool m_closed = false;
};

} // namespace zelv
