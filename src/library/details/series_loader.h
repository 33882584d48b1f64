#pragma once

// Series info and the custom catalogue's details and series shells.

#include <QObject>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class SeriesLoader final : public QObject {
    Q_OBJECT

public:
    SeriesLoader(LibraryContext& ctx, LibraryProvider& lib);

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
