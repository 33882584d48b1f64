/*
 * Mirrors the library's sources as list rows and keeps their derived text current. A change to the
 * set of sources goes through rebuild() and applyRows(), which turn the difference into single row
 * signals; status ticks and stored records update rows in place through evaluate(). User actions
 * look the source up afresh and start a task in m_scope without waiting for it. Those actions do
 * not touch the rows themselves: changes return through the connections made in setLibrary().
 */
#include "ui/models/sources_list_model.h"

#include "base/log_hook.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "ingest/rules/source_colors.h"
#include "library/core/library_provider.h"
#include "library/core/library_sync_status_tick.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/sync_reasons.h"
#include "ui/models/source_list_summary.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QColor>

namespace zelv {

SourcesListModel::SourcesListModel(QObject* parent) : QAbstractListModel(parent) {}

// The scope is disposed of here, while the other members still exist.
SourcesListModel::~SourcesListModel() {
    m_scope.dispose();
}

// Can be called again with another library or with null. The old connections are cut first, and
// null leaves an empty list after rebuild(). The signals come last, so their handlers already see
// the new rows.
void SourcesListModel::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_library = library;
    if (library) {
        SourcesTheme* sources = &library->sources();
        m_connections.append(
            connect(sources, &SourcesTheme::sourcesChanged, this, &SourcesListModel::rebuild));
        m_connections.append(
            connect(sources, &SourcesTheme::sourceLabelsChanged, this, &SourcesListModel::rebuild));
        m_connections.append(connect(&library->syncStatusTick(), &ChangeNotifier::changed, this,
                                     &SourcesListModel::onStatusTick));
        // A failure shows on its source's row as well as in the banner.
        m_connections.append(connect(&library->sync(), &SourceSyncTheme::syncErrorsChanged, this, [this] {
            onStatusTick();
            Q_EMIT errorChanged();
        }));
        // Records a sync stores (counts, last sync) reach the list with the library's notification.
        m_connections.append(connect(library, &ChangeNotifier::changed, this, [this] {
            // The QPointer is null once the library is being destroyed, and there is nothing to
            // read then.
            if (!m_library) return;
            const QList<IptvSource>& now = m_library->sources().sources();
            // A different length or a different id at some position means that rows were added,
            // removed or reordered, which updating in place cannot express. rebuild() then takes
            // over and the loop is abandoned, even if some rows were already updated.
            if (now.size() != m_rows.size()) return rebuild();
            for (qsizetype i = 0; i < now.size(); ++i) {
                Row& row = m_rows[i];
                if (row.source.id() != now[i].id()) return rebuild();
                // Records are compared by their JSON form, so a notification that left this source
                // alone does not redraw its row.
                if (row.source.toJson() == now[i].toJson()) continue;
                // The record must be stored before evaluate(), which derives the subtitle from it.
                // The signal names no roles because any field of the record may have changed.
                row.source = now[i];
                evaluate(row);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }));
    }
    rebuild();
    Q_EMIT libraryChanged();
    Q_EMIT errorChanged();
}

QString SourcesListModel::error() const {
    return m_library ? m_library->sync().errorLine() : QString();
}

// Recomputes the syncing flag and subtitle from row.source, which must be set beforehand. It emits
// nothing: callers compare with the old values or signal by themselves. Without a library the row
// counts as idle, with no status or failure.
void SourcesListModel::evaluate(Row& row) const {
    const QString& id = row.source.id();
    row.syncing = m_library && m_library->isSourceSyncActivity(id);
    const std::optional<QString> status = m_library ? m_library->syncStatusFor(id) : std::nullopt;
    const std::optional<QString> failure = m_library ? m_library->sync().sourceSyncError(id) : std::nullopt;
    row.subtitle = sourceListSubtitle(uiLocalization().catalogue(), row.source, row.syncing, status, failure);
}

// Evaluates a complete new list first, then lets applyRows() bring the held rows to it.
// countChanged serves both counts, so it is also sent when only visibility changed, such as 5 rows
// of which 4 instead of 5 are visible.
void SourcesListModel::rebuild() {
    QList<Row> next;
    int visible = 0;
    if (m_library) {
        const QList<IptvSource>& sources = m_library->sources().sources();
        next.reserve(sources.size());
        for (const IptvSource& s : sources) {
            Row row{s, false, QString()};
            evaluate(row);
            next.append(std::move(row));
        }
        visible = int(m_library->sources().parentalVisibleSources().size());
    }
    const int oldCount = int(m_rows.size());
    const int oldVisible = m_visibleCount;
    // Set before the row signals, so a view reacting to them does not read the old visible count.
    m_visibleCount = visible;
    applyRows(std::move(next));
    if (int(m_rows.size()) != oldCount || m_visibleCount != oldVisible) Q_EMIT countChanged();
}

// Row by row rather than a reset: a reset makes the list create every card again in one go,
// a frame's worth of work for a handful of cards, where adding a source needs only its own.
void SourcesListModel::applyRows(QList<Row> next) {
    // Removes what is gone, then walks the target order, inserting or moving one row per position.
    // From A, B, C to C, A, D: B is removed, C moves from 1 to 0, A already sits at 1 and D is
    // inserted at 2. Ids are the identity of a row, so each should occur once. A negative result
    // means not found.
    auto idIn = [](const QList<Row>& rows, const QString& id, qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < rows.size(); ++i)
            if (rows[i].source.id() == id) return i;
        return -1;
    };
    // Runs backwards so that a removal shifts only rows already checked.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (idIn(next, m_rows[i].source.id(), 0) >= 0) continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        Row& wanted = next[i];
        // Rows before i are already in their final place, so the search starts at i and a hit is
        // never above it.
        const qsizetype at = idIn(m_rows, wanted.source.id(), i);
        if (at < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, std::move(wanted));
            endInsertRows();
            continue;
        }
        if (at != i) {
            // Moves only go upwards, so the destination is simply i. A downward move would need
            // the position after the target, as beginMoveRows counts before the removal.
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_rows.move(at, i);
            endMoveRows();
        }
        // Taken only after the move, when position i holds the matching row. An unchanged row
        // sends no dataChanged even if it was moved.
        Row& row = m_rows[i];
        if (row.syncing == wanted.syncing && row.subtitle == wanted.subtitle &&
            row.source.toJson() == wanted.source.toJson())
            continue;
        row = std::move(wanted);
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

// Sources themselves do not change on a tick, so only the two derived roles are compared and
// reported. The counters record how many ticks came and how many rows the last one altered.
void SourcesListModel::onStatusTick() {
    ++m_ticks;
    int changedRows = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const bool wasSyncing = row.syncing;
        const QString wasSubtitle = row.subtitle;
        evaluate(row);
        if (row.syncing == wasSyncing && row.subtitle == wasSubtitle) continue;
        ++changedRows;
        Q_EMIT dataChanged(index(int(i)), index(int(i)), {SubtitleRole, SyncingRole});
    }
    m_lastTickChanged = changedRows;
}

int SourcesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString SourcesListModel::iconFor(IptvSourceType type) {
    switch (type) {
    case IptvSourceType::m3u:
        return QStringLiteral("playlist");
    case IptvSourceType::xtream:
        return QStringLiteral("cloud");
    case IptvSourceType::stalker:
        return QStringLiteral("router");
    case IptvSourceType::custom:
        return QStringLiteral("braces");
    case IptvSourceType::jellyfin:
        return QStringLiteral("dashboard");
    case IptvSourceType::emby:
        return QStringLiteral("tv");
    case IptvSourceType::plex:
        return QStringLiteral("grid");
    case IptvSourceType::xmltv:
        return QStringLiteral("event");
    }
    return {};
}

QVariant SourcesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return row.source.id();
    case NameRole:
    case Qt::DisplayRole:
        return row.source.name();
    case SubtitleRole:
        return row.subtitle;
    case SyncingRole:
        return row.syncing;
    case IconRole:
        return iconFor(row.source.type());
    case ColorRole: {
        // A colour that cannot be parsed gives an empty string. Otherwise the alpha is dropped:
        // 0xFF336699 becomes "#336699".
        const std::optional<SourceColor> color = parseSourceColor(row.source.color());
        if (!color) return QString();
        return QColor::fromRgba(color->argb()).name(QColor::HexRgb);
    }
    case EnabledRole:
        return row.source.enabled();
    default:
        return {};
    }
}

QHash<int, QByteArray> SourcesListModel::roleNames() const {
    return {{IdRole, "sourceId"},          {NameRole, "name"}, {SubtitleRole, "subtitle"},
            {SyncingRole, "syncing"},      {IconRole, "icon"}, {ColorRole, "sourceColor"},
            {EnabledRole, "sourceEnabled"}};
}

QString SourcesListModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].source.id() : QString();
}

// Empty without a library, for a row out of range, or for a source the library no longer has. A
// value therefore also tells the row actions that m_library is not null, which is why they use it
// without checking.
std::optional<IptvSource> SourcesListModel::sourceAt(int row) const {
    if (!m_library || row < 0 || row >= m_rows.size()) return std::nullopt;
    // Looked up again at the moment of the call.
    return m_library->sources().sourceById(m_rows[row].source.id());
}

// Nobody awaits these tasks, so this handler is where a failure ends: it is logged and the screen
// carries on. The second catch takes whatever is not a std::exception.
void SourcesListModel::run(QCoro::Task<> task) {
    m_scope.start(std::move(task), [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            logW(u"sources", u"source action failed: " + QString::fromUtf8(ex.what()));
        } catch (...) {
            logW(u"sources", QStringLiteral("source action failed"));
        }
    });
}

void SourcesListModel::syncNow(int row) {
    const std::optional<IptvSource> s = sourceAt(row);
    if (!s) return;
    // The sync's steps are recorded under the user's own trace from this press on.
    HwndSyncTrace::clickSync(s->id(), s->name());
    run(m_library->sync().syncSource(s->id(), false, kSyncReasonManual, true));
}

void SourcesListModel::setEnabled(int row, bool enabled) {
    if (const std::optional<IptvSource> s = sourceAt(row))
        run(m_library->sources().setSourceEnabled(s->id(), enabled));
}

void SourcesListModel::rename(int row, const QString& name) {
    if (const std::optional<IptvSource> s = sourceAt(row))
        run(m_library->sources().renameSource(s->id(), name));
}

void SourcesListModel::remove(int row) {
    if (const std::optional<IptvSource> s = sourceAt(row)) run(m_library->sources().removeSource(s->id()));
}

// Works with positions rather than an id, so both ends are checked against the rows here. The held
// rows stay in their old order until the library reports the new one.
void SourcesListModel::move(int from, int to) {
    if (!m_library || from == to || from < 0 || to < 0 || from >= m_rows.size() || to >= m_rows.size())
        return;
    run(m_library->sources().reorderSources(from, to));
}

void SourcesListModel::moveUp(int row) {
    if (const std::optional<IptvSource> s = sourceAt(row))
        run(m_library->sources().moveSourceEarlier(s->id()));
}

void SourcesListModel::moveDown(int row) {
    if (const std::optional<IptvSource> s = sourceAt(row)) run(m_library->sources().moveSourceLater(s->id()));
}

void SourcesListModel::leaveScreen() {
    RouterPort* router = RouterPort::current();
    if (!router) return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/home"));
}

// The flag is set only when a library was there to pause, so a call made too early can be
// repeated. After that, further calls do nothing, even for another library.
void SourcesListModel::pauseOpportunisticIdle() {
    if (m_idlePaused || !m_library) return;
    m_idlePaused = true;
    m_library->pauseOpportunisticIdle();
}

} // namespace zelv

namespace zelv {

// Defined here because converting the QPointer needs the complete LibraryProvider type, which the
// header only declares.
LibraryProvider* SourcesListModel::library() const {
    return m_library;
}

} // namespace zelv
