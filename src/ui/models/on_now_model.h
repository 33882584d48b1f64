#pragma once

// The On-now row of the home screen: one row per channel and the programme it airs now. Each
// row knows the programme's catch-up item: the quick answer at once, then the library's full
// lookup. Lookups may answer out of order; an answer is applied only while its row still shows
// the channel and programme start it was asked for, and only when it differs (id or address).

#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class MediaItemListModel;

struct OnNowEntry {
    MediaItem channel;
    EpgProgram program;
};

class OnNowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's state fills the On-now row.")
    Q_MOC_INCLUDE("ui/models/media_item_list_model.h")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ChannelTitleRole = Qt::UserRole + 1,
        ProgramTitleRole,
        LogoUrlRole,
        ProgressRole,
        TimeRole,
        HasCatchupRole,
        ChannelIdRole,
        PictureUrlRole,
        MetaLineRole,
    };
    Q_ENUM(Role)

    using SyncLookup = std::function<std::optional<MediaItem>(const MediaItem&, const EpgProgram&)>;
    using AsyncLookup = std::function<QCoro::Task<std::optional<MediaItem>>(MediaItem, EpgProgram)>;

    explicit OnNowModel(QObject* parent = nullptr);
    ~OnNowModel() override;

    void setLookups(SyncLookup sync, AsyncLookup async);
    // The progress of each programme is read against this time (microseconds since the epoch).
    void setNow(std::function<int64_t()> nowMicros) { m_now = std::move(nowMicros); }
    // Rows whose channel and programme start stay keep their catch-up item and ask nothing.
    void setEntries(const QList<OnNowEntry>& entries);
    int count() const { return static_cast<int>(m_rows.size()); }
    const OnNowEntry& entryAt(int row) const { return m_rows[row].entry; }
    const std::optional<MediaItem>& catchupAt(int row) const { return m_rows[row].catchup; }
    int lookups() const { return m_lookups; }

    // The item to play live, and the catch-up item to play from the start (invalid without one),
    // as route values.
    Q_INVOKABLE QVariant channelValue(int row) const;
    Q_INVOKABLE QVariant catchupValue(int row) const;
    // The row's channel as a one-row list, for the item's actions menu.
    Q_INVOKABLE zelv::MediaItemListModel* menuList(int row);

    // The card's picture: the programme's image, else the channel's artwork.
    static QString pictureUrlOf(const OnNowEntry& entry);
    // The channel's group and the programme's description, each when not blank, with " · ".
    static QString metaLineOf(const OnNowEntry& entry);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        OnNowEntry entry;
        std::optional<MediaItem> catchup;
        QString key;
    };
    static QString keyOf(const OnNowEntry& entry);
    void hydrate(int row);
    static QCoro::Task<> lookUp(QPointer<OnNowModel> self, AsyncLookup lookup, MediaItem channel,
                                EpgProgram program, QString key, int row);
    void apply(int row, const QString& key, const std::optional<MediaItem>& answer);

    std::vector<Row> m_rows;
    SyncLookup m_sync;
    AsyncLookup m_async;
    std::function<int64_t()> m_now;
    std::unique_ptr<MediaItemListModel> m_menuList;
    TaskScope m_scope;
    int m_lookups = 0;
};

} // namespace zelv
