/*
 * Flattens the watch history into rows for a list view: a header per day, followed by that day's
 * entries. Library signals arrive in onLibraryNotified(), which compares two hash keys with the
 * last seen ones and either calls rebuild() or only announces new download buttons. rebuild()
 * filters by m_query, works out the labels and swaps m_rows in one reset. The row actions look
 * their entry up with itemAt(), which gives null for headers, and those that start library work
 * hand the task to run(), where failures are logged and shown.
 */
#include "ui/models/history_model.h"

#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "services/downloads/download_manager.h"
#include "ui/screens/detail/detail_downloads.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/download_status_presentation.h"
#include "ui/widgets/media_item_menus.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

// An exception_ptr can only be looked into by throwing it again; it must not be null.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The calendar day in the local zone, which near midnight can differ from the UTC day of the same
// moment.
QDate localDate(const DateTime& t) {
    const CivilTime c = t.toLocal().civil();
    return QDate(c.year, c.month, c.day);
}

} // namespace

// Keeps the order of days and entries. An entry is matched on its display title, its own title and
// its source label together; a blank query returns the days as they are.
HistoryDays filterHistoryByDay(const HistoryDays& days, const std::function<QString(const MediaItem&)>& title,
                               const QString& query,
                               const std::function<QString(const MediaItem&)>& sourceLabel) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return days;
    HistoryDays out;
    for (const auto& [day, entries] : days) {
        QList<MediaItem> kept;
        for (const MediaItem& entry : entries)
            if (IptvSearchQuery::matchesFields(q, {title(entry), entry.title(), sourceLabel(entry)}))
                kept.append(entry);
        // A day without a match is left out, so rebuild() makes no header with nothing under it.
        if (!kept.isEmpty()) out.append({day, kept});
    }
    return out;
}

QString historyDayLabel(const QString& dayKey, const DateTime& now) {
    const QStringList parts = dayKey.split(u'-');
    if (parts.size() != 3) return dayKey;
    // A part that isn't a number becomes 0, which makes the date invalid, and the key itself is
    // then shown.
    const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!date.isValid()) return dayKey;
    // Calendar days between local dates, never 24-hour spans.
    const qint64 days = date.daysTo(localDate(now));
    // At 00:10 on 10 March, the key 2024-03-09 gives 1, even for something watched 20 minutes ago.
    // A day after now gives a negative number and falls through to the written date.
    if (days == 0) return l10n().today();
    if (days == 1) return l10n().yesterday();
    // The abbreviated-month form of the date.
    return QLocale().toString(date, QStringLiteral("MMM d, yyyy"));
}

// Takes the locale's short format and removes the seconds from it: "h:mm:ss AP" loses ":ss" and
// becomes "h:mm AP", while "HH:mm" passes unchanged.
QString historyTimeOfDay(const QTime& time, const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        // Inside quotes s and z are literal text, not seconds, and must stay.
        if (quoted || (c != u's' && c != u'z')) {
            out += c;
            continue;
        }
        // Seconds (and their fraction): drop them with the separator written before them.
        while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
            out.chop(1);
        // Skips the rest of the run, so "ss.zzz" goes as a whole; a dot is skipped only if a z
        // follows it.
        while (i + 1 < format.size() &&
               (format[i + 1] == u's' || format[i + 1] == u'z' ||
                (format[i + 1] == u'.' && i + 2 < format.size() && format[i + 2] == u'z')))
            ++i;
    }
    // Covers an empty format or one without minutes. The trim below removes a space left at either
    // end.
    if (!out.contains(u'm')) out = QStringLiteral("HH:mm");
    return locale.toString(time, out.trimmed());
}

QString historyKindLabel(const MediaItem& item) {
    QString kind;
    // Asked before the kind, so an episode is named by its number whatever kind it has.
    if (item.isEpisode()) {
        kind = item.episodeNumber() ? l10n().episodeNumber(*item.episodeNumber()) : l10n().episodes();
    } else {
        switch (item.kind()) {
        case MediaKind::local:
            kind = l10n().local();
            break;
        case MediaKind::network:
            kind = l10n().url();
            break;
        case MediaKind::live:
            kind = l10n().live();
            break;
        case MediaKind::vod:
            kind = l10n().movie();
            break;
        case MediaKind::series:
            kind = l10n().series();
            break;
        case MediaKind::catchup:
            kind = l10n().catchup();
            break;
        }
    }
    // Live entries show no progress, so this has to come before the marks below.
    if (item.kind() == MediaKind::live) return kind;
    const double p = item.progress();
    // The same limits as EpisodeListModel's kWatchedFrom and kInProgressAbove; if only one side
    // changes, history and episode cards disagree. Here 0.374 puts 37 percent before the kind, and
    // 0.02 shows the kind alone.
    if (p >= 0.95) return l10n().watchedStatus() + u" · " + kind;
    if (p > 0.02) return l10n().percentWatched(std::llround(p * 100)) + u" · " + kind;
    return kind;
}

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {}

// QObject's own destructor would disconnect only after this class's members are gone, while the
// handlers use those members; so the scope and the connections are ended here.
HistoryModel::~HistoryModel() {
    m_scope.dispose();
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
}

void HistoryModel::run(QCoro::Task<> task, const QString& what) {
    // what is captured by value because the handler can run long after run() has returned.
    m_scope.start(std::move(task), [what](std::exception_ptr error) {
        const QString text = describe(std::move(error));
        ZelvLog::w(QStringLiteral("history"), what + u" failed: " + text);
        AppMessenger::instance().showMessage(text);
    });
}

LibraryProvider* HistoryModel::library() const {
    return m_library;
}

void HistoryModel::setLibrary(LibraryProvider* library) {
    if (library == m_library) return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_library = library;
    // Forgets the old library's key, so that keys of two libraries aren't compared; rebuild() sets
    // it anew if there is a library.
    m_seenKey.reset();
    if (library)
        m_connections = {
            connect(&library->history(), &HistoryTheme::historyChanged, this,
                    [this] { onLibraryNotified(); }),
            connect(library, &ChangeNotifier::changed, this, [this] { onLibraryNotified(); }),
            connect(library, &QObject::destroyed, this, [this] { setLibrary(nullptr); }),
        };
    rebuild();
    Q_EMIT libraryChanged();
}

// Reads m_library unchecked, so callers test it first.
size_t HistoryModel::historyKey() const {
    const HistoryTheme& history = m_library->history();
    return qHashMulti(0, history.historyStamp(), history.historyRevision(), history.history().size());
}

// queryChanged goes out while the rows are still the old ones; rowsChanged follows from rebuild().
void HistoryModel::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    Q_EMIT queryChanged();
    rebuild();
}

// Progress counts in steps of a tenth: 0.42 and 0.47 both give 4, so such a move redraws nothing,
// while 0.5 gives 5. Without this rounding, small progress steps would redraw the buttons too.
size_t HistoryModel::downloadsKey() const {
    size_t seed = 0;
    for (const DownloadTask& t : m_library->downloadManager().tasks())
        seed = qHashMulti(seed, t.id, int(t.status), int(t.progress * 10));
    return seed;
}

void HistoryModel::onLibraryNotified() {
    if (!m_library) return;
    // Only a change of the history rebuilds the rows; a download's move redraws their buttons.
    if (historyKey() != m_seenKey) {
        // The reset redraws the buttons as well, so the downloads key is brought up to date here
        // and the next notice doesn't redraw them again.
        rebuild();
        m_seenDownloads = downloadsKey();
        return;
    }
    const size_t downloads = downloadsKey();
    if (downloads == m_seenDownloads) return;
    m_seenDownloads = downloads;
    // The range includes headers, for which data() returns an empty map. With no rows there is no
    // valid index to send.
    if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1), {DownloadButtonRole});
}

// Source, local time of the last watch and kind, in that order; a part that is missing is left out
// with its separator.
QString HistoryModel::subtitleOf(const MediaItem& item) const {
    QStringList parts;
    if (m_library) {
        const QString source = m_library->sources().sourceLabelFor(item);
        if (!source.isEmpty()) parts << source;
    }
    if (item.lastWatchedAt())
        parts << historyTimeOfDay(item.lastWatchedAt()->toLocal().toQDateTime().time(), QLocale());
    parts << historyKindLabel(item);
    return parts.join(u" · ");
}

void HistoryModel::rebuild() {
    QList<Row> rows;
    bool empty = true;
    if (m_library) {
        HistoryTheme& history = m_library->history();
        // Recorded here rather than by the caller, so rebuilds from setQuery() and setLibrary()
        // count as seen too.
        m_seenKey = historyKey();
        // Taken from the unfiltered history: a query without matches leaves no rows, but
        // m_historyEmpty stays false, which tells "nothing found" from "nothing watched".
        empty = history.recentHistory().isEmpty();
        // One reading of the clock serves all headers, so a rebuild across midnight can't label
        // two days as today.
        const DateTime now = m_library->clock().now();
        const HistoryDays days = filterHistoryByDay(
            history.historyByDay(), [&](const MediaItem& item) { return history.historyDisplayTitle(item); },
            m_query, [&](const MediaItem& item) { return m_library->sources().sourceLabelFor(item); });
        for (const auto& [day, entries] : days) {
            rows.append({day, std::nullopt, historyDayLabel(day, now), {}});
            for (const MediaItem& entry : entries)
                rows.append({day, entry, history.historyDisplayTitle(entry), subtitleOf(entry)});
        }
    }
    // The rows are complete before the reset begins, so views go from the old list straight to the
    // new one.
    beginResetModel();
    m_rows = std::move(rows);
    m_historyEmpty = empty;
    endResetModel();
    Q_EMIT rowsChanged();
}

QString HistoryModel::labelAt(int row) const {
    return row >= 0 && row < count() ? m_rows[row].label : QString();
}

bool HistoryModel::isHeader(int row) const {
    return row >= 0 && row < count() && !m_rows[row].item;
}

// The pointer leads into m_rows and ends with the next rebuild().
const MediaItem* HistoryModel::itemAt(int row) const {
    return row >= 0 && row < count() && m_rows[row].item ? &*m_rows[row].item : nullptr;
}

// A series opens its own page; other kinds go to the player. The model's own router comes before
// the current one.
void HistoryModel::open(int row) {
    const MediaItem* item = itemAt(row);
    RouterPort* router = m_router ? m_router : RouterPort::current();
    if (!item || !router) return;
    router->push(item->kind() == MediaKind::series ? QStringLiteral("/series") : QStringLiteral("/player"),
                 MediaItemNavigation::extraOf(*item));
}

// m_rows isn't touched here: the row goes once the library reports the change and
// onLibraryNotified() rebuilds.
void HistoryModel::remove(int row) {
    const MediaItem* item = itemAt(row);
    if (!item || !m_library) return;
    run(m_library->history().removeFromHistory(item->id()), QStringLiteral("remove from history"));
}

void HistoryModel::download(int row) {
    const MediaItem* item = itemAt(row);
    if (!item || !m_library) return;
    run(downloadWithFeedback(m_library, m_alive.token(), m_router ? m_router : RouterPort::current(), *item),
        QStringLiteral("download history entry"));
}

void HistoryModel::showMenu(int row, QPointF position, bool anchored) {
    const MediaItem* item = itemAt(row);
    if (!item) return;
    // The menu gets a list of its own with a copy of this one entry, hence index 0 below; a
    // rebuild while it is open doesn't put another entry under it.
    m_menuItem.setItems({*item});
    MediaItemMenus::instance().showHistoryEntry(&m_menuItem, 0, position, anchored);
}

// Acts on the whole history, not just on the rows the query leaves.
void HistoryModel::clearAll() {
    if (!m_library) return;
    run(m_library->history().clearHistory(), QStringLiteral("clear history"));
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= count()) return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case HeaderRole:
        return !row.item.has_value();
    case LabelRole:
        return row.label;
    case SubtitleRole:
        return row.subtitle;
    case GlyphRole:
        if (!row.item) return QString();
        if (row.item->kind() == MediaKind::live) return QStringLiteral("\u25C9");
        return row.item->isEpisode() ? QStringLiteral("\u2261") : QStringLiteral("\u25B6");
    case ItemIdRole:
        return row.item ? row.item->id() : QString();
    case RowKeyRole:
        // The "day:" prefix keeps header keys apart from entry keys. An entry's key joins id and
        // watch time, such as "42@0" without a time, so watching it again gives it a new key.
        if (!row.item) return QString(u"day:" + row.day);
        return QString(row.item->id() + u'@' +
                       QString::number(row.item->lastWatchedAt() ? row.item->lastWatchedAt()->micros() : 0));
    case DownloadButtonRole:
        // Worked out at each read and not stored in m_rows, which is why a dataChanged without a
        // rebuild is enough to show a download's move.
        if (!row.item || !m_library || !isDownloadActionAvailable(*m_library, *row.item))
            return QVariantMap();
        return downloadStatusButtonModel(m_library->downloads().downloadTaskFor(*row.item), row.item->id(),
                                         uiLocalization().catalogue(), false);
    }
    return {};
}

QHash<int, QByteArray> HistoryModel::roleNames() const {
    return {{HeaderRole, "header"},
            {LabelRole, "label"},
            {SubtitleRole, "subtitle"},
            {GlyphRole, "glyph"},
            {ItemIdRole, "itemId"},
            {RowKeyRole, "rowKey"},
            {DownloadButtonRole, "downloadButton"}};
}

} // namespace zelv
