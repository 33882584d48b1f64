#include "app/zelv_app_state.h"

#include "app/startup/zelv_memory.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/images/decoded_image_cache.h"
#include "models/deep_links/deep_link_predicates.h"

#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include <QGuiApplication>
#include <QUrl>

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

QCoro::Task<> flushWritesOf(LibraryProvider* library) {
    if (library) co_await library->flushPendingWrites();
}

int64_t elapsedMs(const Clock& clock, int64_t sinceMicros) {
    return (clock.monotonicMicros() - sinceMicros) / 1000;
}

} // namespace

ZelvAppState::ZelvAppState(std::shared_ptr<ProfileProvider> profiles, ZelvAppStateOptions options,
                           QObject* parent)
    : QObject(parent), m_profiles(std::move(profiles)), m_options(std::move(options)) {
    if (!m_options.createLibrary)
        m_options.createLibrary = [](QString profileId) {
            return LibraryProvider::create(profileId, std::nullopt);
        };
    // The refresh first, then the router (it reads the link flag), then its listener.
    m_routerRefresh = std::make_unique<RouterRefresh>();
    m_router = std::make_unique<ZelvRouter>(*this, m_options.initialRoute);
    connect(m_routerRefresh.get(), &RouterRefresh::refreshNeeded, m_router.get(), &ZelvRouter::refresh);
    connect(m_router.get(), &ZelvRouter::changed, this, &ZelvAppState::noteCurrentRoute);
    noteCurrentRoute();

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
                          .parentalOnResumed = m_options.lifecycle.parentalOnResumed,
                          .refreshTrackers = m_options.lifecycle.refreshTrackers,
                          .flushLog = [] { ZelvLog::instance().flush().then([] {}); },
                          .platformHidden =
                              [] {
                                  const auto state = QGuiApplication::applicationState();
                                  return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
                              }});
    m_lifecycle->setPlayback(m_options.lifecycle.playback);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ZelvAppState::onApplicationStateChanged);
}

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

ZelvAppState::~ZelvAppState() {
    m_liveness.kill();
    ZelvLog::currentRoute.reset();
}

QCoro::Task<> ZelvAppState::start() {
    const LivenessToken alive = m_liveness.token();
    try {
        QString profileId = m_profiles->activeProfileId();
        if (profileId.isEmpty()) profileId = QStringLiteral("default");
        auto library = co_await openLibrary(profileId);
        if (!alive || m_disposed) {
            if (library) co_await library->dispose();
            co_return;
        }
        m_library = std::move(library);
        ++m_libraryGeneration;
        co_await bootstrapLibrary(*m_library);
        if (!alive || m_disposed) co_return;
    } catch (...) {
        const QString message = describe(std::current_exception());
        ZelvLog::e(kTag, QStringLiteral("library start failed"), message);
        if (!alive) co_return;
        setStartupError(message);
    }
    if (!alive || m_disposed) co_return;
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
    m_lifecycle->cancelAll();
    // What waits for a profile sync is pushed first (skipping the reload nobody will see).
    try {
        co_await m_autoSync->flushPendingOnLeave(QStringLiteral("quit"));
    } catch (...) {
        ZelvLog::e(kTag, QStringLiteral("sync at quit failed"), describe(std::current_exception()));
    }
    m_autoSync->cancelScheduled();
    // Libraries left by a profile switch finish their flush now, without waiting for a frame.
    for (const auto& retiring : std::as_const(m_retiring))
        retiring->frame.complete();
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
    // The gate catches a flow's failure itself.
    m_linkScope.start(m_linkGate.handle(link));
}

QCoro::Task<> ZelvAppState::pairLink(QUrl url) {
    m_pendingLinks << url.toString();
    co_return;
}

QCoro::Task<> ZelvAppState::sourceLink(QUrl url) {
    // The router's "/add" route already leads to the sources screen.
    m_pendingLinks << url.toString();
    co_return;
}

QCoro::Task<> ZelvAppState::externalMedia(QString link) {
    m_pendingLinks << link;
    co_return;
}

bool ZelvAppState::parentalAllows(const MediaItem&) const {
    // No parental lock exists yet: nothing is hidden.
    return true;
}

void ZelvAppState::noteCurrentRoute() {
    const QString path = m_router->currentPath();
    ZelvLog::currentRoute = path.isEmpty() ? QStringLiteral("/") : path;
}

// ---- lifecycle, profile switch and restore ----

bool ZelvAppState::didPushRouteInformation(const QString& location) {
    const QUrl url(location);
    if (!isExternalDeepLink(url) && !isZelvAddSourceLink(url) && !isZelvPairLink(url)) return false;
    handleExternalDeepLink(url.toString());
    return true;
}

void ZelvAppState::didHaveMemoryPressure() {
    ZelvMemory::handleMemoryPressure(DecodedImageCache::instance(), [this] {
        if (m_library) m_library->dropTransientMemoryCaches();
    });
}

QCoro::Task<> ZelvAppState::bootstrapLibrary(LibraryProvider& library) {
    const LivenessToken alive = m_liveness.token();
    // Before anything can change: a change in the old profile's library never syncs this one.
    library.onSyncableChange = [this](bool urgent) { m_autoSync->scheduleAutoSync(urgent); };
    if (m_options.lifecycle.bootstrapLibrary) {
        co_await m_options.lifecycle.bootstrapLibrary(library);
        co_return;
    }
    const bool onboarded = co_await library.store().loadOnboardingCompleted();
    if (!alive) co_return;
    library.setOnboardingCompleted(onboarded);
}

QCoro::Task<std::unique_ptr<LibraryProvider>> ZelvAppState::openLibrary(QString profileId) {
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
    co_return co_await m_options.createLibrary(profileId);
}

void ZelvAppState::retireLibrary(std::unique_ptr<LibraryProvider> library) {
    if (!library) return;
    library->onSyncableChange = {};
    const QString profileId = library->profileId();
    auto retiring = std::make_shared<Retiring>();
    // Disposed after the next frame, so the screens have let go of it; the object lives until
    // its final flush is done. Runs on without the state object (quit awaits it).
    std::shared_ptr<LibraryProvider> old(std::move(library));
    auto run = [](std::shared_ptr<LibraryProvider> lib, std::shared_ptr<Retiring> r) -> QCoro::Task<> {
        co_await r->frame;
        try {
            co_await lib->dispose();
        } catch (...) {
            ZelvLog::e(kTag, QStringLiteral("flush of the previous profile's library failed"),
                       describe(std::current_exception()));
        }
    };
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
        if (alive && self->m_retiring.value(id) == r) self->m_retiring.remove(id);
    };
    m_retireScope.start(forget(this, m_liveness.token(), profileId, retiring));
}

QCoro::Task<> ZelvAppState::switchProfile(Profile profile, bool goHome, bool pinVerified) {
    const SharedTask<> previous = m_switchInFlight;
    const bool queued = previous.isValid() && !previous.isCompleted();
    m_switchInFlight = SharedTask<>(
        runSwitchAfter(queued ? previous : SharedTask<>(), std::move(profile), goHome, pinVerified));
    const SharedTask<> run = m_switchInFlight;
    co_await run;
}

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
    if (m_options.lifecycle.bindProfile) {
        co_await m_options.lifecycle.bindProfile(profile.id());
        if (!alive || m_disposed) co_return;
    }
    const QString profileId = profile.id().isEmpty() ? Profile::kDefaultId : profile.id();
    std::unique_ptr<LibraryProvider> next = co_await openLibrary(profileId);
    if (!alive || m_disposed) {
        if (next) co_await next->dispose();
        co_return;
    }
    // The old library stays alive, untouched, until after the new one's bootstrap.
    std::unique_ptr<LibraryProvider> old = std::move(m_library);
    if (old) old->onSyncableChange = {};
    m_library = std::move(next);
    ++m_libraryGeneration;
    // Loading until its bootstrap is done: the router redirects nothing meanwhile.
    m_loading = true;
    Q_EMIT loadingChanged();
    if (m_options.lifecycle.libraryReplaced) m_options.lifecycle.libraryReplaced(*m_library);
    m_routerRefresh->attach(m_library.get(), [this] {
        return RouterFlags{.loading = m_loading, .onboarded = onboardingCompleted()};
    });
    if (goHome) m_router->go(QStringLiteral("/home"));
    Q_EMIT libraryChanged();
    std::exception_ptr bootError;
    try {
        co_await bootstrapLibrary(*m_library);
    } catch (...) {
        bootError = std::current_exception();
        ZelvLog::e(kTag, u"library start failed after switching to " + profileId, describe(bootError));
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
    m_router->refresh();
    // Whatever sync-on-open says: the new profile's remote state is fetched.
    if (m_profiles->syncConfigured()) {
        co_await m_autoSync->syncNow();
        if (!alive || m_disposed) co_return;
    }
    if (goHome && m_options.lifecycle.offerTrackerLinkPrompt) m_options.lifecycle.offerTrackerLinkPrompt();
}

QCoro::Task<> ZelvAppState::restoreProfile(RemoteProfileEntry entry) {
    const LivenessToken alive = m_liveness.token();
    const std::optional<SyncSettings> settings = m_profiles->configuredSyncSettings();
    const Profile profile = co_await m_profiles->adoptRemoteProfile(std::move(entry), settings);
    if (!alive || m_disposed) co_return;
    if (m_library && profile.id() == m_library->profileId()) {
        co_await m_autoSync->syncNow();
    } else {
        co_await switchProfile(profile, false);
    }
    if (!alive || m_disposed || !m_library) co_return;
    co_await m_library->completeOnboarding();
}

QCoro::Task<> ZelvAppState::runProfileSync(SyncFlags flags) {
    const LivenessToken alive = m_liveness.token();
    if (!m_library) {
        co_await m_profiles->syncChangingLocal(true);
        co_return;
    }
    const int generation = m_libraryGeneration;
    LibraryProvider* library = m_library.get();
    if (!flags.skipRevealWait) {
        co_await library->waitUntilHomeRevealSettled();
        if (!alive || m_disposed || generation != m_libraryGeneration) co_return;
    }
    const bool pushOnly = !flags.skipRevealWait && library->playbackActive();
    if (pushOnly) ZelvLog::i(u"sync", QStringLiteral("auto-sync start reason=playback-push"));
    const Clock& clock = (m_options.timers ? *m_options.timers : TimerSource::system()).clock();
    const int64_t started = clock.monotonicMicros();
    co_await library->flushPendingWrites();
    if (!alive) co_return;
    const int64_t flushMs = elapsedMs(clock, started);
    const bool changed = co_await m_profiles->syncChangingLocal(!pushOnly);
    if (!alive) co_return;
    const int64_t syncMs = elapsedMs(clock, started) - flushMs;
    const QString head = QStringLiteral("syncNow finished in ");
    const auto finished = [&](int64_t reloadMs, bool skippedForPlayback) {
        ZelvLog::i(u"sync", head + QString::number(elapsedMs(clock, started)) + u"ms changed=" +
                                (changed ? u"true" : u"false") + u" flushMs=" + QString::number(flushMs) +
                                u" syncMs=" + QString::number(syncMs) + u" reloadAfterSync=" +
                                QString::number(reloadMs) + u"ms" +
                                (skippedForPlayback ? u" apply=skip-playback" : u""));
    };
    if (pushOnly) {
        if (changed) {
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
    int64_t reloadMs = 0;
    // A sync that finishes after a profile switch reloads nothing into the new profile's library.
    if (changed && !m_disposed && generation == m_libraryGeneration && !flags.skipReload) {
        const int64_t reloadStart = clock.monotonicMicros();
        const QStringList sections = m_profiles->lastChangedSections();
        if (m_options.lifecycle.reloadAfterSync)
            co_await m_options.lifecycle.reloadAfterSync(*library, sections);
        if (!alive) co_return;
        co_await reloadSyncedAuxiliaryPrefs(sections);
        if (!alive) co_return;
        reloadMs = elapsedMs(clock, reloadStart);
        ZelvLog::i(u"sync", u"reloadAfterSync in " + QString::number(reloadMs) + u"ms");
    }
    finished(reloadMs, false);
}

void ZelvAppState::onPlaybackEnded() {
    if (!m_applyAfterPlayback || m_disposed) return;
    m_applyAfterPlayback = false;
    ZelvLog::i(u"sync", QStringLiteral("auto-sync schedule reason=playback-ended (apply)"));
    m_autoSync->scheduleAutoSync(true);
}

QCoro::Task<> ZelvAppState::reloadSyncedAuxiliaryPrefs(QStringList sections) {
    // An empty list stands for every section.
    const bool all = sections.isEmpty();
    if ((all || sections.contains(QStringLiteral("captionStyle"))) && m_options.lifecycle.reloadCaptionStyle)
        co_await m_options.lifecycle.reloadCaptionStyle();
    if ((all || sections.contains(QStringLiteral("sportsFollows"))) &&
        m_options.lifecycle.reloadSportsFollows)
        co_await m_options.lifecycle.reloadSportsFollows();
}

} // namespace zelv
