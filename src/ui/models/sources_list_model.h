#pragma once

// The rows of the sources screen: one per source of the library, in stored order, with the
// summary line, the syncing flag, the type icon and the colour. When the sources change, only
// the rows added, removed, moved or changed are reported; a sync status tick re-evaluates each row and
// reports only the rows that changed. The row operations go to the sources and sync themes.

#include "foundation/async/task_scope.h"
#include "models/iptv_source.h"

#include <QAbstractListModel>
#include <QPointer>

namespace zelv {

class LibraryProvider;

class SourcesListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Sources the parental lock leaves visible; the empty state shows while none is.
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY countChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        SyncingRole,
        IconRole,
        ColorRole,
        EnabledRole,
    };
    Q_ENUM(Role)

    explicit SourcesListModel(QObject* parent = nullptr);
    ~SourcesListModel() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    int count() const { return int(m_rows.size()); }
    int visibleCount() const { return m_visibleCount; }
    QString error() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The icon name of a source kind (playlist, cloud, router, braces, dashboard, tv, grid, event).
    static QString iconFor(IptvSourceType type);
    // Rows whose values changed at the last status tick, and in all.
    int lastTickChangedRows() const { return m_lastTickChanged; }
    int ticksSeen() const { return m_ticks; }

    Q_INVOKABLE QString idAt(int row) const;
    // A user's sync: "manual", not awaited.
    Q_INVOKABLE void syncNow(int row);
    Q_INVOKABLE void setEnabled(int row, bool enabled);
    Q_INVOKABLE void rename(int row, const QString& name);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void moveUp(int row);
    Q_INVOKABLE void moveDown(int row);
    // The screen's way back: pops when the router can, else goes to "/home".
    Q_INVOKABLE void leaveScreen();
    // Stops the idle background work once, when the screen opens.
    Q_INVOKABLE void pauseOpportunisticIdle();

Q_SIGNALS:
    void libraryChanged();
    void countChanged();
    void errorChanged();

private:
    struct Row {
        IptvSource source;
        bool syncing = false;
        QString subtitle;
    };
    void rebuild();
    void applyRows(QList<Row> next);
    void onStatusTick();
    void evaluate(Row& row) const;
    std::optional<IptvSource> sourceAt(int row) const;
    void run(QCoro::Task<> task);

    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_connections;
    QList<Row> m_rows;
    int m_visibleCount = 0;
    int m_lastTickChanged = 0;
    int m_ticks = 0;
    bool m_idlePaused = false;
    TaskScope m_scope;
};

} // namespace zelv
