#pragma once

// A media server whose libraries, pages, live channels and recordings the test sets; it
// records each page request and can be gated or made to fail.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "services/media_servers/media_server_client.h"
#include "services/media_servers/media_server_watch_state.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace zelv::test {

class FakeMediaLibraryServer final : public MediaServerClient, public MediaServerWatchState {
public:
    struct PageRequest {
        QString libraryId;
        int limit = 0;
        int64_t startIndex = 0;
        std::optional<QString> searchText{};
    };

    QCoro::Task<MediaServerSession> authenticate(IptvSource, std::optional<QString>) override {
        ++logins;
        co_return MediaServerSession{
            QStringLiteral("u"), QStringLiteral("tok"), QStringLiteral("Server"), {}};
    }
    QCoro::Task<QString> streamUrl(IptvSource, MediaServerSession, QString itemId,
                                   MediaServerStreamQuality) override {
        co_return itemId;
    }
    QCoro::Task<QList<MediaServerLibrary>> libraries(IptvSource, MediaServerSession) override {
        co_return libs;
    }
    QCoro::Task<MediaServerPage> browse(IptvSource, MediaServerSession, QString libraryId, int limit,
                                        int64_t startIndex, std::optional<QString> searchText) override {
        requests.push_back({libraryId, limit, startIndex, searchText});
        if (onBrowse) onBrowse(requests.back());
        if (searchText) {
            // Copied first: a test may drop the gate while this call waits on it.
            if (std::optional<Promise<>> gate = searchGate) co_await gate->future();
            if (searchError) throw ZelvError(*searchError);
            MediaServerPage page;
            page.items = searchHits.value(*searchText);
            page.totalCount = page.items.size();
            co_return page;
        }
        if (failingLibraries.contains(libraryId)) throw ZelvError(failingLibraries.value(libraryId));
        co_return pageFor(libraryId, limit, startIndex);
    }
    QCoro::Task<QList<MediaItem>> liveChannels(IptvSource, MediaServerSession) override {
        if (liveGate) co_await *liveGate;
        if (liveError) throw ZelvError(*liveError);
        co_return live;
    }
    QCoro::Task<QList<MediaSegment>> mediaSegments(IptvSource, MediaServerSession, QString itemId) override {
        ++segmentRequests;
        if (segmentsError) throw ZelvError(*segmentsError);
        co_return segments.value(itemId);
    }
    QCoro::Task<QList<MediaItem>> dvrRecordings(IptvSource, MediaServerSession) override {
        if (recordingsError) throw ZelvError(*recordingsError);
        co_return recordings;
    }

    QCoro::Task<std::optional<double>> remoteProgress(IptvSource, MediaServerSession,
                                                      QString itemId) override {
        if (progressGate) co_await *progressGate;
        if (watchStateError) throw ZelvError(*watchStateError);
        co_return remote.contains(itemId) ? std::optional<double>(remote.value(itemId)) : std::nullopt;
    }
    QCoro::Task<> setPlayed(IptvSource, MediaServerSession, QString itemId, bool played) override {
        if (watchStateError) throw ZelvError(*watchStateError);
        playedMarks.append({itemId, played});
        co_return;
    }
    QCoro::Task<> reportProgress(IptvSource, MediaServerSession, std::optional<Duration> duration,
                                 bool paused, QString itemId, Duration position, bool stopped) override {
        reports.push_back({itemId, duration, position, paused, stopped});
        co_return;
    }

    // A library of `total` titles, each page as the server would cut it.
    void addLibrary(QString id, QString title, std::optional<QString> collectionType, int64_t total) {
        libs.append({id, title, collectionType});
        totals.insert(id, total);
    }

    // Items "<library>-<n>" of kind vod with the source id; a page past the end is empty.
    std::function<MediaServerPage(const QString&, int, int64_t)> pageFor = [this](const QString& library,
                                                                                  int limit, int64_t start) {
        MediaServerPage page;
        page.startIndex = start;
        page.totalCount = totals.value(library);
        for (int64_t i = start; i < std::min<int64_t>(start + limit, page.totalCount); ++i) {
            MediaItem::Data d;
            d.id = library + u'-' + QString::number(i);
            d.title = d.id;
            d.playUrl = QStringLiteral("http://media.test/") + d.id;
            d.kind = MediaKind::vod;
            d.origin = MediaOrigin::jellyfin;
            d.sourceId = sourceId;
            page.items.append(MediaItem(std::move(d)));
        }
        return page;
    };

    QString sourceId = QStringLiteral("jf");
    QList<MediaServerLibrary> libs;
    QHash<QString, int64_t> totals;
    QHash<QString, QString> failingLibraries; // library id → error message
    QList<MediaItem> live, recordings;
    std::optional<QString> liveError, recordingsError, segmentsError;
    QHash<QString, QList<MediaSegment>> segments; // server item id → its skip segments
    int segmentRequests = 0;
    std::optional<Promise<>> liveGate;
    // What a search answers, by its text; a set gate holds every search until completed.
    QHash<QString, QList<MediaItem>> searchHits;
    std::optional<QString> searchError;
    std::optional<Promise<>> searchGate;
    std::function<void(const PageRequest&)> onBrowse{};
    std::vector<PageRequest> requests;
    int logins = 0;
    // Watch state: the server's progress by item id, the played marks and the reports it got.
    struct ProgressReport {
        QString itemId;
        std::optional<Duration> duration;
        Duration position{};
        bool paused = false;
        bool stopped = false;
    };
    QHash<QString, double> remote;
    QList<std::pair<QString, bool>> playedMarks;
    std::vector<ProgressReport> reports;
    std::optional<QString> watchStateError;
    // Holds the progress answer until completed.
    std::optional<Promise<>> progressGate;
};

} // namespace zelv::test
