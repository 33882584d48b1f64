/*
 * Tests how a media item becomes something the player can open: an address, a local torrent
 * stream, an offline copy, or a refusal. The fixture hands a scripted torrent service and download
 * manager to a LibraryProvider, builds a PlaybackProvider on it and works through that provider's
 * playable. A test builds an item, runs preparePlayable to its end and reads the returned address
 * and item. What the two doubles recorded then shows which route was taken. Preparing an address
 * and allowing the engine to load it are separate steps, so some tests call refusalFor on the
 * result.
 */
#include "library/playback/playback_playable.h"

#include "../core/library_test_env.h"
#include "foundation/network/curl_http_client.h"
#include "ingest/playback/drm_detect.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "services/downloads/download_manager.h"
#include "services/torrents/torrent_stream_service.h"
#include "support/test_servers.h"

#include <QFile>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Answers a resolve with one fixed stream, or with the failWith text as an error, and keeps the
// arguments it was given. The last optional argument is not recorded.
class ScriptedTorrents final : public TorrentStreamService {
public:
    bool applyProxySettings(const ProxySettings&) override { return true; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString url, std::optional<int64_t> episode,
                                                 std::optional<QString> file,
                                                 std::optional<int64_t>) override {
        asked.append(url);
        // Samples the flag in the middle of the resolve, because it is cleared again by the time
        // preparePlayable returns. This still reads the member pointer: the local variable of the
        // same name hides it only from its own declaration on.
        if (playback) resolvingWhileAsked.append(playback->state().resolvingTorrent);
        askedEpisode = episode;
        askedFile = file;
        // Since this function is a coroutine, the error is kept in the task and comes out where
        // the task is awaited. The arguments are recorded before it, so a failed call is counted
        // too.
        if (failWith) throw ZelvError(*failWith);
        TorrentPlayback playback;
        playback.streamUrl = u"http://127.0.0.1:9999/stream/0"_s;
        playback.title = u"Big Buck Bunny"_s;
        playback.fileName = u"bbb.mkv"_s;
        co_return playback;
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    void stopActive() override { ++stops; }

    QStringList asked;
    std::optional<int64_t> askedEpisode;
    std::optional<QString> askedFile;
    std::optional<QString> failWith;
    int stops = 0;
    // Not owned. SetUp fills it in once the provider exists; while it is null, no flag is sampled.
    const PlaybackProvider* playback = nullptr;
    QList<bool> resolvingWhileAsked;
};

// Downloads nothing, but knows one finished copy.
class OneCopyDownloads final : public DownloadManager {
public:
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        throw ZelvError(QStringLiteral("refused"));
        // Never reached, but the co_return makes the function a coroutine, so the refusal travels
        // through the task instead of being thrown at the call.
        co_return DownloadTask{};
    }
    std::optional<QString> offlinePlayPathFor(const MediaItem& item) const override {
        // Only the id is compared, so the origin of the item plays no part. Other items fall back
        // on localPlayPathOf.
        if (item.id() == copyOf) return copyPath;
        return localPlayPathOf(item);
    }
    QString copyOf;
    QString copyPath;
};

// All items share the id "item-1", which is what a test must put in copyOf to give one an offline
// copy.
MediaItem makeItem(MediaOrigin origin, QString playUrl, QString title = u"Film"_s) {
    MediaItem::Data d;
    d.id = u"item-1"_s;
    d.title = std::move(title);
    d.playUrl = std::move(playUrl);
    d.kind = MediaKind::vod;
    d.origin = origin;
    return MediaItem(std::move(d));
}

// Edits a copy of the data and builds a new item from it, so one base item can serve several cases
// unchanged.
MediaItem withData(const MediaItem& item, const std::function<void(MediaItem::Data&)>& edit) {
    MediaItem::Data d = item.data();
    edit(d);
    return MediaItem(std::move(d));
}

// Builds the chain library, provider, playable for each test and takes it down in reverse. The
// doubles are members, so a test can script them before the open and read them after it.
class PlaybackPlayableTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        // The doubles must be in the options before the LibraryProvider is built, since it
        // receives the options in its constructor.
        o.torrents = torrents;
        o.downloads = downloads;
        o.createDirectClient = [this] { return direct; };
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, o);
        provider = std::make_unique<PlaybackProvider>(lib.get());
        // Points into the provider, so it is valid only until TearDown resets that.
        playable = &provider->playable();
        torrents->playback = provider.get();
    }
    void TearDown() override {
        // The provider was built on a raw pointer to the library, so it has to go first. The
        // library's dispose task then runs to its end before the object is freed.
        provider.reset();
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // Creates an empty file, with its folders, and returns the cleaned path. Cleaning folds "..",
    // so "profile/../media/a.mkv" becomes "media/a.mkv" beside the profile folder. The open is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString writeFile(const QString& given) {
        const QString path = QDir::cleanPath(given);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    std::shared_ptr<ScriptedTorrents> torrents = std::make_shared<ScriptedTorrents>();
    std::shared_ptr<OneCopyDownloads> downloads = std::make_shared<OneCopyDownloads>();
    HttpClientPtr direct = std::make_shared<CurlHttpClient>();
    std::unique_ptr<LibraryProvider> lib;
    std::unique_ptr<PlaybackProvider> provider;
    PlaybackPlayable* playable = nullptr;
};

} // namespace

// The origin decides where the address comes from: a playlist entry uses its own, even when it
// carries a server id, while a media-server item needs an id and an answer from the server. An id
// of blanks counts as missing.
TEST_F(PlaybackPlayableTest, AddressesByOrigin) {
    struct Case {
        const char* name;
        MediaItem item;
        QString url;     // expected address, or
        QString failure; // expected failure text
    };
    const MediaItem jellyfin = makeItem(MediaOrigin::jellyfin, QString());
    const Case cases[] = {
        {"plain M3U entry",
         makeItem(MediaOrigin::iptvM3u, u"http://a.example/1.ts"_s),
         u"http://a.example/1.ts"_s,
         {}},
        {"M3U entry with a server id plays its address",
         withData(makeItem(MediaOrigin::iptvM3u, u"http://a.example/2.ts"_s),
                  [](auto& d) { d.serverItemId = u"s1"_s; }),
         u"http://a.example/2.ts"_s,
         {}},
        {"media-server item without an id", jellyfin, {}, PlaybackPlayable::kMissingServerItemId},
        {"media-server item with a blank id",
         withData(jellyfin, [](auto& d) { d.serverItemId = u"  "_s; }),
         {},
         PlaybackPlayable::kMissingServerItemId},
        // Its source is gone: the server gives no address, even though an id is known.
        {"media-server item the server cannot resolve",
         withData(jellyfin, [](auto& d) { d.serverItemId = u"s1"_s; }),
         {},
         PlaybackPlayable::kNoServerStream},
    };
    // Each of the five passes adds one stop, the three failing ones included, so the total after
    // the loop also shows that a failed open has still stopped the old stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const PreparedPlayable prepared = runTask(playable->preparePlayable(c.item));
            // A case meant to fail carries a failure text, so merely returning trips this check. A
            // case meant to succeed has none, so an error trips the comparison in the catch.
            EXPECT_TRUE(c.failure.isEmpty());
            EXPECT_EQ(prepared.playUrl, c.url);
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), c.failure);
        }
    }
    // Every non-torrent open stops the active torrent stream.
    EXPECT_EQ(torrents->stops, 5);
    EXPECT_TRUE(torrents->asked.isEmpty());
}

TEST_F(PlaybackPlayableTest, OfflineCopyWinsEvenForATorrent) {
    const QString copy = writeFile(profileFolder() + u"/downloads/bbb.mkv"_s);
    downloads->copyOf = u"item-1"_s;
    downloads->copyPath = copy;
    const PreparedPlayable prepared =
        runTask(playable->preparePlayable(makeItem(MediaOrigin::torrent, u"magnet:?xt=urn:btih:abc"_s)));
    EXPECT_EQ(prepared.playUrl, copy);
    // Playing the copy counts as a non-torrent open although the item's origin is torrent: one
    // stop, and the magnet address is never resolved.
    EXPECT_EQ(torrents->stops, 1);
    EXPECT_TRUE(torrents->asked.isEmpty());
    // The copy lies in the downloads folder, so the engine may load it.
    EXPECT_FALSE(playable->refusalFor(prepared.playUrl, {}));
}

TEST_F(PlaybackPlayableTest, TorrentsBecomeLocalStreams) {
    // This title is treated as a placeholder and gives way to the name the stream reports, unlike
    // "My film" further down.
    const MediaItem generic = withData(
        makeItem(MediaOrigin::torrent, u"magnet:?xt=urn:btih:abc"_s, u"Torrent abc…"_s), [](auto& d) {
            d.episodeNumber = 3;
            d.torrentFile = u"e03.mkv"_s;
        });
    const PreparedPlayable named = runTask(playable->preparePlayable(generic));
    EXPECT_EQ(named.playUrl, u"http://127.0.0.1:9999/stream/0"_s);
    EXPECT_EQ(named.item.title(), u"Big Buck Bunny"_s);
    EXPECT_EQ(named.item.subtitle(), u"bbb.mkv"_s);
    EXPECT_EQ(torrents->askedEpisode, 3);
    EXPECT_EQ(torrents->askedFile, u"e03.mkv"_s);
    // One entry means one resolve, and true means the flag was already up when the service was
    // called.
    EXPECT_EQ(torrents->resolvingWhileAsked, QList<bool>{true});
    EXPECT_FALSE(provider->state().resolvingTorrent);

    // Its own title stays; a ".torrent" address is a torrent whatever the origin.
    const PreparedPlayable own = runTask(playable->preparePlayable(
        makeItem(MediaOrigin::url, u"https://a.example/film.torrent"_s, u"My film"_s)));
    EXPECT_EQ(own.item.title(), u"My film"_s);

    // A failure passes on after the flag is cleared.
    torrents->failWith = u"Torrent has no files yet."_s;
    try {
        runTask(playable->preparePlayable(generic));
        ADD_FAILURE() << "resolved";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Torrent has no files yet."_s);
    }
    // The flag must also fall on the error path, or the state would go on reporting a resolve that
    // has ended.
    EXPECT_FALSE(provider->state().resolvingTorrent);
}

TEST_F(PlaybackPlayableTest, DrmStopsTheOpen) {
    LocalHttpServer server;
    // A running total over both routes, so the expected values below go 0, 1, 2.
    int requests = 0;
    server.routes().Get("/v/manifest.mpd", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(
            R"(<MPD><ContentProtection schemeIdUri="urn:uuid:9a04f079-9840-4286-ab92-e65be0885f95"/></MPD>)",
            "application/dash+xml");
    });
    server.routes().Get("/v/clear.mpd", [&](const httplib::Request& req, httplib::Response& res) {
        ++requests;
        EXPECT_EQ(req.get_header_value("User-Agent"), "ZELV");
        // The hint is meant for the app itself and must not be sent to the server. The default
        // User-Agent is sent even though the item does not set one.
        EXPECT_FALSE(req.has_header("X-Zelv-Drm"));
        res.set_content("<MPD/>", "application/dash+xml");
    });
    server.start();
    const QString mpd = server.url(u"/v/manifest.mpd"_s);

    // A hint fails before any request.
    const MediaItem hinted = withData(makeItem(MediaOrigin::iptvM3u, mpd), [](auto& d) {
        d.httpHeaders = HeaderMap{{u"X-Zelv-Drm"_s, u"widevine"_s}};
    });
    // The address is the protected manifest used again below; the count of zero shows that the
    // hint alone stopped the open.
    EXPECT_THROW(runTask(playable->preparePlayable(hinted)), UnsupportedDrmException);
    EXPECT_EQ(requests, 0);

    // A protected manifest fails after the probe.
    try {
        runTask(playable->preparePlayable(makeItem(MediaOrigin::iptvM3u, mpd)));
        ADD_FAILURE() << "no DRM found";
    } catch (const UnsupportedDrmException& e) {
        EXPECT_EQ(e.url(), mpd);
    }
    EXPECT_EQ(requests, 1);

    // A "none" hint opens normally, with the default headers only.
    const MediaItem none =
        withData(makeItem(MediaOrigin::iptvM3u, server.url(u"/v/clear.mpd"_s)), [](auto& d) {
            d.httpHeaders = HeaderMap{{u"X-Zelv-Drm"_s, u"none"_s}};
        });
    const PreparedPlayable prepared = runTask(playable->preparePlayable(none));
    // One request from the protected manifest plus one for this one: a "none" hint does not skip
    // the probe.
    EXPECT_EQ(requests, 2);
    // Comparing the whole list fixes the order as well, and shows that the hint header is dropped
    // here too.
    EXPECT_EQ(PlaybackPlayable::headersForPlayUrl(prepared.playUrl, prepared.item.httpHeaders()).entries(),
              (QList<std::pair<QString, QString>>{{u"User-Agent"_s, u"ZELV"_s}, {u"Accept"_s, u"*/*"_s}}));
}

TEST_F(PlaybackPlayableTest, LocalFilesPlayOnlyFromTheUser) {
    // Both files lie outside the profile folder, so the downloads folder rule cannot be what lets
    // one of them through.
    const QString picked = writeFile(profileFolder() + u"/../media/picked.mkv"_s);
    const QString listed = writeFile(profileFolder() + u"/../media/listed.mkv"_s);
    // Before it is opened as the user's own file, the engine may not load it.
    EXPECT_TRUE(playable->refusalFor(picked, {}));
    // Preparing an item of local origin is what permits its path, so the same file is refused
    // before this call and accepted after it.
    const PreparedPlayable own = runTask(playable->preparePlayable(makeItem(MediaOrigin::localFile, picked)));
    EXPECT_FALSE(playable->refusalFor(own.playUrl, {}));

    // A path that a remote playlist names stays refused.
    const PreparedPlayable remote =
        runTask(playable->preparePlayable(makeItem(MediaOrigin::iptvM3u, listed)));
    // Preparing does not reject the path; the refusal comes from the separate check on the next
    // line.
    EXPECT_EQ(remote.playUrl, listed);
    EXPECT_TRUE(playable->refusalFor(remote.playUrl, {}));

    MediaRequest request;
    request.url = u"https://a.example/x.m3u8"_s;
    EXPECT_FALSE(playable->refusalFor(request));
    // A line break inside a header value would start a second header, so the whole request is
    // refused although its address is fine.
    request.headers = {{u"User-Agent"_s, u"x\r\nHost: evil"_s}};
    EXPECT_TRUE(playable->refusalFor(request));
    // With the headers gone, the next refusal can only come from the address, which wraps a web
    // address in another scheme.
    request.headers.clear();
    request.url = u"edl://%20%http://a.example/x"_s;
    EXPECT_TRUE(playable->refusalFor(request));
}
