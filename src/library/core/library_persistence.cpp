/*
 * Implements the library's writer interface by plain delegation: a call passes its data on to the
 * store or to one of two file objects, and nothing is queued, merged or retried here. Both file
 * objects learn the profile folder through a callback. Callers reach the class only through the
 * factory at the end, which hands it out as the interface type.
 */
#include "library/core/library_persistence.h"

#include "storage/stores/library_store.h"
#include "storage/stores/profile_snapshot_files.h"
#include "storage/vod/catalog_side_file.h"

namespace zelv {

namespace {

class StorePersistence final : public LibraryPersistence {
public:
    StorePersistence(std::shared_ptr<LibraryStore> store, QString folder)
        : m_store(std::move(store)), m_folder(std::move(folder)),
          m_catalog([folder = m_folder] { return folder; }, CatalogPreferenceFallback{}),
          m_snapshot([folder = m_folder] { return folder; }) {}

    QCoro::Task<> saveCatalog(QList<MediaItem> items) override {
        return m_catalog.saveCatalog(std::move(items));
    }
    QCoro::Task<> saveLocalMedia(QList<MediaItem> items) override {
        return m_store->saveLocalMedia(std::move(items));
    }
    QCoro::Task<> saveHistory(QList<MediaItem> items) override {
        return m_store->saveHistory(std::move(items));
    }
    QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails> cache) override {
        return m_store->saveDetailsCache(std::move(cache));
    }
    QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle> cache) override {
        return m_store->saveSegmentCache(std::move(cache));
    }
    QCoro::Task<> saveHomeShelfSnapshot(HomeShelfSnapshot snapshot) override;
    QCoro::Task<> clearHomeShelfSnapshot() override;

private:
    std::shared_ptr<LibraryStore> m_store;
    // Declared before m_catalog and m_snapshot because members are initialised in this order:
    // their callbacks copy the folder from here, after the constructor's own parameter has been
    // moved away.
    QString m_folder;
    CatalogSideFile m_catalog;
    HomeShelfSnapshotFile m_snapshot;
};

QCoro::Task<> StorePersistence::saveHomeShelfSnapshot(HomeShelfSnapshot snapshot) {
    // A QCoro task starts at once, so this plain call has already run when the caller receives the
    // task.
    m_snapshot.save(snapshot);
    co_return;
}

QCoro::Task<> StorePersistence::clearHomeShelfSnapshot() {
    m_snapshot.clear();
    co_return;
}

} // namespace

std::shared_ptr<LibraryPersistence> makeStorePersistence(std::shared_ptr<LibraryStore> store,
                                                         QString profileFolder) {
    return std::make_shared<StorePersistence>(std::move(store), std::move(profileFolder));
}

} // namespace zelv
