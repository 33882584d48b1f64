// Profile sync of a large profile: 2,000 history items, 5,000 My List items, 20,000 favourites and
// 300 sources. Synced unchanged against apache (mod_dav) on 127.0.0.1, beside a plain libcurl GET
// plus PUT of the same document (limit 2×), with the event loop's lateness under the loop probe
// (target: under one 16 ms frame), and the first unchanged sync after the upload (a full merge)
// printed beside; and the snapshot built from the store, beside FNV-1a over its JSON alone
// (target 150 ms, for the first build in the process too).

#include "base/text_hash.h"
#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/host/platform_directories.h"
#include "foundation/network/app_http_client.h"
#include "services/profile_sync/profile_sync_service.h"
#include "services/profile_sync/webdav_remote.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/secret_store.h"
#include "support/dav_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace zelv;

namespace {

constexpr int kHistory = 2000;
constexpr int kMyList = 5000;
constexpr int kFavourites = 20000;
constexpr int kSources = 300;
constexpr int kRuns = 5;

MediaItem film(const QString& id, int i) {
    MediaItem::Data d;
    d.id = id;
    d.title = QStringLiteral("A film with a title of ordinary length %1").arg(i);
    d.playUrl = QStringLiteral("http://media.test/movie/%1.mp4").arg(i);
    d.kind = MediaKind::vod;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = QStringLiteral("src-%1").arg(i % kSources);
    d.posterUrl = QStringLiteral("http://media.test/poster/%1.jpg").arg(i);
    d.year = 1990 + i % 30;
    d.progress = (i % 10) / 10.0;
    return MediaItem(std::move(d));
}

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

struct Upload {
    const std::string* body;
    size_t at = 0;
};

size_t feed(char* to, size_t size, size_t n, void* in) {
    auto* u = static_cast<Upload*>(in);
    const size_t take = std::min(size * n, u->body->size() - u->at);
    std::memcpy(to, u->body->data() + u->at, take);
    u->at += take;
    return take;
}

// The limit: the document read and written back as it is, with libcurl alone.
bool getAndPut(const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, "alice:dav-secret");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    bool ok = curl_easy_perform(curl) == CURLE_OK;
    Upload up{&body};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, feed);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    ok = ok && curl_easy_perform(curl) == CURLE_OK;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return ok && status >= 200 && status < 300 && body.size() > 1000;
}

// What the WebDAV remote did with a document before: the body gathered into one growing buffer,
// then decoded and fingerprinted, all on the loop.
QCoro::Task<qsizetype> readOnTheLoop(HttpClientPtr client, QUrl url) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers.set(QStringLiteral("authorization"),
                        QStringLiteral("Basic ") +
                            QString::fromLatin1(QByteArray("alice:dav-secret").toBase64()));
    const HttpFullResponse r = co_await sendAndRead(client, std::move(request), 64 * 1024 * 1024);
    const QString text = QString::fromUtf8(r.body);
    co_return fingerprint(text).size() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!test::ApacheDavServer::isInstalled()) {
        std::printf("skipped: apache2 with mod_dav_fs is not installed\n");
        return 0;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir tmp;
    StandardPlatformDirectories::Roots roots;
    roots.documents = tmp.path() + QStringLiteral("/docs");
    roots.support = tmp.path() + QStringLiteral("/docs/support");
    roots.cache = tmp.path() + QStringLiteral("/cache");
    roots.temporary = tmp.path() + QStringLiteral("/tmp");
    PlatformDirectories::install(std::make_shared<StandardPlatformDirectories>(roots));
    AppDocuments::resetForTesting();
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    PreferenceStore::setInstance(std::make_shared<MemoryPreferenceStore>());

    auto store = std::make_shared<LibraryStore>(QStringLiteral("default"));
    {
        QList<MediaItem> history, myList;
        for (int i = 0; i < kHistory; ++i)
            history.append(film(QStringLiteral("h%1").arg(i), i));
        for (int i = 0; i < kMyList; ++i)
            myList.append(film(QStringLiteral("m%1").arg(i), i));
        QStringList favourites;
        for (int i = 0; i < kFavourites; ++i)
            favourites.append(QStringLiteral("src-%1:channel-%2").arg(i % kSources).arg(i));
        QList<IptvSource> sources;
        for (int i = 0; i < kSources; ++i) {
            IptvSource::Fields f;
            f.id = QStringLiteral("src-%1").arg(i);
            f.name = QStringLiteral("Playlist %1").arg(i);
            f.playlistUrl = QStringLiteral("http://lists.test/%1.m3u").arg(i);
            f.createdAt = DateTime::utc(2026, 1, 1);
            sources.append(IptvSource(std::move(f)));
        }
        bench::runOnLoop(store->saveHistory(history));
        bench::runOnLoop(store->saveWatchlist(myList));
        bench::runOnLoop(store->saveFavoriteChannelIds(favourites));
        bench::runOnLoop(store->saveSources(sources));
    }

    test::ApacheDavServer dav(QStringLiteral("alice"), QStringLiteral("dav-secret"));
    const Clock& clock = Clock::system();
    ProfileSyncService service(
        {.store = store,
         .profile = Profile(QStringLiteral("default"), QStringLiteral("Me"), DateTime::utc(2026, 1, 1)),
         .deviceId = QStringLiteral("bench-device"),
         .currentProfile = {},
         .clock = &clock});
    WebDavRemote remote(QUrl(dav.url()), QStringLiteral("alice"), QStringLiteral("dav-secret"), nullptr);
    // The first build reads every list afresh; later ones reuse what they made of the lists
    // that stayed as stored.
    QElapsedTimer coldTimer;
    coldTimer.start();
    bench::runOnLoop(service.buildSnapshot(clock.nowUtc()));
    const double coldMs = double(coldTimer.nsecsElapsed()) / 1e6;
    // The first sync writes the document; the runs after it find nothing changed.
    bench::runOnLoop(service.sync(remote, true));
    const QString document = dav.root() + QStringLiteral("/zelv/profiles/default.json");
    const qint64 bytes = QFile(document).size();

    bench::Runs ours, limit, snapshot, hashOnly;
    bench::LoopProbe probe;
    // The first sync after the upload merges in full (and finds the profile settled); the runs
    // after it find both sides as that one left them.
    QElapsedTimer fullTimer;
    fullTimer.start();
    const SyncOutcome full = bench::runOnLoop(service.sync(remote, true));
    const double fullMs = double(fullTimer.nsecsElapsed()) / 1e6;
    if (full.pushed) std::printf("an unchanged sync wrote the document\n");
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const SyncOutcome o = bench::runOnLoop(service.sync(remote, true));
        ours.values.push_back(double(t.nsecsElapsed()) / 1e6);
        if (o.pushed) std::printf("an unchanged sync wrote the document\n");
    }
    probe.stop();
    const bench::Lateness late = probe.lateness();
    const std::string url = dav.url(QStringLiteral("zelv/profiles/default.json")).toStdString();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!getAndPut(url)) std::printf("the plain GET and PUT failed\n");
        limit.values.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        const ProfileSnapshot built = bench::runOnLoop(service.buildSnapshot(clock.nowUtc()));
        snapshot.values.push_back(double(t.nsecsElapsed()) / 1e6);
        const QString text = QString::fromStdString(built.toJson().dump());
        t.restart();
        volatile uint64_t h = fnv1a64Utf16(text);
        (void)h;
        hashOnly.values.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // A changed document read whole: the remote's read as it is, beside the read as it was.
    bench::LatenessRuns readNow, readBefore;
    const HttpClientPtr plain = bench::runOnLoop(createAppHttpClient());
    const QUrl documentUrl = dav.url(QStringLiteral("zelv/profiles/default.json"));
    for (int i = 0; i < kRuns; ++i) {
        bench::LoopProbe before;
        bench::runOnLoop(readOnTheLoop(plain, documentUrl));
        before.stop();
        readBefore.add(before.lateness());
        bench::LoopProbe now;
        const RemoteRead read =
            bench::runOnLoop(remote.readWithRevision(QStringLiteral("zelv/profiles/default.json")));
        now.stop();
        readNow.add(now.lateness());
        if (!read.text || read.text->size() < 1000) std::printf("the remote read no document\n");
    }
    plain->close();

    std::printf("profile of %d history, %d My List, %d favourites, %d sources: document %lld bytes\n",
                kHistory, kMyList, kFavourites, kSources, static_cast<long long>(bytes));
    bench::printBeside("unchanged sync against apache", ours, "limit: libcurl GET plus PUT", limit, 2.0);
    std::printf("  the first unchanged sync after the upload (a full merge): %.1f ms\n", fullMs);
    bench::printLateness("the unchanged syncs", late);
    bench::printLateness("a changed document read by the remote", readNow);
    bench::printLateness("beside: read as before (one buffer, decoded and hashed on the loop)", readBefore);
    bench::printRuns("snapshot from the store (target <= 150 ms)", snapshot);
    bench::printRuns("beside: FNV-1a over its JSON alone", hashOnly);
    std::printf(
        "  the first snapshot in the process (every list read afresh, target <= 150 ms): %.1f ms: %s\n",
        coldMs, coldMs <= 150 ? "met" : "missed");
    std::printf("snapshot median %.1f ms: %s\n", snapshot.median(),
                snapshot.median() <= 150 ? "met" : "missed");
    PreferenceStore::setInstance(nullptr);
    SecretStore::setInstance(nullptr);
    PlatformDirectories::install(nullptr);
    curl_global_cleanup();
    return 0;
}
