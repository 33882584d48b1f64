#pragma once

// The AirPlay receiver's plain HTTP control port: /play with the URL and the start fraction,
// /stop, and for a running cast /playback-info, /rate and /scrub. No pairing, no encryption.

#include "foundation/network/http_client.h"
#include "services/cast/airplay/airplay_models.h"
#include "services/cast/cast_service.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace zelv {

// What /playback-info reports.
struct AirPlayPlaybackInfo {
    bool playing = false;
    bool readyToPlay = false;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

class AirPlayClient {
public:
    static constexpr std::chrono::milliseconds kPlayTimeout{8000};
    static constexpr std::chrono::milliseconds kStopTimeout{5000};
    static inline const QString kUserAgent = QStringLiteral("MediaControl/1.0");

    explicit AirPlayClient(HttpClientPtr http) : m_http(std::move(http)) {}

    // Fails with "AirPlay play failed (<status>)" on a refusal.
    QCoro::Task<> load(AirPlayDevice device, CastRequest request);
    // The status is not looked at.
    QCoro::Task<> stop(AirPlayDevice device);
    QCoro::Task<AirPlayPlaybackInfo> playbackInfo(AirPlayDevice device);
    // 0 pauses, 1 plays.
    QCoro::Task<> setRate(AirPlayDevice device, double rate);
    QCoro::Task<> scrub(AirPlayDevice device, std::chrono::milliseconds position);

    // "Content-Location: <url>\nStart-Position: 0.2500\n", line ends stripped from the URL.
    static QByteArray playBody(const QString& url, double startFraction);
    // The numbers of a /playback-info property list.
    static std::optional<AirPlayPlaybackInfo> parsePlaybackInfo(const QByteArray& plist);

private:
    QCoro::Task<HttpFullResponse> post(AirPlayDevice device, QString pathAndQuery, QByteArray body,
                                       std::chrono::milliseconds timeout, bool parameters);
    HttpClientPtr m_http;
};

} // namespace zelv
