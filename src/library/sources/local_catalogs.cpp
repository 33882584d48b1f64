// Catalogues read from a local file or packaged with the program. A packaged catalogue is read
// only from the compiled-in resources (":/assets/…"): its location never becomes a file path,
// and a location whose path is not a plain relative resource path is refused. A local file is
// held to the size cap of a downloaded catalogue before a byte is read.

#include "library/sources/source_sync_theme.h"

#include "base/zelv_error.h"
#include "ingest/m3u/local_source_path.h"
#include "library/core/library_provider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zelv {

namespace {

const QString kAssetScheme = QStringLiteral("asset://");

QString tooLarge() {
    return QStringLiteral("Catalog is too large");
}

} // namespace

bool SourceSyncTheme::isAssetCatalogUrl(const QString& location) {
    return location.startsWith(kAssetScheme);
}

std::optional<QString> SourceSyncTheme::assetCatalogResourcePath(const QString& location) {
    if (!isAssetCatalogUrl(location)) return std::nullopt;
    const QString rest = location.mid(kAssetScheme.size());
    // Plain segments only: no "..", no empty or hidden segments, no query or escapes.
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    const QStringList parts = rest.split(u'/');
    if (parts.isEmpty() || parts.size() > 8) return std::nullopt;
    for (const QString& p : parts) {
        if (!segment.match(p).hasMatch() || p.contains(QStringLiteral(".."))) return std::nullopt;
    }
    return QStringLiteral(":/assets/") + rest;
}

int64_t SourceSyncTheme::localCatalogByteCap() const {
    return m_localCatalogByteCap;
}

QCoro::Task<CustomCatalogParseResult> SourceSyncTheme::parseLocalCatalog(QString location,
                                                                         std::optional<QString> appVersion,
                                                                         CatalogClientProfile profile,
                                                                         QString sourceId) {
    const std::optional<QString> path = LocalSourcePath::tryLocalFilePath(location);
    if (!path) throw ZelvError(QStringLiteral("Enter a valid catalog URL or local .json file path"));
    const QFileInfo info(*path);
    if (!info.exists() || !info.isFile()) throw ZelvError(QStringLiteral("Catalog file not found: ") + *path);
    if (info.size() > m_localCatalogByteCap) throw ZelvError(tooLarge());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZelvError(QStringLiteral("Catalog file could not be read: ") + *path);
    // The file may grow between the check and the read: never read past the cap.
    QByteArray bytes = file.read(m_localCatalogByteCap + 1);
    if (bytes.size() > m_localCatalogByteCap) throw ZelvError(tooLarge());
    if (bytes.isEmpty()) throw ZelvError(QStringLiteral("Catalog file is empty"));

    CustomCatalogParseResult parsed = co_await m_lib.customCatalogClient().parseCatalogBodyInIsolate(
        std::move(bytes), appVersion, profile, sourceId);
    if (parsed.isQueryApi() && parsed.entries.isEmpty() && !parsed.hasPlanRows())
        throw ZelvError(QStringLiteral("Local catalogs must be a v1 bulk dump with an \"items\" array. "
                                       "Query API (v2) needs a hosted URL."));
    const std::optional<QString> baseDir = LocalSourcePath::localBaseDir(location);
    parsed.entries = LocalSourcePath::resolveEntryUrls(parsed.entries, baseDir);
    if (parsed.vodPlan && baseDir) {
        // A new plan: the parser's may be shared with whoever made it.
        auto plan = std::make_shared<VodIngestPlan>(*parsed.vodPlan);
        for (VodCatalogRow& row : plan->rows)
            row.playUrl = LocalSourcePath::resolveEntryUrl(row.playUrl, *baseDir);
        parsed.vodPlan = std::move(plan);
    }
    co_return parsed;
}

QCoro::Task<CustomCatalogParseResult> SourceSyncTheme::parseAssetCatalog(QString location,
                                                                         std::optional<QString> appVersion,
                                                                         CatalogClientProfile profile,
                                                                         QString sourceId) {
    const std::optional<QString> resource = assetCatalogResourcePath(location);
    if (!resource) throw ZelvError(QStringLiteral("Not a packaged catalog: ") + location);
    QString text;
    if (auto cached = m_assetCatalogText.constFind(*resource); cached != m_assetCatalogText.constEnd()) {
        text = *cached;
    } else {
        QFile file(*resource);
        if (!file.open(QIODevice::ReadOnly))
            throw ZelvError(QStringLiteral("Packaged catalog not found: ") + location);
        text = QString::fromUtf8(file.readAll());
        m_assetCatalogText.insert(*resource, text);
    }
    co_return m_lib.customCatalogClient().parse(text, appVersion, profile, sourceId);
}

} // namespace zelv
