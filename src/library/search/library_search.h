#pragma once

// The library's search, over its objects: the hit collapse (one row per title, and the dedupe
// key the shelves share) and the local search.

#include <QObject>

#include <memory>

namespace zelv {

class LibraryProvider;
class LocalSearch;
class SearchCollapse;
struct LibraryContext;

class LibrarySearch final : public QObject {
    Q_OBJECT

public:
    LibrarySearch(LibraryContext& ctx, LibraryProvider& lib);
    ~LibrarySearch() override;

    SearchCollapse& collapse() const { return *m_collapse; }
    LocalSearch& local() const { return *m_local; }

private:
    std::unique_ptr<SearchCollapse> m_collapse;
    std::unique_ptr<LocalSearch> m_local;
};

} // namespace zelv
