#pragma once

// The rows of a live channel list: the tiles' model with what a live row adds (the programme on
// now and the next one, its progress, the quality variants, catch-up, the favourite star and the
// shelf a row belongs to). Fed whole pages by its screen; the guide's and the pins' changes are
// read again for the rows held, in place.

#include "models/epg_program.h"
#include "ui/models/media_item_list_model.h"

#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zelv {

class LiveChannelListModel : public MediaItemListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen")
    // The shelves' runs of rows, in order: {title, first, count}; empty without shelves.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)

public:
    enum LiveRole {
        NowLineRole = Qt::UserRole + 100,
        NextLineRole,
        FavoriteRole,
        StartOverRole,
        CatchupRole,
        ShelfRole,
    };
    Q_ENUM(LiveRole)

    explicit LiveChannelListModel(QObject* parent = nullptr);
    ~LiveChannelListModel() override;

    // The rows; shelves, when given, names each row's shelf (as many as channels).
    void setChannels(QList<MediaItem> channels, QStringList shelves = {});
    void appendChannels(QList<MediaItem> channels);
    // The guide, the pins or the clock moved: every row's live facts again.
    void refreshLive();

    const QList<MediaItem>& channels() const { return m_channels; }
    // The channel as listed (not the copy the tile shows); null outside the rows.
    const MediaItem* channelAt(int row) const;
    std::optional<EpgProgram> programmeAt(int row) const;
    QString nowLineAt(int row) const;
    QString nextLineAt(int row) const;

    QVariantList sections() const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sectionsChanged();

private:
    struct Facts {
        std::optional<EpgProgram> now;
        QString nowLine;
        QString nextLine;
        bool favorite = false;
        bool startOver = false;
        bool catchup = false;
    };
    Row rowFor(const MediaItem& channel, Facts& facts) const;

    QList<MediaItem> m_channels;
    QStringList m_shelves;
    std::vector<Facts> m_facts;
};

} // namespace zelv
