/*
 * Builds the action menu of one media item and carries out the row that is picked. open() stores
 * the item and options and looks up once the programme on now or the watchlist state; recompute()
 * then gathers the remaining facts, has rowsFor turn them into rows and tells the views only of a
 * difference. trigger() accepts an id only while its row is shown, and either acts or turns the
 * rows into the playlist choice or the removal question. Coroutines that report back check a
 * liveness token after waiting, before they show anything.
 */
#include "ui/models/media_item_actions_model.h"

#include "foundation/network/network_errors.h"
#include "ingest/rules/vod_grouping.h"
#include "l10n/app_localizations.h"
#include "l10n/ui_copy_l10n.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_families.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_external.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "models/downloads/download_task.h"
#include "services/app_services/external_player.h"
#include "services/downloads/download_manager.h"
#include "ui/models/media_item_list_model.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/download/catchup_record_dialogs.h"
#include "ui/widgets/download/download_edition_picker.h"
#include "ui/widgets/download/download_snack_bar.h"
#include "ui/widgets/live_quality_prompt.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

namespace {

// The rows of the playlist choice: this prefix, then the playlist's id.
const QString kPlaylistRowPrefix = QStringLiteral("playlist:");

// Catch-up counts as live for the menu, so it gets the favourite row and no details or watchlist
// row. Where only a live channel will do, the kind is tested again.
bool isLiveOrCatchup(const MediaItem& item) {
    return item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
}

} // namespace

// Both bounds are exclusive: 0.5 is in progress, while exactly 0.02 or 0.95 is not, so a barely
// started or nearly finished item is offered from the start.
bool MediaItemActions::inProgress(const MediaItem& item) {
    return item.progress() > 0.02 && item.progress() < 0.95;
}

// Works from its arguments alone, without asking the library. The order of the add calls is the
// order of the menu, and each id has to have a branch in MediaItemActionsModel::trigger, which
// otherwise accepts it and does nothing.
QList<MediaItemActionRow> MediaItemActions::rowsFor(const AppLocalizations& l10n, const MediaItem& item,
                                                    const MediaItemActionOptions& options,
                                                    const MediaItemActionFacts& facts) {
    QList<MediaItemActionRow> rows;
    const bool live = isLiveOrCatchup(item);
    const bool progress = inProgress(item);
    const bool series = item.kind() == MediaKind::series;
    const auto add = [&rows](QString id, QString label, QString glyph, bool active = false,
                             bool destructive = false) {
        rows.append({std::move(id), std::move(label), std::move(glyph), active, destructive});
    };

    // The id stays "play" whatever the label says. A series at 0.4 reads as resume and gets a
    // separate openSeries row below; a series at 0 has this row alone, labelled as opening the
    // series.
    add(QStringLiteral("play"),
        progress ? l10n.resume()
        : series ? l10n.openSeries()
                 : l10n.play(),
        QStringLiteral("play"));
    if (series && progress)
        add(QStringLiteral("openSeries"), l10n.openSeries(), QStringLiteral("collection"));
    if (item.isEpisode())
        add(QStringLiteral("openSeriesForEpisode"), l10n.openSeries(), QStringLiteral("collection"));
    // Episodes are left out because they have the row that opens their series.
    if (options.showDetails && !live && !item.isEpisode() && item.origin() != MediaOrigin::localFile &&
        item.kind() != MediaKind::local)
        add(QStringLiteral("details"), l10n.details(), QStringLiteral("info"));
    if (live) {
        add(QStringLiteral("favorite"), facts.favorite ? l10n.removeFavorite() : l10n.favoriteChannel(),
            facts.favorite ? QStringLiteral("star") : QStringLiteral("starOutline"), facts.favorite);
        // The option shows the row without asking the facts. Otherwise something must be on now,
        // with an archive known from either the channel or the programme itself.
        if (options.onStartOver ||
            (facts.programmeOnNow && (facts.supportsCatchup || facts.programmeHasArchive)))
            add(QStringLiteral("startOver"), l10n.startOver(), QStringLiteral("restart"));
        // The kind is tested again because live is also true for catch-up, which gets no such row;
        // the channel also needs a stream id.
        if (item.kind() == MediaKind::live && facts.supportsCatchup &&
            !item.streamId().value_or(QString()).isEmpty())
            add(QStringLiteral("recordFromArchive"), l10n.recordFromArchive(), QStringLiteral("record"));
        // The option shows the row even for a single variant, then with the plain label; the
        // number of versions is added from two upwards.
        if (options.onPickQuality || facts.liveVariantCount > 1) {
            QString label = l10n.quality();
            if (facts.liveVariantCount > 1)
                label += QStringLiteral(" · ") + l10n.versionsCount(facts.liveVariantCount);
            add(QStringLiteral("quality"), label, QStringLiteral("hq"));
        }
    }
    if (facts.canOpenExternally)
        add(QStringLiteral("externalPlayer"), l10n.openInExternalPlayer(), QStringLiteral("openOutside"));
    // Three states: unset hides the row, false offers to add and true offers to remove.
    if (options.showWatchlist && !live && facts.inWatchlist) {
        const bool on = *facts.inWatchlist;
        add(QStringLiteral("myList"), on ? l10n.removeFromMyList() : l10n.myList(),
            on ? QStringLiteral("bookmark") : QStringLiteral("bookmarkOutline"), on);
    }
    if (options.showDownload && facts.downloadAvailable)
        add(QStringLiteral("download"), facts.downloadLabel.isEmpty() ? l10n.download() : facts.downloadLabel,
            QStringLiteral("download"));
    // An unknown count is taken as 0, and without a playlist the row is left out.
    if (options.showPlaylists && !live && facts.playlistCount.value_or(0) > 0)
        add(QStringLiteral("addToPlaylist"), l10n.addToPlaylist(), QStringLiteral("playlist"));
    if (options.onRemoveFromContinueWatching)
        add(QStringLiteral("removeFromContinueWatching"), l10n.removeFromContinueWatching(),
            QStringLiteral("eyeOff"), false, true);
    if (options.onRemoveFromHistory)
        add(QStringLiteral("removeFromHistory"), l10n.removeFromHistory(), QStringLiteral("bin"), false,
            true);
    // The general removal gives way to the two above, so a menu opened from continue watching or
    // the history shows only its own kind of removal.
    if (facts.removable.value_or(false) && !options.onRemoveFromContinueWatching &&
        !options.onRemoveFromHistory)
        add(QStringLiteral("remove"), l10n.remove(), QStringLiteral("bin"), false, true);
    return rows;
}

MediaItemActionsModel::MediaItemActionsModel(QObject* parent) : QAbstractListModel(parent) {}

// The scope is disposed of in the body, while the members its coroutines use still exist.
MediaItemActionsModel::~MediaItemActionsModel() {
    m_scope.dispose();
}

LibraryProvider* MediaItemActionsModel::library() const {
    return m_library;
}

PlaybackProvider* MediaItemActionsModel::playback() const {
    return m_playback;
}

// The rows need no recompute here, since none of the gathered facts reads the playback provider.
void MediaItemActionsModel::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    m_playback = playback;
    Q_EMIT playbackChanged();
}

// A null list or a row without an item leaves the menu as it was. open() takes the item by value,
// so the pointer into the list is not needed after the call.
void MediaItemActionsModel::openFromList(LibraryProvider* library, MediaItemListModel* list, int row) {
    const MediaItem* item = list ? list->itemAt(row) : nullptr;
    if (item) open(library, *item);
}

void MediaItemActionsModel::openContinueWatchingFromList(LibraryProvider* library, MediaItemListModel* list,
                                                         int row) {
    const MediaItem* item = list ? list->itemAt(row) : nullptr;
    if (item) open(library, *item, {.onPlay = true, .onRemoveFromContinueWatching = true});
}

void MediaItemActionsModel::openHistoryEntryFromList(LibraryProvider* library, MediaItemListModel* list,
                                                     int row) {
    const MediaItem* item = list ? list->itemAt(row) : nullptr;
    if (item) open(library, *item, {.onPlay = true, .onRemoveFromHistory = true});
}

// With a handler, play and start over are passed to it by trigger(); without one, the quality row
// is shown whatever the number of variants.
void MediaItemActionsModel::openChannelFromList(LibraryProvider* library, MediaItemListModel* list, int row,
                                                QObject* handler) {
    const MediaItem* item = list ? list->itemAt(row) : nullptr;
    if (!item) return;
    open(library, *item,
         {.onPlay = handler != nullptr,
          .onPickQuality = handler == nullptr,
          .showDetails = false,
          .showWatchlist = false,
          .showDownload = false,
          .showPlaylists = false});
    // Set after open(), which clears both; set earlier they would be lost.
    m_handler = handler;
    m_handlerRow = row;
}

// Built anew for each action, so it carries the library, playback provider and router current at
// that moment.
MediaNavContext MediaItemActionsModel::navContext() const {
    return {.library = m_library,
            .playback = m_playback,
            .router = RouterPort::current(),
            .view = m_scope.token()};
}

// Returns true when the menu may close, and false for an id not among the rows or a step that
// keeps the menu open. Since the shown rows are what counts, "removeConfirm" works only while the
// question is up.
bool MediaItemActionsModel::trigger(const QString& id) {
    if (!ids().contains(id)) return false;
    // A copy, so what is handed on stays the same item even if m_item is replaced meanwhile.
    const MediaItem item = m_item;
    if (m_handler && (id == QLatin1String("play") || id == QLatin1String("startOver"))) {
        // Called by name, so the handler needs invokable methods with these names taking one int.
        // It receives the row given to openChannelFromList, not the item.
        QMetaObject::invokeMethod(
            m_handler, id == QLatin1String("play") ? "playActionChannel" : "startOverActionChannel",
            Q_ARG(int, m_handlerRow));
    } else if (id == QLatin1String("play")) {
        m_scope.start(MediaItemNavigation::playMediaItem(navContext(), item));
    } else if (id == QLatin1String("openSeries") || id == QLatin1String("details")) {
        m_scope.start(MediaItemNavigation::openMediaItem(navContext(), item));
    } else if (id == QLatin1String("openSeriesForEpisode")) {
        MediaItemNavigation::openSeriesForEpisode(navContext(), item);
    } else if (id == QLatin1String("favorite")) {
        m_scope.start(toggleFavorite());
    } else if (id == QLatin1String("startOver")) {
        m_scope.start(startOver());
    } else if (id == QLatin1String("recordFromArchive")) {
        CatchupRecordDialogs::instance().open(m_library, item);
    } else if (id == QLatin1String("quality")) {
        // Announced before pickQuality(), whose body starts running as soon as it is called.
        Q_EMIT qualityPickerRequested();
        m_scope.start(pickQuality());
    } else if (id == QLatin1String("myList")) {
        m_scope.start(toggleWatchlist());
    } else if (id == QLatin1String("download")) {
        m_scope.start(download());
    } else if (id == QLatin1String("addToPlaylist")) {
        // The rows become the playlists; the menu stays open for the choice.
        m_choosingPlaylist = true;
        recompute();
        return false;
    } else if (id == QLatin1String("remove")) {
        // The question comes in the menu's place; the menu closes with its answer.
        m_confirmingRemove = true;
        recompute();
        return false;
    } else if (id == QLatin1String("removeFromContinueWatching")) {
        if (m_library) m_scope.start(m_library->history().removeFromContinueWatching(item));
    } else if (id == QLatin1String("removeFromHistory")) {
        if (m_library) m_scope.start(m_library->history().removeFromHistory(item.id()));
    } else if (id == QLatin1String("removeConfirm")) {
        m_scope.start(removeItem());
    } else if (id == QLatin1String("removeCancel")) {
        // Only the flag is cleared; the ordinary rows come back with the next recompute, which
        // open() also runs.
        m_confirmingRemove = false;
    } else if (id == QLatin1String("externalPlayer")) {
        m_scope.start(openExternally());
    } else if (id == QLatin1String("newPlaylist")) {
        // The menu stays on the playlists while the name is asked.
        Q_EMIT newPlaylistRequested();
        return false;
    } else if (id.startsWith(kPlaylistRowPrefix)) {
        // The id is what follows the prefix: "playlist:42" gives "42".
        m_scope.start(addToPlaylist(id.mid(kPlaylistRowPrefix.size())));
    }
    return true;
}

QCoro::Task<> MediaItemActionsModel::openExternally() {
    // Taken before the wait, because afterwards this object may be gone and only what the
    // coroutine's own frame holds can still be used.
    const LivenessToken view = m_scope.token();
    const QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    const ExternalPlayerLaunch launch = co_await PlaybackExternal::open(*library, playback(), m_item);
    if (!view) co_return;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Any result other than launched is reported as a failure.
    AppMessenger::instance().showMessage(launch == ExternalPlayerLaunch::launched
                                             ? l10n.externalPlayerNoProgress()
                                             : l10n.externalPlayerFailed());
}

// A blank name or a missing library returns false and leaves the playlist choice as it is.
// Otherwise the choice ends here, so the next recompute shows the ordinary actions again.
bool MediaItemActionsModel::createPlaylistWith(const QString& name) {
    if (name.trimmed().isEmpty() || !m_library) return false;
    m_choosingPlaylist = false;
    m_scope.start(createPlaylistAndAdd(name));
    return true;
}

// The name is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<> MediaItemActionsModel::createPlaylistAndAdd(QString name) {
    const QPointer<LibraryProvider> library = m_library;
    const LivenessToken view = m_scope.token();
    // Copied before the first wait, as m_item may belong to another menu, or be gone, by the time
    // the playlist exists.
    const QString itemId = m_item.id();
    if (!library) co_return;
    const LibraryPlaylist created = co_await library->history().createPlaylist(name);
    // Only the library is checked between the two steps: once the playlist is created the item is
    // added even if the view has gone, and just the message is skipped.
    if (!library) co_return;
    co_await library->history().addToPlaylist(created.id(), itemId);
    if (!view) co_return;
    AppMessenger::instance().showMessage(uiLocalization().catalogue().addedToName(created.name()));
}

QCoro::Task<> MediaItemActionsModel::removeItem() {
    const QPointer<LibraryProvider> library = m_library;
    // Cleared before the removal starts, so a library change during it brings back the ordinary
    // rows instead of the question.
    m_confirmingRemove = false;
    if (!library) co_return;
    // The file goes only when it lies in the profile's downloads folder.
    co_await library->downloads().removeOfflineLibraryItem(m_item);
}

// The percentage is rounded to the nearest whole: a progress of 0.426 reads as 43. At 0 the label
// carries no number, and a paused task reads like one that never started.
QString MediaItemActionsModel::downloadStatusLabel(const AppLocalizations& l10n,
                                                   const std::optional<DownloadTask>& task) {
    if (!task) return l10n.download();
    switch (task->status) {
    case DownloadStatus::downloading:
        return task->progress > 0 ? l10n.downloadingPercent(std::lround(task->progress * 100))
                                  : l10n.downloadingEllipsis();
    case DownloadStatus::queued:
        return l10n.queued();
    case DownloadStatus::completed:
        return l10n.downloaded();
    case DownloadStatus::failed:
        return l10n.retryDownload();
    case DownloadStatus::paused:
        return l10n.download();
    }
    // The switch has no default, which lets a compiler warn of an unhandled status; this return
    // covers a value outside the enum.
    return l10n.download();
}

// The result has three states: true for queued, false for not accepted, and nullopt when the
// request was answered in another way or dropped, so the caller has nothing to report. The
// parameters are values because they must last across the waits.
QCoro::Task<std::optional<bool>> MediaItemActionsModel::openOrQueueDownload(QPointer<LibraryProvider> library,
                                                                            RouterPort* router,
                                                                            MediaItem item) {
    if (!library) co_return std::nullopt;
    const std::optional<DownloadTask> task = library->downloads().downloadTaskFor(item);
    // A finished download is played from its local copy; without a router nothing happens, but the
    // request still ends here and is not queued a second time.
    if (task && task->status == DownloadStatus::completed) {
        if (router)
            router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(task->asLocalItem()));
        co_return std::nullopt;
    }
    if (task && isActiveDownload(task->status)) {
        if (router) router->push(QStringLiteral("/downloads"), {});
        co_return std::nullopt;
    }
    // A catch-up item is recorded from its channel's archive; the dialogs say how it went.
    if (item.kind() == MediaKind::catchup) {
        co_await CatchupRecordDialogs::instance().downloadCatchupItem(library, std::move(item));
        co_return std::nullopt;
    }
    // A film of several versions asks which one; dismissed, nothing starts and nothing is said.
    const std::optional<MediaItem> edition = co_await DownloadEditionPicker::instance().pick(library, item);
    // The library is checked again, since it may have gone while the choice of edition was open.
    if (!edition || !library) co_return std::nullopt;
    // None, failed or paused: queued (a paused one goes on from what it has).
    const bool queued = co_await library->downloads().enqueueDownload(*edition);
    co_return queued;
}

QCoro::Task<> MediaItemActionsModel::download() {
    const LivenessToken view = m_scope.token();
    const std::optional<bool> queued = co_await openOrQueueDownload(m_library, RouterPort::current(), m_item);
    // An unset result stays silent; only true and false reach the snack bar.
    if (!queued || !view) co_return;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (*queued)
        showDownloadSnackBar(l10n.downloadQueued());
    else
        showDownloadSnackBar(l10n.downloadNotAvailable(), false);
}

QCoro::Task<> MediaItemActionsModel::pickQuality() {
    const MediaNavContext ctx = navContext();
    LiveQualityPrompt& prompt = ctx.qualityPrompt ? *ctx.qualityPrompt : LiveQualityPrompt::current();
    co_await showLiveQualityPicker(ctx.library, ctx.view, prompt, m_item);
}

QCoro::Task<> MediaItemActionsModel::toggleWatchlist() {
    const QPointer<LibraryProvider> library = m_library;
    // Read before the toggle, as the message tells which way it went: an item that was in the list
    // when the menu opened is reported as removed.
    const bool wasIn = m_watchlistAtOpen.value_or(false);
    const LivenessToken view = m_scope.token();
    if (!library) co_return;
    co_await library->history().toggleWatchlist(m_item);
    if (!view) co_return;
    const AppLocalizations& l10n = uiLocalization().catalogue();
    AppMessenger::instance().showMessage(wasIn ? l10n.removedFromMyList() : l10n.addedToMyList());
}

QCoro::Task<> MediaItemActionsModel::addToPlaylist(QString playlistId) {
    const QPointer<LibraryProvider> library = m_library;
    const LivenessToken view = m_scope.token();
    if (!library) co_return;
    QString name;
    // The name is copied out before the wait because the message needs it afterwards; an id that
    // matches no playlist leaves it empty.
    for (const LibraryPlaylist& p : library->history().playlists())
        if (p.id() == playlistId) name = p.name();
    if (name.isEmpty()) co_return; // gone since the menu listed it
    co_await library->history().addToPlaylist(playlistId, m_item.id());
    if (!view) co_return;
    AppMessenger::instance().showMessage(uiLocalization().catalogue().addedToName(name));
}

// No message follows. gatherFacts asks for the favourite state each time, so the row's star and
// label are right again at the next recompute.
QCoro::Task<> MediaItemActionsModel::toggleFavorite() {
    const QPointer<LibraryProvider> library = m_library;
    if (library) co_await library->live().pins().toggleFavoriteChannel(m_item);
}

QCoro::Task<> MediaItemActionsModel::startOver() {
    const LivenessToken view = m_scope.token();
    const QPointer<LibraryProvider> library = m_library;
    // The programme found when the menu opened is the one started over, even if the next has begun
    // since. It and the channel are copied because both are used across the wait.
    const std::optional<EpgProgram> programme = m_programme;
    const MediaItem channel = m_item;
    std::optional<MediaItem> catchup;
    if (library && programme)
        catchup = co_await library->epg().catchup().catchupItemAsync(channel, *programme);
    if (!view) co_return;
    RouterPort* router = RouterPort::current();
    // A missing library, programme, catch-up item or router all end in the same message.
    if (!catchup || !router) {
        AppMessenger::instance().showMessage(uiLocalization().catalogue().startOverUnavailable());
        co_return;
    }
    router->push(QStringLiteral("/player"), MediaItemNavigation::extraOf(*catchup));
}

void MediaItemActionsModel::open(LibraryProvider* library, MediaItem item, MediaItemActionOptions options) {
    // Dropped first, so that a library used earlier no longer recomputes this menu.
    disconnect(m_libraryChanged);
    m_library = library;
    m_item = std::move(item);
    m_options = options;
    // Both are cleared on each opening, so a handler from an earlier channel menu cannot receive
    // this item's actions.
    m_handler.clear();
    m_handlerRow = -1;
    m_programme.reset();
    m_watchlistAtOpen.reset();
    m_choosingPlaylist = false;
    m_confirmingRemove = false;
    if (library) {
        // One of the two is filled, according to the kind; the unset watchlist state of a live
        // item also keeps its row hidden.
        if (isLiveOrCatchup(m_item))
            m_programme = library->live().programmes().programAt(m_item, library->clock().now());
        else
            m_watchlistAtOpen = library->history().isInWatchlist(m_item);
        // The labels follow the library while the menu is open.
        m_libraryChanged =
            connect(library, &ChangeNotifier::changed, this, &MediaItemActionsModel::recompute);
    }
    // This may emit rowsChanged itself, so listeners can hear it twice for one opening.
    recompute();
    // Another item with the same rows still has another title and caption.
    Q_EMIT rowsChanged();
}

// Without a library the facts keep their defaults, and the rows then follow from the item and the
// options alone.
MediaItemActionFacts MediaItemActionsModel::gatherFacts() const {
    MediaItemActionFacts facts;
    LibraryProvider* library = m_library;
    if (!library) return facts;
    if (isLiveOrCatchup(m_item)) {
        facts.favorite = library->live().pins().isFavoriteChannel(m_item);
        facts.supportsCatchup = library->live().families().liveSupportsCatchup(m_item);
        facts.liveVariantCount = library->live().families().liveVariantCount(m_item);
        facts.programmeOnNow = m_programme.has_value();
        facts.programmeHasArchive = m_programme && m_programme->hasArchive();
    }
    // The state from the opening, not asked again, so the row keeps its wording while the menu is
    // open and agrees with the message of toggleWatchlist.
    facts.inWatchlist = m_watchlistAtOpen;
    facts.playlistCount = static_cast<int>(library->history().playlists().size());
    facts.removable = library->history().isRemovableLibraryItem(m_item);
    // Only a player that can start gets a row (the unavailable one never does).
    facts.canOpenExternally = ExternalPlayer::current().available() && ExternalPlayer::canOpenItem(m_item);
    const std::optional<DownloadTask> task = library->downloads().downloadTaskFor(m_item);
    const bool localFile = m_item.kind() == MediaKind::local || m_item.origin() == MediaOrigin::localFile ||
                           m_item.origin() == MediaOrigin::download;
    // Live channels, series and items already on the device are ruled out first. For the rest an
    // existing task is enough, so its status stays visible without asking whether the item is
    // eligible.
    facts.downloadAvailable = m_item.kind() != MediaKind::live && m_item.kind() != MediaKind::series &&
                              !localFile &&
                              (task || library->downloadManager().isEligible(m_item, m_item.playUrl()));
    if (facts.downloadAvailable)
        facts.downloadLabel = downloadStatusLabel(uiLocalization().catalogue(), task);
    return facts;
}

// The prefix keeps playlist ids apart from action ids: a playlist whose id is "play" becomes
// "playlist:play" and cannot start playback.
QList<MediaItemActionRow> MediaItemActionsModel::playlistRows() const {
    QList<MediaItemActionRow> rows;
    if (!m_library) return rows;
    for (const LibraryPlaylist& p : m_library->history().playlists())
        rows.append({kPlaylistRowPrefix + p.id(), p.name(), QStringLiteral("playlist")});
    rows.append(
        {QStringLiteral("newPlaylist"), uiLocalization().catalogue().newPlaylist(), QStringLiteral("add")});
    return rows;
}

// The removal question goes before the playlist choice, and both go before the ordinary actions;
// the facts are gathered only for the last.
void MediaItemActionsModel::recompute() {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    QList<MediaItemActionRow> rows =
        m_confirmingRemove   ? QList<MediaItemActionRow>{{QStringLiteral("removeCancel"), l10n.cancel(),
                                                          QStringLiteral("close")},
                                                         {QStringLiteral("removeConfirm"), l10n.delete_(),
                                                          QStringLiteral("bin"), false, true}}
        : m_choosingPlaylist ? playlistRows()
                             : MediaItemActions::rowsFor(l10n, m_item, m_options, gatherFacts());
    // The library notifies often; the rows the menu shows stay put unless they changed.
    if (rows == m_rows) return;
    // An equal number of rows is announced as changed data, which lets views keep their delegates;
    // any other number needs a reset. Two empty lists are equal and have already returned, so the
    // last index exists here.
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        Q_EMIT dataChanged(index(0), index(count() - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    Q_EMIT rowsChanged();
}

QStringList MediaItemActionsModel::ids() const {
    QStringList out;
    for (const auto& row : m_rows)
        out.append(row.id);
    return out;
}

QStringList MediaItemActionsModel::labels() const {
    QStringList out;
    for (const auto& row : m_rows)
        out.append(row.label);
    return out;
}

// The removal question replaces the title. A live or catch-up item falls back to its own title
// when the library is missing or gives an empty one; films and series take theirs from the
// grouping rules.
QString MediaItemActionsModel::title() const {
    if (m_confirmingRemove) return uiLocalization().catalogue().remove();
    if (isLiveOrCatchup(m_item)) {
        if (m_library) {
            const QString title = m_library->epg().catchup().liveOrCatchupDisplayTitle(m_item);
            if (!title.isEmpty()) return title;
        }
        return m_item.title();
    }
    if (m_item.kind() == MediaKind::vod || m_item.kind() == MediaKind::series)
        return VodGrouping::displayTitle(m_item);
    return m_item.title();
}

// Parts that are empty are left out before joining, so no separator stands alone: a live channel
// without source label or subtitle shows just the word for live.
QString MediaItemActionsModel::caption() const {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    if (m_confirmingRemove) return l10n.deleteFromDevice(m_item.title());
    QStringList parts;
    if (m_library) {
        const QString source = m_library->sources().sourceLabelFor(m_item);
        if (!source.isEmpty()) parts.append(source);
    }
    if (!m_item.subtitle().value_or(QString()).isEmpty()) {
        const auto localized = localizePersistedSubtitle(l10n, m_item.subtitle());
        // A subtitle that cannot be localized, or comes back empty, is shown as stored.
        parts.append(localized && !localized->isEmpty() ? *localized : *m_item.subtitle());
    }
    if (m_item.kind() == MediaKind::series) parts.append(l10n.series());
    if (m_item.kind() == MediaKind::live) parts.append(l10n.live());
    return parts.join(QStringLiteral(" · "));
}

int MediaItemActionsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

QVariant MediaItemActionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const MediaItemActionRow& row = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return row.id;
    case LabelRole:
    case Qt::DisplayRole:
        return row.label;
    case GlyphRole:
        return row.glyph;
    case ActiveRole:
        return row.active;
    case DestructiveRole:
        return row.destructive;
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaItemActionsModel::roleNames() const {
    // The id goes out as actionId because id is a reserved word in QML.
    return {{IdRole, "actionId"},
            {LabelRole, "label"},
            {GlyphRole, "glyph"},
            {ActiveRole, "active"},
            {DestructiveRole, "destructive"}};
}

// A row out of range gives an empty string, which trigger() turns down because no row carries it.
QString MediaItemActionsModel::idAt(int row) const {
    return row >= 0 && row < count() ? m_rows[row].id : QString();
}

} // namespace zelv
