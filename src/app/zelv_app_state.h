#pragma once

// The process-wide state of the interface: the profile state, the active profile's library,
// the router and the flags its redirect reads. It never waits on its own start-up work: the
// window shows "/home" at once and the library loads behind it.

#include "app/desktop/desktop_window_service.h"
#include "app/dialogs/qml_dialog_presenter.h"
#include "app/dialogs/startup_prompts.h"
#include "app/lifecycle/app_lifecycle.h"
#include "app/lifecycle/profile_auto_sync.h"
#include "app/lifecycle/shell_lifecycle_hooks.h"
#include "app/links/external_link_gate.h"
#include "app/links/link_flows.h"
#include "app/router/router_refresh.h"
#include "app/router/zelv_router.h"
#include "app/services/app_services.h"
#include "app/services/locale_controller.h"
#include "foundation/async/liveness.h"
#include "foundation/network/network_connectivity.h"
#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"
#include "ui/widgets/profile_lock.h"
#include "ui/widgets/profile_sync_view.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class ProfileAvatarSource;
class ScreenBrightness;

struct ZelvAppStateOptions {
    // The platform's initial route name; ignored when the process was started by a link.
    QString initialRoute{};
    bool openedViaExternalDeepLink = false;
    TimerSource* timers = nullptr;
    // The platform's connectivity for each library; none: QNetworkInformation's.
    std::shared_ptr<NetworkConnectivity> connectivity{};
    // The active profile's home shelves saved by the previous run, read before the first frame;
    // the first library starts with them.
    std::optional<HomeShelfSnapshot> initialHomeSnapshot{};
    // Builds the library of a profile with its saved home shelves (tests give one with fakes).
    std::function<QCoro::Task<std::unique_ptr<LibraryProvider>>(QString profileId,
                                                                std::optional<HomeShelfSnapshot> snapshot)>
        createLibrary{};
    // ---- state objects, services and prompts ----
    AppServices services{};
    // The interface's localisation scope; the process-wide one when null.
    LocalizationScope* localization = nullptr;
    // The quit that loses nothing (the tray's quit entry runs it); none: the tray cannot quit.
    std::function<QCoro::Task<>()> quit{};
    // Lifecycle, profile switch and sync: the neighbours they drive.
    ShellLifecycleHooks lifecycle{};
};

// QML sees the process's own state object as the singleton ZelvAppState (create()); it never
// builds one itself, which it would if the class could be default-constructed.
class PairingHost;
class WelcomeTrackerLinkOffer;

class ZelvAppState : public QObject, public RouterHost {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("services/app_services/screen_brightness.h")
    Q_PROPERTY(zelv::ZelvRouter* router READ routerObject CONSTANT)
    // The active profile's library; null until it exists, replaced by a profile switch.
    Q_PROPERTY(zelv::LibraryProvider* library READ library NOTIFY libraryChanged)
    // The QML presenter the root window shows dialogs of; null when another presenter is used.
    Q_PROPERTY(zelv::QmlDialogPresenter* dialogs READ dialogsObject CONSTANT)
    // What the pairing pages make their servers with.
    Q_PROPERTY(QObject* pairing READ pairingObject CONSTANT)
    // What finishing the welcome offers when the profile wants a tracker linked here.
    Q_PROPERTY(QObject* trackerLinkOffer READ trackerLinkOfferObject CONSTANT)
    // The playback state of the current library; null until it exists, replaced with it.
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback NOTIFY playbackChanged)
    // One for the state's life; a profile switch rebinds it.
    Q_PROPERTY(zelv::CaptionStyleProvider* captions READ captionsObject CONSTANT)
    // The host's backlight for the player's brightness strip, made when first read.
    Q_PROPERTY(zelv::ScreenBrightness* brightness READ brightness CONSTANT)
    Q_PROPERTY(bool loading READ libraryLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
    // The active profile's lock as the profile gate reads it.
    Q_PROPERTY(zelv::ProfileLockView* profileLock READ profileLock CONSTANT)
    // The active profile's sync settings and status as the settings, restore and banner read them.
    Q_PROPERTY(zelv::ProfileSyncView* profileSync READ profileSync CONSTANT)
    // The updater, as the general settings page reads it (an UpdateProvider).
    Q_PROPERTY(QObject* updates READ updatesObject CONSTANT)
    // The profile's sports fixtures (made again with each profile).
    Q_PROPERTY(QObject* sports READ sportsObject NOTIFY libraryChanged)

public:
    ZelvAppState(std::shared_ptr<ProfileProvider> profiles, ZelvAppStateOptions options,
                 QObject* parent = nullptr);
    ~ZelvAppState() override;

    // The state object QML gets: the first one alive in the process (the program makes one).
    static ZelvAppState* create(QQmlEngine*, QJSEngine*);
    // A profile's saved home shelves; none when absent or unreadable (never throws).
    static QCoro::Task<std::optional<HomeShelfSnapshot>> loadHomeShelfSnapshot(QString profileId);
    // Waits before the cold-start profile sync: after the start, then after the home reveal.
    static constexpr std::chrono::milliseconds kColdSyncDelay{400};
    static constexpr std::chrono::milliseconds kColdSyncAfterReveal{800};
    // The player engine is made this long after the home screen settled, before the sync.
    static constexpr std::chrono::milliseconds kEnginePrewarmAfterReveal{300};

    // Creates the active profile's library and loads what the router needs; errors are logged
    // and shown, never thrown.
    QCoro::Task<> start();
    // Disposes in reverse order of creation and awaits the library's final flush and the
    // preference store's; safe to call twice.
    QCoro::Task<> dispose();

    ZelvRouter& router() { return *m_router; }
    ZelvRouter* routerObject() const { return m_router.get(); }
    LibraryProvider* library() const { return m_library.get(); }
    ProfileProvider& profiles() const { return *m_profiles; }
    ProfileLockView* profileLock() const { return m_profileLock.get(); }
    ProfileSyncView* profileSync() const { return m_profileSync.get(); }

    QString startupError() const { return m_startupError; }
    void setStartupError(const QString& message);

    // RouterHost
    bool libraryLoading() const override { return m_loading; }
    bool onboardingCompleted() const override { return m_library && m_library->onboardingCompleted(); }
    bool openedViaExternalDeepLink() const override { return m_options.openedViaExternalDeepLink; }
    bool handlingExternalLink() const override { return m_linkFlows && m_linkFlows->handling(); }
    void handleExternalDeepLink(const QString& link) override;
    bool parentalAllows(const MediaItem& item) const override;

    ProfileAutoSync& autoSync() { return *m_autoSync; }
    // The platform lifecycle: leaving suspends the library's background work, returning
    // resumes it and, after a suspension, checks the profile sync.
    void onApplicationStateChanged(Qt::ApplicationState state);

    // ---- state objects, services and link flows ----
    LocaleController& locale() const { return *m_locale; }
    ParentalLockProvider& parental() const { return *m_parental; }
    // Asked by the library before its first torrent while the tip is unseen and no proxy is on;
    // true: the torrent goes ahead.
    QCoro::Task<bool> promptTorrentVpnTip(LibraryProvider* library);
    // None until the library exists.
    PlaybackProvider* playback() const { return m_playback.get(); }
    SportsProvider& sports() const { return *m_sports; }
    MultiViewProvider& multiView() const { return *m_multiView; }
    CaptionStyleProvider& captions() const { return *m_captions; }
    CaptionStyleProvider* captionsObject() const { return m_captions.get(); }
    ScreenBrightness* brightness() const;
    UpdateProvider& updates() const { return *m_updates; }
    QObject* updatesObject() const;
    QObject* sportsObject() const;
    DesktopTrayService& tray() const { return *m_tray; }
    DiscordPresenceService& discord() const { return *m_discord; }
    // The root window as playback drives it (cinema mode); the interface hands it the window.
    DesktopWindowService& desktopWindow() { return m_desktopWindow; }
    WindowsProtocol& windowsProtocol() const { return *m_windowsProtocol; }
    DialogPresenter& presenter() const { return *m_presenter; }
    LinkFlows& linkFlows() const { return *m_linkFlows; }
    QmlDialogPresenter* dialogsObject() const { return m_qmlPresenter.get(); }
    QObject* pairingObject() const;
    QObject* trackerLinkOfferObject() const;
    // A tap on a guide-reminder notification (the reminder service's open callback).
    void openFromEpgReminder(const QString& payload) { m_linkFlows->openFromEpgReminder(payload); }
    // The tray's labels in the root view's language; retried after the next frame while the
    // root view is not there yet.
    void refreshTrayLabels();
    // The link that started the process, once; nothing answers a host channel on this platform.
    void consumeInitialDeepLink();
    // The update prompt, started without waiting once the first frame is on screen.
    void startUpdatePrompt();
    StartupPrompts& prompts() const { return *m_prompts; }
    // The desktop window gained or lost the focus. While a manual sync holds the focus neither
    // changes the library.
    void onWindowFocus();
    void onWindowBlur();
    // ---- lifecycle, profile switch and restore ----
    AppLifecycle& lifecycle() { return *m_lifecycle; }
    void didChangeAppLifecycleState(AppLifecycleState state) { m_lifecycle->onStateChanged(state); }
    // A location the platform pushes while the application runs: a link is taken by the link
    // flows (true, the router leaves it); anything else is the router's (false).
    bool didPushRouteInformation(const QString& location);
    // The system asks for memory back: decoded images and the library's transient caches go.
    void didHaveMemoryPressure();
    // Makes the profile active and rebuilds its library; the old one is disposed after the new
    // one's bootstrap, and its final flush completes before that profile can be opened again.
    // Switches run one after another.
    QCoro::Task<> switchProfile(Profile profile, bool goHome = true, bool pinVerified = false);
    // Adopts a profile found on the sync remote, then syncs it (switching to it when needed).
    QCoro::Task<> restoreProfile(RemoteProfileEntry entry);
    // Tells the lifecycle about a playback notification (the small window opened or closed).
    void onPlaybackChanged() { m_lifecycle->onPlaybackChanged(); }
    // Set when a push-only sync during playback found remote changes to apply afterwards.
    bool applyAfterPlayback() const { return m_applyAfterPlayback; }
    // Playback ended: remote changes a push during it left unapplied are synced soon.
    void onPlaybackEnded();
    // The playback state changed: its end (a current item no more) runs onPlaybackEnded.
    void onPlaybackForSync();

Q_SIGNALS:
    void loadingChanged();
    // The active library was replaced by a profile switch.
    void libraryChanged();
    void playbackChanged();
    void startupErrorChanged();
    void snackBar(const QString& message);

private:
    void noteCurrentRoute();
    // ---- state objects, services and link flows ----
    void createServices();
    // The application's hooks on a library (locale, content languages, parental lock, syncable
    // changes, torrent tip), and their removal before it is disposed or left by a switch.
    void wireLibrary(LibraryProvider& library);
    // Takes the profile's parental lock, listens to it and starts its first load.
    void wireParentalLock(std::unique_ptr<ParentalLockProvider> lock);
    static void unwireLibrary(LibraryProvider& library);
    // The profile sync on open, once the home screen has settled; then the tracker prompt.
    QCoro::Task<> startSync();
    // Wiring, playback and its listeners, the presence and the tray, once the library exists.
    void attachLibraryServices();
    // One playback state per library: made for the current one; replaced on a profile switch.
    void bindPlayback();
    QCoro::Task<> prewarmPlaybackEngine();
    void replacePlayback();
    QCoro::Task<> startDesktopTray();
    QCoro::Task<> startDiscordPresence();
    void disposeServices();

    std::shared_ptr<ProfileProvider> m_profiles;
    std::unique_ptr<ProfileLockView> m_profileLock;
    std::unique_ptr<ProfileSyncView> m_profileSync;
    // The profiles' photos, as every avatar of the window reads them.
    std::unique_ptr<ProfileAvatarSource> m_avatars;
    ZelvAppStateOptions m_options;
    std::unique_ptr<RouterRefresh> m_routerRefresh;
    std::unique_ptr<ZelvRouter> m_router;
    std::unique_ptr<LibraryProvider> m_library;
    std::unique_ptr<ProfileAutoSync> m_autoSync;
    bool m_loading = true;
    TaskScope m_linkScope;
    bool m_disposed = false;
    QString m_startupError;
    // ---- state objects, services and link flows (destroyed before the library) ----
    std::unique_ptr<LocaleController> m_locale;
    std::shared_ptr<ParentalLockProvider> m_parental;
    std::unique_ptr<SportsProvider> m_sports;
    std::unique_ptr<MultiViewProvider> m_multiView;
    std::unique_ptr<CaptionStyleProvider> m_captions;
    std::unique_ptr<UpdateProvider> m_updates;
    mutable std::shared_ptr<ScreenBrightness> m_brightness;
    std::unique_ptr<DesktopTrayService> m_ownTray;
    DesktopTrayService* m_tray = nullptr;
    DiscordPresenceService* m_discord = nullptr;
    std::unique_ptr<WindowsProtocol> m_ownWindowsProtocol;
    WindowsProtocol* m_windowsProtocol = nullptr;
    std::unique_ptr<QmlDialogPresenter> m_qmlPresenter;
    DialogPresenter* m_presenter = nullptr;
    std::unique_ptr<DeepLinkParsers> m_ownParsers;
    std::unique_ptr<DevicePairClient> m_ownPairClient;
    std::unique_ptr<PairingHost> m_pairing;
    std::unique_ptr<WelcomeTrackerLinkOffer> m_welcomeTrackerOffer;
    std::unique_ptr<AppLinkLibrary> m_linkLibrary;
    DesktopWindowService m_desktopWindow;
    std::unique_ptr<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_playbackListeners;
    std::unique_ptr<LinkFlows> m_linkFlows;
    std::unique_ptr<StartupPrompts> m_prompts;
    TaskScope m_serviceScope;
    // ---- lifecycle, profile switch and restore ----
    QCoro::Task<> runProfileSync(SyncFlags flags);
    QCoro::Task<> reloadSyncedAuxiliaryPrefs(QStringList sections);
    QCoro::Task<> runSwitchAfter(SharedTask<> previous, Profile profile, bool goHome, bool pinVerified);
    QCoro::Task<> bootstrapLibrary(LibraryProvider& library);
    // Creates a profile's library once that profile's previous library has finished its flush.
    QCoro::Task<std::unique_ptr<LibraryProvider>> openLibrary(QString profileId,
                                                              std::optional<HomeShelfSnapshot> snapshot);
    void retireLibrary(std::unique_ptr<LibraryProvider> library);
    struct Retiring {
        Promise<> frame{};
        SharedTask<> flushed{};
    };
    std::unique_ptr<AppLifecycle> m_lifecycle;
    // Bumped by every replacement of the library, so a sync can tell that a switch happened.
    int m_libraryGeneration = 0;
    SharedTask<> m_switchInFlight;
    // Libraries left by a switch, per profile, until their final flush is done.
    QHash<QString, std::shared_ptr<Retiring>> m_retiring;
    bool m_applyAfterPlayback = false;
    bool m_playbackActiveForSync = false;
    TaskScope m_retireScope;

    Liveness m_liveness;
};

static_assert(!std::is_default_constructible_v<ZelvAppState>,
              "QML would make a singleton of its own instead of asking create()");

} // namespace zelv
