/*
 * Builds the collapse, local and remote search objects, and defines the destructor where their
 * complete types are known, as unique_ptr needs to delete them.
 */
#include "library/search/library_search.h"

#include "library/search/local_search.h"
#include "library/search/remote_search.h"
#include "library/search/search_collapse.h"

namespace zelv {

LibrarySearch::LibrarySearch(LibraryContext& ctx, LibraryProvider& lib)
    : m_collapse(std::make_unique<SearchCollapse>(ctx, lib)),
      m_local(std::make_unique<LocalSearch>(ctx, lib)), m_remote(std::make_unique<RemoteSearch>(lib)) {}

LibrarySearch::~LibrarySearch() = default;

} // namespace zelv
