#pragma once

// The profile's catalogue side file "media_catalog.json": every catalogue item that the
// databases do not hold (live channels and Xtream films and series live there), as one JSON
// array of full item forms. Loading also cleans the file: rows that belong in the databases
// are taken out and the file is rewritten without them; live rows of older releases are
// handed to the caller. Large files are decoded on a worker thread. The older location, the
// preference "media_catalog", is read only when the file is missing or unreadable and
// written only while file writes fail.

#include "base/zelv_error.h"
#include "foundation/files/json_map.h"
#include "models/media_item.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace zelv {

// The side file exists but can't be read, and no preference stands in for it (a damaged file
// was kept aside and reported first).
class CatalogUnreadableError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// The legacy preference "media_catalog" of the profile (the library store provides it).
struct CatalogPreferenceFallback {
    std::function<std::optional<QString>()> read{};
    std::function<void(const QString&)> write{};
    std::function<void()> remove{};
};

class CatalogSideFile {
public:
    static inline const QString kFileName = QStringLiteral("media_catalog.json");
    static constexpr int64_t kWorkerThreshold = 32768;
    static constexpr int kChunkRows = 400;

    using LegacyLiveHandler = std::function<QCoro::Task<>(QList<MediaItem>)>;

    // The decoded file: rows kept, live rows taken out, and the rewrite text (present only when
    // a row was taken out, so the file is rewritten only then).
    struct Decoded {
        QList<JsonMap> kept{};
        QList<JsonMap> live{};
        std::optional<std::string> rewrite{};
    };

    // profileFolder resolves the folder (it may throw: the save then lands in the preference).
    CatalogSideFile(std::function<QString()> profileFolder, CatalogPreferenceFallback preference);

    QCoro::Task<> saveCatalog(QList<MediaItem> items);
    // Fails with CatalogUnreadableError when the file can't be read and no preference serves.
    QCoro::Task<QList<MediaItem>> loadCatalog(LegacyLiveHandler onLegacyLive, bool skipLive);

    // The classification as a pure function of the bytes; throws JsonFormatError for bytes that
    // are not UTF-8 JSON. A document that is not an array gives no rows.
    static Decoded decodeCatalogMaps(const QByteArray& bytes);
    // From 32768 bytes on a worker thread (which writes the rewrite itself). An undecodable file
    // (of any size) is kept aside, stays as it is, and fails with JsonFormatError.
    static QCoro::Task<Decoded> decode(std::optional<QByteArray> bytes, std::optional<QString> sourcePath,
                                       std::optional<QString> rewritePath, int64_t size);
    static QCoro::Task<QList<MediaItem>> hydrate(Decoded decoded, LegacyLiveHandler onLegacyLive,
                                                 bool skipLive);

private:
    std::function<QString()> m_profileFolder;
    CatalogPreferenceFallback m_preference;
};

} // namespace zelv
