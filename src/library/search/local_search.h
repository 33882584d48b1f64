#pragma once

// The local half of every search: live channels, guide programmes, the catalogue and the user's
// own items, and the on-demand titles (full-text in the catalogue database, else a scan of the
// titles in memory, on a worker when they are many). Searches never run side by side: each
// waits for the one before it, and a newer text makes an older one stop at its next check, so a
// burst of keystrokes costs one full search. Hits of Xtream films without a TMDB id start one
// background enrichment pass. Everything runs on the event loop.

#include "foundation/async/promise.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

// The named arguments of a local search.
struct LocalSearchOptions {
    // One row per title, cut to the limit (the player's overlay); off: the hits as found.
    bool collapse = true;
    // "__local__": the user's own items only; a source id: that source's items only.
    std::optional<QString> sourceKey{};
};

// What one search did, as its summary line tells it.
struct LocalSearchReport {
    int generation = 0;
    QString mode{};
    int64_t scanned = 0;
    int raw = 0;
    int results = 0;
    int liveHits = 0;
    int catalogHits = 0;
    int vodHits = 0;
};

class LocalSearch final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFtsBudget{450};
    static constexpr std::chrono::milliseconds kFtsCooldown{2000};
    static constexpr int kWorkerScanFrom = 8000;
    static constexpr int kEnrichSeeds = 4;

    LocalSearch(LibraryContext& ctx, LibraryProvider& lib);
    ~LocalSearch() override;

    // An empty or blank query answers an empty list at once and supersedes nothing.
    QCoro::Task<QList<MediaItem>> searchLocalLibrary(QString query, int limit,
                                                     LocalSearchOptions options = {});

    // At most four Xtream films of the hits, one per year and longest significant word, that have
    // no TMDB id.
    static QList<MediaItem> searchTmdbEnrichmentSeeds(const QList<MediaItem>& hits);

    int localSearchGeneration() const { return m_generation; }
    bool localSearchRunning() const { return m_tail != nullptr; }
    const std::optional<int64_t>& ftsCooldownUntilMicros() const { return m_ftsCooldownUntil; }
    int searchEnrichGeneration() const { return m_enrichGeneration; }

Q_SIGNALS:
    // Each search that ran its body, once its summary is written.
    void localSearchFinished(const zelv::LocalSearchReport& report);

private:
    struct Run;
    QCoro::Task<QList<MediaItem>> runChained(QString query, int limit, LocalSearchOptions options,
                                             int generation, std::shared_ptr<Promise<>> self,
                                             std::shared_ptr<Promise<>> predecessor);
    QCoro::Task<QList<MediaItem>> body(std::shared_ptr<Run> run);
    QCoro::Task<> onDemandPhase(std::shared_ptr<Run> run);
    QCoro::Task<> scanMemory(std::shared_ptr<Run> run);
    QList<MediaItem> finish(Run& run);
    QCoro::Task<> enrichMissingTmdbForSearchHits(QList<MediaItem> hits);
    bool current(const Run& run) const;
    bool passes(Run& run, const MediaItem& item) const;
    bool matches(Run& run, const MediaItem& item) const;
    void logLocalSearch(const Run& run, const QList<MediaItem>& result);

    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
    int m_generation = 0;
    std::shared_ptr<Promise<>> m_tail;
    std::optional<int64_t> m_ftsCooldownUntil; // wall-clock micros
    int m_enrichGeneration = 0;
};

} // namespace zelv
