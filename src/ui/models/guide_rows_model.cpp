/*
 * Keeps the guide grid's channels and reads what a row shows from the lookups on first use.
 * m_cache runs parallel to m_channels, one entry per row, and an empty optional there means "not
 * read yet"; the const getters fill it. Titles and favourites reach views through data().
 * Programmes have no role: they are fetched with programmesAt(), and refreshProgrammes() tells its
 * caller which rows to redraw instead of sending a signal.
 */
#include "ui/models/guide_rows_model.h"

#include "library/guide/epg_guides.h"

namespace zelv {

GuideRowsModel::GuideRowsModel(QObject* parent) : QAbstractListModel(parent) {}

GuideRowsModel::~GuideRowsModel() = default;

// The struct is not owned and must stay alive until another pointer or null is set. With null,
// titles come from the channels themselves and programme lists are empty.
void GuideRowsModel::setLookups(const GuideGridLookups* lookups) {
    m_lookups = lookups;
    invalidate();
}

void GuideRowsModel::setWindow(DateTime from, DateTime to) {
    if (from == m_from && to == m_to) return;
    m_from = from;
    m_to = to;
    // Title and favourite don't depend on the window and stay cached.
    for (Cached& c : m_cache)
        c.programmes.reset();
}

void GuideRowsModel::setChannels(QList<MediaItem> channels) {
    beginResetModel();
    m_channels = std::move(channels);
    m_cache.assign(size_t(m_channels.size()), {});
    endResetModel();
    Q_EMIT countChanged();
}

void GuideRowsModel::appendChannels(const QList<MediaItem>& channels) {
    if (channels.isEmpty()) return;
    // The range is inclusive and taken before the append: with 10 rows, 5 more give 10 to 14. An
    // empty list would put the end before the start, hence the return above.
    beginInsertRows({}, count(), count() + int(channels.size()) - 1);
    m_channels.append(channels);
    m_cache.resize(size_t(m_channels.size()));
    endInsertRows();
    Q_EMIT countChanged();
}

void GuideRowsModel::invalidate() {
    for (Cached& c : m_cache)
        c = {};
    if (!m_channels.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1), {TitleRole, FavoriteRole});
}

void GuideRowsModel::invalidateProgrammes() {
    for (Cached& c : m_cache)
        c.programmes.reset();
}

namespace {

// The library hands out shared programmes: the same ones are the same objects.
bool sameProgrammes(const QList<EpgProgram>& a, const QList<EpgProgram>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (&a.at(i).data() != &b.at(i).data()) return false;
    return true;
}

} // namespace

QList<int> GuideRowsModel::refreshProgrammes(int first, int last) {
    QList<int> changed;
    for (size_t row = 0; row < m_cache.size(); ++row) {
        Cached& c = m_cache[row];
        if (!c.programmes) continue;
        // With [5, 10) and rows 3 and 6 read, row 3 is emptied, row 6 is read again and an unread
        // row 7 is left alone.
        if (int(row) < first || int(row) >= last) {
            c.programmes.reset();
            continue;
        }
        ++m_rowsRead;
        QList<EpgProgram> read = m_lookups && m_lookups->guideFor
                                     ? m_lookups->guideFor(m_channels.at(qsizetype(row)), m_from, m_to)
                                     : QList<EpgProgram>();
        if (sameProgrammes(read, *c.programmes)) continue;
        c.programmes = std::move(read);
        changed.append(int(row));
    }
    return changed;
}

const MediaItem* GuideRowsModel::channelAt(int row) const {
    return row >= 0 && row < m_channels.size() ? &m_channels.at(row) : nullptr;
}

// The reference leads into m_cache, so use it before the window, the channels or the cached
// programmes change.
const QList<EpgProgram>& GuideRowsModel::programmesAt(int row) const {
    static const QList<EpgProgram> kNone;
    if (row < 0 || row >= m_channels.size()) return kNone;
    Cached& c = m_cache[size_t(row)];
    if (!c.programmes) {
        ++m_rowsRead;
        c.programmes = m_lookups && m_lookups->guideFor
                           ? m_lookups->guideFor(m_channels.at(row), m_from, m_to)
                           : QList<EpgProgram>();
    }
    return *c.programmes;
}

QString GuideRowsModel::titleAt(int row) const {
    const MediaItem* channel = channelAt(row);
    if (!channel) return {};
    Cached& c = m_cache[size_t(row)];
    if (!c.title) c.title = m_lookups && m_lookups->title ? m_lookups->title(*channel) : channel->title();
    return *c.title;
}

int GuideRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant GuideRowsModel::data(const QModelIndex& index, int role) const {
    const MediaItem* channel = channelAt(index.row());
    if (!channel) return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return titleAt(index.row());
    case FavoriteRole: {
        Cached& c = m_cache[size_t(index.row())];
        // !c.favorite asks whether the flag was read, not whether it is false; a missing lookup is
        // stored as false.
        if (!c.favorite) c.favorite = m_lookups && m_lookups->favorite && m_lookups->favorite(*channel);
        return *c.favorite;
    }
    case ChannelIdRole:
        return channel->id();
    case GuideKeyRole:
        return EpgGuides::guideKeyFor(*channel);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const {
    return {{TitleRole, "title"},
            {FavoriteRole, "favorite"},
            {ChannelIdRole, "channelId"},
            {GuideKeyRole, "guideKey"}};
}

} // namespace zelv
