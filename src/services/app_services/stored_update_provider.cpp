/*
 * Drives the in-app update from check through download to install, and publishes each step as an
 * UpdateState. A check ends in upToDate, available or readyToInstall; a download leads to
 * readyToInstall; an install verifies the package, replaces the program, leaves the path to
 * restart and asks the application to quit. m_downloadedFile carries the package from one step to
 * the next and is what lets an install skip the download. Failures are logged, shown in the state
 * of a live provider and, but for a check whose provider is gone, thrown on to the caller. After
 * awaits the steps test a liveness token before they touch the state again.
 */
#include "services/app_services/stored_update_provider.h"

#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "services/app_services/linux_update_installer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("update");

// A static inside the function outlives any provider, so the path is still there once the provider
// that installed the update is gone.
std::optional<QString>& restartSlot() {
    static std::optional<QString> program;
    return program;
}

} // namespace

// The service is built from options before options is moved into m_options, so m_service has to be
// declared first in the class.
StoredUpdateProvider::StoredUpdateProvider(UpdateServiceSettings settings,
                                           StoredUpdateProviderOptions options)
    : m_service(std::move(settings), options.http, options.prefs, options.downloadFolder),
      m_options(std::move(options)) {
    // onProgress() reads the elapsed time, so the timer must be running before the first report.
    m_sinceNotify.start();
}

QString StoredUpdateProvider::programFolder() const {
    const QString given = m_service.settings().programFolder;
    return given.isEmpty() ? QCoreApplication::applicationDirPath() : given;
}

// Empties the slot as it reads it, so one install leads to at most one restart; a second call gets
// nothing.
std::optional<QString> StoredUpdateProvider::takeRestartProgram() {
    return std::exchange(restartSlot(), std::nullopt);
}

// Edits a copy and hands it over whole, so a change of several fields arrives as one state.
void StoredUpdateProvider::update(const std::function<void(UpdateState&)>& change) {
    UpdateState next = state();
    change(next);
    setState(std::move(next));
}

QCoro::Task<> StoredUpdateProvider::loadPackageInfo() {
    const UpdateServiceSettings& s = m_service.settings();
    const int64_t build = m_service.runningBuildNumber();
    const bool canInstall = LinuxUpdateInstaller::canInstall(programFolder());
    update([&](UpdateState& st) {
        st.currentVersionName = s.versionName;
        st.currentVersionCode = AppUpdateInfo::baseCode(build);
        st.currentLabel = s.runningLabel();
        st.supportsInAppUpdates = canInstall;
        st.canInstall = canInstall;
    });
    // Lets checkWith() load this only once. A direct call still reads everything again.
    m_packageInfoLoaded = true;
    // Nothing is awaited here; the statement makes the function a coroutine, as its return type
    // requires.
    co_return;
}

QCoro::Task<std::optional<AppUpdateInfo>> StoredUpdateProvider::check(bool force) {
    co_return co_await checkWith(force, false);
}

QCoro::Task<std::optional<AppUpdateInfo>> StoredUpdateProvider::checkManually() {
    co_return co_await checkWith(true, true);
}

QCoro::Task<std::optional<AppUpdateInfo>> StoredUpdateProvider::checkWith(bool, bool manual) {
    const auto alive = m_liveness.token();
    update([](UpdateState& st) {
        st.status = UpdateStatus::checking;
        st.errorText.clear();
    });
    try {
        if (!m_packageInfoLoaded) co_await loadPackageInfo();
        std::optional<AppUpdateInfo> info = co_await m_service.checkForUpdate(manual);
        if (!alive) co_return std::nullopt;
        // Reached only when the service answered, with an update or without one. A check that
        // threw leaves the time of the last check as it was.
        co_await m_service.markCheckedNow();
        if (!alive) co_return std::nullopt;
        if (!info) {
            // With nothing on offer, a package remembered from an earlier check has no use, so
            // both the path in memory and the stored record go.
            m_downloadedFile.reset();
            co_await m_service.clearDownloadedPackage();
            if (!alive) co_return std::nullopt;
            update([](UpdateState& st) {
                st.available.reset();
                st.required = false;
                st.status = UpdateStatus::upToDate;
            });
            co_return std::nullopt;
        }
        const bool required = info->isRequiredFor(m_service.runningBuildNumber());
        // Asks for a package of exactly this version. If one is there, the state goes straight to
        // readyToInstall and the user needs no second download.
        m_downloadedFile = m_service.cachedDownloadedPackage(info->versionCode());
        update([&](UpdateState& st) {
            st.available = info;
            st.required = required;
            st.progress = 0;
            st.status = m_downloadedFile ? UpdateStatus::readyToInstall : UpdateStatus::available;
        });
        co_return info;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        ZelvLog::w(kTag, QStringLiteral("update check failed"), text);
        // With the provider gone there is no state to show the error in, and the caller gets an
        // empty result in place of the exception.
        if (!alive) co_return std::nullopt;
        update([&](UpdateState& st) {
            st.status = UpdateStatus::error;
            st.errorText = text;
        });
        throw;
    }
}

// Turns byte counts into a share from 0 to 1: 512 of 2048 bytes give 0.25, or 25 percent. With no
// total, or one below 1, the share stays 0, which also avoids a division by zero. The clamp holds
// it at 1 when more arrives than was announced.
void StoredUpdateProvider::onProgress(int64_t received, std::optional<int64_t> total) {
    const double progress =
        (!total || *total < 1) ? 0.0 : std::clamp(double(received) / double(*total), 0.0, 1.0);
    const int percent = int(std::lround(progress * 100));
    // A report passes when the whole percent has changed or 120 ms have gone by, so small chunks
    // don't flood the listeners.
    if (percent == m_lastPercent && m_sinceNotify.elapsed() < 120) return;
    m_lastPercent = percent;
    m_sinceNotify.restart();
    update([&](UpdateState& st) { st.progress = progress; });
}

QCoro::Task<> StoredUpdateProvider::download() {
    const auto alive = m_liveness.token();
    if (!state().available) throw ZelvError(QStringLiteral("No update available"));
    if (!state().supportsInAppUpdates)
        throw ZelvError(QStringLiteral("This program's folder can't be updated from here"));
    // A copy, because a check running during the download may replace or clear the available
    // update.
    const AppUpdateInfo info = *state().available;
    // No real percent equals -1, so the first report of each download gets through at once.
    m_lastPercent = -1;
    update([](UpdateState& st) {
        st.status = UpdateStatus::downloading;
        st.progress = 0;
        st.errorText.clear();
    });
    try {
        const QString file = co_await m_service.downloadUpdate(
            info, [this, alive](int64_t received, std::optional<int64_t> total) {
                // The token is captured by value and tested first, so a late report never reaches
                // a provider that is gone.
                if (alive) onProgress(received, total);
            });
        if (!alive) co_return;
        co_await m_service.rememberDownloadedPackage(file, info.versionCode());
        if (!alive) co_return;
        m_downloadedFile = file;
        update([](UpdateState& st) {
            st.progress = 1;
            st.status = UpdateStatus::readyToInstall;
        });
    } catch (...) {
        const QString text = errorText(std::current_exception());
        ZelvLog::w(kTag, QStringLiteral("update download failed"), text);
        if (alive)
            update([&](UpdateState& st) {
                st.status = UpdateStatus::error;
                st.errorText = text;
            });
        throw;
    }
}

QCoro::Task<> StoredUpdateProvider::install() {
    const auto alive = m_liveness.token();
    if (!m_downloadedFile) co_await download();
    // The download suspends, so all three are tested again: the provider may be gone, or the
    // update withdrawn, by the time it returns.
    if (!alive || !m_downloadedFile || !state().available) co_return;
    const QString file = *m_downloadedFile;
    const AppUpdateInfo info = *state().available;
    update([](UpdateState& st) {
        st.status = UpdateStatus::installing;
        st.errorText.clear();
    });
    try {
        // Gives the UI a turn, so that the installing status can appear before the work starts.
        co_await pumpUi(QStringLiteral("update-install"));
        if (!alive) co_return;
        if (!state().supportsInAppUpdates)
            throw ZelvError(QStringLiteral("This program's folder can't be updated from here"));
        // The file may have changed since it was checked, a remembered one above all.
        co_await m_service.verifyPackage(file, info);
        if (!alive) co_return;
        const QString folder = programFolder();
        co_await LinuxUpdateInstaller::install(file, folder, info.versionName());
        if (!alive) co_return;
        ZelvLog::i(kTag, QStringLiteral("installed ") + info.versionName());
        // The record goes before the file, so that it is not left naming a package already
        // deleted.
        co_await m_service.clearDownloadedPackage();
        QFile::remove(file);
        m_downloadedFile.reset();
        if (!alive) co_return;
        // Set before quit is called, so the path is in place for whoever takes it during shutdown.
        restartSlot() = folder + QStringLiteral("/zelv");
        if (m_options.quit) m_options.quit();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        ZelvLog::w(kTag, QStringLiteral("update install failed"), text);
        // The file on disk decides the state after a failure. If it is still there, the state
        // returns to readyToInstall with the error text, and another try needs no download; if
        // not, the state is error and the next install downloads again.
        if (!QFileInfo(file).isFile()) m_downloadedFile.reset();
        if (alive)
            update([&](UpdateState& st) {
                st.status = m_downloadedFile ? UpdateStatus::readyToInstall : UpdateStatus::error;
                st.errorText = text;
            });
        throw;
    }
}

QCoro::Task<> StoredUpdateProvider::skipAvailable() {
    const auto alive = m_liveness.token();
    // A required update can't be skipped; the call then returns without changing anything.
    if (!state().available || state().required) co_return;
    co_await m_service.skipVersion(state().available->versionCode());
    co_await m_service.clearDownloadedPackage();
    if (!alive) co_return;
    m_downloadedFile.reset();
    update([](UpdateState& st) {
        st.available.reset();
        st.status = UpdateStatus::idle;
    });
}

void StoredUpdateProvider::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    // The token dies before the service closes, so a step that resumes because of the close finds
    // the provider gone and leaves the state alone.
    m_liveness.kill();
    m_service.close();
}

} // namespace zelv
