#pragma once

// The trending and popular shelves: TMDB's lists matched onto titles the user's sources carry,
// built in the background ("tmdb-discovery", low) when the inputs' fingerprint changes, at most
// one queued. A build whose TMDB reads failed in a way that may pass keeps what it found and is
// queued again once its lists may be asked again (a minute), so a passing failure is no
// six-hour hole. The getters only filter what was built.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class DiscoveryShelves final : public QObject {
    Q_OBJECT

public:
    static constexpr int kShelfLimit = 18;
    static constexpr int kCacheItems = 400;
    static constexpr int kPreviewCount = 64;
    static inline const QString kTag = QStringLiteral("tmdb-discovery");

    DiscoveryShelves(LibraryContext& ctx, LibraryProvider& lib);

    // Each queues a build when one is due, then filters the stored row.
    QList<MediaItem> tmdbTrendingShelf();
    QList<MediaItem> tmdbPopularShelf();
    QList<MediaItem> filterDiscoveryShelf(const QList<MediaItem>& items);
    QCoro::Task<> ensureTmdbDiscoveryShelves();
    bool running() const { return m_running; }

private:
    QString fingerprint() const;
    QCoro::Task<> build(QString fingerprint);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    bool m_running = false;
    std::optional<QString> m_fingerprint;
    // A build that met a passing failure is due again from here (monotonic microseconds).
    std::optional<int64_t> m_retryAt;
};

} // namespace zelv
