#pragma once

// Replaces one guide feed whole. Programmes and channel names are staged in temporary tables of
// a writer connection of its own (so staging takes no lock on the file and readers of the
// process never queue behind it); finish() swaps them in with one transaction: the feed's old
// programmes and names go, the staged ones come in and the bookkeeping row records the count.
// Until then every reader sees the old guide; after it, the new one. A failure, an abort or a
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

    // Stages the rows in one transaction while the caller goes on, then lets the loop draw a
    // frame; a staging failure reaches the caller at the next call or at finish.
    QCoro::Task<> addPrograms(QList<EpgProgramRow> rows);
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
