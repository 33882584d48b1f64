#pragma once

// The rows of a live channel list: the tiles' model with what a live row adds (the programme on
// now and the next one, its progress, the quality variants, catch-up, the favourite star and the
// shelf a row belongs to). Fed whole pages by its screen. A row's live facts are worked out when
// the row is first read, so a page of channels costs no guide lookups until its rows show; the
// guide's, the pins' and the clock's changes mark the rows for reading again and tell the views
// once per pass of the loop, however many guides arrived in it.

#include "models/epg_program.h"
#include "ui/models/media_item_list_model.h"

#include <QHash>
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
        // The channel's group, trimmed ("" without one).
        GroupRole,
    };
    Q_ENUM(LiveRole)

    explicit LiveChannelListModel(QObject* parent = nullptr);
    ~LiveChannelListModel() override;

    // What a shelf's heading shows besides its title.
    struct ShelfHeading {
        QString subtitle;
        QString id;
    };
    // The rows; shelves, when given, names each row's shelf (as many as channels), and headings
    // the subtitle and id of each shelf by its title.
    void setChannels(QList<MediaItem> channels, QStringList shelves = {},
                     QHash<QString, ShelfHeading> headings = {});
    void appendChannels(QList<MediaItem> channels);
    // The guide, the pins or the clock moved: every row's live facts are read again when next
    // asked for, and the views hear of it once, on the loop's next pass.
    void refreshLive();
    // Set while no view on screen shows the rows (the page that lists them is hidden): a refresh
    // only marks the facts stale, and the views hear of it once the rows show again.
    void setHeld(bool held);
    bool held() const { return m_held; }
    // How many rows had their live facts worked out since the model was made.
    qint64 factsComputed() const { return m_factsComputed; }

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
        // Not worked out yet, or worked out before the last refresh.
        bool stale = true;
        std::optional<EpgProgram> now;
        QString nowLine;
        QString nextLine;
        bool favorite = false;
        bool startOver = false;
        bool catchup = false;
    };
    Row rowFor(const MediaItem& channel, Facts& facts) const;
    // The row's facts, worked out first when stale (a cache filled on reading).
    const Facts& freshFacts(int row) const;
    void notifyRefresh();

    QList<MediaItem> m_channels;
    QStringList m_shelves;
    QHash<QString, ShelfHeading> m_headings;
    mutable std::vector<Facts> m_facts;
    mutable qint64 m_factsComputed = 0;
    bool m_refreshPosted = false;
    bool m_held = false;
    // A refresh came while held.
    bool m_refreshMissed = false;
};

} // namespace zelv
