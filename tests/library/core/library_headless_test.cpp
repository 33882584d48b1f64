// Headless, on a temporary profile with the real files and the preference file on disk: what
// one library object marked is there for the next object of the profile.

#include "library_test_env.h"

#include "library/history/history_theme.h"
#include "storage/stores/library_store.h"
#include "storage/stores/sqlite_preference_store.h"
#include "storage/vod/catalog_side_file.h"

namespace zelv::test {
namespace {

// The id drives the title and play address, so a test can compare lists by id alone and still
// write complete items.
MediaItem entry(const QString& id) {
    return MediaItem(MediaItem::Data{.id = id,
                                     .title = u"Title " + id,
                                     .playUrl = u"http://127.0.0.1/" + id,
                                     .kind = MediaKind::vod,
                                     .origin = MediaOrigin::customCatalog});
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

class LibraryHeadless : public LibraryTestEnv {
protected:
    // Opens the preference file in the documents folder and installs it as the shared instance, so
    // it has to run before LibraryProvider::create. A second call after closePrefs opens the same
    // file again and sees just what reached the disk.
    void openPrefs() {
        const QString dir = runTask(AppDocuments::directory());
        disk = runTask(SqlitePreferenceStore::open(dir + u'/' + PreferenceStore::kFileName));
        PreferenceStore::setInstance(disk);
    }
    // The shared instance is taken away first so that nobody picks up the store while it closes.
    // The blocking flush must come before the reset, because the next openPrefs reads the file.
    void closePrefs() {
        PreferenceStore::setInstance(nullptr);
        disk->flushBlocking();
        disk.reset();
    }
    // The real writers: no recording persistence, the folder from the profile.
    LibraryProviderOptions realOptions() {
        LibraryProviderOptions o = options();
        o.persistence.reset();
        o.profileFolder.clear();
        return o;
    }

    // The same object as the shared instance between openPrefs and closePrefs, and null after
    // closePrefs.
    std::shared_ptr<SqlitePreferenceStore> disk;
};

TEST_F(LibraryHeadless, ASecondObjectBuiltAfterTheDisposalTaskReadsEveryWrite) {
    openPrefs();
    auto first = runTask(LibraryProvider::create(QStringLiteral("p1"), std::nullopt, realOptions()));
    const QList<MediaItem> history = {entry(QStringLiteral("h1")), entry(QStringLiteral("h2"))};
    // A first value that gets written and is then replaced: if the last write were lost, the
    // second object would read h0 instead of h1 and h2.
    first->history().setHistory({entry(QStringLiteral("h0"))});
    first->schedulePersist(PersistTarget::history);
    timers.advance(std::chrono::milliseconds(5000)); // the first write-behind
    // The last marks fall inside the next window; a quick switch disposes before it ends.
    first->history().setHistory(history);
    first->schedulePersist(PersistTarget::history);
    first->setLocalMedia({entry(QStringLiteral("l1"))});
    first->scheduleSoftPersist(PersistTarget::localMedia);
    first->setCatalog(
        {entry(QStringLiteral("c1")), entry(QStringLiteral("c2")), entry(QStringLiteral("c3"))});
    first->schedulePersist(PersistTarget::catalog);
    // Only 1000 ms of the 5000 ms window pass, so no timer has written the three new marks. Their
    // data can reach the disk only through the flush in dispose.
    timers.advance(std::chrono::milliseconds(1000));
    // The disposal task has to finish before the object is released and the preference file
    // closed, since it carries the final writes.
    runTask(first->dispose());
    first.reset();
    closePrefs();

    openPrefs();
    auto second = runTask(LibraryProvider::create(QStringLiteral("p1"), std::nullopt, realOptions()));
    EXPECT_EQ(idsOf(runTask(second->store().loadHistory())), idsOf(history));
    EXPECT_EQ(idsOf(runTask(second->store().loadLocalMedia())), QStringList{QStringLiteral("l1")});
    const QString folder = runTask(AppDocuments::profileDirectory(QStringLiteral("p1")));
    // The catalogue is read with a side-file reader of its own on the profile's folder, not
    // through the second library, so the check covers the file that the first one left behind.
    CatalogSideFile catalog([folder] { return folder; }, CatalogPreferenceFallback{});
    EXPECT_EQ(idsOf(runTask(catalog.loadCatalog({}, true))),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
    runTask(second->dispose());
    second.reset();
    closePrefs();
}

} // namespace
} // namespace zelv::test
