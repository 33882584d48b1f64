#pragma once

// The rows of the history screen: per day, newest first, a header ("Today", "Yesterday", a
// date) and then that day's entries, filtered by the search text over the history title, the
// plain title and the source label. Day labels count calendar days between local dates, so the
// day the clocks change still has its yesterday. An entry opens again (a series its page, any
// other item the player), and can be removed; the whole history can be cleared.

#include "base/date_time.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>
#include <QPointF>
#include <QTime>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace zelv {

class LibraryProvider;
class RouterPort;

using HistoryDays = QList<std::pair<QString, QList<MediaItem>>>;

// The days with only the entries the query matches (all of them for a blank query), in order;
// days left empty are dropped.
HistoryDays filterHistoryByDay(const HistoryDays& days, const std::function<QString(const MediaItem&)>& title,
                               const QString& query,
                               const std::function<QString(const MediaItem&)>& sourceLabel);
// "Today", "Yesterday" or the date of a "yyyy-MM-dd" key; a key of another shape unchanged.
QString historyDayLabel(const QString& dayKey, const DateTime& now);
// The kind of an entry, with "Watched · " or "N% watched · " in front for items not live.
QString historyKindLabel(const MediaItem& item);
// Hours and minutes in the locale's short form (its own 12- or 24-hour clock), never seconds:
// the locale's short time format without its seconds and their separator.
QString historyTimeOfDay(const QTime& time, const QLocale& locale);

class HistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The history screen's state holds its rows.")
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY rowsChanged)
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY rowsChanged)

public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        GlyphRole,
        ItemIdRole,
        // The entry's identity for the swipe: its id and last-watched time.
        RowKeyRole,
        // The entry's download button in its icon form (downloadStatusButtonModel's inputs), or an
        // empty map where no download is offered.
        DownloadButtonRole,
    };
    Q_ENUM(Role)

    explicit HistoryModel(QObject* parent = nullptr);
    ~HistoryModel() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    void setRouter(RouterPort* router) { m_router = router; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int count() const { return static_cast<int>(m_rows.size()); }
    bool historyEmpty() const { return m_historyEmpty; }
    bool noMatches() const { return !m_query.trimmed().isEmpty() && m_rows.isEmpty() && !m_historyEmpty; }
    // The header's label or the entry's title.
    Q_INVOKABLE QString labelAt(int row) const;
    bool isHeader(int row) const;
    const MediaItem* itemAt(int row) const;

    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void remove(int row);
    // The entry's download button: queues it with a word, or shows or plays its copy.
    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void clearAll();
    // The entry's actions menu (long press, secondary click): Play and remove from the history.
    Q_INVOKABLE void showMenu(int row, QPointF position, bool anchored);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void libraryChanged();
    void queryChanged();
    void rowsChanged();

private:
    struct Row {
        QString day;
        std::optional<MediaItem> item;
        QString label;
        QString subtitle;
    };
    void rebuild();
    void onLibraryNotified();
    // The history list's identity, revision and length.
    size_t historyKey() const;
    // The download tasks' ids, statuses and progress in tenths.
    size_t downloadsKey() const;
    QString subtitleOf(const MediaItem& item) const;
    void run(QCoro::Task<> task, const QString& what);

    QPointer<LibraryProvider> m_library;
    RouterPort* m_router = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QString m_query;
    QList<Row> m_rows;
    bool m_historyEmpty = true;
    std::optional<size_t> m_seenKey;
    std::optional<size_t> m_seenDownloads;
    Liveness m_alive;
    // The one entry the menu is open on.
    MediaItemListModel m_menuItem;
    TaskScope m_scope;
};

// What the history screen creates: the rows over the library it is given.
class HistoryScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::HistoryModel* rows READ rows CONSTANT)

public:
    explicit HistoryScreenState(QObject* parent = nullptr)
        : QObject(parent), m_rows(new HistoryModel(this)) {}
    LibraryProvider* library() const { return m_rows->library(); }
    void setLibrary(LibraryProvider* library) {
        if (library == m_rows->library()) return;
        m_rows->setLibrary(library);
        Q_EMIT libraryChanged();
    }
    HistoryModel* rows() const { return m_rows; }

Q_SIGNALS:
    void libraryChanged();

private:
    HistoryModel* m_rows;
};

} // namespace zelv
