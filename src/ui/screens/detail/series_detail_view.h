#pragma once

// The series page's state: the shown member of the family (fixed at start), the series info
// with its seasons, the chosen season and its episode cards, the header facts, the Play or
// Resume target and the flows that load, hydrate, refresh and play. It follows only the
// library values it selects (one hash and the My List membership); every step after an await
// first checks that the page still exists.

#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/series_info.h"
#include "ui/models/episode_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class RouterPort;

class SeriesDetailView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    // "loading", "error", "content" or "notFound".
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString factLine READ factLine NOTIFY stateChanged)
    Q_PROPERTY(QStringList genres READ genres NOTIFY stateChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY stateChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY stateChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY stateChanged)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY stateChanged)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool inMyList READ inMyList NOTIFY stateChanged)
    Q_PROPERTY(QString availability READ availability NOTIFY stateChanged)
    // [{name, character, imageUrl, initial}].
    Q_PROPERTY(QVariantList cast READ cast NOTIFY stateChanged)
    // [{number, name, selected}] in the info's order.
    Q_PROPERTY(QVariantList seasons READ seasonChips NOTIFY stateChanged)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString episodesPhase READ episodesPhase NOTIFY stateChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY stateChanged)
    Q_PROPERTY(zelv::EpisodeListModel* episodes READ episodes CONSTANT)
    // The "Only downloaded" chip: shown while episodes of the series are downloaded; on, the
    // seasons and episodes are cut to those.
    Q_PROPERTY(bool onlyDownloadedShown READ onlyDownloadedShown NOTIFY stateChanged)
    Q_PROPERTY(bool onlyDownloaded READ onlyDownloaded NOTIFY stateChanged)
    // The scroll position is kept under this key while the page is on the stack.
    Q_PROPERTY(QString scrollKey READ scrollKey NOTIFY stateChanged)

public:
    static constexpr int kShownGenres = 6;
    static constexpr int64_t kSoftRefreshMicros = 1'800'000'000;
    // Custom-catalogue episodes are looked up ahead of the user: a cold series waits this long
    // on a season, then asks for it in one page (12 around the focus episode in long seasons).
    static constexpr std::chrono::milliseconds kColdDelay{1000};
    static constexpr int kWholeSeasonUpTo = 24;
    static constexpr int kFocusPage = 12;
    // A warm series gathers the cards built for this long and resolves three at a time; the
    // first six of a season are warmed before they are scrolled to.
    static constexpr std::chrono::milliseconds kPrefetchBatchDelay{100};
    static constexpr int kPrefetchConcurrency = 3;
    static constexpr int kWarmVisible = 6;

    explicit SeriesDetailView(QObject* parent = nullptr);
    ~SeriesDetailView() override;

    LibraryProvider* library() const;
    // The first library starts the page (with the router's item unless one was given).
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);
    void setRouter(RouterPort* router) { m_router = router; }
    // The series as it was listed; before the library is set.
    void setItem(std::optional<MediaItem> item);

    QString phase() const;
    const QString& errorMessage() const { return m_error; }
    QString title() const;
    QString factLine() const;
    QStringList genres() const;
    QString plot() const;
    QString backdropUrl() const;
    QString posterUrl() const;
    QString playLabel() const;
    bool playEnabled() const;
    bool inMyList() const;
    QString availability() const;
    QVariantList cast() const;
    QVariantList seasonChips() const;
    QString episodesPhase() const;
    QString countLine() const;
    EpisodeListModel* episodes() const { return m_episodes; }
    bool onlyDownloadedShown() const {
        return m_info && !m_info->seasons().isEmpty() && !m_downloadedKeys.isEmpty();
    }
    bool onlyDownloaded() const { return m_onlyDownloaded; }
    QString scrollKey() const;

    const std::optional<MediaItem>& activeShell() const { return m_activeShell; }
    const std::optional<SeriesInfo>& info() const { return m_info; }
    std::optional<int64_t> shownSeasonNumber() const;
    std::optional<SeriesEpisode> playTarget() const;
    bool hydrating() const { return m_hydrating; }
    bool loadingSeason() const { return m_loadingSeason; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void selectSeason(int seasonNumber);
    Q_INVOKABLE void play();
    Q_INVOKABLE void playEpisodeAt(int row);
    Q_INVOKABLE void toggleMyList();
    // The header's Download: the sheet of the shown season and of the whole series.
    Q_INVOKABLE void openDownloadSheet();
    Q_INVOKABLE void toggleOnlyDownloaded();
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void saveScroll(double y);
    Q_INVOKABLE double savedScroll() const;
    Q_INVOKABLE void back();
    // Episode columns for the window's size (by the shell's content width: the window less the
    // rail where the layout has one).
    Q_INVOKABLE int columnsFor(double windowWidth, double windowHeight) const;

    // "Resume S01E03 · 40%", "Resume" for an entry without numbers.
    static QString resumeLabel(const MediaItem& entry);
    static QStringList genresFromInfo(const QString& text);
    static std::optional<int64_t> yearFromRelease(const QString& text);

    // With pickVersion the version or quality sheet comes first.
    QCoro::Task<> playEpisode(SeriesEpisode episode, bool pickVersion = false);
    // The chosen variant, or none (no variant, or the sheet was dismissed).
    QCoro::Task<std::optional<EpisodePlayVariant>> pickEpisodeVariant(SeriesEpisode episode);
    Q_INVOKABLE void pickVersionAt(int row);
    // The episode actions sheet of a card (long press).
    Q_INVOKABLE void episodeActionsAt(int row);
    // The card's download button: the episode is made playable first, then queued with a word
    // (or its copy shown or played).
    Q_INVOKABLE void downloadEpisodeAt(int row);
    // A card came near the visible area: its episode is queued for a lookup when it needs one.
    Q_INVOKABLE void episodeCardBuilt(const QString& episodeId);
    // The sheet asked for by sheetRequested closed: the chosen row, or -1 when dismissed.
    Q_INVOKABLE void sheetClosed(int row);

    // The progressive lookups' state, for the tests.
    bool coldDelayActive() const { return m_coldDelayActive; }
    const std::optional<QString>& coldFocusEpisodeId() const { return m_coldFocusEpisodeId; }
    bool playRequested() const { return m_playRequested; }
    const QSet<QString>& prefetchingIds() const { return m_prefetchingIds; }
    bool sheetOpen() const { return m_sheet.has_value(); }
    // The bare item an episode's watched marks fall back to.
    static MediaItem bareEpisodeItem(const SeriesEpisode& episode, const MediaItem& shell);

Q_SIGNALS:
    void libraryChanged();
    void stateChanged();
    // A sheet to show through the modal host: a heading and rows of {title, subtitle, checked,
    // enabled}; the answer goes to sheetClosed.
    void sheetRequested(const QString& heading, const QVariantList& rows);

private:
    void open();
    QCoro::Task<> load();
    QCoro::Task<> afterInitialSeriesLoad();
    QCoro::Task<> hydrateEpisodes();
    QCoro::Task<> softRefreshSeries();
    QCoro::Task<> enrichEpisodeArt(SeriesInfo info, std::optional<int64_t> season);
    QCoro::Task<> selectSeasonFlow(int64_t seasonNumber);
    QCoro::Task<> pullRefreshFlow();
    QCoro::Task<> toggleMyListFlow();
    bool infoHasEpisodes() const;
    const SeriesSeason* shownSeason() const;
    // What the chips and the cards show: the seasons and the shown season's episodes, cut to the
    // downloaded ones while the filter is on and something is downloaded.
    bool filtering() const { return m_onlyDownloaded && !m_downloadedKeys.isEmpty(); }
    QList<const SeriesSeason*> displayedSeasons() const;
    const SeriesSeason* displayedSeason() const;
    QList<SeriesEpisode> displayedEpisodes() const;
    QSet<QString> downloadedKeys() const;
    std::optional<MediaItem> resumeEntry() const;
    std::optional<MediaDetails> details() const;
    std::optional<SeriesEpisode> episodeMatchingResume() const;
    void show(SeriesInfo info);
    void rebuild();
    // The card of one shown episode: whole once the screen has built it, else only its size.
    EpisodeCard cardOf(const SeriesEpisode& listed, const std::optional<MediaItem>& resume,
                       const std::optional<SeriesEpisode>& matched, bool warm) const;
    void onLibraryNotified();
    size_t selectionHash() const;
    void start(QCoro::Task<> task);
    RouterPort* router() const;
    std::optional<SeriesEpisode> shownEpisodeById(const QString& id) const;
    // Shows a sheet and waits for its answer (-1: dismissed or the page went away).
    QCoro::Task<int> askSheet(QString heading, QVariantList rows);
    QCoro::Task<> episodeActionsFlow(SeriesEpisode episode);
    QCoro::Task<> episodeDownloadFlow(SeriesEpisode episode);
    QCoro::Task<> seriesDownloadFlow();

    // ---- progressive lookups of custom-catalogue episodes ----
    bool needsCatalogResolve(const SeriesEpisode& episode) const;
    bool seriesWarm() const;
    void maybeScheduleProgressiveFill();
    void scheduleProgressiveFill(QList<SeriesEpisode> list, std::optional<SeriesEpisode> matched,
                                 int64_t season);
    QCoro::Task<> runProgressiveFill(QList<SeriesEpisode> list, SeriesEpisode focus, int64_t season);
    static SeriesEpisode pickFocusEpisode(const QList<SeriesEpisode>& list,
                                          const std::optional<SeriesEpisode>& matched);
    void enqueueEpisodePrefetch(const SeriesEpisode& episode);
    void enqueueWarmVisible(const QList<SeriesEpisode>& list);
    void runPrefetchBatch();
    QCoro::Task<> prefetchBatch(QList<SeriesEpisode> batch);
    void cancelColdDelayForPlay();
    void clearColdMark();
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    RouterPort* m_router = nullptr;
    EpisodeListModel* m_episodes;
    QMetaObject::Connection m_libraryConnection;
    QMetaObject::Connection m_historyConnection;

    std::optional<MediaItem> m_routeItem;
    bool m_itemGiven = false;
    bool m_started = false;
    std::optional<MediaItem> m_activeShell;
    std::optional<SeriesInfo> m_info;
    bool m_loadingInfo = false;
    QString m_error;
    std::optional<int64_t> m_selectedSeason;
    bool m_onlyDownloaded = false;
    // "season:episode" of the series' downloaded episodes (0 for a missing number), as of the
    // last rebuild.
    QSet<QString> m_downloadedKeys;
    bool m_loadingSeason = false;
    bool m_hydrating = false;
    bool m_hydrateAttempted = false;
    QSet<QString> m_resolvingEpisodeIds;
    bool m_playRequested = false;
    // Progressive lookups.
    std::optional<int64_t> m_progressiveSeason;
    std::unique_ptr<LoopTimer> m_fillAfterFrame;
    std::unique_ptr<LoopTimer> m_coldDelayTimer;
    bool m_coldDelayActive = false;
    std::optional<QString> m_coldFocusEpisodeId;
    QSet<QString> m_prefetchRequestedIds;
    // The episodes whose cards the screen has built (near the view); the others stay light.
    QSet<QString> m_builtCardIds;
    QSet<QString> m_prefetchingIds;
    QList<SeriesEpisode> m_prefetchQueue;
    std::unique_ptr<LoopTimer> m_prefetchTimer;
    std::unique_ptr<LoopTimer> m_prefetchRepaint;
    bool m_prefetchRepaintScheduled = false;
    // The sheet being shown and its answer.
    std::optional<Promise<int>> m_sheet;
    std::optional<size_t> m_hash;
    std::optional<bool> m_inMyList;

    Liveness m_alive;
    TaskScope m_scope;
};

} // namespace zelv
