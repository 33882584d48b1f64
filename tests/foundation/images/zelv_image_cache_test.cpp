/*
 * Follows artwork from a local HTTP server through the download and disk cache, the folder trim,
 * the decoder and the cache of decoded pictures. The server counts requests on several routes,
 * which is how a test tells a download from a disk hit. File writes and trims go on after load()
 * has returned, so tests call settle() before they look at the folder or the write counter. Time
 * for the failure memory comes from a fake clock that the tests move by hand.
 */
#include "foundation/network/network_test_env.h"
#include "support/test_servers.h"

#include "foundation/images/decoded_image_cache.h"
#include "foundation/images/zelv_image_cache.h"
#include "foundation/images/zelv_image_provider.h"
#include "foundation/network/curl_http_client.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace zelv::test {
namespace {

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop of the calling thread until the condition holds. Each round sleeps until an
// event arrives and there is no time limit, so the condition must become true through work that
// wakes this loop; otherwise the test hangs.
void spinUntil(const std::function<bool()>& condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// bytes is empty both while a load runs and after it failed; done tells the two apart.
struct Load {
    std::optional<QByteArray> bytes;
    bool done = false;
};

// Both parameters are taken by value so that they live in the coroutine's frame. The coroutine
// runs on after start() has returned, when references to its arguments would dangle.
QCoro::Task<> drive(QCoro::Task<std::optional<QByteArray>> task, std::shared_ptr<Load> out) {
    out->bytes = co_await std::move(task);
    out->done = true;
}

// Starts a load without waiting for it, so several can overlap. QCoro tasks begin at once and keep
// running when the task object is dropped; the coroutine shares ownership of the result, so the
// caller may let go of it at any time.
std::shared_ptr<Load> start(QCoro::Task<std::optional<QByteArray>> task) {
    auto out = std::make_shared<Load>();
    drive(std::move(task), out);
    return out;
}

// Gives each test its own cache folder, clock and server. The /img, /missing and /empty routes add
// to hits; /sized, /png and /slow do not, so hits says nothing about those.
class ImageCacheTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        auto& r = server.routes();
        // The body repeats the rest of the path, so bytes that belong to another URL would be
        // noticed.
        r.Get(R"(/img/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_content("image:" + std::string(req.matches[1]), "image/png");
        });
        r.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 404;
        });
        r.Get("/empty", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("", "image/png");
        });
        r.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'p'), "application/octet-stream");
        });
        r.Get(R"(/png/(\d+)x(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const QByteArray png = pngOf(std::stoi(req.matches[1]), std::stoi(req.matches[2]));
            res.set_content(png.toStdString(), "image/png");
        });
        // Blocks a server thread until release() is called, which keeps downloads running for as
        // long as a test wants to count them.
        r.Get(R"(/slow/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(gateMutex);
            gateOpen.wait(lock, [this] { return released; });
            res.set_content("slow", "image/png");
        });
        server.start();
    }
    void TearDown() override {
        // The gate opens first: a handler still waiting in /slow would keep its download, and with
        // it settle(), from ending.
        release();
        // Writes and trims still running must not outlive the folder.
        for (auto& c : caches)
            runTask(c->settle());
        caches.clear();
        NetworkTest::TearDown();
    }

    // The fixture owns the cache and the returned pointer is valid until TearDown(). Calling this
    // twice gives two caches on one folder that share no memory. Without a folder both lookups
    // throw, which leaves the cache no place on disk.
    ZelvImageCache* makeCache(bool withFolder = true) {
        ZelvImageCacheOptions options;
        options.clock = &clock;
        if (withFolder) {
            options.supportFolder = [this] { return dir.path(); };
        } else {
            options.supportFolder = []() -> QString { throw std::runtime_error("no support folder"); };
            options.temporaryFolder = []() -> QString { throw std::runtime_error("no temporary folder"); };
        }
        caches.push_back(std::make_unique<ZelvImageCache>(options));
        caches.back()->setHttpClient(std::make_shared<CurlHttpClient>());
        return caches.back().get();
    }
    QString url(const QString& path) const { return server.url(path); }
    // Where the cache is expected to store a URL. The file name is the key alone, so tests can
    // create or inspect the file without asking the cache.
    QString cachedFile(const QString& u) const {
        return dir.path() + QStringLiteral("/image_cache/") + cacheKeyFor(u);
    }
    void release() {
        std::lock_guard lock(gateMutex);
        released = true;
        gateOpen.notify_all();
    }

    // Declared before caches, which hold a pointer to it: members are destroyed in reverse order,
    // so the clock outlives them.
    FakeClock clock;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<ZelvImageCache>> caches;
    LocalHttpServer server;
    // Raised on the server's threads and read on the test's thread, hence atomic.
    std::atomic<int> hits{0};
    std::mutex gateMutex;
    std::condition_variable gateOpen;
    // Guarded by gateMutex. It stays true once set, so later /slow requests pass straight through.
    bool released = false;
};

// A key is two groups of eight hex digits followed by the length, here 1a47e90b, 0b885c8b and 3.
// Outer white space is removed first, so "  abc\t" has the key of "abc" and the length 3, not 6.
TEST(ImageCacheKey, TwoHashesAndTheLength) {
    EXPECT_EQ(cacheKeyFor(QStringLiteral("abc")), QStringLiteral("1a47e90b0b885c8b3"));
    EXPECT_EQ(cacheKeyFor(QStringLiteral("  abc\t")), QStringLiteral("1a47e90b0b885c8b3"));
    EXPECT_EQ(cacheKeyFor(QString()), QStringLiteral("811c9dc5000015050"));
    // UTF-16 units, not bytes: one unit for "é".
    EXPECT_TRUE(cacheKeyFor(QStringLiteral("é")).endsWith(u'1'));
}

TEST_F(ImageCacheTest, DownloadsOnceThenServesFromDisk) {
    auto cache = makeCache();
    const QString u = url(QStringLiteral("/img/a"));
    EXPECT_EQ(runTask(cache->load(u)), QByteArray("image:a"));
    // load() may return before its file is written; without this wait the open below could fail.
    runTask(cache->settle());
    QFile file(cachedFile(u));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("image:a"));
    file.close();
    // A private file in a private folder, and no temporary file left beside it.
    const QFileDevice::Permissions bits(0x7077);
    // The mask 0x7077 keeps the owner, group and other bits. It leaves out Qt's separate user bits
    // (0x0700), which describe the current user's access and would break the comparison.
    EXPECT_EQ(QFileInfo(cachedFile(u)).permissions() & bits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/image_cache")).permissions() & bits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/image_cache")).entryList(QDir::Files).size(), 1);
    // An old modification time: a hit marks the file as just used.
    std::filesystem::last_write_time(cachedFile(u).toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));

    auto later = makeCache(); // another process on the same folder
    // The outer spaces are trimmed before the key is made, so this finds the file of the plain
    // URL. The hit count stays at 1 because the bytes come from disk.
    EXPECT_EQ(runTask(later->load(QStringLiteral("  ") + u + QStringLiteral(" "))), QByteArray("image:a"));
    EXPECT_EQ(hits.load(), 1);
    // The file was set back 48 hours, so a time within the last hour can come from the hit alone.
    // The trim removes the oldest files first, which makes this mark decide what survives.
    EXPECT_GT(QFileInfo(cachedFile(u)).lastModified(), QDateTime::currentDateTime().addSecs(-3600));
    EXPECT_EQ(cache->folder(), dir.path() + QStringLiteral("/image_cache"));
}

TEST_F(ImageCacheTest, EmptyCacheFileIsAMiss) {
    auto cache = makeCache();
    const QString u = url(QStringLiteral("/img/b"));
    QDir().mkpath(dir.path() + QStringLiteral("/image_cache"));
    // Leaves a file of zero bytes where the cache will look. It has to be treated as absent;
    // returning it would give the caller an empty image without asking the server.
    QFile(cachedFile(u)).open(QIODevice::WriteOnly);
    EXPECT_EQ(runTask(cache->load(u)), QByteArray("image:b"));
    EXPECT_EQ(hits.load(), 1);
}

TEST_F(ImageCacheTest, SimultaneousLoadsShareOneDownload) {
    auto cache = makeCache();
    const QString u = url(QStringLiteral("/img/c"));
    // Both loads start before either one is awaited. The tab in front of the second URL shows that
    // the trimmed address decides what is shared.
    auto first = start(cache->load(u));
    auto second = start(cache->load(QStringLiteral("\t") + u));
    spinUntil([&] { return first->done && second->done; });
    EXPECT_EQ(first->bytes, QByteArray("image:c"));
    EXPECT_EQ(second->bytes, QByteArray("image:c"));
    EXPECT_EQ(hits.load(), 1);
    // Nothing is left of this URL after trimming, so there is no result and no request.
    EXPECT_FALSE(runTask(cache->load(QStringLiteral("   "))).has_value());
}

// A failure blocks its URL for 300 seconds. At 0 and 299 seconds the answer comes from memory and
// hits stays at 1; at 300 the server is asked again, which makes 2. dropTransientMemory() forgets
// the new failure at once, which makes 3. A successful reply with an empty body counts as a
// failure, just like a 404.
TEST_F(ImageCacheTest, FailedUrlsAreRememberedForFiveMinutes) {
    auto cache = makeCache();
    for (const char* path : {"/missing", "/empty"}) {
        // Both paths share the counter, so each round starts from zero.
        hits = 0;
        const QString u = url(QString::fromLatin1(path));
        EXPECT_FALSE(runTask(cache->load(u)).has_value()) << path;
        EXPECT_FALSE(runTask(cache->load(u)).has_value());
        clock.advanceSeconds(299);
        EXPECT_FALSE(runTask(cache->load(u)).has_value());
        EXPECT_EQ(hits.load(), 1) << path;
        clock.advanceSeconds(1);
        EXPECT_FALSE(runTask(cache->load(u)).has_value());
        EXPECT_EQ(hits.load(), 2) << path;
        cache->dropTransientMemory();
        EXPECT_FALSE(runTask(cache->load(u)).has_value());
        EXPECT_EQ(hits.load(), 3) << path;
    }
    // Nothing to fetch: no scheme, or a scheme the client refuses.
    for (const char* bad : {"no-scheme", "ftp://127.0.0.1/x", "http://"})
        EXPECT_FALSE(runTask(cache->load(QString::fromLatin1(bad))).has_value()) << bad;
}

// The limit is checked before a failure is added. The 601st failure finds 600 entries and is
// stored, which gives 601; the next one finds more than 600, clears them all and stores itself,
// which gives 1. These texts have no scheme, so they fail without a request.
TEST_F(ImageCacheTest, FailureMemoryIsClearedWhenItGrowsPast600) {
    auto cache = makeCache(false);
    for (int i = 0; i < 601; ++i)
        runTask(cache->load(QStringLiteral("bad-%1").arg(i)));
    EXPECT_EQ(cache->failureMemorySize(), 601);
    runTask(cache->load(QStringLiteral("bad-last")));
    EXPECT_EQ(cache->failureMemorySize(), 1);
}

TEST_F(ImageCacheTest, BodiesUpTo12MiBAreStored) {
    auto cache = makeCache();
    // 12 MiB is 12 * 1024 * 1024 = 12582912 bytes, and a body of exactly that size is still
    // stored. One byte more is delivered to the caller in full but leaves no file, so it would be
    // downloaded again next time.
    const QString exact = url(QStringLiteral("/sized/12582912"));
    const QString over = url(QStringLiteral("/sized/12582913"));
    EXPECT_EQ(runTask(cache->load(exact))->size(), 12582912);
    EXPECT_EQ(runTask(cache->load(over))->size(), 12582913);
    runTask(cache->settle());
    EXPECT_EQ(QFileInfo(cachedFile(exact)).size(), 12582912);
    EXPECT_FALSE(QFileInfo::exists(cachedFile(over)));
}

// The first load makes one write and the loop adds 248, which gives 249. The load of /img/249 is
// write number 250: it starts a trim and puts the counter back to 0.
TEST_F(ImageCacheTest, EveryTwoHundredFiftiethWriteStartsATrim) {
    auto cache = makeCache();
    runTask(cache->load(url(QStringLiteral("/img/0"))));
    runTask(cache->settle()); // the first use's trim is over
    EXPECT_EQ(cache->writesSinceTrim(), 1);
    for (int i = 1; i < 249; ++i)
        runTask(cache->load(url(QStringLiteral("/img/%1").arg(i))));
    runTask(cache->settle());
    EXPECT_EQ(cache->writesSinceTrim(), 249);
    runTask(cache->load(url(QStringLiteral("/img/249"))));
    runTask(cache->settle());
    EXPECT_EQ(cache->writesSinceTrim(), 0);
    EXPECT_FALSE(cache->isTrimming());
}

// Two downloads may run while the throttle is on and six while it is off. Seven loads therefore
// split into 2 running and 5 queued, then 6 and 1 once it is lifted.
TEST_F(ImageCacheTest, ThrottleLimitsParallelDownloads) {
    auto cache = makeCache();
    cache->setStartupThrottle(true);
    std::vector<std::shared_ptr<Load>> loads;
    for (int i = 0; i < 7; ++i)
        loads.push_back(start(cache->load(url(QStringLiteral("/slow/%1").arg(i)))));
    // Waits for the sum, so the split is read when all seven loads are either running or queued.
    // The closed gate keeps any of them from finishing meanwhile.
    spinUntil([&] { return cache->activeDownloads() + cache->queuedDownloads() == 7; });
    EXPECT_EQ(cache->activeDownloads(), 2);
    EXPECT_EQ(cache->queuedDownloads(), 5);
    // Starts the waiting downloads within the call itself: the counts below are read without
    // running the event loop.
    cache->setStartupThrottle(false);
    EXPECT_EQ(cache->activeDownloads(), 6);
    EXPECT_EQ(cache->queuedDownloads(), 1);
    cache->setStartupThrottle(true); // running ones go on; only new starts wait
    EXPECT_EQ(cache->activeDownloads(), 6);
    release();
    spinUntil([&] { return std::all_of(loads.begin(), loads.end(), [](const auto& l) { return l->done; }); });
    for (const auto& l : loads)
        EXPECT_EQ(l->bytes, QByteArray("slow"));
    EXPECT_EQ(cache->activeDownloads(), 0);
}

// With no folder the same URL is downloaded twice: a successful load leaves no bytes in memory
// that a second one could use.
TEST_F(ImageCacheTest, WithoutAFolderImagesStillLoad) {
    auto cache = makeCache(false);
    EXPECT_EQ(runTask(cache->load(url(QStringLiteral("/img/d")))), QByteArray("image:d"));
    EXPECT_EQ(runTask(cache->load(url(QStringLiteral("/img/d")))), QByteArray("image:d"));
    EXPECT_EQ(hits.load(), 2);
    EXPECT_FALSE(cache->folder().has_value());
}

class ImageTrimTest : public ::testing::Test {
protected:
    // Makes a file with a chosen size and age, the two things a trim goes by. The time is set last
    // because creating and resizing the file would stamp it with the present.
    void addFile(const QString& name, int64_t size, int ageSeconds) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(size); // sparse: the size counts, not the disk use
        f.close();
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now() -
                                                                 std::chrono::seconds(ageSeconds));
    }
    QStringList names() const {
        QStringList n = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        return n;
    }
    QTemporaryDir dir;
};

// Ten files of 32 MiB are 320 MiB. That total is still allowed; the next test adds a single byte
// and files are removed.
TEST_F(ImageTrimTest, FolderAtTheLimitIsLeftAlone) {
    for (int i = 0; i < 10; ++i)
        addFile(QStringLiteral("f%1").arg(i), 33554432, 1000 - i);
    trimImageCacheDirectory(dir.path());
    EXPECT_EQ(names().size(), 10);
}

// The regular files come to 320 MiB and one byte. Without f0 and f1 they would still hold 256 MiB
// and one byte, and f2 goes too, so the trim stops at 224 MiB and one byte. Having passed the
// limit, it goes well below it, which spares the next few writes another trim.
TEST_F(ImageTrimTest, LargerFolderLosesItsOldestFilesDownToTheTarget) {
    for (int i = 0; i < 10; ++i)
        addFile(QStringLiteral("f%1").arg(i), 33554432, 1000 - i); // f0 oldest
    addFile(QStringLiteral("newest"), 1, 0);
    QDir(dir.path()).mkdir(QStringLiteral("sub")); // not a file: ignored
    // The link names a file that stays; it must be neither removed nor lead to the removal of f9.
    std::filesystem::create_symlink(dir.filePath(QStringLiteral("f9")).toStdString(),
                                    dir.filePath(QStringLiteral("link")).toStdString());
    trimImageCacheDirectory(dir.path());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("f3"), QStringLiteral("f4"), QStringLiteral("f5"),
                                    QStringLiteral("f6"), QStringLiteral("f7"), QStringLiteral("f8"),
                                    QStringLiteral("f9"), QStringLiteral("link"), QStringLiteral("newest")}));
    // A folder that does not exist is no error: the call has to return without throwing.
    trimImageCacheDirectory(dir.filePath(QStringLiteral("does-not-exist")));
}

class ImageProviderTest : public ImageCacheTest {};

// The width is the bound and the height follows in proportion, rounded: 301x1000 at width 300
// gives 1000 * 300 / 301 = 996.7, so 997. A picture 200 wide is already below the bound and keeps
// its size.
TEST_F(ImageProviderTest, DecodesNoWiderThanAskedAndNeverEnlarges) {
    EXPECT_EQ(decodeArtwork(pngOf(1000, 500), 300).size(), QSize(300, 150));
    EXPECT_EQ(decodeArtwork(pngOf(200, 100), 300).size(), QSize(200, 100));
    EXPECT_EQ(decodeArtwork(pngOf(301, 1000), 300).size(), QSize(300, 997));

    auto cache = makeCache();
    DecodedImageCache decoded;
    const ZelvImageProvider provider(url(QStringLiteral("/png/1000x500")), 300);
    const QImage image = runTask(decoded.resolve(provider, *cache));
    EXPECT_EQ(image.size(), QSize(300, 150));
    // Runs events that are still pending, so work left in the loop is done before the cache is
    // asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(decoded.contains(provider));
    EXPECT_EQ(
        runTask(decoded.resolve(ZelvImageProvider(url(QStringLiteral("/png/1000x500")), 300), *cache)).size(),
        QSize(300, 150));
}

// A load without bytes gives a 1x1 clear picture instead of an error. It is neither stored nor
// left pending, so the placeholder cannot stand in for the real image on a later request.
TEST_F(ImageProviderTest, MissingImageIsATransparentPixelThatIsNotKept) {
    auto cache = makeCache();
    DecodedImageCache decoded;
    const ZelvImageProvider provider(url(QStringLiteral("/missing")), 300);
    const QImage image = runTask(decoded.resolve(provider, *cache));
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(decoded.contains(provider));
    EXPECT_FALSE(decoded.isPending(provider));
}

TEST_F(ImageProviderTest, UndecodableBytesAreAnErrorAndTheFileStays) {
    auto cache = makeCache();
    DecodedImageCache decoded;
    // The route matches the path without the query, so the server sends the text
    // "image:not-a-picture". These bytes arrive properly but are no image, which is an error and
    // not the placeholder of a missing one.
    const QString u = url(QStringLiteral("/img/not-a-picture?api_key=k1&w=3"));
    const ZelvImageProvider provider(u, 300);
    try {
        runTask(provider.loadImage(*cache, decoded));
        ADD_FAILURE() << "no error";
    } catch (const ImageDecodeError& e) {
        // The message names the provider with its URL, so the value of api_key has to be replaced
        // before the text is built. The other parameters stay readable.
        EXPECT_TRUE(e.message().contains(QStringLiteral("ZelvImageProvider(\"http://127.0.0.1:%1/img/"
                                                        "not-a-picture?api_key=REDACTED&w=3\", width: 300)")
                                             .arg(server.port())))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("k1")));
    }
    // The bytes are stored without being decoded first, so the file is there even though decoding
    // failed. The wait lets that write finish.
    runTask(cache->settle());
    EXPECT_TRUE(QFileInfo::exists(cachedFile(u)));
}

// URL and width together identify a picture, so the same artwork at 300 and 301 has two entries.
// Equal providers must also have equal hashes, or a lookup with a new but equal provider would
// miss.
TEST(ImageProvider, EqualityHashAndText) {
    const ZelvImageProvider a(QStringLiteral("https://img.test/p.jpg"), 300);
    EXPECT_EQ(a, ZelvImageProvider(QStringLiteral("https://img.test/p.jpg"), 300));
    EXPECT_NE(a, ZelvImageProvider(QStringLiteral("https://img.test/p.jpg"), 301));
    EXPECT_NE(a, ZelvImageProvider(QStringLiteral("https://img.test/q.jpg"), 300));
    EXPECT_EQ(qHash(a), qHash(ZelvImageProvider(QStringLiteral("https://img.test/p.jpg"), 300)));
    EXPECT_EQ(a.obtainKey(), a);
    EXPECT_EQ(a.scale(), 1.0);
    EXPECT_EQ(a.toString(), QStringLiteral("ZelvImageProvider(\"https://img.test/p.jpg\", width: 300)"));
}

TEST(ImageProvider, RedactsCredentialParameters) {
    // AUTH and Password show that capital letters do not keep a name from matching; pw is not
    // among the names and keeps its value. Repeated parameters collapse to the last value in the
    // first one's place, so w=1&w=2&h=3 becomes w=2&h=3. The fragment is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"https://img.test/p.jpg?api_key=abc123&w=300", "https://img.test/p.jpg?api_key=REDACTED&w=300"},
        {"https://img.test/p.jpg", "https://img.test/p.jpg"},
        {"https://img.test/p?X-Plex-Token=t&Signature=s&AUTH=a&pw=1&Password=2#frag",
         "https://img.test/"
         "p?X-Plex-Token=REDACTED&Signature=REDACTED&AUTH=REDACTED&pw=1&Password=REDACTED#frag"},
        {"https://img.test/p?w=1&w=2&h=3", "https://img.test/p?w=2&h=3"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(redactArtworkUrl(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ImageProvider, TransparentPixelIsOneClearRgbaPixel) {
    const QByteArray& png = ZelvImageProvider::transparentPixelPng();
    // Compares addresses: both calls must return the same byte array, not equal copies.
    EXPECT_EQ(&png, &ZelvImageProvider::transparentPixelPng());
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(image.size(), QSize(1, 1));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST_F(ImageProviderTest, DecodedCacheDropsTheLeastRecentlyUsedPicture) {
    auto cache = makeCache();
    DecodedImageCache decoded;
    decoded.setMaximumSize(2);
    const ZelvImageProvider a(url(QStringLiteral("/png/10x10")), 100);
    const ZelvImageProvider b(url(QStringLiteral("/png/20x10")), 100);
    const ZelvImageProvider c(url(QStringLiteral("/png/30x10")), 100);
    runTask(decoded.resolve(a, *cache));
    runTask(decoded.resolve(b, *cache));
    // find() counts as a use. Without it a would be the oldest entry, and loading c would push out
    // a instead of b.
    EXPECT_TRUE(decoded.find(a).has_value()); // a is now the most recent
    runTask(decoded.resolve(c, *cache));
    EXPECT_TRUE(decoded.contains(a));
    EXPECT_FALSE(decoded.contains(b));
    EXPECT_TRUE(decoded.contains(c));
    // At four bytes a pixel, a takes 10 * 10 * 4 = 400 bytes and c takes 30 * 10 * 4 = 1200. Their
    // sum of 1600 is four times the smaller picture.
    EXPECT_EQ(decoded.currentSizeBytes(), QImage(10, 10, QImage::Format_ARGB32).sizeInBytes() * 4);
    // Lowering the limit removes entries at once. With room for 1200 bytes a has to go, while c
    // fits exactly and stays.
    decoded.setMaximumSizeBytes(QImage(30, 10, QImage::Format_ARGB32).sizeInBytes());
    EXPECT_EQ(decoded.currentSize(), 1);
    EXPECT_TRUE(decoded.contains(c));
    decoded.clear();
    EXPECT_EQ(decoded.currentSize(), 0);
    EXPECT_EQ(decoded.currentSizeBytes(), 0);
}

} // namespace
} // namespace zelv::test
