#pragma once

// The home screen's state: it assembles the shelves on a full build, keeps the last built list
// while the home stamp is unchanged, rebuilds for a changed stamp at idle priority (never while
// the list scrolls, the tab is hidden or a page covers it), reveals the sections in phases
// (a bump at most every 220 ms, settled 600 ms after the last, then the tile cap grows by 4
// every 180 ms up to 18), reports the end of the reveal and the painted shelves to the library,
// starts the warm-ups and logs one state line when it changes. Timers run on the UiClock and
// idle work on the frame scheduler; every deferred step checks that the screen still exists.

#include "foundation/async/task_scope.h"
#include "ui/models/home_sections_model.h"
#include "ui/models/on_now_model.h"
#include "ui/screens/home/home_source.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelv {

class AppLocalizations;
class LibraryProvider;
class LoopTimer;
class PlaybackProvider;
struct MediaNavContext;

class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/models/media_item_list_model.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY libraryChanged)
    Q_PROPERTY(bool tvShell READ tvShell WRITE setTvShell NOTIFY inputsChanged)
    // The home branch is the visible tab.
    Q_PROPERTY(bool branchVisible READ branchVisible WRITE setBranchVisible NOTIFY inputsChanged)
    // Another page covers the home route.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY inputsChanged)
    Q_PROPERTY(bool scrolling READ scrolling WRITE setScrolling NOTIFY inputsChanged)
    Q_PROPERTY(zelv::HomeSectionsModel* sections READ sections CONSTANT)
    Q_PROPERTY(zelv::OnNowModel* onNow READ onNow CONSTANT)
    // "content", "empty", "spinner" or "firstSync".
    Q_PROPERTY(QString contentState READ contentState NOTIFY built)
    Q_PROPERTY(bool topCtaPresent READ topCtaPresent NOTIFY built)
    Q_PROPERTY(int revealPhase READ effectivePhase NOTIFY built)
    Q_PROPERTY(bool revealDone READ revealDone NOTIFY built)
    Q_PROPERTY(int tileCap READ tileCap NOTIFY built)
    // The reason the reveal was reported with ("reveal" or "empty"); empty until then.
    Q_PROPERTY(QString settledReason READ settledReason NOTIFY built)
    Q_PROPERTY(QString watchLiveSubtitle READ watchLiveSubtitle NOTIFY built)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY built)
    // The sync's own status line for the first-sync notice; empty for none.
    Q_PROPERTY(QString syncLine READ syncLine NOTIFY syncLineChanged)
    // The app bar's downloads action: its tooltip, the badge's label (shown while busy, blank
    // while waiting for Wi-Fi) and whether downloads run or wait.
    Q_PROPERTY(QString downloadsTooltip READ downloadsTooltip NOTIFY downloadsChanged)
    Q_PROPERTY(QString downloadsBadge READ downloadsBadge NOTIFY downloadsChanged)
    Q_PROPERTY(bool downloadsBusy READ downloadsBusy NOTIFY downloadsChanged)
    // A tracker shell's title is being looked up: the "Resolving…" dialog shows.
    Q_PROPERTY(bool resolving READ resolving NOTIFY resolvingChanged)

public:
    static constexpr std::chrono::milliseconds kBumpDelay{220};
    static constexpr std::chrono::milliseconds kSettleDelay{600};
    static constexpr std::chrono::milliseconds kTileDelay{180};
    static constexpr int kFirstTileCap = 5;
    static constexpr int kTileCapStep = 4;
    static constexpr int kMaxTileCap = 18;
    static constexpr int kRecentLiveTiles = 6;
    static constexpr int kOnNowLimit = 24;
    static constexpr int kOnNowWarmChannels = 16;
    static constexpr int kOnNowWarmConcurrency = 4;

    explicit HomeScreenState(QObject* parent = nullptr);
    ~HomeScreenState() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    // The tests' own source; the state builds from it from now on.
    void setSource(std::unique_ptr<HomeSource> source);

    bool tvShell() const { return m_tvShell; }
    void setTvShell(bool on);
    bool branchVisible() const { return m_branchVisible; }
    void setBranchVisible(bool on);
    bool covered() const { return m_covered; }
    void setCovered(bool on);
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool on);

    HomeSectionsModel* sections() { return &m_sections; }
    OnNowModel* onNow() { return &m_onNow; }
    QString contentState() const { return m_contentState; }
    bool topCtaPresent() const { return m_topCtaPresent; }
    int effectivePhase() const { return m_revealDone ? 4 : m_revealPhase; }
    bool revealDone() const { return m_revealDone; }
    bool revealSettled() const { return m_revealSettled; }
    int tileCap() const { return m_tileCap; }
    QString settledReason() const { return m_settledReason; }
    QString watchLiveSubtitle() const { return m_watchLiveSubtitle; }
    QString statusLine() const { return m_statusLine; }
    QString syncLine() const { return m_syncLine; }
    QString downloadsTooltip() const;
    QString downloadsBadge() const;
    bool downloadsBusy() const { return m_downloadsActive > 0 || m_downloadsWaitingWifi; }
    bool resolving() const { return m_resolving; }
    static QString downloadsTooltipFor(const AppLocalizations& l10n, int active, bool waitingForWifi);
    const std::optional<MediaItem>& watchLiveChannel() const { return m_watchLiveChannel; }
    const HomeAssembled& assembled() const { return m_assembled; }
    int fullBuilds() const { return m_fullBuilds; }
    QString lastUiLog() const { return m_lastUiLog; }

    PlaybackProvider* playback() const;
    void setPlayback(PlaybackProvider* playback);

    // A build request: the library changed, the tab or the cover changed.
    Q_INVOKABLE void build();
    // A tile of a section: the continue row continues, the Downloaded row resumes, live rows play
    // the channel, every other row opens the item.
    Q_INVOKABLE void openTile(const QString& kind, zelv::MediaItemListModel* tiles, int row);
    // An On-now card: live, or from the programme's start when it can be replayed.
    Q_INVOKABLE void playOnNow(int row, bool fromStart);
    // The Watch live button: the block's channel, else the library's choice, else the live tab.
    Q_INVOKABLE void watchLive();
    // The Watch live button's channel, or none (the button then opens the live tab).
    Q_INVOKABLE QVariant watchLiveChannelValue() const;

Q_SIGNALS:
    void libraryChanged();
    void inputsChanged();
    // A full build published new sections.
    void built();
    void syncLineChanged();
    void downloadsChanged();
    void resolvingChanged();

private:
    void fullBuild();
    void publish(const HomeInputs& in, const HomeAssembled& a);
    void scheduleRevealBump();
    void scheduleRevealSettle();
    void scheduleTileExpand();
    void noteRevealEmptyOrDone(bool loading, bool hasContent);
    void reportPaint(const HomeInputs& in, const HomeAssembled& a);
    void requestBackgroundWork();
    void warmOnNowEpg();
    void scheduleDeferredRebuild();
    void logState(const HomeInputs& in, const HomeAssembled& a, bool loading);
    void makeTimers();
    void refreshSyncLine();
    void refreshDownloads();
    static QCoro::Task<> warmVod(QPointer<HomeScreenState> self);

    MediaNavContext navContext();
    // A tile of a shelf that opens: a saved copy and an episode play, the rest open their page.
    static QCoro::Task<> openItem(MediaNavContext ctx, MediaItem item);
    // A tapped tile: a tracker shell is first resolved to the local title it stands for.
    static QCoro::Task<> openTileItem(QPointer<HomeScreenState> self, MediaNavContext ctx, QString kind,
                                      MediaItem item);
    static QCoro::Task<> playPreferred(QPointer<HomeScreenState> self, std::optional<MediaItem> channel);

    QPointer<LibraryProvider> m_library;
    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_libraryConnection;
    QMetaObject::Connection m_epgConnection;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_languageConnection;
    std::unique_ptr<HomeSource> m_source;
    HomeSectionsModel m_sections;
    OnNowModel m_onNow;
    TaskScope m_scope;

    bool m_resolving = false;
    bool m_tvShell = false;
    bool m_branchVisible = true;
    bool m_covered = false;
    bool m_scrolling = false;

    bool m_hasCache = false;
    int64_t m_cachedStamp = 0;
    bool m_shelvesDirty = false;
    bool m_wasHidden = false;
    bool m_deferredPending = false;
    bool m_rebuildAfterScroll = false;
    bool m_building = false;

    int m_revealPhase = 0;
    bool m_revealDone = false;
    bool m_revealBumpPending = false;
    bool m_revealSettled = false;
    bool m_emptyReportPending = false;
    int m_tileCap = kFirstTileCap;
    bool m_tileExpandPending = false;
    std::unique_ptr<LoopTimer> m_bumpTimer;
    std::unique_ptr<LoopTimer> m_settleTimer;
    std::unique_ptr<LoopTimer> m_tileTimer;

    bool m_vodWarmRequested = false;
    bool m_onNowWarmed = false;
    std::optional<std::pair<int, int>> m_pinStamp;
    QString m_lastUiLog;

    HomeAssembled m_assembled;
    QString m_contentState = QStringLiteral("spinner");
    bool m_topCtaPresent = true;
    QString m_settledReason;
    QString m_watchLiveSubtitle;
    QString m_statusLine;
    QString m_syncLine;
    int m_downloadsActive = 0;
    bool m_downloadsWaitingWifi = false;
    std::optional<MediaItem> m_watchLiveChannel;
    int m_fullBuilds = 0;
};

} // namespace zelv
