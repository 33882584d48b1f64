/*
 * Serves live channels as list rows whose guide, catch-up and favourite facts are worked out on
 * reading and cached. setChannels and appendChannels store bare rows with stale facts; data and
 * the getters for single facts go through freshFacts, which has rowFor do the lookups and then
 * puts the finished tile into the base model. refreshLive marks the facts stale and posts a single
 * notifyRefresh, which setHeld can put off. m_channels, m_facts and the base model's rows share
 * one index, so a change to one must be made to the others too.
 */
#include "ui/models/live_channel_list_model.h"

#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "ui/screens/live/guide_time_text.h"

namespace zelv {

LiveChannelListModel::LiveChannelListModel(QObject* parent) : MediaItemListModel(parent) {
    // Facts worked out under another library are read again.
    connect(this, &MediaItemListModel::libraryChanged, this, &LiveChannelListModel::refreshLive);
}

LiveChannelListModel::~LiveChannelListModel() = default;

// Fills facts and returns the tile's row; without a library the facts stay at their defaults. The
// reset below also sets stale back to true, so freshFacts clears the mark after this call, not
// before it.
MediaItemListModel::Row LiveChannelListModel::rowFor(const MediaItem& channel, Facts& facts) const {
    facts = {};
    LibraryProvider* lib = library();
    if (!lib) return {channel, {}};
    const DateTime now = lib->clock().now();
    EpgGuides& guides = lib->epg().guides();
    LiveTheme& live = lib->live();
    facts.now = guides.programAt(channel, now);
    facts.catchup = live.families().liveSupportsCatchup(channel);
    facts.favorite = live.pins().isFavoriteChannel(channel);
    MediaTileInputs inputs;
    inputs.sourceLabel = lib->sources().sourceLabelFor(channel);
    const int variants = live.families().liveVariantCount(channel);
    // A single variant counts as none: 1 becomes 0, while 3 stays 3.
    inputs.variantCount = variants >= 2 ? variants : 0;
    MediaItem shown = channel;
    if (facts.now) {
        facts.nowLine = facts.now->title() + u" \u00b7 " + GuideTimeText::hhmm(facts.now->start()) +
                        u'\u2013' + GuideTimeText::hhmm(facts.now->end());
        // Needs a programme on now: a channel with catch-up but nothing on keeps startOver false
        // while catchup is true.
        facts.startOver = facts.catchup || facts.now->hasArchive();
        inputs.progress = facts.now->progressAt(now);
        inputs.programImageUrl = facts.now->imageUrl().value_or(QString()).trimmed();
        // Only the tile's copy takes the now line as its subtitle; the entry in m_channels keeps
        // its own.
        shown = channel.copyWith({.subtitle = facts.nowLine});
    }
    // Asked even when nothing is on now, so a channel in a gap of its guide can still show what
    // follows.
    if (const std::optional<EpgProgram> next = guides.nextProgramFor(channel, now))
        facts.nextLine = next->title() + u" \u00b7 " + GuideTimeText::hhmm(next->start());
    return {shown, inputs};
}

void LiveChannelListModel::setChannels(QList<MediaItem> channels, QStringList shelves,
                                       QHash<QString, ShelfHeading> headings) {
    m_channels = std::move(channels);
    // A list of the wrong length is dropped whole: 3 names for 4 channels leave the model without
    // shelves. The size is compared with m_channels because the parameter has already been moved
    // from.
    m_shelves = shelves.size() == m_channels.size() ? std::move(shelves) : QStringList();
    m_headings = std::move(headings);
    // Sized before setRows(), because data() checks rows against m_facts and a view may read as
    // soon as it hears of the new ones.
    m_facts.assign(size_t(m_channels.size()), {});
    QList<Row> rows;
    rows.reserve(m_channels.size());
    for (const MediaItem& channel : m_channels)
        rows.append({channel, {}});
    setRows(std::move(rows));
    emit sectionsChanged();
}

// Joins neighbouring rows of equal shelf name into runs. For A, A, B the change at i = 2 closes A
// with first 0 and count 2, and i = 3, one past the end, closes B with first 2 and count 1. A name
// that returns after another shelf starts a second run under the same heading.
QVariantList LiveChannelListModel::sections() const {
    QVariantList out;
    qsizetype first = 0;
    for (qsizetype i = 1; i <= m_shelves.size(); ++i) {
        if (i < m_shelves.size() && m_shelves.at(i) == m_shelves.at(first)) continue;
        const ShelfHeading heading = m_headings.value(m_shelves.at(first));
        out.append(QVariantMap{{QStringLiteral("title"), m_shelves.at(first)},
                               {QStringLiteral("subtitle"), heading.subtitle},
                               {QStringLiteral("id"), heading.id},
                               {QStringLiteral("first"), int(first)},
                               {QStringLiteral("count"), int(i - first)}});
        first = i;
    }
    return out;
}

void LiveChannelListModel::appendChannels(QList<MediaItem> channels) {
    if (channels.isEmpty()) return;
    // Appended rows get an empty shelf name, which keeps m_shelves as long as m_channels;
    // sections() gathers them in a run with an empty title.
    if (!m_shelves.isEmpty())
        for (qsizetype i = 0; i < channels.size(); ++i)
            m_shelves.append(QString());
    QList<Row> rows;
    rows.reserve(channels.size());
    for (const MediaItem& channel : channels) {
        m_facts.emplace_back();
        rows.append({channel, {}});
    }
    m_channels.append(std::move(channels));
    appendRows(std::move(rows));
    if (!m_shelves.isEmpty()) emit sectionsChanged();
}

// The facts are marked before either early return, so a direct read gets new values even while
// held. m_refreshPosted stays set until notifyRefresh runs, and further calls in that time only
// mark facts.
void LiveChannelListModel::refreshLive() {
    if (m_channels.isEmpty()) return;
    for (Facts& f : m_facts)
        f.stale = true;
    if (m_held) {
        m_refreshMissed = true;
        return;
    }
    if (m_refreshPosted) return;
    m_refreshPosted = true;
    QMetaObject::invokeMethod(this, &LiveChannelListModel::notifyRefresh, Qt::QueuedConnection);
}

void LiveChannelListModel::setHeld(bool held) {
    if (held == m_held) return;
    m_held = held;
    if (held || !m_refreshMissed) return;
    m_refreshMissed = false;
    // A refresh posted before the hold may still be waiting in the queue; it will serve for this
    // one too.
    if (m_refreshPosted) return;
    m_refreshPosted = true;
    QMetaObject::invokeMethod(this, &LiveChannelListModel::notifyRefresh, Qt::QueuedConnection);
}

// The flag is cleared before the views are told, so a refresh asked for in answer to dataChanged
// can post again.
void LiveChannelListModel::notifyRefresh() {
    m_refreshPosted = false;
    // Held since it was posted: told when the rows show again.
    if (m_held) {
        m_refreshMissed = true;
        return;
    }
    // The views read again only the rows they hold; the others are worked out as they show.
    if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1));
}

// Expects a row already checked against m_facts. The reference points into that vector, so it must
// not be kept across setChannels or appendChannels.
const LiveChannelListModel::Facts& LiveChannelListModel::freshFacts(int row) const {
    Facts& f = m_facts[size_t(row)];
    if (f.stale) {
        ++m_factsComputed;
        Row value = rowFor(m_channels.at(row), f);
        f.stale = false;
        // The model is never a const object; only its cache of facts is filled here.
        const_cast<LiveChannelListModel*>(this)->replaceRowQuietly(row, std::move(value));
    }
    return f;
}

// The pointer leads into m_channels and holds only until the list is replaced or appended to.
const MediaItem* LiveChannelListModel::channelAt(int row) const {
    if (row < 0 || row >= m_channels.size()) return nullptr;
    return &m_channels.at(row);
}

std::optional<EpgProgram> LiveChannelListModel::programmeAt(int row) const {
    if (row < 0 || size_t(row) >= m_facts.size()) return std::nullopt;
    return freshFacts(row).now;
}

QString LiveChannelListModel::nowLineAt(int row) const {
    if (row < 0 || size_t(row) >= m_facts.size()) return {};
    return freshFacts(row).nowLine;
}

QString LiveChannelListModel::nextLineAt(int row) const {
    if (row < 0 || size_t(row) >= m_facts.size()) return {};
    return freshFacts(row).nextLine;
}

QVariant LiveChannelListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_facts.size()) return {};
    // Must come before the base class is asked, since this call puts the finished tile there; the
    // other way round, a stale row would give its old tile.
    const Facts& f = freshFacts(index.row());
    // Roles below NowLineRole belong to the base model, so a further live role has to be numbered
    // above it.
    if (role < NowLineRole) return MediaItemListModel::data(index, role);
    switch (role) {
    case NowLineRole:
        return f.nowLine;
    case NextLineRole:
        return f.nextLine;
    case FavoriteRole:
        return f.favorite;
    case StartOverRole:
        return f.startOver;
    case CatchupRole:
        return f.catchup;
    case ShelfRole:
        // value() gives an empty string when the model has no shelves.
        return m_shelves.value(index.row());
    case GroupRole:
        return m_channels.at(index.row()).group().value_or(QString()).trimmed();
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveChannelListModel::roleNames() const {
    QHash<int, QByteArray> names = MediaItemListModel::roleNames();
    names.insert(NowLineRole, "nowLine");
    names.insert(NextLineRole, "nextLine");
    names.insert(FavoriteRole, "favorite");
    names.insert(StartOverRole, "startOver");
    names.insert(CatchupRole, "catchup");
    names.insert(ShelfRole, "shelf");
    names.insert(GroupRole, "group");
    return names;
}

} // namespace zelv
