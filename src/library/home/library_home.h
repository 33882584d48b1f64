#pragma once

// The library's home shelves, over their objects: the shelves (collapse, content stamp, cache
// reset, captions, family hydrate), the snapshot of the last paint, the recommendations and the
// suggestions of what to watch next.

#include <QObject>

#include <memory>

namespace zelv {

class DiscoveryShelves;
class HomeShelves;
class HomeSnapshot;
class LibraryProvider;
class Recommendations;
class VodSuggestions;
struct LibraryContext;

class LibraryHome final : public QObject {
    Q_OBJECT

public:
    LibraryHome(LibraryContext& ctx, LibraryProvider& lib);
    ~LibraryHome() override;

    HomeShelves& shelves() const { return *m_shelves; }
    HomeSnapshot& snapshot() const { return *m_snapshot; }
    Recommendations& recommendations() const { return *m_recommendations; }
    // The trending and popular rows from TMDB.
    DiscoveryShelves& discovery() const { return *m_discovery; }
    VodSuggestions& suggestions() const { return *m_suggestions; }

    // Once every theme exists: the catalogue's reset of its home content resets the home caches.
    void connectThemes();

private:
    LibraryProvider& m_lib;
    std::unique_ptr<HomeShelves> m_shelves;
    std::unique_ptr<HomeSnapshot> m_snapshot;
    std::unique_ptr<Recommendations> m_recommendations;
    std::unique_ptr<VodSuggestions> m_suggestions;
    std::unique_ptr<DiscoveryShelves> m_discovery;
};

} // namespace zelv
