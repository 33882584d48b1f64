// The playlist download: real cpp-httplib servers on 127.0.0.1 for the answers, the stall, the
// trickle and the head time-out (small limits), a scripted client for exact chunk boundaries, and
// local files.

#include "../core/library_test_env.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/fake_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/sources/sources_theme.h"
#include "support/test_servers.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace zelv::test {
namespace {

class PlaylistDownload : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        NetworkSettings s;
        s.dohResolvers.clear();
        NetworkSettings::install(s);
    }
    void TearDown() override {
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    std::unique_ptr<LibraryProvider> realLibrary(PlaylistDownloadLimits limits = {}) {
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        lib->sources().setPlaylistDownloadLimits(limits);
        return lib;
    }

    static QString failureOf(LibraryProvider& lib, const QString& location,
                             std::function<void(int64_t)> progress = {}) {
        try {
            runTask(lib.sources().loadM3uPlaylistBytes(location, std::move(progress)));
        } catch (const ZelvError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = profileFolder() + QStringLiteral("-") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Answers of a real server: the failures by their texts, and a body exactly at the cap.
TEST_F(PlaylistDownload, ServerAnswersAreReadOrFailWithTheirTexts) {
    PlaylistDownloadLimits limits;
    limits.maxBytes = 1000;
    auto lib = realLibrary(limits);
    LocalHttpServer server;
    server.routes().Get("/missing.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/plain");
    });
    server.routes().Get("/empty.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("", "audio/x-mpegurl");
    });
    server.routes().Get("/at-cap.m3u", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(1000, '#'), req.get_header_value("Accept"));
    });
    server.routes().Get("/over-cap.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1001, '#'), "audio/x-mpegurl");
    });
    server.start();
    struct Case {
        const char* path;
        QString failure; // empty: read
    };
    const Case cases[] = {
        {"/missing.m3u", QStringLiteral("Failed to fetch M3U (404)")},
        {"/empty.m3u", QStringLiteral("Playlist URL returned an empty response")},
        {"/over-cap.m3u", QStringLiteral("Playlist is too large")},
        {"/at-cap.m3u", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = server.url(QString::fromUtf8(c.path));
        if (c.failure.isEmpty()) {
            std::vector<int64_t> reports;
            const QByteArray bytes = runTask(lib->sources().loadM3uPlaylistBytes(
                u"  " + url + u" ", [&](int64_t n) { reports.push_back(n); }));
            EXPECT_EQ(bytes.size(), 1000);
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back(), 1000);
        } else {
            EXPECT_EQ(failureOf(*lib, url), c.failure);
        }
    }
    // Nothing listens on a closed port: the network error passes with its own text.
    const int port = server.port();
    server.stop();
    EXPECT_TRUE(failureOf(*lib, QStringLiteral("http://127.0.0.1:%1/x.m3u").arg(port)).contains(u"Socket"));
    runTask(lib->dispose());
}

// The body comes out byte for byte as sent, in order, whether the server announced its size
// (one buffer of that size) or sent chunks of no announced size (kept apart, joined at the end),
// in one chunk or in many of odd sizes.
TEST_F(PlaylistDownload, TheBodyComesOutWholeAndInOrderWithOrWithoutItsSize) {
    auto lib = realLibrary();
    QByteArray playlist("#EXTM3U\n");
    for (int i = 0; i < 20000; ++i)
        playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\",Channel " + QByteArray::number(i) +
                    "\nhttp://p.test/live/" + QByteArray::number(i) + ".ts\n";
    const std::string whole = playlist.toStdString();
    LocalHttpServer server;
    server.routes().Get("/sized.m3u", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(whole, "audio/x-mpegurl");
    });
    const auto chunked = [&](std::vector<size_t> sizes) {
        return [&whole, sizes](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "audio/x-mpegurl", [&whole, sizes](size_t offset, httplib::DataSink& sink) {
                    // The next size in turn, the last one repeated until the body is out.
                    size_t at = 0, step = 0;
                    while (at < offset && step + 1 < sizes.size())
                        at += sizes[step++];
                    const size_t n = std::min(sizes[step], whole.size() - offset);
                    if (n == 0) {
                        sink.done();
                        return true;
                    }
                    return sink.write(whole.data() + offset, n);
                });
        };
    };
    server.routes().Get("/one-chunk.m3u", chunked({whole.size()}));
    server.routes().Get("/odd-chunks.m3u", chunked({1, 4095, 7, 65536, 3, 100001, 4096}));
    server.start();
    for (const char* path : {"/sized.m3u", "/one-chunk.m3u", "/odd-chunks.m3u"}) {
        SCOPED_TRACE(path);
        std::vector<int64_t> reports;
        const QByteArray bytes = runTask(lib->sources().loadM3uPlaylistBytes(
            server.url(QString::fromUtf8(path)), [&](int64_t n) { reports.push_back(n); }));
        EXPECT_EQ(bytes.size(), playlist.size());
        EXPECT_TRUE(bytes == playlist) << "the bytes differ from what was sent";
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), playlist.size());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
    runTask(lib->dispose());
}

// A head that never comes, and a body that stops after its first bytes.
TEST_F(PlaylistDownload, SilenceBeforeTheHeadOrBetweenChunksFails) {
    PlaylistDownloadLimits limits;
    limits.headTimeout = std::chrono::milliseconds(300);
    limits.chunkSilence = std::chrono::milliseconds(300);
    auto lib = realLibrary(limits);
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    auto hold = [&] {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    };
    LocalHttpServer server;
    server.routes().Get("/no-head.m3u", [&](const httplib::Request&, httplib::Response& res) {
        hold();
        res.set_content("#EXTM3U\n", "audio/x-mpegurl");
    });
    server.routes().Get("/stall.m3u", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/x-mpegurl", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("#EXTM3U\n", 8);
            hold();
            sink.done();
            return true;
        });
    });
    server.start();
    EXPECT_EQ(failureOf(*lib, server.url(QStringLiteral("/no-head.m3u"))),
              QStringLiteral("Playlist download timed out (connect)"));
    std::vector<int64_t> reports;
    EXPECT_EQ(
        failureOf(*lib, server.url(QStringLiteral("/stall.m3u")), [&](int64_t n) { reports.push_back(n); }),
        QStringLiteral("Playlist download stalled"));
    EXPECT_EQ(reports, std::vector<int64_t>{8});
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    runTask(lib->dispose());
}

// Bytes that keep coming, each within the silence limit, fail at the first chunk past the body
// limit. The server sends its next piece only after the last one was reported, and each report
// moves the fake clock on by 100 s.
TEST_F(PlaylistDownload, ATrickleFailsAtTheFirstChunkPastTheBodyLimit) {
    PlaylistDownloadLimits limits;
    limits.progressStep = 1;
    auto lib = realLibrary(limits);
    std::mutex mutex;
    std::condition_variable cv;
    int permits = 1;
    bool stopping = false;
    LocalHttpServer server;
    server.routes().Get("/trickle.m3u", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/x-mpegurl", [&](size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mutex);
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return permits > 0 || stopping; }) ||
                stopping) {
                sink.done();
                return true;
            }
            --permits;
            return sink.write("#EXTINF:-1,x\n", 13);
        });
    });
    server.start();
    std::vector<int64_t> reports;
    EXPECT_EQ(failureOf(*lib, server.url(QStringLiteral("/trickle.m3u")),
                        [&](int64_t n) {
                            reports.push_back(n);
                            clock.advanceSeconds(100);
                            std::lock_guard lock(mutex);
                            ++permits;
                            cv.notify_all();
                        }),
              QStringLiteral("Playlist download timed out"));
    // Chunks at 0 s and 100 s were taken; the one at 200 s was not.
    EXPECT_EQ(reports, (std::vector<int64_t>{13, 26}));
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    cv.notify_all();
    runTask(lib->dispose());
}

// Exact chunk boundaries: 1 MiB in 64 KiB chunks reports the first chunk, then every 256 KiB,
// then the total; the request asks for anything.
TEST_F(PlaylistDownload, ProgressIsReportedOncePerStepAndAtTheEnd) {
    auto fake = std::make_shared<FakeHttpClient>();
    LibraryProviderOptions o = options();
    o.createDirectClient = [fake] { return HttpClientPtr(fake); };
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    std::shared_ptr<FedBody> body = fake->respond(200);
    const QByteArray chunk(65536, 'a');
    for (int i = 0; i < 16; ++i)
        body->queue->push(chunk);
    body->end();
    std::vector<int64_t> reports;
    const QByteArray bytes = runTask(lib->sources().loadM3uPlaylistBytes(
        QStringLiteral("https://example.test/list.m3u"), [&](int64_t n) { reports.push_back(n); }));
    EXPECT_EQ(bytes.size(), 1048576);
    EXPECT_EQ(reports, (std::vector<int64_t>{65536, 327680, 589824, 851968, 1048576}));
    ASSERT_EQ(fake->requests.size(), 1u);
    EXPECT_EQ(fake->requests[0].headers.value(u"Accept"), QStringLiteral("*/*"));
    // A failure inside the body cancels the stream before it passes on.
    PlaylistDownloadLimits small;
    small.maxBytes = 100000;
    lib->sources().setPlaylistDownloadLimits(small);
    std::shared_ptr<FedBody> big = fake->respond(200);
    big->queue->push(chunk);
    big->queue->push(chunk);
    EXPECT_EQ(failureOf(*lib, QStringLiteral("https://example.test/big.m3u")),
              QStringLiteral("Playlist is too large"));
    EXPECT_TRUE(big->cancelled);
    runTask(lib->dispose());
}

// Local files and locations that are neither files nor http(s) URLs; the cap holds for files too.
TEST_F(PlaylistDownload, LocalFilesAndOtherLocations) {
    PlaylistDownloadLimits limits;
    limits.maxBytes = 16;
    auto lib = makeLibrary();
    lib->sources().setPlaylistDownloadLimits(limits);
    const QString list = writeFile(QStringLiteral("list.m3u"), "#EXTM3U\n");
    const QString empty = writeFile(QStringLiteral("empty.m3u"), "");
    const QString big = writeFile(QStringLiteral("big.m3u"), QByteArray(17, '#'));
    std::vector<int64_t> reports;
    EXPECT_EQ(runTask(lib->sources().loadM3uPlaylistBytes(list, [&](int64_t n) { reports.push_back(n); })),
              QByteArray("#EXTM3U\n"));
    EXPECT_EQ(reports, std::vector<int64_t>{8});
    EXPECT_EQ(runTask(lib->sources().loadM3uPlaylistBytes(QUrl::fromLocalFile(list).toString())),
              QByteArray("#EXTM3U\n"));
    struct Case {
        QString location, failure;
    };
    const Case cases[] = {
        {empty, QStringLiteral("Playlist file is empty")},
        {big, QStringLiteral("Playlist is too large")},
        {list + u".gone.m3u", QStringLiteral("Playlist file not found: ") + list + u".gone.m3u"},
        {QStringLiteral("ftp://host/list.m3u"),
         QStringLiteral("Enter a valid playlist URL or local .m3u file path")},
        {QStringLiteral("   "), QStringLiteral("Enter a valid playlist URL or local .m3u file path")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(*lib, c.location), c.failure) << c.location.toStdString();
    runTask(lib->dispose());
}

} // namespace
} // namespace zelv::test
