#pragma once

// The music tab: the profile's own radio stations and the channels of the radio-like live
// groups (80 at most per group, 200 in all, one group after the other), filtered by a chip (all,
// yours, one group) and the search text over title, group and address. The list is rebuilt only
// when its stamp moved; a reload runs once at a time and only when the sources changed, and a
// failed page ends it with the stations it had, so a later change starts a new one.

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"
#include "ui/screens/shell/branch_tab_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class MusicScreenState : public zelv::BranchTabState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputsChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY listChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    // [{label, key, selected}]: all, yours, then the radio groups by name.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY listChanged)
    Q_PROPERTY(zelv::MediaItemListModel* stations READ stations CONSTANT)

public:
    static inline const QString kAll = QStringLiteral("__all__");
    static inline const QString kYours = QStringLiteral("__yours__");
    static constexpr int kPerGroup = 80;
    static constexpr int kBudget = 200;

    explicit MusicScreenState(QObject* parent = nullptr);
    ~MusicScreenState() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const QString& filter() const { return m_filter; }
    bool loading() const { return m_loading; }
    QVariantList chips() const;
    MediaItemListModel* stations() const { return m_stations.get(); }

    // "__all__", "__yours__" or a group's name (a group named like the All chip selects all).
    Q_INVOKABLE void chooseChip(const QString& key);
    Q_INVOKABLE void open(int row);
    // The row's station is one of the profile's own: it can be removed.
    Q_INVOKABLE bool removable(int row) const;
    // The station's title, empty outside the rows.
    Q_INVOKABLE QString titleAt(int row) const;
    Q_INVOKABLE void remove(int row);
    // The add-a-stream dialog's Add; a blank address does nothing.
    Q_INVOKABLE void addStream(const QString& name, const QString& url);

    QList<MediaItem> visibleStations() const;
    const QList<MediaItem>& groupStations() const { return m_groupStations; }
    int reloads() const { return m_reloadGeneration; }
    int listBuilds() const { return m_listBuilds; }

Q_SIGNALS:
    void listChanged();

private:
    QList<QMetaObject::Connection> bindLibrary(LibraryProvider* library) override;
    void refresh() override;
    size_t listStamp() const;
    size_t sourceStamp() const;
    QCoro::Task<> reloadSources();
    // The radio-like live groups: of the sources' categories and of the live database.
    static QCoro::Task<QStringList> radioGroups(QPointer<LibraryProvider> lib);
    void run(QCoro::Task<> task, const QString& what, bool report);

    std::unique_ptr<MediaItemListModel> m_stations;
    QString m_query;
    QString m_filter = kAll;
    QList<MediaItem> m_groupStations;
    QStringList m_radioGroups;
    std::optional<size_t> m_reloadStamp;
    bool m_loading = false;
    int m_reloadGeneration = 0;
    std::optional<size_t> m_builtStamp;
    int m_listBuilds = 0;
    TaskScope m_scope;
};

} // namespace zelv
