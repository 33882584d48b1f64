/*
 * Turns channel and programme pairs into card rows and fills in each row's catch-up item in two
 * steps. setEntries rebuilds the rows, reuses answers by key and asks the quick lookup for new
 * cards; hydrate then starts the slower one, whose answer returns through lookUp and apply. The
 * key ties the steps together, because a row number can mean another card by the time an answer
 * arrives. setLookups has to run before setEntries, since a row asks only when its card first
 * appears.
 */
#include "ui/models/on_now_model.h"

#include "ui/models/media_item_list_model.h"

#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

namespace zelv {

OnNowModel::OnNowModel(QObject* parent) : QAbstractListModel(parent) {}

// Defined here because the header only forward-declares MediaItemListModel, and the unique_ptr
// needs the whole type to delete it.
OnNowModel::~OnNowModel() = default;

void OnNowModel::setLookups(SyncLookup sync, AsyncLookup async) {
    m_sync = std::move(sync);
    m_async = std::move(async);
}

// Channel "c7" with a start of 1000 microseconds gives "c7@1000". A changed title or end time
// keeps the key, a moved start makes a new card.
QString OnNowModel::keyOf(const OnNowEntry& entry) {
    return entry.channel.id() + u'@' + QString::number(entry.program.start().micros());
}

void OnNowModel::setEntries(const QList<OnNowEntry>& entries) {
    // With an unchanged count the rows are swapped in place and announced by dataChanged, so a
    // view can keep its delegates; only a new count resets the model.
    const bool sameCount = static_cast<qsizetype>(m_rows.size()) == entries.size();
    if (!sameCount) beginResetModel();
    std::vector<Row> old = std::move(m_rows);
    m_rows.clear();
    std::vector<int> fresh;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Row row{entries[i], std::nullopt, keyOf(entries[i])};
        // The same card for the same channel and programme start keeps its answer.
        const auto kept =
            std::find_if(old.begin(), old.end(), [&](const Row& r) { return r.key == row.key; });
        // Copied, not moved, so a second entry with the same key finds the answer too.
        if (kept != old.end())
            row.catchup = kept->catchup;
        else {
            if (m_sync) row.catchup = m_sync(row.entry.channel, row.entry.program);
            fresh.push_back(static_cast<int>(i));
        }
        m_rows.push_back(std::move(row));
    }
    if (!sameCount) {
        endResetModel();
        Q_EMIT countChanged();
    } else if (!m_rows.empty()) {
        // No role list means every role is read again, which also refreshes the progress.
        Q_EMIT dataChanged(index(0), index(count() - 1));
    }
    // Started only after the views know the new rows, because a lookup that finishes at once emits
    // dataChanged from apply.
    for (int row : fresh)
        hydrate(row);
}

void OnNowModel::hydrate(int row) {
    if (!m_async) return;
    ++m_lookups;
    const Row& r = m_rows[row];
    m_scope.start(lookUp(QPointer<OnNowModel>(this), m_async, r.entry.channel, r.entry.program, r.key, row));
}

// Static, with its arguments by value: they live in the coroutine frame, so neither a new
// setEntries nor the model's deletion leaves them dangling. The QPointer turns null if the model
// goes during the wait.
QCoro::Task<> OnNowModel::lookUp(QPointer<OnNowModel> self, AsyncLookup lookup, MediaItem channel,
                                 EpgProgram program, QString key, int row) {
    std::optional<MediaItem> answer = co_await lookup(std::move(channel), std::move(program));
    if (!self) co_return;
    self->apply(row, key, answer);
}

void OnNowModel::apply(int row, const QString& key, const std::optional<MediaItem>& answer) {
    // An answer for a channel or programme the card no longer shows is dropped.
    if (row >= count() || m_rows[row].key != key) return;
    std::optional<MediaItem>& current = m_rows[row].catchup;
    // Two empty answers count as the same. An empty answer after a quick hit differs, so it clears
    // the item and the role turns false.
    const bool same = current.has_value() == answer.has_value() &&
                      (!answer || (current->id() == answer->id() && current->playUrl() == answer->playUrl()));
    if (same) return;
    current = answer;
    Q_EMIT dataChanged(index(row), index(row), {HasCatchupRole});
}

QVariant OnNowModel::channelValue(int row) const {
    if (row < 0 || row >= count()) return {};
    return QString::fromStdString(m_rows[row].entry.channel.toJson());
}

QVariant OnNowModel::catchupValue(int row) const {
    if (row < 0 || row >= count() || !m_rows[row].catchup) return {};
    return QString::fromStdString(m_rows[row].catchup->toJson());
}

MediaItemListModel* OnNowModel::menuList(int row) {
    if (row < 0 || row >= count()) return nullptr;
    if (!m_menuList) {
        m_menuList = std::make_unique<MediaItemListModel>();
        // A parentless object returned from an invokable would otherwise pass to the QML engine,
        // which could collect it while the unique_ptr still holds it. The one list is refilled by
        // each call, so an earlier caller sees the new channel.
        QQmlEngine::setObjectOwnership(m_menuList.get(), QQmlEngine::CppOwnership);
    }
    m_menuList->setItems({m_rows[size_t(row)].entry.channel});
    return m_menuList.get();
}

QString OnNowModel::pictureUrlOf(const OnNowEntry& entry) {
    const QString image = entry.program.imageUrl().value_or(QString()).trimmed();
    if (!image.isEmpty()) return image;
    return entry.channel.artUrl().value_or(QString()).trimmed();
}

QString OnNowModel::metaLineOf(const OnNowEntry& entry) {
    QStringList parts;
    const QString group = entry.channel.group().value_or(QString()).trimmed();
    const QString description = entry.program.description().value_or(QString()).trimmed();
    if (!group.isEmpty()) parts << group;
    if (!description.isEmpty()) parts << description;
    return parts.join(QStringLiteral(" · "));
}

int OnNowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant OnNowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& r = m_rows[index.row()];
    const EpgProgram& p = r.entry.program;
    switch (role) {
    case ChannelTitleRole:
        return r.entry.channel.title();
    case ProgramTitleRole:
        return p.title();
    case LogoUrlRole:
        return r.entry.channel.thumbnailUrl().value_or(QString());
    case ProgressRole:
        // An ended or future programme shows an empty bar, not a full one.
        return m_now ? p.progressAt(DateTime::fromMicros(m_now(), true)) : 0.0;
    case TimeRole:
        // In ISO text the date and the "T" fill positions 0 to 10, so five characters from 11 are
        // the hours and minutes, as in "20:15".
        return QString(p.start().toLocal().toIsoString().mid(11, 5) + QStringLiteral(" – ") +
                       p.end().toLocal().toIsoString().mid(11, 5));
    case HasCatchupRole:
        return r.catchup.has_value();
    case ChannelIdRole:
        return r.entry.channel.id();
    case PictureUrlRole:
        return pictureUrlOf(r.entry);
    case MetaLineRole:
        return metaLineOf(r.entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> OnNowModel::roleNames() const {
    return {{ChannelTitleRole, "channelTitle"},
            {ProgramTitleRole, "programTitle"},
            {LogoUrlRole, "logoUrl"},
            {ProgressRole, "progress"},
            {TimeRole, "time"},
            {HasCatchupRole, "hasCatchup"},
            {ChannelIdRole, "channelId"},
            {PictureUrlRole, "pictureUrl"},
            {MetaLineRole, "metaLine"}};
}

} // namespace zelv
