/*
 * Turns episode facts into ready-made cards and serves them to a QML grid. cardFor() goes from
 * EpisodeCardInputs to a finished EpisodeCard with titleFor() and isQualityList() as its helpers,
 * and touches no model. The cards then enter through setCards() or setCard(), and data() only
 * hands out their fields. Row identity is the episode id: the same ids in the same order update in
 * place, while a different sequence resets the view.
 */
#include "ui/models/episode_list_model.h"

#include "base/regex.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelv {

namespace {

const QString kQualityPrefix = QStringLiteral("msq-");

} // namespace

EpisodeListModel::EpisodeListModel(QObject* parent) : QAbstractListModel(parent) {}

int EpisodeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const {
    // cardAt() checks the range, so an invalid index (row -1) ends here with an empty QVariant.
    const EpisodeCard* c = cardAt(index.row());
    if (!c || index.parent().isValid()) return {};
    switch (role) {
    case IdRole:
        return c->id;
    case TitleRole:
        return c->title;
    case MetaRole:
        return c->meta;
    case PlotRole:
        return c->plot;
    case ThumbnailRole:
        return c->thumbnailUrl;
    case WatchedRole:
        return c->watched;
    case InProgressRole:
        return c->inProgress;
    case ProgressRole:
        return c->progress;
    case HighlightRole:
        return c->highlight;
    case BusyRole:
        return c->busy;
    case ResumeTargetRole:
        return c->resumeTarget;
    case VersionButtonRole:
        return c->versionButton;
    case VersionTooltipRole:
        return c->versionTooltip;
    case StatusRole:
        return c->status;
    case DownloadButtonRole:
        return c->downloadButton;
    case BuiltRole:
        return c->built;
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodeListModel::roleNames() const {
    return {{IdRole, "episodeId"},
            {TitleRole, "title"},
            {MetaRole, "meta"},
            {PlotRole, "plot"},
            {ThumbnailRole, "thumbnailUrl"},
            {WatchedRole, "watched"},
            {InProgressRole, "inProgress"},
            {ProgressRole, "progress"},
            {HighlightRole, "highlight"},
            {BusyRole, "busy"},
            {ResumeTargetRole, "resumeTarget"},
            {VersionButtonRole, "versionButton"},
            {VersionTooltipRole, "versionTooltip"},
            {StatusRole, "status"},
            {DownloadButtonRole, "downloadButton"},
            {BuiltRole, "cardBuilt"}};
}

void EpisodeListModel::setCards(QList<EpisodeCard> cards) {
    // The size is compared first because std::equal walks m_cards as far as cards reaches. Ids are
    // compared pairwise, so two swapped episodes already count as another shape.
    const bool sameShape =
        cards.size() == m_cards.size() &&
        std::equal(cards.cbegin(), cards.cend(), m_cards.cbegin(),
                   [](const EpisodeCard& a, const EpisodeCard& b) { return a.id == b.id; });
    if (sameShape) {
        // The same episodes: their faces change in place, so the grid keeps its scroll and focus.
        m_cards = std::move(cards);
        // Two empty lists also have the same shape, and index(count() - 1) would then ask for row
        // -1.
        if (!m_cards.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1));
        return;
    }
    // countChanged goes out on this path even when the new list is as long as the old one.
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
    Q_EMIT countChanged();
}

// Swaps the whole card without comparing ids. The dataChanged has no role list, so views read all
// roles of the row again; a row out of range is ignored.
void EpisodeListModel::setCard(int row, EpisodeCard card) {
    if (row < 0 || row >= m_cards.size()) return;
    m_cards[row] = std::move(card);
    Q_EMIT dataChanged(index(row), index(row));
}

// The pointer leads into m_cards, so don't keep it past the next setCards() or setCard().
const EpisodeCard* EpisodeListModel::cardAt(int row) const {
    return row >= 0 && row < m_cards.size() ? &m_cards[row] : nullptr;
}

int EpisodeListModel::rowOf(const QString& episodeId) const {
    for (int i = 0; i < count(); ++i)
        if (m_cards[i].id == episodeId) return i;
    return -1;
}

// Tested from the widest down, so the first hit wins: 899 misses 1200 and 900 and gets 2.
int EpisodeListModel::columnsFor(double contentWidth) {
    if (contentWidth >= 1200) return 4;
    if (contentWidth >= 900) return 3;
    if (contentWidth >= 560) return 2;
    return 1;
}

// The first variant's id decides for the whole list; the empty check has to come before first().
bool EpisodeListModel::isQualityList(const QList<EpisodePlayVariant>& variants) {
    return !variants.isEmpty() && variants.first().id().startsWith(kQualityPrefix);
}

QString EpisodeListModel::titleFor(const SeriesEpisode& episode, const AppLocalizations& l10n) {
    // The 0* swallows leading zeros, so "Episode 05" captures "5"; for "Ep 0" it backs off and
    // leaves the digit to the capture.
    static const Regex numbered(uR"(^(?:episode|épisode|ep\.?)\s*0*(\d+)$)", Regex::CaseInsensitive);
    const QString title = episode.title().trimmed();
    if (title.isEmpty() || title == l10n.episodeNumber(episode.episodeNumber())) return {};
    if (const std::optional<RegexMatch> m = numbered.firstMatch(title)) {
        bool ok = false;
        const qlonglong n = m->captured(1).toLongLong(&ok);
        // A number too long for qlonglong leaves ok false and the title stays, as does "Episode 5"
        // on episode 6.
        if (ok && n == episode.episodeNumber()) return {};
    }
    return title;
}

EpisodeCard EpisodeListModel::cardFor(const EpisodeCardInputs& in, const AppLocalizations& l10n) {
    const SeriesEpisode& ep = in.episode;
    EpisodeCard c;
    c.id = ep.id();
    c.title = titleFor(ep, l10n);
    c.plot = ep.plot().value_or(QString()).trimmed();
    const QString thumb = ep.thumbnailUrl().value_or(QString()).trimmed();
    c.thumbnailUrl = thumb.isEmpty() ? in.fallbackArt : thumb;
    // Only the stored value is clamped; the marks below compare the raw progress. At 0.95 the card
    // is watched, at exactly 0.02 it is neither watched nor in progress.
    c.progress = std::clamp(in.progress, 0.0, 1.0);
    c.watched = in.progress >= kWatchedFrom;
    c.inProgress = in.progress > kInProgressAbove && in.progress < kWatchedFrom;
    c.resumeTarget = in.resumeTarget;
    c.highlight = c.inProgress || c.resumeTarget;
    c.busy = in.busy;

    QStringList meta{l10n.episodeNumber(ep.episodeNumber())};
    if (in.upcoming) {
        meta.append(l10n.notAiredYet());
    } else if (ep.duration() && *ep.duration() >= std::chrono::seconds(1)) {
        // Whole minutes, rounded down: 59 min 59 s shows 59. 30 s would give 0 and is raised to 1;
        // the top is 1440.
        const int64_t minutes = std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::minutes>(*ep.duration()).count(), 1, 1440);
        meta.append(l10n.minutesShort(minutes));
    }
    if (!in.upcoming) {
        const bool quality = isQualityList(in.variants);
        // At most one status is added, the first that fits, so watch progress outranks busy and
        // versions. 0.949 is still in progress but rounds to 95 percent.
        if (c.watched)
            meta.append(l10n.watchedStatus());
        else if (c.inProgress)
            meta.append(l10n.percentWatched(std::llround(in.progress * 100)));
        else if (in.busy)
            meta.append(l10n.resolvingEllipsis());
        else if (in.needsLookup)
            meta.append(l10n.loadingEllipsis());
        else if (in.variants.size() >= 2 && quality)
            meta.append(in.preferred ? in.preferred->label() : l10n.quality());
        else if (in.variants.size() >= 2)
            meta.append(l10n.versionsCount(in.variants.size()));
    }
    c.meta = meta.join(QStringLiteral(" · "));

    // needsLookup is asked before the variants' kind, so such an episode offers "resolve" even
    // with two variants at hand. A busy card gets no button.
    if (!in.busy && (in.variants.size() >= 2 || in.needsLookup)) {
        if (in.needsLookup) {
            c.versionButton = QStringLiteral("resolve");
            c.versionTooltip = l10n.resolveVersions();
        } else if (isQualityList(in.variants)) {
            c.versionButton = QStringLiteral("quality");
            c.versionTooltip = l10n.chooseQuality();
        } else {
            c.versionButton = QStringLiteral("version");
            c.versionTooltip = l10n.chooseVersion();
        }
    }
    // A playable episode's slot is its download button; the page fills in its inputs.
    c.status = in.busy       ? QStringLiteral("spinner")
               : in.playable ? QStringLiteral("download")
                             : QStringLiteral("play");
    // built keeps its default of true, so a caller that wants a partial card has to clear it.
    return c;
}

} // namespace zelv
