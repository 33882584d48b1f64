#pragma once

// Title details and series of the library, over its objects: the details cache, the metadata
// enrichment, the series loader, the episode playback and the episode navigation, and the queue
// through which catalogue answers enter the catalogue list.

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace zelv {

class CatalogAnswerQueue;
class DetailsCache;
class Enrichment;
class EpisodeNavigation;
class EpisodePlayback;
class LibraryProvider;
class SeriesLoader;
struct LibraryContext;

class LibraryDetails final : public QObject {
    Q_OBJECT

public:
    LibraryDetails(LibraryContext& ctx, LibraryProvider& lib);
    ~LibraryDetails() override;

    DetailsCache& cache() const { return *m_cache; }
    Enrichment& enrichment() const { return *m_enrichment; }
    SeriesLoader& series() const { return *m_series; }
    EpisodePlayback& episodes() const { return *m_episodes; }
    EpisodeNavigation& navigation() const { return *m_navigation; }
    CatalogAnswerQueue& catalogAnswers() const { return *m_catalogAnswers; }

    // Ends the theme's work; answers once the details cache's last write has landed.
    QCoro::Task<> dispose();

private:
    std::unique_ptr<DetailsCache> m_cache;
    std::unique_ptr<Enrichment> m_enrichment;
    std::unique_ptr<SeriesLoader> m_series;
    std::unique_ptr<EpisodePlayback> m_episodes;
    std::unique_ptr<EpisodeNavigation> m_navigation;
    std::unique_ptr<CatalogAnswerQueue> m_catalogAnswers;
};

} // namespace zelv
