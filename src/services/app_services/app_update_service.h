#pragma once

// The update server's client: the signed manifest, the version decisions, the remembered
// package and the skipped version. Only a manifest whose signature (fetched from beside it)
// the build's key accepts is read at all; packages come over https only, are streamed into
// the private "zelv-updates" folder of the cache with a running SHA-256, and a package whose
// digest the manifest does not give, or does not match, is deleted.

#include "foundation/network/http_client.h"
#include "models/app_update_info.h"
#include "services/app_services/update_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class PreferenceStore;

class AppUpdateService {
public:
    static constexpr int64_t kMaxManifestBytes = 1024 * 1024;
    static constexpr int64_t kMaxSignatureBytes = 1024;
    // A package is a program folder: never more than the unpacking takes.
    static constexpr int64_t kMaxPackageBytes = int64_t(1) << 30;
    static inline const QString kSignatureInvalid = QStringLiteral("Update manifest signature is invalid");
    static inline const QString kLastCheckKey = QStringLiteral("app_update_last_check_ms");
    static inline const QString kSkippedKey = QStringLiteral("app_update_skipped_version_code");
    static inline const QString kPackagePathKey = QStringLiteral("app_update_cached_package_path");
    static inline const QString kPackageCodeKey = QStringLiteral("app_update_cached_package_version_code");

    // http: the client of the "metadata" scope (null: a direct one of that scope is made).
    // downloadFolder empty: "zelv-updates" in the cache folder.
    AppUpdateService(UpdateServiceSettings settings, std::function<HttpClientPtr()> http,
                     std::shared_ptr<PreferenceStore> prefs, QString downloadFolder = {});

    const UpdateServiceSettings& settings() const { return m_settings; }
    // "ZELV/<version>+<build> (linux; <channel>)".
    QString userAgent() const;
    // The running build number, 0 when it is not an integer.
    int64_t runningBuildNumber() const;

    // None for a 404; a failed request, a bad signature or a malformed manifest throws.
    QCoro::Task<std::optional<AppUpdateInfo>> fetchLatest();
    // The manifest when it offers a newer version with a package for this platform, not skipped
    // (unless ignoreSkipped, or it is required).
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate(bool ignoreSkipped);

    std::optional<int64_t> skippedVersionCode() const;
    QCoro::Task<> skipVersion(int64_t versionCode);
    QCoro::Task<> markCheckedNow();
    // The remembered package of that version when its file still exists.
    std::optional<QString> cachedDownloadedPackage(int64_t versionCode) const;
    QCoro::Task<> rememberDownloadedPackage(QString path, int64_t versionCode);
    QCoro::Task<> clearDownloadedPackage();

    // The package's file, complete and verified. progress: bytes so far, total when known.
    QCoro::Task<QString> downloadUpdate(AppUpdateInfo info,
                                        std::function<void(int64_t, std::optional<int64_t>)> progress);
    // The file's SHA-256 against the manifest's, on a worker; a mismatch deletes the file.
    QCoro::Task<> verifyPackage(QString path, AppUpdateInfo info);

    // The platform's package, or a state error.
    static AppUpdatePackage packageFor(const AppUpdateInfo& info);
    static QString sha256OfFile(const QString& path);

    void close();

private:
    QCoro::Task<HttpClientPtr> client();

    UpdateServiceSettings m_settings;
    std::function<HttpClientPtr()> m_http;
    HttpClientPtr m_ownHttp;
    std::shared_ptr<PreferenceStore> m_prefs;
    QString m_downloadFolder;
};

} // namespace zelv
