#pragma once

// A library persistence that writes nothing: a bench measures the library's own work, without
// the section writes the persistence benches measure.

#include "library/core/library_persistence.h"

namespace zelv::bench {

class NullPersistence final : public LibraryPersistence {
    static QCoro::Task<> none() { co_return; }

public:
    QCoro::Task<> saveCatalog(QList<MediaItem>) override { return none(); }
    QCoro::Task<> saveLocalMedia(QList<MediaItem>) override { return none(); }
    QCoro::Task<> saveHistory(QList<MediaItem>) override { return none(); }
    QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails>) override { return none(); }
    QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle>) override { return none(); }
    QCoro::Task<> saveHomeShelfSnapshot(HomeShelfSnapshot) override { return none(); }
    QCoro::Task<> clearHomeShelfSnapshot() override { return none(); }
};

} // namespace zelv::bench
