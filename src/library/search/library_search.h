#pragma once

// The library's search, over its objects: the hit collapse (one row per title, and the dedupe
// key the shelves share), the local search and the remote one.

#include <QObject>

#include <memory>

namespace zelv {

class LibraryProvider;
class LocalSearch;
class RemoteSearch;
class SearchCollapse;
struct LibraryContext;

class LibrarySearch final : public QObject {
    Q_OBJECT

public:
    LibrarySearch(LibraryContext& ctx, LibraryProvider& lib);
    ~LibrarySearch() override;

    SearchCollapse& collapse() const { return *m_collapse; }
    LocalSearch& local() const { return *m_local; }
    RemoteSearch& remote() const { return *m_remote; }

private:
    std::unique_ptr<SearchCollapse> m_collapse;
    std::unique_ptr<LocalSearch> m_local;
    std::unique_ptr<RemoteSearch> m_remote;
};

} // namespace zelv
