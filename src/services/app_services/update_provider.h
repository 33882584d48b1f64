#pragma once

// The application's updater: what it offers and how far a download or an installation has come,
// as the update dialog reads it, and the operations the dialog calls. The unavailable one (a
// build without an update server or key) offers nothing and has nothing to download.

#include "models/app_update_info.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

enum class UpdateStatus {
    idle,
    checking,
    available,
    downloading,
    readyToInstall,
    installing,
    upToDate,
    error
};

struct UpdateState {
    UpdateStatus status = UpdateStatus::idle;
    std::optional<AppUpdateInfo> available{};
    bool required = false;
    // 0..1 while downloading.
    double progress = 0;
    QString errorText{};
    // The running build as the dialog names it ("1.4.2 (1042)", " · dev" on the dev channel; "…"
    // until the package information is loaded), its code and version name.
    QString currentLabel = QStringLiteral("\u2026");
    int64_t currentVersionCode = 0;
    QString currentVersionName{};
    bool supportsInAppUpdates = false;
    // The program folder can be replaced: false shows the notes without Download or Install.
    bool canInstall = true;
};

class UpdateProvider : public QObject, public ServiceAvailability {
    Q_OBJECT

public:
    ~UpdateProvider() override;
    virtual QCoro::Task<> loadPackageInfo() = 0;
    // The offered update; none when up to date or when a check that was not manual failed.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> check(bool force) = 0;
    // The settings' check: a version the user skipped is offered again.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> checkManually() { return check(true); }
    // Failures are kept in the state's error text and thrown.
    virtual QCoro::Task<> download() = 0;
    virtual QCoro::Task<> install() = 0;
    // The offered version is remembered as skipped and no longer offered.
    virtual QCoro::Task<> skipAvailable() = 0;
    virtual void dispose() = 0;

    const UpdateState& state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

protected:
    void setState(UpdateState state) {
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    UpdateState m_state;
};

// The build without an update service: the running version is real, and a check fails with
// kCheckError (never "up to date", which it cannot know).
class UnavailableUpdateProvider final : public UpdateProvider {
public:
    static inline const QString kCheckError = QStringLiteral("Updates are not available in this build");

    bool available() const override { return false; }
    QCoro::Task<> loadPackageInfo() override;
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool) override;
    QCoro::Task<> download() override { co_return; }
    QCoro::Task<> install() override { co_return; }
    QCoro::Task<> skipAvailable() override { co_return; }
    void dispose() override {}
};

} // namespace zelv
