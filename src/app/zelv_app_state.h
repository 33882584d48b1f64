#pragma once

// The process-wide state of the interface: the profile state, the active profile's library,
// the router and the flags its redirect reads. It never waits on its own start-up work: the
// window shows "/home" at once and the library loads behind it.

#include "app/lifecycle/profile_auto_sync.h"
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

    // The links that reached a flow so far (the flows themselves come with their subsystems).
    const QStringList& pendingLinks() const { return m_pendingLinks; }

Q_SIGNALS:
    void loadingChanged();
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
    bool m_suspended = false;
    bool m_loading = true;
    ExternalLinkGate m_linkGate{*this};
    TaskScope m_linkScope;
    bool m_disposed = false;
    QString m_startupError;
    QStringList m_pendingLinks;
    Liveness m_liveness;
};

} // namespace zelv
