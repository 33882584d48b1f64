#pragma once

// Turns one ad tag into a schedule: fetches it, follows wrapper chains (at most five below the
// tag), reads VMAP breaks, folds each wrapper's tracking into the ads below it, and reports each
// failure with its VAST error code to the error URLs the chain gathered. It also sends every
// tracking ping, fire and forget, capped so that no answer can flood the network.
//
// Requests go through the iptv scope's client stack (proxy, redirect hops checked), carry only
// the User-Agent and Accept headers of their own, and end after 5 s; bodies stop at 1 MiB.

#include "foundation/async/task_scope.h"
#include "foundation/network/http_client.h"
#include "library/ads/vast_document.h"
#include "library/ads/vast_macros.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace zelv {

class VastClient {
public:
    static constexpr int kMaxWrapperDepth = 5;
    static constexpr std::chrono::milliseconds kRequestTimeout{5000};
    static constexpr int64_t kMaxBodyBytes = 1 << 20;
    static constexpr int kMaxUrlsPerEvent = 64;
    static constexpr int kMaxPingsInFlight = 8;
    static constexpr int kMaxQueuedPings = 256;

    // requestTimeout: 5 s; tests shorten it.
    explicit VastClient(HttpClientPtr http, std::chrono::milliseconds requestTimeout = kRequestTimeout);
    ~VastClient();
    VastClient(const VastClient&) = delete;
    VastClient& operator=(const VastClient&) = delete;

    // Never fails: any fault gives the empty schedule and a warning. A VMAP's start breaks are
    // resolved here; the tags of its later breaks stay in the schedule for resolveLaterTags, so
    // the content's start waits for none of them.
    QCoro::Task<VastSchedule> fetchSchedule(QString tagUrl, VastMacroContext context);
    // The ads of a later break's tags, in order (each failure reported as for any tag). Never fails.
    QCoro::Task<QList<VastLinearAd>> resolveLaterTags(QStringList tagUrls,
                                                      std::shared_ptr<const VastDocument> parent,
                                                      VastMacroContext context);

    // One ping per URL (the first 64), each expanded with the context; does not wait.
    void pingAll(const QStringList& urls, const std::optional<QString>& errorCode,
                 const VastMacroContext& context, VastDuration playhead = VastDuration(0),
                 const std::optional<QString>& reason = std::nullopt);
    // One GET whose answer and failure are ignored. Past the queue's 256 it is dropped.
    void ping(const QUrl& url);

    int pingsInFlight() const;
    int pingsQueued() const;

    static HttpRequest requestFor(const QUrl& url, std::chrono::milliseconds timeout = kRequestTimeout);
    // An answer's body as UTF-8, read in its charset (none: Latin-1); the bytes themselves where
    // they read back the same. Throws ZelvError on an unknown charset or bytes it does not hold.
    static QByteArray bodyUtf8(QByteArray body, const QString& charset);

private:
    struct Pings;
    QCoro::Task<VastSchedule> resolveTag(QString tagUrl, bool allowMultipleAds, VastMacroContext context,
                                         int depth, bool followAdditionalWrappers, VastDocument parent);
    QCoro::Task<VastSchedule> resolveVmap(VastDocument answer, VastMacroContext context, VastDocument merged);
    void report(const QStringList& errorUrls, int code, const VastMacroContext& context);

    HttpClientPtr m_http;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Pings> m_pings;
};

VastDocument mergeVastDocuments(const VastDocument& parent, const VastDocument& child);

} // namespace zelv
