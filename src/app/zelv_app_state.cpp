#include "app/zelv_app_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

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
    m_pendingLinks << link;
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
