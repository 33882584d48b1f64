#pragma once

// The two public segment services, IntroDB and TheIntroDB, and the resolver that asks them one
// after the other and keeps one segment per type. Their base addresses are settings with the
// public HTTPS defaults (tests point them at local servers). Each request has 8 s and a body
// of at most 1 MiB; a service that fails (network error, time-out, 5xx) gives no segments and
// marks the lookup as failed, so the caller does not remember the empty answer.

#include "foundation/network/http_client.h"
#include "services/segments/segment_resolver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace zelv {

class JsonValue;

struct SegmentServiceSettings {
    QUrl introDbBase = QUrl(QStringLiteral("https://api.introdb.app"));
    QUrl theIntroDbBase = QUrl(QStringLiteral("https://api.theintrodb.org"));

    static const SegmentServiceSettings& current();
    static void install(SegmentServiceSettings settings);
    static void restoreDefaults();
};

// The answer of one service.
struct ServiceSegments {
    QList<MediaSegment> segments{};
    bool failed = false;
};

namespace segment_services {

inline constexpr std::chrono::milliseconds kRequestTimeout{8000};
inline constexpr int64_t kMaxBodyBytes = 1024 * 1024;

// A number of at least 10000 is milliseconds, a smaller one seconds; "h:m:s" and "m:s" texts
// (a part that is no whole number counts as 0); other texts as a decimal number.
std::optional<Duration> parseTime(const JsonValue& value);
// A list of segment objects, or an object whose "segments" is one; anything else gives none.
QList<MediaSegment> parseIntroDbList(const QByteArray& body);
// {"start_ms", "end_ms", "confidence"}: one intro.
QList<MediaSegment> parseIntroDbLegacy(const QByteArray& body);
// The first object of each type's list.
QList<MediaSegment> parseTheIntroDb(const QByteArray& body);
// IntroDB's first: one segment per type, a later one only with a strictly higher confidence,
// in the order the types first appear.
QList<MediaSegment> mergeSegments(const QList<MediaSegment>& first, const QList<MediaSegment>& second);
// The body as text in the response's declared character set, as UTF-8 for the JSON reader.
QByteArray bodyAsUtf8(const QByteArray& body, const std::optional<QString>& contentType);

} // namespace segment_services

class ServiceSegmentResolver final : public SegmentResolver {
public:
    explicit ServiceSegmentResolver(HttpClientPtr http);

    bool available() const override { return true; }
    QCoro::Task<SegmentResolution> resolve(MediaItem item) override;

    QCoro::Task<ServiceSegments> askIntroDb(MediaItem item);
    QCoro::Task<ServiceSegments> askTheIntroDb(MediaItem item);

private:
    HttpClientPtr m_http;
};

} // namespace zelv
