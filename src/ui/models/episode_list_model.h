#pragma once

// The episode cards of the series page: one row per episode of the shown season, each with
// what its card shows (title, meta line, progress marks, busy, version button, status slot,
// thumbnail), worked out from the episode and what the library knows of it.

#include "models/episode_play_variant.h"
#include "models/series_episode.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <optional>

namespace zelv {

class AppLocalizations;

// What one card is made from.
struct EpisodeCardInputs {
    SeriesEpisode episode{};
    bool upcoming = false;
    // From the episode's history entry; 0 without one.
    double progress = 0;
    bool busy = false;
    // The source has to resolve the episode before it can play.
    bool needsLookup = false;
    QList<EpisodePlayVariant> variants{};
    std::optional<EpisodePlayVariant> preferred{};
    bool playable = false;
    bool resumeTarget = false;
    // The series' art, for an episode without an image.
    QString fallbackArt{};
};

struct EpisodeCard {
    QString id{};
    // Empty: no title line (the meta line already names the episode).
    QString title{};
    QString meta{};
    QString plot{};
    QString thumbnailUrl{};
    bool watched = false;
    bool inProgress = false;
    double progress = 0;
    bool highlight = false;
    bool busy = false;
    bool resumeTarget = false;
    // "", "resolve", "quality" or "version".
    QString versionButton{};
    QString versionTooltip{};
    // "spinner", "play" (no playable item) or "download".
    QString status{};
    // With "download": the inputs of the episode's download button (downloadStatusButtonModel).
    QVariantMap downloadButton{};
    // False for a card far from the view: it carries only what sets its size (meta line, title,
    // plot, resume mark) and the busy mark; history, versions and downloads wait until the
    // screen builds it.
    bool built = true;
};

class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The series view owns its episodes.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        MetaRole,
        PlotRole,
        ThumbnailRole,
        WatchedRole,
        InProgressRole,
        ProgressRole,
        HighlightRole,
        BusyRole,
        ResumeTargetRole,
        VersionButtonRole,
        VersionTooltipRole,
        StatusRole,
        DownloadButtonRole,
        BuiltRole,
    };
    Q_ENUM(Role)

    static constexpr double kWatchedFrom = 0.95;
    static constexpr double kInProgressAbove = 0.02;

    explicit EpisodeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(m_cards.size()); }

    void setCards(QList<EpisodeCard> cards);
    // One card's face, in place.
    void setCard(int row, EpisodeCard card);
    const EpisodeCard* cardAt(int row) const;
    int rowOf(const QString& episodeId) const;

    // 4 columns from 1200, 3 from 900, 2 from 560, else 1.
    static int columnsFor(double contentWidth);
    // The title to show; empty when it only repeats the episode's number.
    static QString titleFor(const SeriesEpisode& episode, const AppLocalizations& l10n);
    static EpisodeCard cardFor(const EpisodeCardInputs& in, const AppLocalizations& l10n);
    static bool isQualityList(const QList<EpisodePlayVariant>& variants);

Q_SIGNALS:
    void countChanged();

private:
    QList<EpisodeCard> m_cards;
};

} // namespace zelv
