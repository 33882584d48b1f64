#pragma once

// The television live overlay ("/tv/watch"): the playing channel in full over the screen, the
// info bar that comes and goes, zapping up and down with a delayed commit, channel numbers typed
// on the remote, and the browse panes with the sections, the channels of the chosen section (the
// zap list, 80 at a time for the paged sections) and the focused channel's details. Back steps
// through the layers and finally leaves with the channel docked in the mini player. Timers run
// on UiClock; every continuation checks the screen is still there.

#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/iptv_category.h"
#include "models/media_item.h"
#include "services/pairing/phone_remote.h"
#include "ui/widgets/ui_environment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
class LiveChannelListModel;
class LoopTimer;
class PlaybackProvider;
class TvBackGate;

class TvLiveOverlayScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/models/live_channel_list_model.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    // The layer over the video: "none", "info", "browse", "guide", "settings", "epg".
    Q_PROPERTY(QString layer READ layer NOTIFY viewChanged)
    Q_PROPERTY(bool infoActionsOpen READ infoActionsOpen NOTIFY viewChanged)
    Q_PROPERTY(bool infoMenuExpanded READ infoMenuExpanded NOTIFY viewChanged)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY viewChanged)
    Q_PROPERTY(QString digits READ digits NOTIFY viewChanged)
    Q_PROPERTY(bool channelsLoading READ channelsLoading NOTIFY viewChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY viewChanged)
    // What the layers show.
    Q_PROPERTY(bool showVideo READ showVideo NOTIFY viewChanged)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY viewChanged)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY viewChanged)
    Q_PROPERTY(bool showLoadingBadge READ showLoadingBadge NOTIFY viewChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY viewChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY viewChanged)
    // The info bar.
    Q_PROPERTY(bool showInfoBar READ showInfoBar NOTIFY viewChanged)
    Q_PROPERTY(bool previewOnly READ previewOnly NOTIFY viewChanged)
    Q_PROPERTY(QString infoTitle READ infoTitle NOTIFY viewChanged)
    Q_PROPERTY(QString infoLogoUrl READ infoLogoUrl NOTIFY viewChanged)
    Q_PROPERTY(QString infoNumber READ infoNumber NOTIFY viewChanged)
    Q_PROPERTY(QString infoCount READ infoCount NOTIFY viewChanged)
    Q_PROPERTY(QString infoNowLine READ infoNowLine NOTIFY viewChanged)
    Q_PROPERTY(QString infoNextLine READ infoNextLine NOTIFY viewChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY viewChanged)
    Q_PROPERTY(bool badgeAtEdge READ badgeAtEdge NOTIFY viewChanged)
    Q_PROPERTY(bool playheadShown READ playheadShown NOTIFY viewChanged)
    Q_PROPERTY(double playheadProgress READ playheadProgress NOTIFY viewChanged)
    Q_PROPERTY(QString playheadLabel READ playheadLabel NOTIFY viewChanged)
    Q_PROPERTY(bool playheadBehind READ playheadBehind NOTIFY viewChanged)
    Q_PROPERTY(double playheadLiveFraction READ playheadLiveFraction NOTIFY viewChanged)
    Q_PROPERTY(bool canToggleScrubMode READ canToggleScrubMode NOTIFY viewChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY viewChanged)
    Q_PROPERTY(bool atLiveEdge READ atLiveEdge NOTIFY viewChanged)
    Q_PROPERTY(bool canLiveDvr READ canLiveDvr NOTIFY viewChanged)
    Q_PROPERTY(bool canStartOver READ canStartOver NOTIFY viewChanged)
    // Whether the phone remote is offered on this layout.
    Q_PROPERTY(bool phoneRemoteEntryAvailable READ phoneRemoteEntryAvailable CONSTANT)
    // The browse panes.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString sectionId READ sectionId NOTIFY viewChanged)
    Q_PROPERTY(bool sectionSearchable READ sectionPages NOTIFY viewChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY viewChanged)
    Q_PROPERTY(zelv::LiveChannelListModel* channels READ channelsModel CONSTANT)
    Q_PROPERTY(int currentChannelRow READ currentChannelRow NOTIFY viewChanged)
    // The row of the channel shown (playing, or a pending zap's); -1 when it is not listed.
    Q_PROPERTY(int playingChannelRow READ playingChannelRow NOTIFY viewChanged)
    // The focused row's details: {title, nowLine, nextLine, description, progress, logoUrl,
    // programmes: [{title, when, action}]}.
    Q_PROPERTY(QVariantMap details READ details NOTIFY detailsChanged)

public:
    enum class Overlay { none, info, browse, guide, settings, epg };
    Q_ENUM(Overlay)

    static constexpr int kPage = 80;
    static constexpr int kForYouLimit = 200;
    static constexpr int kForYouPerShelf = 24;
    static constexpr int kForYouShelvesMs = 6000;
    static constexpr int kPrefetchFirst = 14;
    static constexpr int kPrefetchMax = 12;
    static constexpr int kPrefetchConcurrency = 6;
    static constexpr int kSearchDebounceMs = 280;
    static constexpr int kZapCommitMs = 500;
    static constexpr int kDigitCommitMs = 1200;
    static constexpr int kDigitsHeld = 4;
    static constexpr int kInfoHideMs = 5000;
    static constexpr int kInfoActionsHideMs = 8000;
    static constexpr int kBackLeaveRetryMs = 180;
    static constexpr int kOpeningPollMs = 50;
    static constexpr int kOpeningPolls = 40;
    static constexpr int64_t kSeekStepMs = 10000;

    explicit TvLiveOverlayScreenState(QObject* parent = nullptr);
    ~TvLiveOverlayScreenState() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);

    Overlay overlay() const { return m_overlay; }
    QString layer() const;
    bool infoActionsOpen() const { return m_infoActionsOpen; }
    bool infoMenuExpanded() const { return m_infoMenuExpanded; }
    bool chromeVisible() const { return m_overlay == Overlay::info || m_infoActionsOpen; }
    bool panelOpen() const;
    QString digits() const { return m_digitBuffer; }
    bool channelsLoading() const { return m_channelsLoading; }
    int channelCount() const { return int(m_channelList.size()); }
    bool showVideo() const;
    bool showEmpty() const;
    bool showSpinner() const;
    bool showLoadingBadge() const;
    bool showError() const;
    QString errorText() const;
    bool hasSources() const;
    bool showInfoBar() const;
    bool previewOnly() const;
    QString infoTitle() const;
    QString infoLogoUrl() const;
    QString infoNumber() const;
    QString infoCount() const;
    QString infoNowLine() const;
    QString infoNextLine() const;
    QString badgeText() const;
    bool badgeAtEdge() const;
    bool playheadShown() const;
    double playheadProgress() const;
    QString playheadLabel() const;
    bool playheadBehind() const;
    // Where live stands on the programme's bar while the playhead scrubs the programme; -1 else.
    double playheadLiveFraction() const;
    bool canToggleScrubMode() const;
    bool playing() const;
    bool atLiveEdge() const;
    bool canLiveDvr() const;
    bool canStartOver() const;
    bool phoneRemoteEntryAvailable() const {
        return zelv::phoneRemoteEntryAvailable(UiEnvironment::instance().tvShell(),
                                               UiEnvironment::instance().desktopUi());
    }
    QVariantList sections() const;
    QString sectionId() const { return m_sectionId; }
    bool sectionPages() const;
    QString searchQuery() const { return m_searchQuery; }
    LiveChannelListModel* channelsModel() const { return m_channels.get(); }
    int currentChannelRow() const;
    int playingChannelRow() const;
    QVariantMap details() const;

    // ---- what the screen does ----
    // After the first frame: loads the section and opens the channel to show.
    Q_INVOKABLE void start();
    // A key the focused controls left: true when it is handled. playheadFocused: the info bar's
    // playhead holds the focus.
    Q_INVOKABLE bool key(int key, bool repeat, bool playheadFocused = false);
    // The route asked to pop (the platform's back): the same chain, leaving at once.
    Q_INVOKABLE void routeBack();
    // A panel closed itself (Back at its first column, its close button).
    Q_INVOKABLE void overlayClosedByBack();
    Q_INVOKABLE void openBrowse(const QString& sectionId = {});
    Q_INVOKABLE void selectSection(const QString& sectionId);
    // The actions sheet of a category section (a long select): what it shows, and what it runs;
    // the fixed sections have none (an empty map).
    Q_INVOKABLE QVariantMap categoryActions(const QString& sectionId) const;
    Q_INVOKABLE void openCategory(const QString& sectionId) { selectSection(sectionId); }
    Q_INVOKABLE void toggleFavoriteCategory(const QString& sectionId);
    Q_INVOKABLE void toggleHiddenCategory(const QString& sectionId);
    Q_INVOKABLE void browseSearchChanged(const QString& text);
    Q_INVOKABLE void browseChannelFocused(int row);
    Q_INVOKABLE void browseWatch(int row);
    Q_INVOKABLE void browseProgramSelected(int index);
    // Rows first..end (excluded) of the channels column are in view.
    Q_INVOKABLE void browseVisibleRows(int first, int end);
    Q_INVOKABLE void loadMoreChannels();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void jumpToLive();
    Q_INVOKABLE void seekBy(int seconds);
    // Selecting the playhead: the scrubber switches between the programme and the whole window.
    Q_INVOKABLE void toggleScrubMode();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void openSchedule();
    Q_INVOKABLE void openSettings();
    // Over the overlay; it has no search field, so the phone's searches go nowhere.
    Q_INVOKABLE void openPhoneRemote();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openSources();
    Q_INVOKABLE void goHome();
    // The guide's channel: tuned at once.
    Q_INVOKABLE void guideChoose(int row);
    // The guide's programme of a channel (0: the one on now, 1: the next): from the archive.
    Q_INVOKABLE void guideProgrammeChosen(int row, int which);
    // "Back to video" of an empty guide: the details' channel, watched.
    Q_INVOKABLE void browseWatchFocused();
    // A channel's actions menu, opened on a long select of its row: its Play and Start over.
    Q_INVOKABLE void playActionChannel(int row);
    Q_INVOKABLE void startOverActionChannel(int row);
    // The settings panel shows one of its pages (not the root): Back steps it back.
    Q_INVOKABLE void setSettingsOnSubPage(bool onSubPage) { m_settingsSubPage = onSubPage; }
    // The bar's controls keep it up while they move focus.
    Q_INVOKABLE void scheduleInfoHide();

    // ---- for tests ----
    const QList<MediaItem>& channelList() const { return m_channelList; }
    std::optional<int> pendingZapIndex() const { return m_pendingZapIndex; }
    std::optional<MediaItem> pendingZapChannel() const;
    std::optional<MediaItem> playingChannel() const;
    bool leaving() const { return m_leaving; }
    bool bootstrapped() const { return m_bootstrapDone; }
    bool hasMore() const { return m_hasMore; }
    const QSet<QString>& guideRequested() const { return m_guideRequested; }
    void onVerticalZap(int delta, bool repeat);
    void onDigit(const QString& digit);
    void prefetchGuides(const QList<MediaItem>& channels);
    static bool sameChannel(const std::optional<MediaItem>& a, const std::optional<MediaItem>& b);

Q_SIGNALS:
    void libraryChanged();
    void playbackChanged();
    void viewChanged();
    // The lists of the panes change only with what they show, so their rows keep focus.
    void sectionsChanged();
    void detailsChanged();
    // After the next frame the QML gives focus to: "root", "play", "browse".
    void focusRequested(const QString& target);
    // A list of the section is in (tests wait for it).
    void channelsReady();

private:
    QCoro::Task<> bootstrap();
    QCoro::Task<QList<MediaItem>> loadSection(QString sectionId, QString query);
    // False when a newer section or search replaced it before it finished.
    QCoro::Task<bool> reloadChannels();
    QCoro::Task<> reloadAndSettle();
    QCoro::Task<> loadMore();
    QCoro::Task<> fetchGuides(QList<MediaItem> batch);
    QCoro::Task<> commitPendingZap();
    QCoro::Task<> tune(MediaItem channel, bool flashInfo = true);
    QCoro::Task<> commitDigits();
    QCoro::Task<> confirmZapThenInfoActions();
    QCoro::Task<> promote(MediaItem channel);
    QCoro::Task<> openCatchup(MediaItem channel, EpgProgram programme);
    QCoro::Task<> exitWatch();
    QCoro::Task<> playbackStep(QString what);

    void rebuild();
    void reconnect();
    void applyChannels(QList<MediaItem> list);
    void zap(int delta);
    void cancelPendingZap(bool notify = true);
    void flashInfo();
    void openInfoActions();
    void expandInfoMenu();
    void collapseInfoMenu();
    void openOverlay(Overlay overlay);
    void closePanelOverlays(bool absorbLeave = false);
    void back(bool allowLeave);
    std::optional<IptvCategory> categoryFor(const QString& sectionId) const;
    std::optional<MediaItem> shownChannel() const;
    int playingIndex() const;
    std::optional<EpgProgram> nowProgram() const;
    std::optional<EpgProgram> nextProgram() const;
    DateTime wallClock() const;
    void ensureLiveGroupNames();
    QCoro::Task<> loadLiveGroupNames(int request);
    void startTask(QCoro::Task<> task, const QString& what);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<LiveChannelListModel> m_channels;
    std::unique_ptr<TvBackGate> m_backGate;
    std::unique_ptr<LoopTimer> m_infoHideTimer;
    std::unique_ptr<LoopTimer> m_digitTimer;
    std::unique_ptr<LoopTimer> m_searchDebounce;
    std::unique_ptr<LoopTimer> m_zapCommitTimer;
    std::unique_ptr<LoopTimer> m_backLeaveTimer;

    bool m_leaving = false;
    bool m_surfaceClaimed = false;
    Overlay m_overlay = Overlay::none;
    std::optional<int> m_pendingZapIndex;
    bool m_verticalRevealHeld = false;
    QString m_digitBuffer;
    QList<MediaItem> m_channelList;
    QString m_sectionId = QStringLiteral("for_you");
    QString m_searchQuery;
    QString m_pendingSearch;
    int m_loadedCount = 0;
    bool m_hasMore = false;
    bool m_loadingMore = false;
    bool m_channelsLoading = true;
    bool m_bootstrapped = false;
    bool m_bootstrapDone = false;
    bool m_infoActionsOpen = false;
    bool m_infoMenuExpanded = false;
    bool m_backLeavePending = false;
    bool m_settingsSubPage = false;
    QSet<QString> m_guideRequested;
    std::optional<MediaItem> m_focusedChannel;
    QStringList m_liveGroupNames;
    int m_liveGroupNamesRevision = -1;
    int m_liveGroupNamesRequest = 0;
    TaskScope m_scope;
};

} // namespace zelv
