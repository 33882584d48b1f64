/*
 * Owns the open library, its playback and the services around them, and carries them through
 * start, profile switch, sync, restore and quit. The constructor wires what needs no library;
 * start() opens and bootstraps one and then attaches playback, presence and tray. The long steps
 * are coroutines, so after a wait they look again at a liveness token, the disposed flag or the
 * library generation before they go on. Switches are chained one behind another, and a library
 * left behind is flushed before its profile is opened again. dispose() awaits the final flushes
 * and belongs before destruction.
 */
#include "app/zelv_app_state.h"

#include "app/desktop/tray_service.h"
#include "app/desktop/video_file_picker.h"
#include "app/dialogs/pairing_dialog_confirmer.h"
#include "app/dialogs/tracker_link_flow.h"
#include "app/dialogs/welcome_tracker_link_offer.h"
#include "app/startup/library_composition.h"
#include "app/startup/zelv_memory.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/images/decoded_image_cache.h"
#include "foundation/network/network_errors.h"
#include "l10n/app_localizations.h"
#include "models/deep_links/deep_link_predicates.h"
#include "ui/screens/pairing/device_pair_entry.h"
#include "ui/widgets/profile_avatar_source.h"
#include "ui/widgets/ui_localization.h"

#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/host/tv_platform.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/pairing/pairing_host.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/screen_brightness.h"
#include "services/app_services/stored_update_provider.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/profile_snapshot_files.h"
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("app");

QCoro::Task<> nothingToDo() {
    co_return;
}

// The sync may ask for a flush while no library is open; this then completes at once.
QCoro::Task<> flushWritesOf(LibraryProvider* library) {
    if (library) co_await library->flushPendingWrites();
}

// Takes the start in microseconds and gives whole milliseconds, so 2500 µs later is 2. Monotonic
// time keeps the figures right when the wall clock is changed.
int64_t elapsedMs(const Clock& clock, int64_t sinceMicros) {
    return (clock.monotonicMicros() - sinceMicros) / 1000;
}

// The state object QML's singleton is; the first one alive.
ZelvAppState* g_qmlInstance = nullptr;

} // namespace

// QML's singleton factory: it hands out the object C++ has already made instead of making one. The
// state object must therefore exist before QML first asks for it; otherwise the request is logged
// and QML gets null.
ZelvAppState* ZelvAppState::create(QQmlEngine*, QJSEngine*) {
    if (!g_qmlInstance) {
        ZelvLog::e(kTag, QStringLiteral("QML asked for the application state before it existed"));
        return nullptr;
    }
    // A QML engine takes ownership of the singleton a factory returns unless told otherwise, and
    // would delete an object that C++ owns.
    QJSEngine::setObjectOwnership(g_qmlInstance, QJSEngine::CppOwnership);
    return g_qmlInstance;
}

// Builds in order of need: services, router, link library, link flows, prompts, then sync and
// lifecycle. Callbacks connected early read members such as m_autoSync when they run and not when
// they are made, so they can be wired before those members exist. Nothing here opens a library;
// start() does that.
ZelvAppState::ZelvAppState(std::shared_ptr<ProfileProvider> profiles, ZelvAppStateOptions options,
                           QObject* parent)
    : QObject(parent), m_profiles(std::move(profiles)),
      m_profileLock(std::make_unique<ProfileLockView>(*m_profiles)), m_options(std::move(options)) {
    if (!g_qmlInstance) g_qmlInstance = this;
    // Before any avatar exists: each one follows the source it finds when it is made.
    m_avatars = std::make_unique<ProfileAvatarSource>(*m_profiles);
    AvatarSource::setCurrent(m_avatars.get());
    // A manual sync and a restore asked for by a screen run here, where the library reloads.
    m_profileSync = std::make_unique<ProfileSyncView>(*m_profiles);
    // Profile sync sends through the open library's clients, its proxy included.
    m_profiles->sendSyncThrough(
        syncClientsOfLibrary([self = QPointer<ZelvAppState>(this)]() -> const LibraryCore* {
            // Looks m_library up at the time of the call, so a profile switch needs no new wiring.
            // The result is null while no library is open or once this object is gone.
            return self ? self->m_library.get() : nullptr;
        }));
    connect(m_profileSync.get(), &ProfileSyncView::syncRequested, this, [this] {
        if (m_disposed) return;
        // Both outcomes reach manualSyncEnded(): after the await on success, from the error
        // handler on a throw. The lambda captures nothing and takes its values as parameters,
        // because a coroutine keeps its parameters in its own frame, while captures would go with
        // the temporary lambda at the end of this statement.
        m_serviceScope.start(
            [](QPointer<ZelvAppState> self, QCoro::Task<> sync) -> QCoro::Task<> {
                co_await std::move(sync);
                if (self) self->m_profileSync->manualSyncEnded();
            }(this, m_autoSync->syncNow().future()),
            [self = QPointer<ZelvAppState>(this)](std::exception_ptr error) {
                ZelvLog::e(u"sync", QStringLiteral("manual sync failed"), errorText(error));
                if (self) self->m_profileSync->manualSyncEnded();
            });
    });
    connect(m_profileSync.get(), &ProfileSyncView::restoreRequested, this,
            [this](const QString& id, const QString& name) {
                if (m_disposed) return;
                // The same shape as the manual sync above, with an end report that carries the
                // failure's text when the restore throws.
                m_serviceScope.start(
                    [](QPointer<ZelvAppState> self, QCoro::Task<> restore) -> QCoro::Task<> {
                        co_await std::move(restore);
                        if (self) self->m_profileSync->restoreEnded(QString());
                    }(this, restoreProfile(RemoteProfileEntry{.id = id, .name = name})),
                    [self = QPointer<ZelvAppState>(this)](std::exception_ptr error) {
                        ZelvLog::e(u"sync", QStringLiteral("restore failed"), errorText(error));
                        if (self) self->m_profileSync->restoreEnded(errorText(error));
                    });
            });
    // A screen's choice of another profile; a locked one is asked for its PIN unless the lock
    // view checked it just before.
    connect(m_profileLock.get(), &ProfileLockView::switchRequested, this,
            [this](const QString& id, bool pinVerified) {
                // The id is looked up in the current list, so a profile removed in the meantime
                // starts no switch. The switch is asked for with goHome set, so a screen's choice
                // ends on the home screen.
                for (const Profile& p : m_profiles->profiles()) {
                    if (p.id() != id) continue;
                    m_serviceScope.start(switchProfile(p, true, pinVerified), [](std::exception_ptr error) {
                        ZelvLog::e(kTag, QStringLiteral("profile switch failed"), errorText(error));
                    });
                    return;
                }
            });
    // The window's unlock dialog asks a locked profile's PIN before a switch.
    if (!m_options.lifecycle.unlockProfile)
        m_options.lifecycle.unlockProfile = [lock = m_profileLock.get()](Profile profile) {
            return lock->askUnlock(std::move(profile));
        };
    // The default factory reads m_parental when it runs, so it can be set here although the lock
    // is made further down. The libraries it composes share that one lock, which a switch binds to
    // the new profile, and so composeLibrary() doesn't load a lock of its own.
    if (!m_options.createLibrary)
        m_options.createLibrary = [this](QString profileId, std::optional<HomeShelfSnapshot> snapshot) {
            return composeLibrary(profileId, std::move(snapshot),
                                  {.parentalLock = m_parental, .connectivity = m_options.connectivity});
        };
    // Makes the presenter, the parsers, the pair client, the parental lock and the updater, all of
    // which are dereferenced below for the link flows and the prompts. Moved further down, those
    // would be built from null pointers.
    createServices();
    // The refresh first, then the router (it reads the link flag), then its listener.
    m_routerRefresh = std::make_unique<RouterRefresh>();
    m_router = std::make_unique<ZelvRouter>(*this, m_options.initialRoute);
    connect(m_routerRefresh.get(), &RouterRefresh::refreshNeeded, m_router.get(), &ZelvRouter::refresh);
    connect(m_router.get(), &ZelvRouter::changed, this, &ZelvAppState::noteCurrentRoute);
    // The router already has a route when changed is connected, so the first one is noted by hand.
    noteCurrentRoute();
    // The link flows see the library through this object, which asks for it on demand. That lets
    // them be built now, before start() has opened one, and lets them follow a switch later.
    m_linkLibrary =
        std::make_unique<AppLinkLibrary>([this] { return m_library.get(); }, [this] { return m_loading; });
    connect(this, &ZelvAppState::loadingChanged, m_linkLibrary.get(),
            [this] { m_linkLibrary->notifyListeners(); });
    m_linkFlows = std::make_unique<LinkFlows>(LinkFlowParts{
        .library = *m_linkLibrary,
        .parental = *m_parental,
        .router = *m_router,
        .presenter = *m_presenter,
        .parsers = m_options.services.parsers ? *m_options.services.parsers : *m_ownParsers,
        .pairClient = m_options.services.pairClient ? *m_options.services.pairClient : *m_ownPairClient,
        .timers = m_options.timers ? *m_options.timers : TimerSource::system()});
    m_prompts = std::make_unique<StartupPrompts>(
        StartupPromptParts{.presenter = *m_presenter,
                           .router = *m_router,
                           .library = *m_linkLibrary,
                           .links = *m_linkFlows,
                           .updates = *m_updates,
                           .timers = m_options.timers ? *m_options.timers : TimerSource::system(),
                           .openedViaExternalDeepLink = m_options.openedViaExternalDeepLink});
    m_welcomeTrackerOffer = std::make_unique<WelcomeTrackerLinkOffer>(
        TrackerLinkFlowParts{.presenter = *m_presenter,
                             .go = [this](const QString& location) { m_router->go(location); },
                             .view = m_liveness.token()},
        [this] { return m_library.get(); });
    // After start-up and after a switch that goes home: the offers to link trackers.
    if (!m_options.lifecycle.offerTrackerLinkPrompt)
        m_options.lifecycle.offerTrackerLinkPrompt = [this] {
            // The parts are gathered when the offer is made, so the library is the one open at
            // that time. It is held weakly, since a switch may replace it while a dialog waits for
            // its answer.
            TrackerLinkStartParts parts{
                .flow = {.presenter = *m_presenter,
                         .go = [this](const QString& location) { m_router->go(location); },
                         .view = m_liveness.token()},
                .prompts = *m_prompts,
                .links = *m_linkFlows,
                .library = QPointer<LibraryProvider>(m_library.get()),
                .openedViaExternalDeepLink = m_options.openedViaExternalDeepLink};
            m_serviceScope.start(maybePromptTrackerLink(std::move(parts)), [](std::exception_ptr error) {
                ZelvLog::w(kTag, QStringLiteral("tracker link offer failed"), errorText(error));
            });
        };

    // Hooks instead of values: the sync setting, the time of the last sync and the open library
    // can all change between two runs, so they are read when asked for. The run itself comes back
    // into runProfileSync().
    m_autoSync = std::make_unique<ProfileAutoSync>(
        m_options.timers ? *m_options.timers : TimerSource::system(),
        ProfileAutoSyncHooks{.enabled = [this] { return m_profiles->autoSyncEnabled(); },
                             .lastSyncAt = [this] { return m_profiles->lastSyncAt(); },
                             .runSync = [this](SyncFlags flags) { return runProfileSync(flags); },
                             .flushWrites = [this] { return flushWritesOf(m_library.get()); }});
    m_lifecycle = std::make_unique<AppLifecycle>(
        m_options.timers ? *m_options.timers : TimerSource::system(), *m_autoSync,
        AppLifecycleHooks{.setLibraryForeground =
                              [this](bool on) {
                                  if (m_library) m_library->setAppForeground(on);
                              },
                          .parentalOnResumed =
                              [this] {
                                  // A hook from the options replaces the built-in reaction and
                                  // doesn't run beside it; the same goes for refreshTrackers
                                  // below.
                                  if (m_options.lifecycle.parentalOnResumed)
                                      m_options.lifecycle.parentalOnResumed();
                                  else if (m_parental)
                                      m_parental->onAppResumed();
                              },
                          .refreshTrackers =
                              [this] {
                                  if (m_options.lifecycle.refreshTrackers)
                                      m_options.lifecycle.refreshTrackers();
                                  else if (m_library)
                                      m_library->trackers().refreshAfterResume();
                              },
                          .flushLog = [] { ZelvLog::instance().flush().then([] {}); },
                          .platformHidden =
                              [] {
                                  // Inactive isn't counted as hidden: a window that has lost the
                                  // focus may still be in view.
                                  const auto state = QGuiApplication::applicationState();
                                  return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
                              }});
    // The lifecycle reads the current profile's playback, whichever it is at the time.
    LifecyclePlayback playbackHooks = m_options.lifecycle.playback;
    // hasOpenItem decides for the whole set. When it is given, the caller's hooks are used as they
    // are; when it is empty, the entire struct is replaced, including any other hook the caller
    // filled in. The defaults read m_playback at each call, as a switch replaces that object.
    if (!playbackHooks.hasOpenItem)
        playbackHooks = {
            .hasOpenItem = [this] { return m_playback && m_playback->hasCurrentItem(); },
            .isInPip = [this] { return m_playback && m_playback->isInPip(); },
            .pipSupported = [this] { return m_playback && m_playback->pipService().supported(); },
            .backgroundSettleDelay =
                [this] {
                    return m_playback ? m_playback->pipService().backgroundSettleDelay()
                                      : std::chrono::milliseconds(400);
                },
            .onAppBackgrounded =
                [this] {
                    if (m_playback) m_playback->onAppBackgrounded();
                },
            .onAppForegrounded =
                [this] {
                    if (m_playback) m_playback->onAppForegrounded();
                },
        };
    m_lifecycle->setPlayback(std::move(playbackHooks));
    // Under a plain core application the cast gives null, and the state object then runs without
    // lifecycle events from the platform.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ZelvAppState::onApplicationStateChanged);
}

// Translates Qt's application states into the lifecycle's own, one to one. After dispose() has
// begun they are dropped, so that a window hiding during quit starts no new lifecycle work beside
// the final flushes.
void ZelvAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (m_disposed) return;
    switch (state) {
    case Qt::ApplicationSuspended:
        m_lifecycle->onStateChanged(AppLifecycleState::paused);
        break;
    case Qt::ApplicationHidden:
        m_lifecycle->onStateChanged(AppLifecycleState::hidden);
        break;
    case Qt::ApplicationInactive:
        m_lifecycle->onStateChanged(AppLifecycleState::inactive);
        break;
    case Qt::ApplicationActive:
        m_lifecycle->onStateChanged(AppLifecycleState::resumed);
        break;
    }
}

// The two globals that point at this object's parts are cleared after a test that they still do,
// so another state object's entry isn't taken away. Killing the token tells coroutines that are
// still suspended not to touch the members any more; they test a copy kept in their own frame.
ZelvAppState::~ZelvAppState() {
    if (g_qmlInstance == this) g_qmlInstance = nullptr;
    if (AvatarSource::current() == m_avatars.get()) AvatarSource::setCurrent(nullptr);
    m_liveness.kill();
    ZelvLog::currentRoute.reset();
}

// Opens the active profile's library, bootstraps it and attaches what depends on it. A failure
// becomes the start-up error text, and the start goes on, so loading ends either way. If opening
// failed, m_library is null and the services are skipped; if the bootstrap failed, the library
// stays and still gets them.
QCoro::Task<> ZelvAppState::start() {
    const LivenessToken alive = m_liveness.token();
    try {
        QString profileId = m_profiles->activeProfileId();
        if (profileId.isEmpty()) profileId = QStringLiteral("default");
        // The snapshot is moved out of the options, as it serves this one opening. A later switch
        // loads the new profile's own.
        auto library =
            co_await openLibrary(profileId, std::exchange(m_options.initialHomeSnapshot, std::nullopt));
        // The library isn't in m_library yet, so dispose() can't know of it. It is closed here,
        // with its flush awaited.
        if (!alive || m_disposed) {
            if (library) co_await library->dispose();
            co_return;
        }
        m_library = std::move(library);
        // Goes up whenever another library takes its place in m_library. runProfileSync() compares
        // it to tell whether the library it began with is still the open one.
        ++m_libraryGeneration;
        Q_EMIT libraryChanged();
        co_await bootstrapLibrary(*m_library);
        if (!alive || m_disposed) co_return;
    } catch (...) {
        const QString message = errorText(std::current_exception());
        ZelvLog::e(kTag, QStringLiteral("library start failed"), message);
        if (!alive) co_return;
        setStartupError(message);
    }
    if (!alive || m_disposed) co_return;
    // The sync settings live in secure storage: read once the library is up, before its sync.
    try {
        co_await m_profiles->loadSyncSettings();
    } catch (...) {
        ZelvLog::e(u"sync", QStringLiteral("sync settings unreadable"), errorText(std::current_exception()));
    }
    if (!alive || m_disposed) co_return;
    if (m_library) {
        attachLibraryServices();
        // Not awaited: the cold-start sync first waits for the home screen and two delays, and
        // loading has to end below without it.
        m_serviceScope.start(startSync(), [](std::exception_ptr error) {
            ZelvLog::e(u"sync", QStringLiteral("cold-start sync failed"), errorText(error));
        });
    }
    // Cleared before the router refresh is attached, so the flags read through its callback show a
    // start that is done.
    m_loading = false;
    Q_EMIT loadingChanged();
    m_routerRefresh->attach(m_library.get(), [this] {
        return RouterFlags{.loading = m_loading, .onboarded = onboardingCompleted()};
    });
}

// The awaited quit, in an order that keeps every write: the pending sync is pushed while the
// library can still flush, then the services go, then the libraries left by switches, then the
// open library, and last the preference store, which the steps before may still have written to.
// Each awaited step catches its own error, so the next one runs. A second call returns at once and
// doesn't wait for the first.
QCoro::Task<> ZelvAppState::dispose() {
    if (m_disposed) co_return;
    // Set before the first wait: switches, window events and reloads after a sync test it and stay
    // out of the way while the flushes run.
    m_disposed = true;
    disconnect(m_router.get(), &ZelvRouter::changed, this, &ZelvAppState::noteCurrentRoute);
    m_routerRefresh->detach();
    m_lifecycle->cancelAll();
    // What waits for a profile sync is pushed first (skipping the reload nobody will see).
    try {
        co_await m_autoSync->flushPendingOnLeave(QStringLiteral("quit"));
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("sync at quit failed"), errorText(std::current_exception()));
    }
    m_autoSync->cancelScheduled();
    disposeServices();
    // Libraries left by a profile switch finish their flush now, without waiting for a frame.
    for (const auto& retiring : std::as_const(m_retiring))
        retiring->frame.complete();
    // values() gives a copy to walk over. While this loop waits, the coroutines started by
    // retireLibrary() remove finished entries from m_retiring, which would break an iteration over
    // the map itself.
    for (const auto& retiring : m_retiring.values()) {
        try {
            co_await retiring->flushed;
        } catch (...) {
            // Logged where it failed.
        }
    }
    // The library's final flush and then the preference store's: nothing written before quit is lost.
    if (m_library) {
        try {
            co_await m_library->dispose();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("library flush at quit failed"),
                       errorText(std::current_exception()));
        }
    }
    if (auto prefs = PreferenceStore::currentInstance()) {
        try {
            co_await prefs->flush();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("preference flush at quit failed"),
                       errorText(std::current_exception()));
        }
    }
}

void ZelvAppState::setStartupError(const QString& message) {
    m_startupError = message;
    Q_EMIT startupErrorChanged();
}

void ZelvAppState::handleExternalDeepLink(const QString& link) {
    // The gate catches a flow's failure itself. The router hands links over while it is built,
    // before the flows exist: those are dropped as links for no one.
    if (!m_linkFlows || m_disposed) return;
    m_linkScope.start(m_linkFlows->handleExternalDeepLink(link));
}

// Without a lock object the item is allowed. A lock that exists but hasn't loaded yet is still
// asked, and gives its own, stricter answer.
bool ZelvAppState::parentalAllows(const MediaItem& item) const {
    return !m_parental || m_parental->allows(item);
}

// ---- state objects, services and link flows ----

void ZelvAppState::createServices() {
    AppServices& services = m_options.services;
    // The updater reaches its server through the current profile's "metadata" client, and
    // leaves by the quit that loses nothing.
    if (!services.createUpdates && UpdateServiceSettings::current().configured())
        services.createUpdates = [this]() -> std::unique_ptr<UpdateProvider> {
            // The client is looked up through m_library at call time. The updater can thus be made
            // before a library is open, and it uses the new profile's client after a switch; with
            // no library open it gets an empty pointer.
            StoredUpdateProviderOptions options{
                .http = [this] { return m_library ? m_library->metadataHttp() : HttpClientPtr(); },
                .prefs = PreferenceStore::currentInstance(),
                .quit =
                    [this] {
                        if (m_options.quit) m_options.quit().then([] {});
                    },
            };
            return std::make_unique<StoredUpdateProvider>(UpdateServiceSettings::current(),
                                                          std::move(options));
        };
    services.fillDefaultFactories();
    // The same fallback as in start(), so the services and the library agree on the profile.
    QString profileId = m_profiles->activeProfileId();
    if (profileId.isEmpty()) profileId = QStringLiteral("default");

    // The settings card reads and sets the same process-wide service.
    m_discord = services.discord ? services.discord : &DiscordPresenceService::instance();
    // The tray, the protocol handler and the presenter follow one pattern: an object from the
    // options is borrowed, otherwise one is made here and owned by a member of its own, and both
    // cases are used through the same plain pointer. For the presenter, m_qmlPresenter being set
    // also tells later code that the dialogs live in the QML window.
    if (services.tray) {
        m_tray = services.tray;
    } else {
        m_ownTray = std::make_unique<SystemTrayService>();
        m_tray = m_ownTray.get();
    }
    if (services.windowsProtocol) {
        m_windowsProtocol = services.windowsProtocol;
    } else {
        m_ownWindowsProtocol = std::make_unique<WindowsProtocol>();
        m_windowsProtocol = m_ownWindowsProtocol.get();
    }
    if (services.presenter) {
        m_presenter = services.presenter;
    } else {
        m_qmlPresenter = std::make_unique<QmlDialogPresenter>();
        m_presenter = m_qmlPresenter.get();
    }
    m_ownParsers = std::make_unique<ZelvDeepLinkParsers>();
    // A pair link opens the client page over the window.
    m_ownPairClient = std::make_unique<DevicePairPages>();
    // Peers' changes are asked about in the root window's dialog.
    m_pairing =
        std::make_unique<PairingHost>(*m_profiles, std::make_shared<PairingDialogConfirmer>(*m_presenter),
                                      m_options.services.pairingLanAddress);

    // The locale first: the presence follows it and the tray labels come from it.
    // The stored interface language is applied before the window loads.
    m_locale = std::make_unique<LocaleController>(m_options.localization ? *m_options.localization
                                                                         : uiLocalization(),
                                                  PreferenceStore::currentInstance());
    m_discord->bindLocale(m_locale.get());
    m_discord->bindLanguage(m_locale.get(),
                            [this] { return m_locale ? m_locale->effectiveLanguageCode() : QString(); });
    // The facts are gathered afresh at each call, so the presence follows m_playback through a
    // switch. Without a playback they go out as default values.
    m_discord->followPlayback([this] {
        DiscordPlaybackFacts facts;
        if (!m_playback) return facts;
        facts.item = m_playback->item();
        facts.playing = m_playback->playing();
        facts.positionMs = m_playback->position().count();
        facts.durationMs = m_playback->duration().count();
        return facts;
    });
    connect(m_locale.get(), &ChangeNotifier::changed, this, &ZelvAppState::refreshTrayLabels);

    wireParentalLock(services.createParental(profileId));

    // m_autoSync is made after the services. The test lets a change reported before then pass
    // without scheduling anything.
    const auto scheduleSync = [this] {
        if (m_autoSync) m_autoSync->scheduleAutoSync(false);
    };
    m_sports = services.createSports(profileId, scheduleSync, [this] { return m_library.get(); });
    m_serviceScope.start(m_sports->bootstrap(), [](std::exception_ptr error) {
        ZelvLog::e(kTag, QStringLiteral("sports bootstrap failed"), errorText(error));
    });
    m_multiView = services.createMultiView();
    m_captions = services.createCaptions(profileId, scheduleSync);
    m_updates = services.createUpdates();
    if (m_qmlPresenter) m_qmlPresenter->setUpdates(m_updates.get());
}

// Runs once, from createServices(). A switch binds this same lock to the new profile instead of
// making another, so the link flows, the profile provider and the libraries that were given it
// need no update.
void ZelvAppState::wireParentalLock(std::unique_ptr<ParentalLockProvider> lock) {
    m_parental = std::move(lock);
    // Sync settings and restores wait for the parental PIN while the lock is on.
    m_profiles->guardSyncChangesWith(m_parental);
    connect(m_parental.get(), &ChangeNotifier::changed, this, [this] {
        if (!m_library) return;
        // The filtered live caches are dropped before listeners are told; the other way round they
        // would read lists that were filtered under the old state of the lock.
        m_library->live().categories().invalidateParentalLiveCaches();
        m_library->notifyListeners();
    });
    // Until this load is done the lock hides all it can; a failed one keeps it that way.
    m_serviceScope.start(m_parental->load(), [](std::exception_ptr error) {
        ZelvLog::e(kTag, QStringLiteral("parental lock load failed"), errorText(error));
    });
}

// The hooks set here point back into this object, so unwireLibrary() has to clear them before the
// library is left to finish on its own. A hook added here needs its counterpart there. The
// parental lock is the exception: it is shared, and a library that is closing may keep it.
void ZelvAppState::wireLibrary(LibraryProvider& library) {
    // The library reads the locale at each call, so a language change needs no rewiring.
    CatalogLocale& locale = library.vod().locale();
    locale.catalogLocaleResolver = [this]() -> std::optional<QString> {
        if (!m_locale) return std::nullopt;
        return m_locale->effectiveLanguageCode();
    };
    locale.preferredContentLangsResolver = [this]() -> QStringList {
        return m_locale ? m_locale->preferredContentLanguageCodes() : QStringList();
    };
    library.sources().parentalLock = m_parental;
    library.history().setFilePicker(&VideoFilePicker::instance());
    library.onSyncableChange = [this](bool urgent) { m_autoSync->scheduleAutoSync(urgent); };
    // The library holds this prompt itself and may be gone by the time the dialog is answered, so
    // it is passed on as a weak pointer.
    QPointer<LibraryProvider> guarded(&library);
    library.sources().torrentVpnTipPrompt = [this, guarded] { return promptTorrentVpnTip(guarded.data()); };
}

// A switch comes here twice for the same library, at the swap and again in retireLibrary(). That
// works because clearing a hook that is already empty changes nothing, and anything added here has
// to keep to that.
void ZelvAppState::unwireLibrary(LibraryProvider& library) {
    library.onSyncableChange = {};
    library.vod().locale().catalogLocaleResolver = {};
    library.vod().locale().preferredContentLangsResolver = {};
    library.sources().torrentVpnTipPrompt = {};
    library.history().setFilePicker(nullptr);
}

// The result says whether the torrent goes ahead: it is false when the user chose to open the
// settings, and true in the other cases, a vanished state object included. Once a dialog has been
// answered the tip is marked as seen, whatever the answer, provided the state and the library
// still stand.
QCoro::Task<bool> ZelvAppState::promptTorrentVpnTip(LibraryProvider* library) {
    const LivenessToken alive = m_liveness.token();
    QPointer<LibraryProvider> guarded(library);
    co_await m_linkFlows->waitForNavigatorReady();
    // No view to ask in: the torrent goes ahead and the tip stays unseen.
    if (!alive || m_disposed || !m_presenter->hasContext()) co_return true;
    const TorrentPrivacyTipResult answer = co_await showTorrentPrivacyTipDialog(*m_presenter);
    if (!alive) co_return true;
    if (guarded) co_await guarded->sources().markTorrentVpnTipSeen();
    if (answer != TorrentPrivacyTipResult::openSettings) co_return true;
    if (alive && !m_disposed && m_presenter->hasContext()) m_router->go(QStringLiteral("/settings/network"));
    co_return false;
}

// The cold-start sync waits for a fixed delay, for the home screen to settle and for a second
// delay, and stops if the state or the library has gone meanwhile. A switch during the wait also
// ends it, since runSwitchAfter() has a sync and a tracker offer of its own. The offer comes after
// the sync, and is made with auto-sync turned off too.
QCoro::Task<> ZelvAppState::startSync() {
    const LivenessToken alive = m_liveness.token();
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::system();
    co_await timers.sleep(kColdSyncDelay);
    if (!alive || m_disposed || !m_library) co_return;
    QPointer<LibraryProvider> library(m_library.get());
    co_await library->waitUntilHomeRevealSettled();
    if (!alive || m_disposed) co_return;
    co_await timers.sleep(kColdSyncAfterReveal);
    if (!alive || m_disposed || !library || library != m_library.get()) co_return;
    // The profile provider read the sync settings with the profiles.
    if (m_profiles->autoSyncEnabled()) {
        // This affects the log text alone. runProfileSync() tests the playback again and decides
        // for itself whether the run just pushes.
        ZelvLog::i(u"sync", library->playbackActive()
                                ? QStringLiteral("auto-sync start reason=cold-start-after-reveal (push-only)")
                                : QStringLiteral("auto-sync start reason=cold-start-after-reveal"));
        co_await m_autoSync->syncNow();
        if (!alive || m_disposed) co_return;
    }
    if (m_options.lifecycle.offerTrackerLinkPrompt) m_options.lifecycle.offerTrackerLinkPrompt();
}

// Called from start() once a library is open; later libraries go through replacePlayback()
// instead. The playback is bound first, because the presence and the tray both read m_playback
// when they have started.
void ZelvAppState::attachLibraryServices() {
    m_linkLibrary->follow(m_library.get());
    bindPlayback();
    m_serviceScope.start(startDiscordPresence(), [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("presence start failed"), errorText(error));
    });
    m_serviceScope.start(startDesktopTray(), [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("tray start failed"), errorText(error));
    });
}

// Makes the playback for whatever m_library is now, so the library has to be in place before this
// is called. The connections are collected in m_playbackListeners because one of them hangs on the
// locale, which outlives the playback: left alone, it would add up with each switch.
void ZelvAppState::bindPlayback() {
    m_playback = composePlayback(*m_library);
    m_playback->setCaptionStyle(m_captions.get());
    m_playback->transport().setDesktopWindow(&m_desktopWindow);
    m_playback->setPipService(std::make_unique<PipService>(&m_desktopWindow, !TvPlatform::isTvShell()));
    m_multiView->attachPlayback(m_playback.get());
    // The tracks judge "my own language" by the interface's, and follow a change of it.
    m_playback->tracks().setInterfaceLanguage(m_locale->effectiveLanguageCode());
    m_playbackListeners << connect(m_locale.get(), &ChangeNotifier::changed, this, [this] {
        if (m_playback) m_playback->tracks().setInterfaceLanguage(m_locale->effectiveLanguageCode());
    });
    m_playbackListeners << connect(m_playback.get(), &ChangeNotifier::changed, this, [this] {
        if (m_playback) m_discord->sync(m_playback.get());
    });
    // The starting point for onPlaybackForSync(), set before its listener is connected, so the
    // first notification is compared with the real state.
    m_playbackActiveForSync = m_playback->hasCurrentItem();
    m_playbackListeners << connect(m_playback.get(), &ChangeNotifier::changed, this,
                                   [this] { onPlaybackForSync(); });
    m_serviceScope.start(prewarmPlaybackEngine(), [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("engine prewarm failed"), errorText(error));
    });
    Q_EMIT playbackChanged();
}

// Prepares the player engine once the home screen has settled and a further delay has passed.
// Playback and library are held weakly, as a switch may delete both during the waits; the final
// comparison with m_playback also catches a playback that still exists but has been replaced.
QCoro::Task<> ZelvAppState::prewarmPlaybackEngine() {
    const LivenessToken alive = m_liveness.token();
    QPointer<PlaybackProvider> playback(m_playback.get());
    QPointer<LibraryProvider> library(m_library.get());
    if (!library) co_return;
    co_await library->waitUntilHomeRevealSettled();
    if (!alive || m_disposed) co_return;
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::system();
    co_await timers.sleep(kEnginePrewarmAfterReveal);
    // A profile switch since made another playback, which prewarms its own.
    if (!alive || m_disposed || !playback || playback != m_playback.get()) co_return;
    playback->prewarmEngine();
}

// The listeners go first, so the last notifications of the closing session reach neither the
// presence nor the sync logic. m_library must already be the new library, because bindPlayback()
// reads it, while the caller still keeps the old one alive for the old playback's dispose().
void ZelvAppState::replacePlayback() {
    // The old session goes with the old library, while that library still stands.
    for (const QMetaObject::Connection& c : std::as_const(m_playbackListeners))
        disconnect(c);
    m_playbackListeners.clear();
    if (m_playback) m_playback->dispose();
    m_playback.reset();
    bindPlayback();
    // A new profile never starts in multi-view.
    m_multiView->exit();
    // The presence and the tray were last given the old playback, which no longer exists, so both
    // are handed the new one.
    m_discord->sync(m_playback.get());
    m_tray->bindPlayback(m_playback.get());
}

// The playback is read after the wait, so a switch made while the presence was starting doesn't
// leave it with the one before.
QCoro::Task<> ZelvAppState::startDiscordPresence() {
    const LivenessToken alive = m_liveness.token();
    co_await m_discord->start();
    if (!alive || m_disposed) co_return;
    m_discord->sync(m_playback.get());
}

QCoro::Task<> ZelvAppState::startDesktopTray() {
    const LivenessToken alive = m_liveness.token();
    // The quit that awaits the final flushes, as closing the window does.
    std::function<QCoro::Task<>()> quit = m_options.quit;
    // With no quit in the options the tray still gets a callable one, which completes without
    // doing anything.
    if (!quit) quit = [] { return nothingToDo(); };
    // The callback carries a token of its own: a tray from the options isn't owned here and may
    // call after this object has gone.
    co_await m_tray->start(quit, [this, alive] {
        if (alive && !m_disposed) m_router->go(QStringLiteral("/settings/general"));
    });
    if (!alive || m_disposed) co_return;
    m_tray->bindPlayback(m_playback.get());
    refreshTrayLabels();
}

// The labels need the presenter's translations, and those need a window. Until there is one this
// puts itself off: to the QML presenter's readyChanged, or with another presenter to the next
// frame, repeated until a context exists. Language changes come through here too, so it may run
// many times.
void ZelvAppState::refreshTrayLabels() {
    if (m_disposed || !m_tray) return;
    if (!m_presenter->hasContext()) {
        // The root window says when it is there; asking for frames until then would keep a
        // window that never shows pages (the start-up error) drawing.
        if (m_qmlPresenter) {
            // Single-shot ends the connection after the first signal, and unique keeps repeated
            // calls during the wait, such as language changes, from stacking up more of them.
            connect(m_qmlPresenter.get(), &QmlDialogPresenter::readyChanged, this,
                    &ZelvAppState::refreshTrayLabels,
                    Qt::ConnectionType(Qt::SingleShotConnection | Qt::UniqueConnection));
            return;
        }
        const LivenessToken alive = m_liveness.token();
        FrameScheduler::current().callAfterNextFrame([this, alive] {
            if (alive) refreshTrayLabels();
        });
        return;
    }
    const AppLocalizations& l10n = m_presenter->l10n();
    m_serviceScope.start(m_tray->setLabels({.open = l10n.trayOpenApp(),
                                            .pause = l10n.pause(),
                                            .quit = l10n.trayQuit(),
                                            .resume = l10n.resume(),
                                            .settings = l10n.navSettings()}));
}

void ZelvAppState::consumeInitialDeepLink() {
    if (m_disposed) return;
    m_linkScope.start(m_linkFlows->consumeInitialDeepLink(
        std::nullopt, *m_windowsProtocol, m_options.openedViaExternalDeepLink, m_options.initialRoute));
}

void ZelvAppState::startUpdatePrompt() {
    if (m_disposed) return;
    m_serviceScope.start(m_prompts->maybePromptForAppUpdate());
}

// During a manual sync both focus and blur are ignored, so the library keeps the active state it
// had when the sync began to hold it. Without a library there is nothing to tell.
void ZelvAppState::onWindowFocus() {
    if (m_disposed || !m_library) return;
    if (m_library->shouldHoldDesktopFocusForSync()) {
        HwndSyncTrace::noteDesktop(QStringLiteral("focus-ignored-manual-sync"));
        return;
    }
    m_library->setDesktopShellActive(true);
}

// A blur that is let through goes to the library and then to the playback; one that is ignored
// reaches neither.
void ZelvAppState::onWindowBlur() {
    if (m_disposed || !m_library) return;
    if (m_library->shouldHoldDesktopFocusForSync()) {
        ZelvLog::i(QStringLiteral("desktop"),
                   QStringLiteral("ignore blur during manual sync (no focus() reclaim)"));
        HwndSyncTrace::noteDesktop(QStringLiteral("blur-ignored-manual-sync"));
        return;
    }
    m_library->setDesktopShellActive(false);
    if (m_playback) m_playback->onDesktopShellBlurred();
}

// Called from dispose() after the pending sync was pushed and before the libraries close. This
// object is disconnected from the locale and the lock before each is disposed, so their last
// signals run no handler here. The services are disposed but not deleted, which keeps pointers to
// them valid until the destructor.
void ZelvAppState::disposeServices() {
    const auto logFailure = [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("service dispose failed"), errorText(error));
    };
    disconnect(m_locale.get(), nullptr, this, nullptr);
    m_locale->dispose();
    disconnect(m_parental.get(), nullptr, this, nullptr);
    m_parental->dispose();
    m_updates->dispose();
    m_captions->dispose();
    m_sports->dispose();
    m_multiView->dispose();
    for (const QMetaObject::Connection& c : std::as_const(m_playbackListeners))
        disconnect(c);
    m_playbackListeners.clear();
    // Not awaited: neither holds anything the quit must keep.
    m_serviceScope.start(m_discord->dispose(), logFailure);
    m_serviceScope.start(m_tray->dispose(), logFailure);
    if (m_playback) m_playback->dispose();
    // The library outlives the locale it read from.
    if (m_library) unwireLibrary(*m_library);
}

void ZelvAppState::noteCurrentRoute() {
    const QString path = m_router->currentPath();
    // The jank lines print this route by default; an empty path is noted as "/" so that they still
    // name one.
    ZelvLog::currentRoute = path.isEmpty() ? QStringLiteral("/") : path;
}

// ---- lifecycle, profile switch and restore ----

bool ZelvAppState::didPushRouteInformation(const QString& location) {
    const QUrl url(location);
    // The same three kinds of address that captureLaunchLink() accepts at launch, files aside.
    // False leaves the location to the caller.
    if (!isExternalDeepLink(url) && !isZelvAddSourceLink(url) && !isZelvPairLink(url)) return false;
    handleExternalDeepLink(url.toString());
    return true;
}

// With no library open the image caches are emptied all the same.
void ZelvAppState::didHaveMemoryPressure() {
    ZelvMemory::handleMemoryPressure(DecodedImageCache::instance(), [this] {
        if (m_library) m_library->dropTransientMemoryCaches();
    });
}

// Shared by start() and a switch. The wiring happens before the first wait, and a bootstrap hook
// from the options replaces the library's own start but not the wiring.
QCoro::Task<> ZelvAppState::bootstrapLibrary(LibraryProvider& library) {
    const LivenessToken alive = m_liveness.token();
    // Before anything can change: a change in the old profile's library never syncs this one.
    wireLibrary(library);
    if (m_options.lifecycle.bootstrapLibrary) {
        co_await m_options.lifecycle.bootstrapLibrary(library);
        co_return;
    }
    co_await library.startup().bootstrap();
}

// A store made for the moment supplies the profile's folder, so the snapshot can be read before
// that profile's library is opened. An empty id reads the default profile.
QCoro::Task<std::optional<HomeShelfSnapshot>> ZelvAppState::loadHomeShelfSnapshot(QString profileId) {
    try {
        LibraryStore store(profileId.isEmpty() ? LibraryStore::kDefaultProfileId : profileId);
        const QString folder = co_await store.profileDirectory();
        co_return HomeShelfSnapshotFile([folder] { return folder; }).load();
    } catch (...) {
        // Only a head start: the home screen starts empty.
        co_return std::nullopt;
    }
}

// On a switch from A to B and straight back to A, the first library of A may still be flushing;
// opening the second one waits for that, or it would read the state before the last writes. The
// result is null when the state object went away during the wait, so callers test it before use.
QCoro::Task<std::unique_ptr<LibraryProvider>>
ZelvAppState::openLibrary(QString profileId, std::optional<HomeShelfSnapshot> snapshot) {
    const LivenessToken alive = m_liveness.token();
    // The last writes of this profile's previous library land before a new one reads them.
    if (const auto retiring = m_retiring.value(profileId)) {
        try {
            co_await retiring->flushed;
        } catch (...) {
            // Logged where it failed; the new library reads what was stored.
        }
        if (!alive) co_return std::unique_ptr<LibraryProvider>();
    }
    co_return co_await m_options.createLibrary(profileId, std::move(snapshot));
}

// Takes the library over and records it under its profile's id, with a task that openLibrary() and
// dispose() can await. The flush begins when the entry's frame completes: by the callback set
// below after the next frame, or earlier by dispose() at quit.
void ZelvAppState::retireLibrary(std::unique_ptr<LibraryProvider> library) {
    if (!library) return;
    unwireLibrary(*library);
    const QString profileId = library->profileId();
    auto retiring = std::make_shared<Retiring>();
    // Disposed after the next frame, so the screens have let go of it; the object lives until
    // its final flush is done. Runs on without the state object (quit awaits it).
    std::shared_ptr<LibraryProvider> old(std::move(library));
    // Captures nothing: the library and the entry are parameters, so the coroutine's frame holds
    // both until the flush has ended, whatever happens to this object.
    auto run = [](std::shared_ptr<LibraryProvider> lib, std::shared_ptr<Retiring> r) -> QCoro::Task<> {
        co_await r->frame;
        try {
            co_await lib->dispose();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("flush of the previous profile's library failed"),
                       errorText(std::current_exception()));
        }
    };
    // Shared, because several may wait for the same flush: the forgetting coroutine below, an
    // opening of the same profile, and the quit.
    retiring->flushed = SharedTask<>(run(old, retiring));
    FrameScheduler::current().callAfterNextFrame([retiring] { retiring->frame.complete(); });
    m_retiring.insert(profileId, retiring);
    // Forgotten once flushed (unless a later switch left that profile again meanwhile).
    auto forget = [](ZelvAppState* self, LivenessToken alive, QString id,
                     std::shared_ptr<Retiring> r) -> QCoro::Task<> {
        try {
            co_await r->flushed;
        } catch (...) {
        }
        // self is a plain pointer, so the token is tested before the map is touched.
        if (alive && self->m_retiring.value(id) == r) self->m_retiring.remove(id);
    };
    m_retireScope.start(forget(this, m_liveness.token(), profileId, retiring));
}

ScreenBrightness* ZelvAppState::brightness() const {
    // Only a player needs it: no bus connection at start-up.
    if (!m_brightness) m_brightness = ScreenBrightness::forHost();
    return m_brightness.get();
}

QObject* ZelvAppState::trackerLinkOfferObject() const {
    return m_welcomeTrackerOffer.get();
}

QObject* ZelvAppState::pairingObject() const {
    return m_pairing.get();
}

QObject* ZelvAppState::updatesObject() const {
    return m_updates.get();
}

QObject* ZelvAppState::sportsObject() const {
    return m_sports.get();
}

// Each call waits for the task the one before has stored and stores its own in turn, so switches
// asked for in quick succession run in order. If A is running and B and C are asked for, C waits
// for B, and B for A.
QCoro::Task<> ZelvAppState::switchProfile(Profile profile, bool goHome, bool pinVerified) {
    const SharedTask<> previous = m_switchInFlight;
    const bool queued = previous.isValid() && !previous.isCompleted();
    m_switchInFlight = SharedTask<>(
        runSwitchAfter(queued ? previous : SharedTask<>(), std::move(profile), goHome, pinVerified));
    // Awaited through a copy, since a later call may replace the member while this one waits.
    const SharedTask<> run = m_switchInFlight;
    co_await run;
}

// Unlocks and activates the profile, binds the services to it and opens its library while the old
// one is still current; then it swaps, bootstraps, retires the old library and syncs. Between
// taking the old library out of m_library and announcing the new one there is no wait, so no other
// coroutine finds the member empty. A wait added there would break that.
QCoro::Task<> ZelvAppState::runSwitchAfter(SharedTask<> previous, Profile profile, bool goHome,
                                           bool pinVerified) {
    const LivenessToken alive = m_liveness.token();
    if (previous.isValid()) {
        try {
            co_await previous;
        } catch (...) {
            // That switch's caller has its error; this one goes on.
        }
        if (!alive || m_disposed) co_return;
    }
    const QString currentId = m_library ? m_library->profileId() : m_profiles->activeProfileId();
    // Choosing the profile that is already open loads nothing, but a PIN that was just checked
    // still counts as its unlock.
    if (profile.id() == currentId) {
        if (pinVerified) m_profiles->markProfileUnlocked();
        co_return;
    }
    if (!pinVerified && m_profiles->isProfileLocked(profile.id())) {
        // Without a window to ask on nothing changes.
        if (!m_options.lifecycle.unlockProfile) co_return;
        const bool unlocked = co_await m_options.lifecycle.unlockProfile(profile);
        if (!alive || m_disposed || !unlocked) co_return;
    }
    co_await m_profiles->setActiveProfile(profile);
    if (!alive || m_disposed) co_return;
    if (m_options.lifecycle.stopPlayback) {
        co_await m_options.lifecycle.stopPlayback();
        if (!alive || m_disposed) co_return;
    }
    try {
        // The new profile's lock hides all it can until it has read that profile's settings.
        co_await m_parental->bindProfile(profile.id());
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("parental lock load failed"), errorText(std::current_exception()));
    }
    if (!alive || m_disposed) co_return;
    // A failure to load the captions, like one of the lock above or the sports follows below, is
    // logged and the switch goes on; the token and the disposed flag are tested after each,
    // whether it failed or not.
    try {
        co_await m_captions->bindProfile(profile.id());
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("caption style load failed"), errorText(std::current_exception()));
    }
    if (!alive || m_disposed) co_return;
    try {
        co_await m_sports->bindProfile(profile.id());
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("sports follows load failed"), errorText(std::current_exception()));
    }
    if (!alive || m_disposed) co_return;
    if (m_options.lifecycle.bindProfile) {
        co_await m_options.lifecycle.bindProfile(profile.id());
        if (!alive || m_disposed) co_return;
    }
    const QString profileId = profile.id().isEmpty() ? Profile::kDefaultId : profile.id();
    std::optional<HomeShelfSnapshot> snapshot = co_await loadHomeShelfSnapshot(profileId);
    if (!alive || m_disposed) co_return;
    std::unique_ptr<LibraryProvider> next = co_await openLibrary(profileId, std::move(snapshot));
    if (!alive || m_disposed) {
        // The new library was never put into m_library, so it is closed here; the old one is still
        // in its place.
        if (next) co_await next->dispose();
        co_return;
    }
    // The old library stays alive, untouched, until after the new one's bootstrap.
    std::unique_ptr<LibraryProvider> old = std::move(m_library);
    // Done before the new library is wired, so a late change in the old one can't schedule a sync
    // that would then run on the new profile.
    if (old) unwireLibrary(*old);
    m_library = std::move(next);
    ++m_libraryGeneration;
    // There is a playback once start() has attached the services; before that there is none to
    // replace.
    if (m_playback) replacePlayback();
    // Loading until its bootstrap is done: the router redirects nothing meanwhile.
    m_loading = true;
    Q_EMIT loadingChanged();
    if (m_options.lifecycle.libraryReplaced) m_options.lifecycle.libraryReplaced(*m_library);
    m_routerRefresh->attach(m_library.get(), [this] {
        return RouterFlags{.loading = m_loading, .onboarded = onboardingCompleted()};
    });
    // The old library is still held by the local variable here, so screens that show it can leave
    // for the new one before it is let go.
    if (goHome) m_router->go(QStringLiteral("/home"));
    Q_EMIT libraryChanged();
    // The error is kept and thrown again further down. Thrown at once, it would leave the loading
    // flag set and skip the orderly retirement of the old library. When it is rethrown, the caller
    // gets it, and the router refresh, the sync and the tracker offer are left out.
    std::exception_ptr bootError;
    try {
        co_await bootstrapLibrary(*m_library);
    } catch (...) {
        bootError = std::current_exception();
        ZelvLog::e(kTag, u"library start failed after switching to " + profileId, errorText(bootError));
    }
    // A failing bootstrap still lets the old objects go.
    if (alive) {
        retireLibrary(std::move(old));
    } else if (old) {
        old.release()->deleteLater(); // its destructor starts the final flush
    }
    if (alive) {
        m_loading = false;
        Q_EMIT loadingChanged();
    }
    if (bootError) std::rethrow_exception(bootError);
    if (!alive || m_disposed) co_return;
    // While loading was set the router held its redirects back, so it is asked again now.
    m_router->refresh();
    // Whatever sync-on-open says: the new profile's remote state is fetched.
    if (m_profiles->syncConfigured()) {
        co_await m_autoSync->syncNow();
        if (!alive || m_disposed) co_return;
    }
    if (goHome && m_options.lifecycle.offerTrackerLinkPrompt) m_options.lifecycle.offerTrackerLinkPrompt();
}

// Adopts a remote profile as a local one and fetches its data, either by a sync, if it is the open
// profile, or by a switch to it. Onboarding is then completed on the library that is open at the
// end. The switch is asked for without going home, so the current route is kept.
QCoro::Task<> ZelvAppState::restoreProfile(RemoteProfileEntry entry) {
    const LivenessToken alive = m_liveness.token();
    // Copied before the first wait, so settings changed while the PIN is being asked don't affect
    // this restore.
    const std::optional<SyncSettings> settings = m_profiles->configuredSyncSettings();
    // A profile already here behind its own PIN is restored only once that PIN is entered.
    bool pinVerified = false;
    for (const Profile& present : m_profiles->profiles()) {
        if (present.id() != entry.id || !m_profiles->isProfileLocked(present.id())) continue;
        // The active profile, once unlocked, isn't asked for its PIN a second time.
        if (present.id() == m_profiles->activeProfileId() && !m_profiles->needsProfileUnlock()) break;
        if (!m_options.lifecycle.unlockProfile) co_return;
        // Passed on to switchProfile(), which would otherwise ask for the same PIN again.
        pinVerified = co_await m_options.lifecycle.unlockProfile(present);
        if (!alive || m_disposed || !pinVerified) co_return;
        break;
    }
    const Profile profile = co_await m_profiles->adoptRemoteProfile(std::move(entry), settings);
    if (!alive || m_disposed) co_return;
    // switchProfile() returns without a sync for the profile that is already open, so that case
    // has to sync here.
    if (m_library && profile.id() == m_library->profileId()) {
        co_await m_autoSync->syncNow();
    } else {
        co_await switchProfile(profile, false, pinVerified);
    }
    if (!alive || m_disposed || !m_library) co_return;
    co_await m_library->completeOnboarding();
}

// One sync run: flush the library's writes, exchange them with the remote side, then reload the
// changed sections. During playback the run just pushes, and applying what changed is put off
// until the playback ends. Without a library there is nothing to flush or reload, so the profiles
// are synced alone.
QCoro::Task<> ZelvAppState::runProfileSync(SyncFlags flags) {
    const LivenessToken alive = m_liveness.token();
    if (!m_library) {
        co_await m_profiles->syncChangingLocal(true);
        co_return;
    }
    // Marks the library this run began with. A switch raises the member, and the comparison then
    // fails even if the new library happens to get the old one's address.
    const int generation = m_libraryGeneration;
    LibraryProvider* library = m_library.get();
    if (!flags.skipRevealWait) {
        co_await library->waitUntilHomeRevealSettled();
        if (!alive || m_disposed || generation != m_libraryGeneration) co_return;
    }
    // A run that skips the reveal wait is a full one even while something plays; for the others,
    // active playback turns the run into a push.
    const bool pushOnly = !flags.skipRevealWait && library->playbackActive();
    if (pushOnly) ZelvLog::i(u"sync", QStringLiteral("auto-sync start reason=playback-push"));
    const Clock& clock = (m_options.timers ? *m_options.timers : TimerSource::system()).clock();
    const int64_t started = clock.monotonicMicros();
    co_await library->flushPendingWrites();
    if (!alive) co_return;
    const int64_t flushMs = elapsedMs(clock, started);
    const bool changed = co_await m_profiles->syncChangingLocal(!pushOnly);
    if (!alive) co_return;
    // Both figures count from the same start: with 120 ms at the end of the flush and 500 ms now,
    // the sync took 380.
    const int64_t syncMs = elapsedMs(clock, started) - flushMs;
    const QString head = QStringLiteral("syncNow finished in ");
    // The total is measured when the line is written, so it includes the reload that the last
    // figure gives by itself.
    const auto finished = [&](int64_t reloadMs, bool skippedForPlayback) {
        ZelvLog::i(u"sync", head + QString::number(elapsedMs(clock, started)) + u"ms changed=" +
                                (changed ? u"true" : u"false") + u" flushMs=" + QString::number(flushMs) +
                                u" syncMs=" + QString::number(syncMs) + u" reloadAfterSync=" +
                                QString::number(reloadMs) + u"ms" +
                                (skippedForPlayback ? u" apply=skip-playback" : u""));
    };
    if (pushOnly) {
        if (changed) {
            // Something changed but wasn't applied. If the same library still plays, the flag
            // makes onPlaybackEnded() schedule the run that applies it. If the playback ended
            // during the push, that call has already come and found no flag, so the run is
            // scheduled here. A switch in the meantime counts as an end too.
            const bool stillPlaying = generation == m_libraryGeneration && m_library->playbackActive();
            if (!stillPlaying) {
                ZelvLog::i(u"sync",
                           QStringLiteral("auto-sync schedule reason=playback-ended-during-push (apply)"));
                m_autoSync->scheduleAutoSync(true);
            } else {
                m_applyAfterPlayback = true;
            }
        }
        finished(0, true);
        co_return;
    }
    // Stays 0 in the summary line when nothing was reloaded.
    int64_t reloadMs = 0;
    // A sync that finishes after a profile switch reloads nothing into the new profile's library.
    if (changed && !m_disposed && generation == m_libraryGeneration && !flags.skipReload) {
        const int64_t reloadStart = clock.monotonicMicros();
        // Taken once, before the waits, so the library and the caption and sports stores reload by
        // the same list.
        const QStringList sections = m_profiles->lastChangedSections();
        if (m_options.lifecycle.reloadAfterSync)
            co_await m_options.lifecycle.reloadAfterSync(*library, sections);
        else
            co_await library->startup().reloadAfterSync(sections);
        if (!alive) co_return;
        co_await reloadSyncedAuxiliaryPrefs(sections);
        if (!alive) co_return;
        reloadMs = elapsedMs(clock, reloadStart);
        ZelvLog::i(u"sync", u"reloadAfterSync in " + QString::number(reloadMs) + u"ms");
    }
    finished(reloadMs, false);
}

// The playback notifies of many kinds of change. This picks out the one step from an open item to
// none, by comparing with the state seen last, and ignores the rest.
void ZelvAppState::onPlaybackForSync() {
    const bool active = m_playback && m_playback->hasCurrentItem();
    if (m_playbackActiveForSync && !active) onPlaybackEnded();
    m_playbackActiveForSync = active;
}

void ZelvAppState::onPlaybackEnded() {
    if (!m_applyAfterPlayback || m_disposed) return;
    // Cleared before scheduling, so one finished push leads to one applying run, however many
    // playbacks end afterwards.
    m_applyAfterPlayback = false;
    ZelvLog::i(u"sync", QStringLiteral("auto-sync schedule reason=playback-ended (apply)"));
    m_autoSync->scheduleAutoSync(true);
}

// The caption style and the sports follows belong to this object and not to the library, so the
// library's own reload doesn't reach them. Each has its own error handling: a failure in the
// captions is logged and the sports follows are still reloaded. Section names other than these two
// are ignored here.
QCoro::Task<> ZelvAppState::reloadSyncedAuxiliaryPrefs(QStringList sections) {
    // An empty list stands for every section.
    const bool all = sections.isEmpty();
    const LivenessToken alive = m_liveness.token();
    if (all || sections.contains(QStringLiteral("captionStyle"))) {
        try {
            co_await m_captions->reloadFromStore();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("caption style reload failed"),
                       errorText(std::current_exception()));
        }
        if (!alive || m_disposed) co_return;
    }
    if (all || sections.contains(QStringLiteral("sportsFollows"))) {
        try {
            co_await m_sports->reloadFromStore();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("sports follows reload failed"),
                       errorText(std::current_exception()));
        }
        if (!alive || m_disposed) co_return;
        if (m_options.lifecycle.reloadSportsFollows) co_await m_options.lifecycle.reloadSportsFollows();
    }
}

} // namespace zelv
