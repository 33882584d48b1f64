#include "app/zelv_app_state.h"

#include "app/desktop/tray_service.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include <QGuiApplication>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("app");

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<> nothingToDo() {
    co_return;
}

} // namespace

ZelvAppState::ZelvAppState(std::shared_ptr<ProfileProvider> profiles, ZelvAppStateOptions options,
                           QObject* parent)
    : QObject(parent), m_profiles(std::move(profiles)), m_options(std::move(options)) {
    if (!m_options.createLibrary)
        m_options.createLibrary = [](QString profileId) {
            return LibraryProvider::create(profileId, std::nullopt);
        };
    createServices();
    // The refresh first, then the router (it reads the link flag), then its listener.
    m_routerRefresh = std::make_unique<RouterRefresh>();
    m_router = std::make_unique<ZelvRouter>(*this, m_options.initialRoute);
    connect(m_routerRefresh.get(), &RouterRefresh::refreshNeeded, m_router.get(), &ZelvRouter::refresh);
    connect(m_router.get(), &ZelvRouter::changed, this, &ZelvAppState::noteCurrentRoute);
    noteCurrentRoute();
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

    m_autoSync = std::make_unique<ProfileAutoSync>(
        m_options.timers ? *m_options.timers : TimerSource::system(),
        ProfileAutoSyncHooks{.enabled = [this] { return m_profiles->autoSyncEnabled(); },
                             .lastSyncAt = [this] { return m_profiles->lastSyncAt(); },
                             .runSync = [this]() -> QCoro::Task<> {
                                 const LivenessToken alive = m_liveness.token();
                                 if (m_library) co_await m_library->flushPendingWrites();
                                 if (!alive) co_return;
                                 co_await m_profiles->syncNow();
                             }});
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ZelvAppState::onApplicationStateChanged);
}

void ZelvAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (m_disposed) return;
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        if (m_suspended) return;
        m_suspended = true;
        m_autoSync->onSuspended();
        if (m_library) m_library->setAppForeground(false);
    } else if (state == Qt::ApplicationActive) {
        const bool wasSuspended = m_suspended;
        m_suspended = false;
        if (m_library) m_library->setAppForeground(true);
        m_autoSync->onResumed(wasSuspended);
    }
}

ZelvAppState::~ZelvAppState() {
    m_liveness.kill();
    ZelvLog::currentRoute.reset();
}

QCoro::Task<> ZelvAppState::start() {
    const LivenessToken alive = m_liveness.token();
    try {
        QString profileId = m_profiles->activeProfileId();
        if (profileId.isEmpty()) profileId = QStringLiteral("default");
        auto library = co_await m_options.createLibrary(profileId);
        if (!alive || m_disposed) {
            if (library) co_await library->dispose();
            co_return;
        }
        m_library = std::move(library);
        const bool onboarded = co_await m_library->store().loadOnboardingCompleted();
        if (!alive || m_disposed) co_return;
        m_library->setOnboardingCompleted(onboarded);
        m_library->onSyncableChange = [this](bool urgent) { m_autoSync->scheduleAutoSync(urgent); };
    } catch (...) {
        const QString message = describe(std::current_exception());
        ZelvLog::e(kTag, QStringLiteral("library start failed"), message);
        if (!alive) co_return;
        setStartupError(message);
    }
    if (!alive || m_disposed) co_return;
    if (m_library) attachLibraryServices();
    m_loading = false;
    Q_EMIT loadingChanged();
    m_routerRefresh->attach(m_library.get(), [this] {
        return RouterFlags{.loading = m_loading, .onboarded = onboardingCompleted()};
    });
}

QCoro::Task<> ZelvAppState::dispose() {
    if (m_disposed) co_return;
    m_disposed = true;
    disconnect(m_router.get(), &ZelvRouter::changed, this, &ZelvAppState::noteCurrentRoute);
    m_routerRefresh->detach();
    m_autoSync->cancelScheduled();
    disposeServices();
    // The library's final flush and then the preference store's: nothing written before quit is lost.
    if (m_library) {
        try {
            co_await m_library->dispose();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("library flush at quit failed"),
                       describe(std::current_exception()));
        }
    }
    if (auto prefs = PreferenceStore::currentInstance()) {
        try {
            co_await prefs->flush();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("preference flush at quit failed"),
                       describe(std::current_exception()));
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

bool ZelvAppState::parentalAllows(const MediaItem& item) const {
    return !m_parental || m_parental->allows(item);
}

// ---- state objects, services and link flows ----

void ZelvAppState::createServices() {
    AppServices& services = m_options.services;
    services.fillNullFactories();
    QString profileId = m_profiles->activeProfileId();
    if (profileId.isEmpty()) profileId = QStringLiteral("default");

    if (services.discord) {
        m_discord = services.discord;
    } else {
        m_ownDiscord = std::make_unique<NullDiscordPresenceService>();
        m_discord = m_ownDiscord.get();
    }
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
    m_ownParsers = std::make_unique<NullDeepLinkParsers>();
    m_ownPairClient = std::make_unique<NullDevicePairClient>();

    // The locale first: the presence follows it and the tray labels come from it.
    m_locale = std::make_unique<LocaleController>(m_options.localization ? *m_options.localization
                                                                         : uiLocalization());
    m_discord->bindLocale(m_locale.get());
    connect(m_locale.get(), &ChangeNotifier::changed, this, &ZelvAppState::refreshTrayLabels);

    m_parental = services.createParental(profileId);
    connect(m_parental.get(), &ChangeNotifier::changed, this, [this] {
        if (m_library) m_library->notifyListeners();
    });
    m_serviceScope.start(m_parental->load(), [](std::exception_ptr error) {
        ZelvLog::e(kTag, QStringLiteral("parental lock load failed"), describe(error));
    });

    const auto scheduleSync = [this] {
        if (m_autoSync) m_autoSync->scheduleAutoSync(false);
    };
    m_sports = services.createSports(profileId, scheduleSync);
    m_serviceScope.start(m_sports->bootstrap(), [](std::exception_ptr error) {
        ZelvLog::e(kTag, QStringLiteral("sports bootstrap failed"), describe(error));
    });
    m_multiView = services.createMultiView();
    m_captions = services.createCaptions(profileId, scheduleSync);
    m_updates = services.createUpdates();
}

void ZelvAppState::attachLibraryServices() {
    // The library reads the locale at each call, so a language change needs no rewiring.
    m_library->catalogLanguage = [this]() -> std::optional<QString> {
        if (!m_locale) return std::nullopt;
        return m_locale->effectiveLanguageCode();
    };
    m_linkLibrary->follow(m_library.get());

    m_playback = m_options.services.createPlayback(*m_library);
    m_multiView->attachPlayback(m_playback.get());
    m_playbackListeners << connect(m_playback.get(), &ChangeNotifier::changed, this, [this] {
        if (m_playback) m_discord->sync(m_playback.get());
    });
    m_serviceScope.start(startDiscordPresence(), [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("presence start failed"), describe(error));
    });
    m_serviceScope.start(startDesktopTray(), [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("tray start failed"), describe(error));
    });
}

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
    if (!quit) quit = [] { return nothingToDo(); };
    co_await m_tray->start(quit, [this, alive] {
        if (alive && !m_disposed) m_router->go(QStringLiteral("/settings/general"));
    });
    if (!alive || m_disposed) co_return;
    m_tray->bindPlayback(m_playback.get());
    refreshTrayLabels();
}

void ZelvAppState::refreshTrayLabels() {
    if (m_disposed || !m_tray) return;
    if (!m_presenter->hasContext()) {
        // The root window says when it is there; asking for frames until then would keep a
        // window that never shows pages (the start-up error) drawing.
        if (m_qmlPresenter) {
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

void ZelvAppState::onWindowFocus() {
    if (m_disposed || !m_library) return;
    if (m_library->shouldHoldDesktopFocusForSync()) return;
    m_library->setDesktopShellActive(true);
}

void ZelvAppState::onWindowBlur() {
    if (m_disposed || !m_library) return;
    if (m_library->shouldHoldDesktopFocusForSync()) {
        ZelvLog::i(QStringLiteral("desktop"),
                   QStringLiteral("ignore blur during manual sync (no focus() reclaim)"));
        return;
    }
    m_library->setDesktopShellActive(false);
    if (m_playback) m_playback->onDesktopShellBlurred();
}

void ZelvAppState::disposeServices() {
    const auto logFailure = [](std::exception_ptr error) {
        ZelvLog::w(kTag, QStringLiteral("service dispose failed"), describe(error));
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
    if (m_library) {
        m_library->onSyncableChange = {};
        m_library->catalogLanguage = {};
    }
}

void ZelvAppState::noteCurrentRoute() {
    const QString path = m_router->currentPath();
    ZelvLog::currentRoute = path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace zelv
