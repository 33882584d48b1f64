#pragma once

// Metadata enrichment of titles, their episode art and their collections.

#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class Enrichment final : public QObject {
    Q_OBJECT

public:
    Enrichment(LibraryContext& ctx, LibraryProvider& lib);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
