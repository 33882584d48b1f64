#pragma once

// The rows of the programme guide grid: the caller's channels in their order, each with its
// channel column facts (title, favourite star) and its programmes in the grid's window from
// the library's guideFor, read once per row and kept until the grid's rebuild key moves.

#include "base/date_time.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace zelv {

// What the grid reads of the library; LibraryProvider fills it in production (guide_grid_controller.cpp).
struct GuideGridLookups {
    std::function<QList<EpgProgram>(const MediaItem&, const DateTime&, const DateTime&)> guideFor{};
    std::function<QString(const MediaItem&)> title{};
    std::function<bool(const MediaItem&)> favorite{};
    std::function<bool(const MediaItem&)> supportsCatchup{};
    std::function<int64_t(const MediaItem&)> familyCatchupDays{};
    std::function<bool(const MediaItem&, const EpgProgram&)> reminded{};
    std::function<bool(const MediaItem&)> guideEnabled{};
    // The library holds an entry (even an empty one) for the channel's guide key.
    std::function<bool(const MediaItem&)> hasGuideEntry{};
    std::function<bool(const MediaItem&)> guideLoading{};
    // Asks for the guides of the channels, at most that many at once.
    std::function<QCoro::Task<>(QList<MediaItem>, int)> fetchGuides{};
    std::function<DateTime()> now{};
    // Moves whenever the library's guide data moved.
    std::function<int()> guideRevision{};
};

class GuideRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide grid")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, FavoriteRole, ChannelIdRole, GuideKeyRole };

    explicit GuideRowsModel(QObject* parent = nullptr);
    ~GuideRowsModel() override;

    void setLookups(const GuideGridLookups* lookups);
    void setWindow(DateTime from, DateTime to);
    // A new list: the rows are made again.
    void setChannels(QList<MediaItem> channels);
    void appendChannels(const QList<MediaItem>& channels);
    // The rebuild key moved: programmes and column facts are read again, in place.
    void invalidate();
    // Only programmes arrived: the column keeps its facts.
    void invalidateProgrammes();
    // Programmes arrived: rows outside [first, last) forget theirs (read again when drawn); the
    // rows inside that were read are read again. The rows whose programmes differ, in order.
    QList<int> refreshProgrammes(int first, int last);

    int count() const { return int(m_channels.size()); }
    const QList<MediaItem>& channels() const { return m_channels; }
    const MediaItem* channelAt(int row) const;
    // The row's programmes in the window, in the order the library gave them.
    const QList<EpgProgram>& programmesAt(int row) const;
    // Read so far (a row not yet drawn is never asked).
    int rowsRead() const { return m_rowsRead; }
    Q_INVOKABLE QString titleAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Cached {
        std::optional<QList<EpgProgram>> programmes;
        std::optional<QString> title;
        std::optional<bool> favorite;
    };
    const GuideGridLookups* m_lookups = nullptr;
    DateTime m_from{};
    DateTime m_to{};
    QList<MediaItem> m_channels;
    mutable std::vector<Cached> m_cache;
    mutable int m_rowsRead = 0;
};

} // namespace zelv
