/*
 * Runs the side files of a profile folder (catalogue, VOD cache, live channel index, home shelves)
 * against real files in a temporary directory. The helpers build items and write or read raw
 * bytes, so a test can plant a file, load it through the class and then look at what is left on
 * disk. Prefs stands in for the preference the catalogue falls back to. Running through the tests
 * is the difference between empty, missing and damaged: the first two load as nothing, or from the
 * preference, while text that can't be parsed is copied aside.
 */
#include "storage/stores/library_store.h"
#include "storage/stores/profile_snapshot_files.h"
#include "storage/vod/catalog_side_file.h"
#include "storage/vod/vod_stream_cache_file.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

MediaItem item(const QString& id, MediaKind kind, MediaOrigin origin,
               const QString& source = QStringLiteral("m3u")) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Title " + id;
    d.playUrl = u"http://x/" + id;
    d.kind = kind;
    d.origin = origin;
    d.sourceId = source;
    return MediaItem(std::move(d));
}

// Uses the items' own writer but filters nothing, so it can plant rows, such as live channels,
// that the catalogue's save leaves out.
QByteArray jsonArray(const QList<MediaItem>& items) {
    JsonWriter w;
    w.beginArray();
    for (const auto& i : items)
        i.writeJson(w);
    w.endArray();
    return w.toByteArray();
}

// Opening with WriteOnly truncates, so a second call replaces the content. A failed ASSERT leaves
// only this helper, and the test that called it goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both give empty bytes, so tests that need to tell them apart ask
// QFile::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList damagedCopies(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
}

// An in-memory preference, where no value means that the preference doesn't exist. The functions
// from fallback() hold a pointer to this object, so it must not move and must outlive the
// CatalogSideFile. The tests ensure this by declaring it first.
struct Prefs {
    std::optional<QString> value;
    int removes = 0;
    CatalogPreferenceFallback fallback() {
        return {.read = [this] { return value; },
                .write = [this](const QString& v) { value = v; },
                .remove =
                    [this] {
                        ++removes;
                        value.reset();
                    }};
    }
};

// A live handler that appends what it is given to out. The list is taken by value, so it lives in
// the coroutine's own frame, and out must stay valid until the task has finished.
QCoro::Task<> collect(QList<MediaItem> items, QList<MediaItem>* out) {
    out->append(items);
    co_return;
}

} // namespace

TEST(CatalogSideFile, LoadTakesOutDatabaseRowsAndHandsOverLegacyLive) {
    // Small files decode on the loop; large ones on a worker: both behave alike.
    for (int padding : {0, 400}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(CatalogSideFile::kFileName);
        // Of these five rows, the three M3U films stay, the live channel goes to the handler, and
        // the Xtream series is taken out without being handed over.
        QList<MediaItem> stored{item(u"f1"_s, MediaKind::vod, MediaOrigin::iptvM3u),
                                item(u"f2"_s, MediaKind::vod, MediaOrigin::iptvM3u),
                                item(u"f3"_s, MediaKind::vod, MediaOrigin::iptvM3u),
                                item(u"ch"_s, MediaKind::live, MediaOrigin::iptvM3u),
                                item(u"xs"_s, MediaKind::series, MediaOrigin::iptvXtream)};
        for (int i = 0; i < padding; ++i)
            stored.append(item(u"p" + QString::number(i), MediaKind::vod, MediaOrigin::url));
        writeFile(path, jsonArray(stored));
        Prefs prefs;
        CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
        QList<MediaItem> live;
        const auto items =
            test::runTask(file.loadCatalog([&](QList<MediaItem> l) { return collect(l, &live); }, false));
        // With no padding, 5 rows are stored and 3 remain; with 400, 405 are stored and 403
        // remain.
        EXPECT_EQ(items.size(), 3 + padding);
        ASSERT_EQ(live.size(), 1);
        EXPECT_EQ(live.first().id(), QStringLiteral("ch"));
        // No save was called: the load itself has written the shortened list back.
        const auto rewritten = JsonDocument::parse(readFile(path));
        EXPECT_EQ(rewritten.root().toArray().size(), 3 + padding);
        // Nothing left to take out: the file is not rewritten.
        const QByteArray before = readFile(path);
        QList<MediaItem> none;
        test::runTask(file.loadCatalog([&](QList<MediaItem> l) { return collect(l, &none); }, true));
        EXPECT_EQ(readFile(path), before);
        EXPECT_TRUE(none.isEmpty());
    }
}

// The file exists with zero bytes while the preference holds one title, so an empty result shows
// that an existing empty file wins over the preference.
TEST(CatalogSideFile, EmptyFileLoadsEmptyWithoutThePreference) {
    QTemporaryDir dir;
    writeFile(dir.filePath(CatalogSideFile::kFileName), {});
    Prefs prefs;
    prefs.value = QString::fromUtf8(jsonArray({item(u"p"_s, MediaKind::vod, MediaOrigin::url)}));
    CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
    EXPECT_TRUE(test::runTask(file.loadCatalog({}, false)).isEmpty());
}

// Reading from the preference must not create the file; the move happens only with the next save.
// That save gets a lone live channel, which this file doesn't keep, so it writes an empty list and
// still removes the preference.
TEST(CatalogSideFile, PreferenceIsReadWithoutAFileAndDroppedByTheNextSave) {
    QTemporaryDir dir;
    Prefs prefs;
    prefs.value = QString::fromUtf8(jsonArray({item(u"p"_s, MediaKind::vod, MediaOrigin::url)}));
    CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
    EXPECT_EQ(test::runTask(file.loadCatalog({}, false)).size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(CatalogSideFile::kFileName)));
    test::runTask(file.saveCatalog({item(u"live"_s, MediaKind::live, MediaOrigin::iptvM3u)}));
    EXPECT_EQ(readFile(dir.filePath(CatalogSideFile::kFileName)), QByteArray("[]"));
    EXPECT_FALSE(prefs.value.has_value());
}

TEST(CatalogSideFile, UnresolvableFolderSavesIntoThePreference) {
    Prefs prefs;
    // The folder function throws when it is asked for the folder, which leaves the preference as
    // the only place for the save to go.
    CatalogSideFile file([]() -> QString { throw ZelvError(QStringLiteral("no folder")); }, prefs.fallback());
    test::runTask(file.saveCatalog({item(u"a"_s, MediaKind::vod, MediaOrigin::url)}));
    ASSERT_TRUE(prefs.value.has_value());
    EXPECT_TRUE(prefs.value->contains(QStringLiteral("\"id\":\"a\"")));
}

// The preference supplies the one title, and the copy must hold the planted bytes exactly, so that
// nothing of the damaged file is lost.
TEST(CatalogSideFile, DamagedFileIsKeptAsideAndThePreferenceServes) {
    QTemporaryDir dir;
    writeFile(dir.filePath(CatalogSideFile::kFileName), "[{\"id\": broken");
    Prefs prefs;
    prefs.value = QString::fromUtf8(jsonArray({item(u"p"_s, MediaKind::vod, MediaOrigin::url)}));
    CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
    EXPECT_EQ(test::runTask(file.loadCatalog({}, false)).size(), 1);
    const QStringList copies = damagedCopies(dir);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(copies.first())), QByteArray("[{\"id\": broken"));
}

TEST(CatalogSideFile, DamagedFileWithoutAPreferenceIsAnErrorNotAnEmptyCatalogue) {
    QByteArray large = jsonArray({item(u"a"_s, MediaKind::vod, MediaOrigin::url)});
    // Spaces before a JSON text are allowed, so they only push the size over the worker threshold.
    // The sole damage is the closing bracket cut off below.
    large.prepend(QByteArray(CatalogSideFile::kWorkerThreshold, ' '));
    large.chop(1); // never closed
    // The cases cover text that breaks off, the same kind of damage past the threshold, and the
    // bytes ff and fe, which never occur in UTF-8.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"small", "[{\"id\": broken"},
        {"large (decoded on a worker)", large},
        {"not UTF-8", "[\"\xff\xfe\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFile(dir.filePath(CatalogSideFile::kFileName), c.bytes);
        Prefs prefs;
        CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
        // Prefs has no value here, so there is nothing to fall back on. An empty list would let
        // the next save overwrite a catalogue that could still be recovered.
        EXPECT_THROW(test::runTask(file.loadCatalog({}, false)), CatalogUnreadableError);
        // Kept aside, and left as it was.
        const QStringList copies = damagedCopies(dir);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(copies.first())), c.bytes);
        // The damaged file is copied, not moved, so the original is still in place after the
        // failed load.
        EXPECT_EQ(readFile(dir.filePath(CatalogSideFile::kFileName)), c.bytes);
    }
}

TEST(CatalogSideFile, LargeDamagedFileFallsBackToThePreference) {
    QTemporaryDir dir;
    // Ten bytes over the threshold, and nothing but opening brackets, so the decoding on the
    // worker has to fail.
    QByteArray large(CatalogSideFile::kWorkerThreshold + 10, '[');
    writeFile(dir.filePath(CatalogSideFile::kFileName), large);
    Prefs prefs;
    prefs.value = QString::fromUtf8(jsonArray({item(u"p"_s, MediaKind::vod, MediaOrigin::url)}));
    CatalogSideFile file([&] { return dir.path(); }, prefs.fallback());
    EXPECT_EQ(test::runTask(file.loadCatalog({}, false)).size(), 1);
    EXPECT_EQ(damagedCopies(dir).size(), 1);
}

TEST(VodStreamCacheFile, KeepsRowsOfKnownSourcesLocalMediaAndNoSource) {
    QTemporaryDir dir;
    VodStreamCacheFile file([&] { return dir.path(); });
    // Built by hand because item() always sets a source. This row has none at all, which differs
    // from the empty source of the row "none" below.
    MediaItem::Data noSource;
    noSource.id = u"null"_s;
    noSource.title = u"No source"_s;
    noSource.playUrl = u"http://x/null"_s;
    noSource.kind = MediaKind::vod;
    QList<MediaItem> items{item(u"a"_s, MediaKind::vod, MediaOrigin::url, u"a"_s),
                           item(u"none"_s, MediaKind::vod, MediaOrigin::url, u""_s),
                           MediaItem(std::move(noSource)),
                           item(u"loc"_s, MediaKind::vod, MediaOrigin::localFile, u"__local__"_s),
                           item(u"b"_s, MediaKind::vod, MediaOrigin::url, u"b"_s),
                           item(u"l"_s, MediaKind::live, MediaOrigin::url, u"a"_s)};
    test::runTask(file.saveVodCache(items));
    // Source b isn't in the list, so its row is missing from the result, and the live row l is
    // missing although its source a is known. Source c has no rows, which does no harm.
    const auto back = test::runTask(file.loadVodCache({QStringLiteral("a"), QStringLiteral("c")}));
    QStringList ids;
    for (const auto& i : back)
        ids.append(i.id());
    // The ids are compared as a list, so the rows must also come back in the order they were
    // saved.
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"none"_s, u"null"_s, u"loc"_s}));
}

TEST(VodStreamCacheFile, ChunksAndOddFiles) {
    QList<MediaItem> many;
    for (int i = 0; i < 401; ++i)
        many.append(item(u"m" + QString::number(i), MediaKind::vod, MediaOrigin::url, u"s"_s));
    // The full count shows that no row is lost or doubled where one chunk ends and the next
    // begins. The parser is static and takes bytes, so no folder is needed.
    EXPECT_EQ(
        test::runTask(VodStreamCacheFile::parseVodCacheBytesChunked(jsonArray(many), {QStringLiteral("s")}))
            .size(),
        401);
    QTemporaryDir dir;
    VodStreamCacheFile file([&] { return dir.path(); });
    // An empty file is an empty cache; one that is no list of titles is unreadable, never empty,
    // and its bytes are kept aside before anything may overwrite it.
    struct Case {
        const char* bytes;
        bool unreadable;
    };
    // All cases use the same folder, so copies from earlier ones are still there. That is why the
    // check below asks for at least one copy, not exactly one.
    for (const Case& c : {Case{"", false}, Case{"[]", false}, Case{"{}", true}, Case{"[{nope", true}}) {
        SCOPED_TRACE(c.bytes);
        writeFile(dir.filePath(VodStreamCacheFile::kFileName), c.bytes);
        if (c.unreadable) {
            // "{}" is valid JSON but not a list, and is refused just like text that breaks off.
            EXPECT_THROW(test::runTask(file.loadVodCache({})), UnreadableSectionError);
            EXPECT_GE(damagedCopies(dir).size(), 1);
        } else {
            EXPECT_TRUE(test::runTask(file.loadVodCache({})).isEmpty());
        }
    }
    // The last case left broken text in the file; saving an empty cache replaces it with a valid
    // empty list.
    test::runTask(file.saveVodCache({}));
    EXPECT_EQ(readFile(dir.filePath(VodStreamCacheFile::kFileName)), QByteArray("[]"));
}

TEST(ProfileSnapshotFiles, ForeignEmptyOrMissingFilesLoadAsNone) {
    QTemporaryDir dir;
    LiveChannelIndexFile index([&] { return dir.path(); });
    EXPECT_FALSE(test::runTask(index.load()).has_value());
    // Valid JSON of the wrong shape, a list where an object is expected, counts as no index and
    // leaves no damaged copy.
    writeFile(dir.filePath(LiveChannelIndexFile::kFileName), "[1, 2]");
    EXPECT_FALSE(test::runTask(index.load()).has_value());
    EXPECT_TRUE(damagedCopies(dir).isEmpty());
    // Text that is not JSON is kept aside before a save may replace it.
    writeFile(dir.filePath(LiveChannelIndexFile::kFileName), "{\"fingerprint\": \"fp\", \"allIds\": [");
    EXPECT_FALSE(test::runTask(index.load()).has_value());
    EXPECT_EQ(damagedCopies(dir).size(), 1);
    LiveChannelIndex::Data d;
    d.fingerprint = QStringLiteral("fp");
    d.allIds = {QStringLiteral("a"), QStringLiteral("b")};
    // The broken text is still in the file at this point, so the save must replace it completely
    // for the load below to succeed.
    test::runTask(index.save(LiveChannelIndex(d)));
    const auto back = test::runTask(index.load());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->fingerprint(), QStringLiteral("fp"));
    EXPECT_EQ(back->allIds(), d.allIds);

    // Unlike the index, this file is loaded and cleared by plain calls, without a task to run.
    HomeShelfSnapshotFile shelves([&] { return dir.path(); });
    shelves.clear(); // no file: nothing happens
    writeFile(dir.filePath(HomeShelfSnapshotFile::kFileName), {});
    EXPECT_FALSE(shelves.load().has_value());
    writeFile(dir.filePath(HomeShelfSnapshotFile::kFileName), "{\"v\": 99}");
    EXPECT_FALSE(shelves.load().has_value());
    // Clearing deletes the file even though its content was refused by the load just before.
    shelves.clear();
    EXPECT_FALSE(QFile::exists(dir.filePath(HomeShelfSnapshotFile::kFileName)));
}
