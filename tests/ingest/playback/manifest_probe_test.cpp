/*
 * Runs the manifest probes through the real curl client against a local HTTP server, so that
 * status codes, content types, size limits and unfinished bodies arrive as they would from a
 * network. The fixture registers its routes, starts the server and hands tests full addresses;
 * each probe call is a coroutine that runTask() drives to its end. ManifestProbe reports what it
 * met as an outcome, while DrmManifestProbe turns a protected DASH manifest into an
 * UnsupportedDrmException and returns normally for the other answers tried here. Two routes hold
 * their connections open and must be released before the server stops.
 */
#include "ingest/playback/drm_detect.h"
#include "ingest/playback/drm_manifest_probe.h"
#include "ingest/playback/manifest_probe.h"

#include "foundation/network/curl_http_client.h"
#include "support/coro_test.h"
#include "support/test_servers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

const std::string kProtectedMpd =
    R"(<?xml version="1.0"?><MPD><Period><AdaptationSet><ContentProtection )"
    R"(schemeIdUri="urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed"/></AdaptationSet></Period></MPD>)";
// Same skeleton as the protected manifest without the ContentProtection element, so that element
// alone makes the difference between the two.
const std::string kClearMpd = R"(<?xml version="1.0"?><MPD><Period><AdaptationSet/></Period></MPD>)";

// A TS body that never ends: 1 KiB chunks of packets (no "<" in them) up to 8 KiB, then the
// handler holds the connection open until the test lets it go. A probe that waited for the end
// of the body would wait for its time-out.
class EndlessTs {
public:
    // The route keeps this and the contentType pointer for later requests. The object therefore
    // has to outlive the serving of its route, and the type must be a string that lasts, such as a
    // literal.
    explicit EndlessTs(httplib::Server& routes, const std::string& path, const char* contentType) {
        routes.Get(path, [this, contentType](const httplib::Request&, httplib::Response& res) {
            // Counted per request and held by shared_ptr, because the provider goes on running
            // after this handler has returned. A second request to the same path starts again from
            // zero.
            auto sent = std::make_shared<size_t>(0);
            res.set_chunked_content_provider(contentType, [this, sent](size_t, httplib::DataSink& sink) {
                if (*sent < 8 * 1024) {
                    std::string packet(1024, '\xFF');
                    // Marks packet starts with 'G' (0x47), the transport stream sync byte, at
                    // offsets 0, 188, 376, 564, 752 and 940 of the chunk.
                    for (size_t i = 0; i < packet.size(); i += 188)
                        packet[i] = 'G';
                    *sent += packet.size();
                    // Passing on the result of the write ends the body once the client has hung
                    // up.
                    return sink.write(packet.data(), packet.size());
                }
                std::unique_lock lock(m_mutex);
                // The predicate covers wake-ups without cause and also a release() that came
                // before this wait, in which case it returns at once.
                m_released.wait(lock, [this] { return m_release; });
                // Ends the transfer without sink.done(), so the client never sees a proper end of
                // the body.
                return false;
            });
        });
    }
    ~EndlessTs() { release(); }
    // May be called repeatedly: TearDown() calls it and the destructor does so again.
    void release() {
        {
            // The flag changes under the mutex so that a handler between testing it and falling
            // asleep cannot miss the notification.
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        // Wakes every waiter, since one path can have several open requests; the first test asks
        // for the plain stream twice.
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Guarded by m_mutex and never set back, so a released route no longer blocks.
    bool m_release = false;
};

// GoogleTest builds a new fixture for each test, so the server, the streams and the recorded
// headers do not carry over.
class ManifestProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        routes.Get("/v/protected.mpd", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kProtectedMpd, "application/dash+xml");
        });
        routes.Get("/v/clear.mpd", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kClearMpd, "application/dash+xml");
        });
        // Records what reached the server, then answers with the protected manifest, so the
        // caller's exception confirms that this body was read.
        routes.Get("/v/headers.mpd", [this](const httplib::Request& req, httplib::Response& res) {
            seenAgent = req.get_header_value("User-Agent");
            seenHint = req.has_header("X-Zelv-Drm");
            res.set_content(kProtectedMpd, "application/dash+xml");
        });
        routes.Get("/v/missing.mpd",
                   [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        routes.Get("/v/big.mpd", [](const httplib::Request&, httplib::Response& res) {
            // The tags add 5 and 6 bytes to the filler, which makes the body 11 bytes longer than
            // kMaxBytes.
            res.set_content("<MPD>" + std::string(ManifestProbe::kMaxBytes, ' ') + "</MPD>",
                            "application/dash+xml");
        });
        routes.Get("/live/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
            // A key line that counts as DRM when read. The DRM screen must stay quiet about this
            // address, which shows that it goes by the address and does not judge the playlist.
            res.set_content("#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"identity\"\n",
                            "application/x-mpegurl");
        });
        // Both stream addresses look like DASH, otherwise the DRM screen would pass them by
        // without a request. The types differ on purpose: octet-stream leaves the verdict to the
        // body, video/mp2t settles it from the response headers.
        plainTs = std::make_unique<EndlessTs>(routes, "/live/plain-dash.mpd", "application/octet-stream");
        typedTs = std::make_unique<EndlessTs>(routes, "/live/typed-dash.mpd", "video/mp2t");
        server.start();
    }
    void TearDown() override {
        // Release before stop(): a handler still waiting occupies a server thread, and stopping
        // first could hang on it.
        plainTs->release();
        typedTs->release();
        server.stop();
    }

    HttpClientPtr client = std::make_shared<CurlHttpClient>();
    test::LocalHttpServer server;
    std::unique_ptr<EndlessTs> plainTs, typedTs;
    // Written by the /v/headers.mpd handler and read by the test after runTask() has returned.
    std::string seenAgent;
    bool seenHint = false;
};

} // namespace

TEST_F(ManifestProbeTest, EndlessBodiesEndTheProbeAtTheirHead) {
    const ManifestProbe probe(client);
    using O = ManifestProbeResult::Outcome;

    // No "<" in the first 4 KiB: given up after at most 8 KiB.
    const auto plain =
        test::runTask(probe.read(QUrl(server.url(u"/live/plain-dash.mpd"_s)), {}, ManifestFormat::dash));
    EXPECT_EQ(plain.outcome, O::notManifest) << plain.error.toStdString();
    // The verdict may not fall before the sniffing window is full, since a "<" could still turn up
    // in it.
    EXPECT_GE(plain.bytesRead, ManifestProbe::kSniffBytes);
    EXPECT_LE(plain.bytesRead, 8 * 1024);

    // A video type ends it at the head.
    const auto typed =
        test::runTask(probe.read(QUrl(server.url(u"/live/typed-dash.mpd"_s)), {}, ManifestFormat::dash));
    EXPECT_EQ(typed.outcome, O::mediaType);
    // No body bytes may be counted, as the content type alone decided.
    EXPECT_LE(typed.bytesRead, 0);

    // The DRM screen on the endless body returns quietly: the open goes on.
    const DrmManifestProbe drm(client);
    EXPECT_NO_THROW(test::runTask(drm.throwIfProtected(server.url(u"/live/plain-dash.mpd"_s))));
}

TEST_F(ManifestProbeTest, OutcomesAndCaps) {
    const ManifestProbe probe(client);
    using O = ManifestProbeResult::Outcome;
    struct Case {
        QString path;
        ManifestFormat format;
        O outcome;
    };
    const Case cases[] = {
        {u"/v/clear.mpd"_s, ManifestFormat::dash, O::manifest},
        {u"/v/missing.mpd"_s, ManifestFormat::dash, O::httpStatus},
        {u"/v/big.mpd"_s, ManifestFormat::dash, O::tooLarge},
        {u"/live/index.m3u8"_s, ManifestFormat::hls, O::manifest},
        // A DASH manifest is no HLS playlist.
        {u"/v/clear.mpd"_s, ManifestFormat::hls, O::notManifest},
    };
    for (const Case& c : cases) {
        const auto result = test::runTask(probe.read(QUrl(server.url(c.path)), {}, c.format));
        EXPECT_EQ(result.outcome, c.outcome) << c.path.toStdString();
    }
    const auto clear =
        test::runTask(probe.read(QUrl(server.url(u"/v/clear.mpd"_s)), {}, ManifestFormat::dash));
    // The text must be the complete body, not just the part used for sniffing.
    EXPECT_EQ(clear.text, QString::fromStdString(kClearMpd));

    // Nothing listens on the port any more: a failure, not an exception.
    test::LocalHttpServer gone;
    gone.start();
    // Taken while the server is up, so the address names a port that was in use a moment ago.
    const QString goneUrl = gone.url(u"/a.mpd"_s);
    gone.stop();
    EXPECT_EQ(test::runTask(probe.read(QUrl(goneUrl), {}, ManifestFormat::dash)).outcome, O::failed);
}

TEST_F(ManifestProbeTest, DrmScreenOfDashAddresses) {
    const DrmManifestProbe drm(client);
    // Written as try and catch instead of EXPECT_THROW because the address and message inside the
    // exception are checked too.
    try {
        test::runTask(drm.throwIfProtected(server.url(u"/v/protected.mpd"_s)));
        ADD_FAILURE() << "no DRM found";
    } catch (const UnsupportedDrmException& e) {
        EXPECT_EQ(e.url(), server.url(u"/v/protected.mpd"_s));
        EXPECT_EQ(e.message(), unsupportedDrmMessage());
    }
    EXPECT_NO_THROW(test::runTask(drm.throwIfProtected(server.url(u"/v/clear.mpd"_s))));
    // A missing manifest is no evidence of DRM, so the 404 must not block playback.
    EXPECT_NO_THROW(test::runTask(drm.throwIfProtected(server.url(u"/v/missing.mpd"_s))));
    // Not DASH-looking: no request at all (the HLS plan screens playlists).
    EXPECT_NO_THROW(test::runTask(drm.throwIfProtected(server.url(u"/live/index.m3u8"_s))));

    // The item's headers go with the request, the hint never does.
    const HeaderMap headers{{u"User-Agent"_s, u"Probe/1"_s}, {u"X-Zelv-Drm"_s, u"none"_s}};
    EXPECT_THROW(test::runTask(drm.throwIfProtected(server.url(u"/v/headers.mpd"_s), headers)),
                 UnsupportedDrmException);
    // Also proves that the handler ran; seenHint starts as false, so the next check would mean
    // little without this one.
    EXPECT_EQ(seenAgent, "Probe/1");
    EXPECT_FALSE(seenHint);
}
