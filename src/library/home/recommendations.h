#pragma once

// The recommended film and series rows: local titles (My List, local media, the film and series
// previews, the library-backed history) scored by the local recommender, lifted by the boosts of
// a remote run. The getter runs on every home build, so its answer is cached by a hash of its
// inputs; the remote run is queued in the background ("for-you-remote", low) whenever its own
// fingerprint changes, at most one pending.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class Recommendations final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPreviewCount = 48;
    static constexpr int kRemotePreviewCount = 64;
    static constexpr int kHistoryCandidates = 40;
    static constexpr int kRemoteCacheItems = 200;
    static inline const QString kRemoteTag = QStringLiteral("for-you-remote");
    static constexpr std::chrono::seconds kRemoteRetry{60};

    Recommendations(LibraryContext& ctx, LibraryProvider& lib);
    ~Recommendations() override;

    // The same list object while the inputs are unchanged.
    const QList<MediaItem>& recommendations();
    void clearRecommendationsCache();
    QCoro::Task<> ensureRemoteRecommendations();

    int recommendationsBuilds() const { return m_builds; }
    const QHash<QString, double>& remoteBoosts() const { return m_remoteBoosts; }
    bool remoteBoostsRunning() const { return m_remoteRunning; }

private:
    size_t inputHash() const;
    QString remoteFingerprint() const;
    QList<MediaItem> pool(int previews, bool forRemote);
    QCoro::Task<> runRemote(QString fingerprint);
    // A run that met a passing failure is asked again a minute on, even with the same inputs.
    QCoro::Task<> retryRemoteLater();

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    std::optional<QList<MediaItem>> m_cache;
    int64_t m_hash = -1;
    QHash<QString, double> m_remoteBoosts;
    std::optional<QString> m_remoteFingerprint;
    bool m_remoteRunning = false;
    bool m_remoteRetryPending = false;
    int m_builds = 0;
};

} // namespace zelv
