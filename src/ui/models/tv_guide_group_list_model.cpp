/*
 * Turns a flat channel list into guide groups, one per guide id, and serves them as rows.
 * buildGroups() does the filtering and prepares the texts through callbacks in its inputs, and
 * setGroups() installs the result. For the one expanded group, setGroups() also prepares the
 * programme lines, so data() only hands out finished values. Channels without a guide id that have
 * catchup take a separate path through noTvgCatchupChannels() and setNoTvgCatchup().
 */
#include "ui/models/tv_guide_group_list_model.h"

#include "l10n/app_localizations.h"
#include "models/iptv/channel_quality.h"
#include "models/iptv/iptv_search_query.h"
#include "ui/screens/live/guide_time_text.h"
#include "ui/widgets/ui_localization.h"

#include <QHash>

namespace zelv {

namespace {

// Tells a real search from text that yields no search terms, which must not filter anything.
bool hasTokens(const QString& text) {
    return !IptvSearchQuery::tokens(text).isEmpty();
}

bool channelMatches(const QString& search, const MediaItem& c) {
    return IptvSearchQuery::matchesFields(search, {c.title(), c.group(), c.epgChannelId(), c.streamId()});
}

bool programmeMatches(const QString& search, const EpgProgram& p) {
    return IptvSearchQuery::matchesFields(search, {p.title(), p.description(), p.channelId()});
}

} // namespace

TvGuideGroupListModel::TvGuideGroupListModel(QObject* parent) : QAbstractListModel(parent) {}

TvGuideGroupListModel::~TvGuideGroupListModel() = default;

// The first pass collects channels under their trimmed guide id, the second drops groups and fills
// in the rest. Groups keep the order in which their ids first appear. Apart from guideLoading, the
// callbacks are called unchecked and must be set.
QList<TvGuideGroup> TvGuideGroupListModel::buildGroups(const QList<MediaItem>& channels,
                                                       const TvGuideGroupInputs& in) {
    QList<TvGuideGroup> groups;
    // Holds positions, not pointers, because appending to groups can move its elements.
    QHash<QString, qsizetype> at;
    for (const MediaItem& c : channels) {
        // An exact comparison; a channel without a group counts as having an empty one.
        if (in.categoryName && c.group().value_or(QString()) != *in.categoryName) continue;
        const QString id = c.epgChannelId().value_or(QString()).trimmed();
        if (id.isEmpty()) continue;
        auto it = at.find(id);
        if (it == at.end()) {
            it = at.insert(id, groups.size());
            groups.append({.tvgId = id});
        }
        groups[*it].channels.append(c);
    }
    const bool searching = hasTokens(in.search);
    QList<TvGuideGroup> listed;
    for (TvGuideGroup& g : groups) {
        bool anyCatchup = false;
        std::optional<MediaItem> firstCatchup;
        for (const MediaItem& c : g.channels)
            if (in.supportsCatchup(c)) {
                anyCatchup = true;
                if (!firstCatchup) firstCatchup = c;
            }
        if (in.catchupOnly && !anyCatchup) continue;
        // The first channel with catchup speaks for the group, else the first of all. A group is
        // created together with its first channel, so first() has something to return.
        g.representative = firstCatchup.value_or(g.channels.first());
        QList<EpgProgram> programmes = in.guideFor(g.representative);
        if (searching) {
            bool channelHit = false;
            for (const MediaItem& c : g.channels)
                channelHit = channelHit || channelMatches(in.search, c);
            // A hit on a channel keeps the whole schedule. Otherwise only matching programmes
            // stay, and a group with none is left out.
            if (!channelHit) {
                QList<EpgProgram> hits;
                for (const EpgProgram& p : programmes)
                    if (programmeMatches(in.search, p)) hits.append(p);
                if (hits.isEmpty()) continue;
                // The narrowed list is also what the now and next lines are drawn from below: if
                // only a later programme matches, the group shows neither line.
                programmes = hits;
            }
        }
        g.programmes = programmes;
        g.title = in.titleFor(g.representative);
        // Chips tell the streams of a group apart, so a single stream gets none. The label is the
        // quality if one is found, else the base title, with a star for catchup.
        if (g.channels.size() > 1)
            for (const MediaItem& c : g.channels) {
                const QString label =
                    ChannelQuality::labelFor(c).value_or(ChannelQuality::baseTitle(c.title()));
                g.chips.append(in.supportsCatchup(c) ? label + QStringLiteral(" \u2605") : label);
            }
        g.loading = in.guideLoading && in.guideLoading(g.representative);
        QStringList details{g.tvgId};
        if (g.channels.size() > 1) details.append(QString::number(g.channels.size()) + u" streams");
        int64_t days = in.catchupDays(g.representative);
        // The channel's own value is the fallback: 0 from the callback and 7 on the channel give
        // 7, shown as "7d catchup" if some channel of the group has catchup.
        if (days < 1) days = g.representative.catchupDays();
        if (anyCatchup) details.append(QString::number(days) + u"d catchup");
        g.anyCatchup = anyCatchup;
        g.hasArchive = days >= 1 || in.supportsCatchup(g.representative);
        if (g.representative.group() && !g.representative.group()->isEmpty())
            details.append(*g.representative.group());
        g.details = details.join(u" \u00b7 ");
        // Takes the first programme on air; without one, both lines and startOver stay empty.
        for (qsizetype i = 0; i < programmes.size(); ++i) {
            const EpgProgram& p = programmes.at(i);
            if (p.isAiringAt(in.now)) {
                // Starting over needs an archive, either for the whole group or for this programme
                // alone.
                if (g.hasArchive || p.hasArchive()) g.startOver = p;
                g.nowLine = p.title() + u" \u00b7 " + GuideTimeText::programWindow(p.start(), p.end());
                // The next programme is the first in the list that starts no earlier than this one
                // ends. With 20:00 to 21:00 on air, an overlapping entry at 20:30 is skipped and
                // one at 21:00 is taken.
                for (qsizetype j = i + 1; j < programmes.size(); ++j)
                    if (programmes.at(j).start() >= p.end()) {
                        g.nextLine = programmes.at(j).title() + u" \u00b7 " +
                                     GuideTimeText::hhmm(programmes.at(j).start());
                        break;
                    }
                break;
            }
        }
        listed.append(std::move(g));
    }
    return listed;
}

// Complements buildGroups(): the same category filter, but it keeps exactly the channels whose
// trimmed guide id is empty. The catchup-only filter leaves this list empty.
QList<MediaItem> TvGuideGroupListModel::noTvgCatchupChannels(const QList<MediaItem>& channels,
                                                             const TvGuideGroupInputs& in) {
    QList<MediaItem> out;
    if (in.catchupOnly) return out;
    for (const MediaItem& c : channels) {
        if (in.categoryName && c.group().value_or(QString()) != *in.categoryName) continue;
        if (!c.epgChannelId().value_or(QString()).trimmed().isEmpty()) continue;
        if (in.supportsCatchup && in.supportsCatchup(c)) out.append(c);
    }
    return out;
}

// Titles and subtitles are matched to channels by position; value() gives an empty string where a
// list is too short. No model reset is needed, since data() does not serve these rows.
void TvGuideGroupListModel::setNoTvgCatchup(QList<MediaItem> channels, QStringList titles,
                                            QStringList subtitles) {
    m_noTvg = std::move(channels);
    m_noTvgRows.clear();
    for (qsizetype i = 0; i < m_noTvg.size(); ++i)
        m_noTvgRows.append(QVariantMap{{QStringLiteral("title"), titles.value(i)},
                                       {QStringLiteral("subtitle"), subtitles.value(i)}});
    Q_EMIT countChanged();
}

// Flattens the schedule into headings and programmes in one list. Programmes falling on days 0, 0
// and 1 give five lines: heading, two programmes, heading, one programme. The programmes should
// come in time order, as a heading is added whenever the day differs from the one before.
QVariantList TvGuideGroupListModel::programmeLines(const AppLocalizations& l10n,
                                                   const QList<EpgProgram>& programmes, const DateTime& now,
                                                   bool hasArchive,
                                                   const std::function<bool(const EpgProgram&)>& reminded) {
    QVariantList lines;
    std::optional<int> lastDay;
    for (qsizetype i = 0; i < programmes.size(); ++i) {
        const EpgProgram& p = programmes.at(i);
        const int day = GuideTimeText::calendarDaysFrom(now, p.start());
        // An empty lastDay marks the very first heading, which is flagged as "first".
        if (!lastDay || *lastDay != day) {
            lines.append(
                QVariantMap{{QStringLiteral("heading"), true},
                            {QStringLiteral("title"), GuideTimeText::dayHeading(l10n, p.start(), now)},
                            {QStringLiteral("first"), !lastDay.has_value()}});
            lastDay = day;
        }
        const bool airing = p.isAiringAt(now);
        const bool ended = p.end().isBefore(now);
        const bool archive = hasArchive || p.hasArchive();
        // The callback is optional; without it nothing counts as reminded.
        const bool isReminded = reminded && reminded(p);
        QString state = airing  ? l10n.now()
                        : ended ? (archive ? l10n.catchup() : l10n.ended())
                                : l10n.upcoming();
        if (isReminded) state += QStringLiteral(" \u00b7 Reminder");
        // One marker per line, and the order decides: a reminder wins over the rest, so a reminded
        // programme on air with an archive gets "reminder", not "startOver". An upcoming one
        // without a reminder gets an empty marker.
        const QString trailing = isReminded          ? QStringLiteral("reminder")
                                 : ended && archive  ? QStringLiteral("catchup")
                                 : airing && archive ? QStringLiteral("startOver")
                                 : airing            ? QStringLiteral("live")
                                                     : QString();
        // "index" counts programmes, not lines, so it still points into the programme list when
        // headings lie between. In the five-line case above, the last line is at position 4 but
        // carries index 2.
        lines.append(QVariantMap{
            {QStringLiteral("heading"), false},
            {QStringLiteral("title"), p.title()},
            {QStringLiteral("subtitle"),
             QString(GuideTimeText::programWindow(p.start(), p.end()) + u" \u00b7 " + state)},
            {QStringLiteral("airing"), airing},
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("trailing"), trailing},
        });
    }
    return lines;
}

// Replaces everything in one reset. The lines are worked out for the given time and reminders and
// then kept, so a change in either shows only after another call.
void TvGuideGroupListModel::setGroups(QList<TvGuideGroup> groups, std::optional<QString> expanded,
                                      const DateTime& now,
                                      std::function<bool(const MediaItem&, const EpgProgram&)> reminded) {
    beginResetModel();
    m_groups = std::move(groups);
    m_expanded = std::move(expanded);
    m_now = now;
    m_reminded = std::move(reminded);
    m_expandedLines.clear();
    // An expanded id that matches no group leaves the lines empty.
    for (const TvGuideGroup& g : m_groups)
        if (m_expanded && g.tvgId == *m_expanded) {
            std::function<bool(const EpgProgram&)> isReminded;
            if (m_reminded)
                isReminded = [this, channel = g.representative](const EpgProgram& p) {
                    return m_reminded(channel, p);
                };
            m_expandedLines =
                programmeLines(uiLocalization().catalogue(), g.programmes, now, g.hasArchive, isReminded);
        }
    endResetModel();
    Q_EMIT countChanged();
}

int TvGuideGroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TvGuideGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const TvGuideGroup& g = m_groups.at(index.row());
    const bool expanded = m_expanded && g.tvgId == *m_expanded;
    switch (role) {
    case TvgIdRole:
        return g.tvgId;
    case TitleRole:
        return g.title;
    case DetailsRole:
        return g.details;
    case NowLineRole:
        return g.nowLine;
    case NextLineRole:
        return g.nextLine;
    case ExpandedRole:
        return expanded;
    case ProgrammesRole:
        // The lines belong to the expanded group alone, so the other rows answer with an empty
        // list.
        return expanded ? m_expandedLines : QVariantList();
    case AnyCatchupRole:
        return g.anyCatchup;
    case StartOverRole:
        // Gives only whether there is a programme to start over, not the programme itself.
        return g.startOver.has_value();
    case ChipsRole:
        return g.chips;
    case LoadingRole:
        return g.loading;
    default:
        return {};
    }
}

QHash<int, QByteArray> TvGuideGroupListModel::roleNames() const {
    return {{TvgIdRole, "tvgId"},           {TitleRole, "title"},           {DetailsRole, "details"},
            {NowLineRole, "nowLine"},       {NextLineRole, "nextLine"},     {ExpandedRole, "expanded"},
            {ProgrammesRole, "programmes"}, {AnyCatchupRole, "anyCatchup"}, {StartOverRole, "startOver"},
            {ChipsRole, "chips"},           {LoadingRole, "loading"}};
}

} // namespace zelv
