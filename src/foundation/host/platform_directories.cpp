/*
 * Resolves the application's folders through one replaceable process-wide provider. current()
 * picks the installed provider or the standard one, whose getters take a root and pass it through
 * ensured(), which checks, creates and normalizes it. The temporary folder takes a shorter path
 * when it already exists.
 */
#include "foundation/host/platform_directories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelv {

namespace {

// Null means the standard provider. install() may destroy the previous provider, so a reference
// from current() must not be kept across it.
std::shared_ptr<const PlatformDirectories> g_installed;

const PlatformDirectories& standardProvider() {
    static const StandardPlatformDirectories kStandard;
    return kStandard;
}

QString ensured(const QString& path, const char16_t* what) {
    // QStandardPaths reports an unknown location as an empty string, which is refused here before
    // anything is created.
    if (path.isEmpty())
        throw PathError(QStringLiteral("The system reports no ") + QString::fromUtf16(what) +
                        QStringLiteral(" folder"));
    ensurePrivateDirectory(path);
    return QDir::cleanPath(path);
}

} // namespace

const PlatformDirectories& PlatformDirectories::current() {
    return g_installed ? *g_installed : standardProvider();
}

void PlatformDirectories::install(std::shared_ptr<const PlatformDirectories> provider) {
    g_installed = std::move(provider);
}

StandardPlatformDirectories::Roots StandardPlatformDirectories::systemRoots() {
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return Roots{
        .documents = appData,
        .support = appData.isEmpty() ? QString() : appData + QStringLiteral("/support"),
        .cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
        .temporary = QDir::tempPath(),
    };
}

QString StandardPlatformDirectories::documentsDirectory() const {
    return ensured(roots().documents, u"documents");
}

QString StandardPlatformDirectories::supportDirectory() const {
    return ensured(roots().support, u"application support");
}

QString StandardPlatformDirectories::cacheDirectory() const {
    return ensured(roots().cache, u"cache");
}

QString StandardPlatformDirectories::temporaryDirectory() const {
    // The shared system folder: used as it is, never re-permissioned (made only when missing).
    const QString path = roots().temporary;
    if (!path.isEmpty() && QFileInfo(path).isDir()) return QDir::cleanPath(path);
    return ensured(path, u"temporary");
}

} // namespace zelv
