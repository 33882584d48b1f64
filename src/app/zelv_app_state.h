#pragma once

// The process-wide state of the interface: the profile state, the active profile's library,
// the router and the flags its redirect reads. It never waits on its own start-up work: the
// window shows "/home" at once and the library loads behind it.

#include "app/lifecycle/app_lifecycle.h"
#include "app/lifecycle/profile_auto_sync.h"
#include "app/lifecycle/shell_lifecycle_hooks.h"
#include "app/links/external_link_gate.h"
#include "app/router/router_refresh.h"
#include "app/router/zelv_router.h"
#include "foundation/async/liveness.h"
#include "library/core/library_provider.h"
#include "library/profiles/profile_provider.h"

#include <QObject>

#include <functional>
#include <memory>

namespace zelv {

struct ZelvAppStateOptions {
    // The platform's initial route name; ignored when the process was started by a link.
    QString initialRoute{};
    bool openedViaExternalDeepLink = false;
    TimerSource* timers = nullptr;
    // Builds the library of a profile (tests give one with fakes).
    std::function<QCoro::Task<std::unique_ptr<LibraryProvider>>(QString profileId)> createLibrary{};
    // Lifecycle, profile switch and sync: the neighbours they drive.
    ShellLifecycleHooks lifecycle{};
};

class ZelvAppState : public QObject, public RouterHost, private ExternalLinkFlows {
    Q_OBJECT
    Q_PROPERTY(QObject* router READ routerObject CONSTANT)
    Q_PROPERTY(bool loading READ libraryLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)

public:
    ZelvAppState(std::shared_ptr<ProfileProvider> profiles, ZelvAppStateOptions options,
                 QObject* parent = nullptr);
    ~ZelvAppState() override;

    // Creates the active profile's library and loads what the router needs; errors are logged
    // and shown, never thrown.
    QCoro::Task<> start();
    // Disposes in reverse order of creation and awaits the library's final flush and the
    // preference store's; safe to call twice.
    QCoro::Task<> dispose();

    ZelvRouter& router() { return *m_router; }
    QObject* routerObject() { return m_router.get(); }
    LibraryProvider* library() const { return m_library.get(); }
    ProfileProvider& profiles() const { return *m_profiles; }

    QString startupError() const { return m_startupError; }
    void setStartupError(const QString& message);

    // RouterHost
    bool libraryLoading() const override { return m_loading; }
    bool onboardingCompleted() const override { return m_library && m_library->onboardingCompleted(); }
    bool openedViaExternalDeepLink() const override { return m_options.openedViaExternalDeepLink; }
    bool handlingExternalLink() const override { return m_linkGate.handling(); }
    void handleExternalDeepLink(const QString& link) override;
    bool parentalAllows(const MediaItem& item) const override;

    ProfileAutoSync& autoSync() { return *m_autoSync; }
    // The platform lifecycle: leaving suspends the library's background work, returning
    // resumes it and, after a suspension, checks the profile sync.
    void onApplicationStateChanged(Qt::ApplicationState state);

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

    // The links that reached a flow so far (the flows themselves come with their subsystems).
    const QStringList& pendingLinks() const { return m_pendingLinks; }

Q_SIGNALS:
    void loadingChanged();
    // The active library was replaced by a profile switch.
    void libraryChanged();
    void startupErrorChanged();
    void snackBar(const QString& message);

private:
    void noteCurrentRoute();
    // ExternalLinkFlows, until the pairing, source and media flows land.
    QCoro::Task<> pairLink(QUrl url) override;
    QCoro::Task<> sourceLink(QUrl url) override;
    QCoro::Task<> externalMedia(QString link) override;
    void showSnackBar(const QString& message) override { Q_EMIT snackBar(message); }

    std::shared_ptr<ProfileProvider> m_profiles;
    ZelvAppStateOptions m_options;
    std::unique_ptr<RouterRefresh> m_routerRefresh;
    std::unique_ptr<ZelvRouter> m_router;
    std::unique_ptr<LibraryProvider> m_library;
    std::unique_ptr<ProfileAutoSync> m_autoSync;
    bool m_loading = true;
    ExternalLinkGate m_linkGate{*this};
    TaskScope m_linkScope;
    bool m_disposed = false;
    QString m_startupError;
    QStringList m_pendingLinks;

    // ---- lifecycle, profile switch and restore ----
    QCoro::Task<> runProfileSync(SyncFlags flags);
    QCoro::Task<> reloadSyncedAuxiliaryPrefs(QStringList sections);
    QCoro::Task<> runSwitchAfter(SharedTask<> previous, Profile profile, bool goHome, bool pinVerified);
    QCoro::Task<> bootstrapLibrary(LibraryProvider& library);
    // Creates a profile's library once that profile's previous library has finished its flush.
    QCoro::Task<std::unique_ptr<LibraryProvider>> openLibrary(QString profileId);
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
    TaskScope m_retireScope;

    Liveness m_liveness;
};

} // namespace zelv
