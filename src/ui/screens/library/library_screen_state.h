#pragma once

// The library tab: the profile's own media (files, pasted URLs, torrents; radio entries belong
// to the music tab), the downloads row's status line and badge, and the add and remove flows.
// The list is rebuilt only when its stamp moved (a download's progress counts in tenths); a
// hidden or covered tab keeps it. Failures of the add and remove operations are caught here,
// logged and shown as a message.

#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "ui/models/media_item_list_model.h"
#include "ui/screens/shell/branch_tab_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

// The library rows, each with its download button in the icon form: the role "downloadButton"
// holds downloadStatusButtonModel's inputs, or an empty map where no download is offered.
class LibraryItemsModel : public MediaItemListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    static constexpr int DownloadButtonRole = Qt::UserRole + 200;

    using MediaItemListModel::MediaItemListModel;
    // One map per row, in row order; set before the rows themselves.
    void setDownloadButtons(QList<QVariantMap> buttons) { m_buttons = std::move(buttons); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<QVariantMap> m_buttons;
};

class LibraryScreenState : public zelv::BranchTabState {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(QString downloadsStatus READ downloadsStatus NOTIFY listChanged)
    Q_PROPERTY(int badgeCount READ badgeCount NOTIFY listChanged)
    Q_PROPERTY(bool badgeShown READ badgeShown NOTIFY listChanged)
    Q_PROPERTY(zelv::MediaItemListModel* items READ items CONSTANT)

public:
    explicit LibraryScreenState(QObject* parent = nullptr);
    ~LibraryScreenState() override;

    QString downloadsStatus() const;
    int badgeCount() const { return m_activeCount > 0 ? m_activeCount : m_offlineCount; }
    bool badgeShown() const { return m_activeCount > 0 || m_offlineCount > 0; }
    MediaItemListModel* items() const { return m_items.get(); }

    // The list: local media without radio entries, each id once.
    static QList<MediaItem> libraryList(const QList<MediaItem>& localMedia,
                                        const QList<MediaItem>& completed);
    static bool isOffline(const MediaItem& item);

    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void remove(int row);
    // The row's download button: queues the item with feedback, or shows or plays its copy.
    Q_INVOKABLE void download(int row);
    // The add-URL dialog's Add: a blank address does nothing.
    Q_INVOKABLE void addUrl(const QString& title, const QString& url);
    // The add-torrent dialog's Add magnet (a blank link does nothing); the player opens the new
    // item.
    Q_INVOKABLE void addMagnet(const QString& title, const QString& link);
    // The add-torrent dialog's Pick .torrent: the chosen file, as Add magnet does a link.
    Q_INVOKABLE void addTorrentFile(const QString& title, const QUrl& file);
    Q_INVOKABLE QString titleAt(int row) const;
    int listBuilds() const { return m_listBuilds; }

Q_SIGNALS:
    void listChanged();

private:
    QList<QMetaObject::Connection> bindLibrary(LibraryProvider* library) override;
    void refresh() override;
    size_t stamp() const;
    QCoro::Task<> addTorrentAndPlay(QString link, QString title);
    void run(QCoro::Task<> task, const QString& what);

    std::unique_ptr<LibraryItemsModel> m_items;
    std::optional<size_t> m_builtStamp;
    int m_offlineCount = 0;
    int m_activeCount = 0;
    bool m_waitingForWifi = false;
    int m_listBuilds = 0;
    Liveness m_alive;
    TaskScope m_scope;
};

} // namespace zelv
