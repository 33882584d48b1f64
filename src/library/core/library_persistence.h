#pragma once

// Where the write-behind sections of the library go: the catalogue to its side file, the home
// shelf snapshot to its file, everything else through the profile's library store. Tests put
// a recording writer in its place.

#include "models/home_shelf_snapshot.h"
#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace zelv {

class LibraryStore;

class LibraryPersistence {
public:
    virtual ~LibraryPersistence() = default;
    virtual QCoro::Task<> saveCatalog(QList<MediaItem> items) = 0;
    virtual QCoro::Task<> saveLocalMedia(QList<MediaItem> items) = 0;
    virtual QCoro::Task<> saveHistory(QList<MediaItem> items) = 0;
    virtual QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails> cache) = 0;
    virtual QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle> cache) = 0;
    virtual QCoro::Task<> saveHomeShelfSnapshot(HomeShelfSnapshot snapshot) = 0;
    // The saved snapshot goes (a paint without content).
    virtual QCoro::Task<> clearHomeShelfSnapshot() = 0;
};

// The profile's real files and store; the store must outlive the writer's last write.
std::shared_ptr<LibraryPersistence> makeStorePersistence(std::shared_ptr<LibraryStore> store,
                                                         QString profileFolder);

} // namespace zelv
