#include "app/zelv_app_state.h"

#include "foundation/diagnostics/zelv_log.h"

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

} // namespace zelv
