#pragma once

// The updater of a build with an update server and a key: checks, downloads with progress,
// installs by swapping the program folder, and then leaves by the program's quit path (which
// awaits the flushes) and asks for the new program to start once the instance lock is free.
// Where the program folder can't be replaced, it only checks: the dialog shows the notes
// without Download or Install.

#include "foundation/async/liveness.h"
#include "services/app_services/app_update_service.h"
#include "services/app_services/update_provider.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace zelv {

struct StoredUpdateProviderOptions {
    std::function<HttpClientPtr()> http{};
    std::shared_ptr<PreferenceStore> prefs{};
    // The quit path that loses nothing; none: the process is not ended here.
    std::function<void()> quit{};
    QString downloadFolder{};
};

class StoredUpdateProvider final : public UpdateProvider {
public:
    StoredUpdateProvider(UpdateServiceSettings settings, StoredUpdateProviderOptions options);

    bool available() const override { return true; }
    QCoro::Task<> loadPackageInfo() override;
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool force) override;
    // Offers a skipped version again.
    QCoro::Task<std::optional<AppUpdateInfo>> checkManually() override;
    QCoro::Task<> download() override;
    QCoro::Task<> install() override;
    QCoro::Task<> skipAvailable() override;
    void dispose() override;

    AppUpdateService& service() { return m_service; }
    QString programFolder() const;
    const std::optional<QString>& downloadedFile() const { return m_downloadedFile; }

    // The program a finished update asked to start, taken once (after the lock is released).
    static std::optional<QString> takeRestartProgram();

private:
    QCoro::Task<std::optional<AppUpdateInfo>> checkWith(bool force, bool manual);
    void update(const std::function<void(UpdateState&)>& change);
    void onProgress(int64_t received, std::optional<int64_t> total);

    AppUpdateService m_service;
    StoredUpdateProviderOptions m_options;
    std::optional<QString> m_downloadedFile;
    int m_lastPercent = -1;
    QElapsedTimer m_sinceNotify;
    bool m_disposed = false;
    bool m_packageInfoLoaded = false;
    Liveness m_liveness;
};

} // namespace zelv
