#pragma once

// The rows of a media item's actions menu: the rules (which rows, labels, glyphs, flags) as a
// pure function of what is known of the item, and the model that gathers those facts from the
// library, recomputes the rows whenever the library notifies and runs the chosen row.
// The programme on now and the My List membership are taken once, when the menu opens.

#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class AppLocalizations;
class LibraryProvider;
struct DownloadTask;
class MediaItemListModel;
class PlaybackProvider;
class RouterPort;
struct MediaNavContext;

// What the screen tunes (callbacks it gives, switches it turns off).
struct MediaItemActionOptions {
    bool onPlay = false;
    bool onPickQuality = false;
    bool onStartOver = false;
    bool onRemoveFromHistory = false;
    bool onRemoveFromContinueWatching = false;
    bool showDetails = true;
    bool showWatchlist = true;
    bool showDownload = true;
    bool showPlaylists = true;
};

// What the library says of the item. A fact of a member the library does not have yet is none:
// its row stays hidden.
struct MediaItemActionFacts {
    bool favorite = false;
    bool programmeOnNow = false;
    bool programmeHasArchive = false;
    bool supportsCatchup = false;
    int liveVariantCount = 0;
    bool canOpenExternally = false;
    std::optional<bool> inWatchlist{};
    bool downloadAvailable = false;
    QString downloadLabel{};
    std::optional<int> playlistCount{};
    std::optional<bool> removable{};
};

struct MediaItemActionRow {
    // play, openSeries, openSeriesForEpisode, details, favorite, startOver, recordFromArchive,
    // quality, externalPlayer, myList, download, addToPlaylist, removeFromContinueWatching,
    // removeFromHistory, remove; in the playlist choice, "playlist:" and the playlist's id, then
    // newPlaylist; in the removal question, removeCancel and removeConfirm.
    QString id;
    QString label;
    QString glyph;
    bool active = false;
    bool destructive = false;
    friend bool operator==(const MediaItemActionRow&, const MediaItemActionRow&) = default;
};

class MediaItemActions {
public:
    static QList<MediaItemActionRow> rowsFor(const AppLocalizations& l10n, const MediaItem& item,
                                             const MediaItemActionOptions& options,
                                             const MediaItemActionFacts& facts);
    // Strictly between 2 % and 95 %.
    static bool inProgress(const MediaItem& item);
};

class MediaItemActionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/models/media_item_list_model.h")
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY rowsChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, GlyphRole, ActiveRole, DestructiveRole };

    explicit MediaItemActionsModel(QObject* parent = nullptr);
    ~MediaItemActionsModel() override;

    // Opens the menu's rows for the item: takes the programme on now and the list membership.
    void open(LibraryProvider* library, MediaItem item, MediaItemActionOptions options = {});
    const MediaItem& item() const { return m_item; }
    const std::optional<EpgProgram>& programmeAtOpen() const { return m_programme; }
    std::optional<bool> watchlistAtOpen() const { return m_watchlistAtOpen; }
    QList<MediaItemActionRow> rows() const { return m_rows; }
    QStringList ids() const;
    QStringList labels() const;

    int count() const { return static_cast<int>(m_rows.size()); }
    QString title() const;
    QString caption() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's id, or empty outside the rows.
    Q_INVOKABLE QString idAt(int row) const;
    // Opens the rows for an item of a tile list.
    Q_INVOKABLE void openFromList(zelv::LibraryProvider* library, zelv::MediaItemListModel* list, int row);
    // A channel of the live tab: the quality row always, no details, list, download or playlists.
    // With a handler (the live overlay) its Play and Start over go to the handler's
    // playActionChannel(int row) and startOverActionChannel(int row), and no quality row shows.
    // A tile of the Continue watching shelf: Play and remove from Continue watching.
    Q_INVOKABLE void openContinueWatchingFromList(zelv::LibraryProvider* library,
                                                  zelv::MediaItemListModel* list, int row);
    // A history row: Play and remove from the history.
    Q_INVOKABLE void openHistoryEntryFromList(zelv::LibraryProvider* library, zelv::MediaItemListModel* list,
                                              int row);
    Q_INVOKABLE void openChannelFromList(zelv::LibraryProvider* library, zelv::MediaItemListModel* list,
                                         int row, QObject* handler = nullptr);
    LibraryProvider* library() const;
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    // Runs the row's action; false while the menu stays open (the playlist picker). Work that
    // goes on after a wait does nothing once the menu's view is gone (this model's lifetime).
    Q_INVOKABLE bool trigger(const QString& id);
    // The name asked after "newPlaylist": a playlist of that name is created and gets the item.
    // A blank name creates nothing (the menu stays open on the playlists).
    Q_INVOKABLE bool createPlaylistWith(const QString& name);

    // The Download row's label for the item's task: "Download", "Queued", "Downloading 42%",
    // "Downloaded", "Retry download".
    static QString downloadStatusLabel(const AppLocalizations& l10n, const std::optional<DownloadTask>& task);
    // The press of an item's download: a finished copy plays, a running one opens "/downloads",
    // a catch-up item goes to the recording dialogs (which say how it went), anything else is
    // queued. Empty when it navigated, handed over (or the library is gone), else whether the
    // item was queued; the caller says so in its own words.
    static QCoro::Task<std::optional<bool>> openOrQueueDownload(QPointer<LibraryProvider> library,
                                                                RouterPort* router, MediaItem item);

Q_SIGNALS:
    void rowsChanged();
    void playbackChanged();
    // The live quality picker of the item was opened.
    void qualityPickerRequested();
    // "New playlist" was chosen: the menu asks for the name (createPlaylistWith).
    void newPlaylistRequested();

private:
    MediaItemActionFacts gatherFacts() const;
    void recompute();
    MediaNavContext navContext() const;
    QCoro::Task<> startOver();
    QCoro::Task<> toggleFavorite();
    QCoro::Task<> toggleWatchlist();
    // The explicit quality picker of a live channel (the session's copy, or for good).
    QCoro::Task<> pickQuality();
    QCoro::Task<> download();
    // After "Delete": the item's library rows, and its file when it is a download.
    QCoro::Task<> removeItem();
    QCoro::Task<> addToPlaylist(QString playlistId);
    QCoro::Task<> createPlaylistAndAdd(QString name);
    QCoro::Task<> openExternally();
    QList<MediaItemActionRow> playlistRows() const;

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryChanged;
    MediaItem m_item;
    MediaItemActionOptions m_options;
    std::optional<EpgProgram> m_programme;
    std::optional<bool> m_watchlistAtOpen;
    // After "addToPlaylist": the rows are the playlists to choose from.
    bool m_choosingPlaylist = false;
    bool m_confirmingRemove = false;
    QList<MediaItemActionRow> m_rows;
    QPointer<PlaybackProvider> m_playback;
    // Who plays and starts over the channel instead of the menu (see openChannelFromList).
    QPointer<QObject> m_handler;
    int m_handlerRow = -1;
    TaskScope m_scope;
};

} // namespace zelv
