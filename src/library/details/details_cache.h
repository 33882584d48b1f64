#pragma once

// The details of titles the library has fetched or been given, their cache and its write-behind.

#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class DetailsCache final : public QObject {
    Q_OBJECT

public:
    DetailsCache(LibraryContext& ctx, LibraryProvider& lib);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
