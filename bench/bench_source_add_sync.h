#pragma once

// A generated 100,000-entry playlist (70,000 channels, 30,000 films) added as an M3U source on a
// fresh profile and synced, with the stopwatch points of the source sync bench: the whole add
// and sync, the end of the download to the channels listed and to a search answered, and the
// loop probed throughout.

#include "bench_figures.h"
#include "bench_loop_probe.h"
#include "foundation/async/promise.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace zelv::bench {

constexpr int kSyncPlaylistLive = 70000;
constexpr int kSyncPlaylistFilms = 30000;

inline QByteArray benchSyncPlaylist() {
    QByteArray out("#EXTM3U url-tvg=\"http://guide.test/epg.xml\"\n");
    out.reserve(kSyncPlaylistLive * 120 + kSyncPlaylistFilms * 110);
    for (int i = 0; i < kSyncPlaylistLive; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray group = QByteArray::number(i % 200);
        out += "#EXTINF:-1 tvg-id=\"ch" + n + "\" group-title=\"Group " + group + "\",Channel " + n +
               (i % 3 == 0 ? " HD" : "") + "\nhttp://provider.test/live/" + n + ".ts\n";
    }
    for (int i = 0; i < kSyncPlaylistFilms; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 group-title=\"Movies " + QByteArray::number(i % 40) + "\",Film " + n + " (" +
               QByteArray::number(1980 + i % 45) + ")\nhttp://provider.test/movie/" + n + ".mp4\n";
    }
    return out;
}

using TimePoint = std::chrono::steady_clock::time_point;

// Notes when a search of the added source's channels answers, asked as soon as they are listed
// (it waits for the search indexes that a first write builds after listing its rows).
inline QCoro::Task<> markSearched(LibraryProvider* lib, QString sourceId, std::optional<TimePoint>* searched,
                                  Promise<> done) {
    LivePageQuery q;
    q.sourceId = sourceId;
    q.limit = 60;
    q.search = QStringLiteral("channel 4321");
    try {
        const QList<LiveListingEntry> hits = co_await lib->liveDb().pageListings(q);
        if (!hits.isEmpty() && !*searched) *searched = std::chrono::steady_clock::now();
    } catch (const std::exception& e) {
        std::printf("  search failed: %s\n", e.what());
    }
    done.complete();
}

// Notes when the first page of the added source's channels can be read.
inline QCoro::Task<> markListed(LibraryProvider* lib, std::optional<TimePoint>* listed,
                                std::optional<TimePoint>* searched, Promise<> searchDone) {
    if (*listed || lib->sources().sources().isEmpty()) co_return;
    LivePageQuery q;
    q.sourceId = lib->sources().sources().first().id();
    q.limit = 60;
    const QList<LiveListingEntry> page = co_await lib->liveDb().pageListings(q);
    if (page.isEmpty() || *listed) co_return;
    *listed = std::chrono::steady_clock::now();
    co_await markSearched(lib, *q.sourceId, searched, searchDone);
}

struct SourceAddSync {
    double ms = 0; // the whole add and sync
    std::optional<double> downloadToListedMs{}, downloadToSearchedMs{};
    Lateness lateness{};
    qint64 live = 0, vod = 0;
    QString error{};
};

// Adds the playlist at url as a source of a library on options' profile and waits for its sync,
// the search asked once its channels were listed and the indexes after them. whenSynced, if given,
// sees the library once all that is done, before it is disposed.
inline SourceAddSync addAndSyncM3uSource(LibraryProviderOptions options, const QString& url,
                                         const std::function<void(LibraryProvider&)>& whenSynced = {}) {
    SourceAddSync out;
    LibraryProvider lib(QStringLiteral("p2"), std::nullopt, std::move(options));
    lib.markHomeRevealSettled(QStringLiteral("bench"));
    std::optional<TimePoint> downloaded, listed, searched;
    Promise<> searchDone;
    // Called as the parse begins, right after the download.
    QObject::connect(&lib, &LibraryCore::sourceSyncStatusChanged, [&](const QString& sourceId) {
        if (!downloaded && lib.syncStatusFor(sourceId) == lib.uiL10n().sourceSyncParsingPlaylist())
            downloaded = std::chrono::steady_clock::now();
    });
    // The live database's revision grows once the live rows are in.
    QObject::connect(&lib.live(), &LiveTheme::liveDbChanged, [&] {
        if (!listed) lib.taskScope().start(markListed(&lib, &listed, &searched, searchDone));
    });
    Promise<> synced;
    lib.sync().syncSourceHook = [&lib, synced](QString id, bool blockUi, bool refreshVod,
                                               QString reason) mutable -> QCoro::Task<> {
        co_await lib.sync().syncSource(id, blockUi, reason, refreshVod, true);
        synced.complete();
    };
    LoopProbe probe;
    const auto start = std::chrono::steady_clock::now();
    const QString addedId = runOnLoop([](LibraryProvider& l, QString u) -> QCoro::Task<QString> {
        co_return (co_await l.sources().addM3uSource(QStringLiteral("Big"), u)).id();
    }(lib, url));
    runOnLoop([](Promise<> p) -> QCoro::Task<> { co_await p; }(synced));
    out.ms = msSince(start);
    probe.stop();
    out.lateness = probe.lateness();
    // The search asked once the rows were listed, and the indexes built after them: the next
    // run starts on a quiet machine.
    if (listed) runOnLoop([](Promise<> p) -> QCoro::Task<> { co_await p; }(searchDone));
    runOnLoop(lib.liveDb().writesDone());
    if (downloaded && listed)
        out.downloadToListedMs = std::chrono::duration<double, std::milli>(*listed - *downloaded).count();
    if (downloaded && searched)
        out.downloadToSearchedMs = std::chrono::duration<double, std::milli>(*searched - *downloaded).count();
    const IptvSource stored = *lib.sources().sourceById(addedId);
    out.live = stored.channelCount();
    out.vod = stored.vodCount();
    if (lib.sync().error()) out.error = *lib.sync().error();
    if (whenSynced) whenSynced(lib);
    runOnLoop(lib.dispose());
    return out;
}

} // namespace zelv::bench
