#pragma once

// The guide page's list view: the channels held grouped by their guide channel id (tvg id), one
// row per group with its title, details and the programme on now and next, and for the one
// expanded group its programmes under day headings. Groups are listed by the catch-up-only
// switch and the search text (a channel of the group, else a programme title, matches).

#include "models/epg_program.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <optional>

namespace zelv {

class AppLocalizations;
class LibraryProvider;

struct TvGuideGroup {
    QString tvgId;
    QString title;
    QString details;
    QList<MediaItem> channels;
    // The first channel with catch-up, else the first: every action and lookup of the group.
    MediaItem representative;
    QList<EpgProgram> programmes;
    QString nowLine;
    QString nextLine;
    bool anyCatchup = false;
    // The representative's archive: its own catch-up days, its family's, or a catch-up sibling.
    bool hasArchive = false;
    // The programme airing now, when the archive (or its own flag) lets it start over.
    std::optional<EpgProgram> startOver;
    // One chip per channel of a group of several: its quality label (else its base title),
    // with " ★" when it has catch-up.
    QStringList chips;
    // A guide fetch for the representative is running.
    bool loading = false;
};

struct TvGuideGroupInputs {
    bool catchupOnly = true;
    QString search;
    // Only the channels of this group name (a missing group counts as ""); none: all.
    std::optional<QString> categoryName{};
    DateTime now;
    std::function<bool(const MediaItem&)> supportsCatchup;
    std::function<QList<EpgProgram>(const MediaItem&)> guideFor;
    std::function<QString(const MediaItem&)> titleFor;
    std::function<int64_t(const MediaItem&)> catchupDays;
    // Whether the channel's guide is being fetched; none: never.
    std::function<bool(const MediaItem&)> guideLoading{};
    // Whether a reminder is set for the channel's programme; none: no reminders.
    std::function<bool(const MediaItem&, const EpgProgram&)> reminded{};
};

class TvGuideGroupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The catch-up channels without a guide id, listed after the groups while catch-up only is
    // off: {title, subtitle} each.
    Q_PROPERTY(QVariantList noTvgCatchup READ noTvgCatchup NOTIFY countChanged)

public:
    enum Role {
        TvgIdRole = Qt::UserRole + 1,
        TitleRole,
        DetailsRole,
        NowLineRole,
        NextLineRole,
        ExpandedRole,
        // {heading, title, subtitle, airing, index (into the group's programmes), trailing}
        // per line of the expanded group; trailing is "reminder", "catchup", "startOver",
        // "live" or "".
        ProgrammesRole,
        AnyCatchupRole,
        StartOverRole,
        ChipsRole,
        LoadingRole,
    };
    Q_ENUM(Role)

    explicit TvGuideGroupListModel(QObject* parent = nullptr);
    ~TvGuideGroupListModel() override;

    // The listed groups, in the order of the channels' first appearance.
    static QList<TvGuideGroup> buildGroups(const QList<MediaItem>& channels, const TvGuideGroupInputs& in);
    // The channels with catch-up and no guide id (of the category, when one is set); none while
    // catch-up only is on.
    static QList<MediaItem> noTvgCatchupChannels(const QList<MediaItem>& channels,
                                                 const TvGuideGroupInputs& in);
    // The expanded group's programme lines, with a day heading before each new local date.
    static QVariantList programmeLines(const AppLocalizations& l10n, const QList<EpgProgram>& programmes,
                                       const DateTime& now, bool hasArchive,
                                       const std::function<bool(const EpgProgram&)>& reminded = {});

    void setGroups(QList<TvGuideGroup> groups, std::optional<QString> expanded, const DateTime& now,
                   std::function<bool(const MediaItem&, const EpgProgram&)> reminded = {});
    const QList<TvGuideGroup>& groups() const { return m_groups; }
    // The channels without a guide id and the catch-up tile's subtitle of each.
    void setNoTvgCatchup(QList<MediaItem> channels, QStringList titles, QStringList subtitles);
    const QList<MediaItem>& noTvgCatchupItems() const { return m_noTvg; }
    QVariantList noTvgCatchup() const { return m_noTvgRows; }
    int count() const { return int(m_groups.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<TvGuideGroup> m_groups;
    std::optional<QString> m_expanded;
    DateTime m_now;
    QVariantList m_expandedLines;
    std::function<bool(const MediaItem&, const EpgProgram&)> m_reminded;
    QList<MediaItem> m_noTvg;
    QVariantList m_noTvgRows;
};

} // namespace zelv
