#pragma once

// The UPnP AV transport actions a renderer is driven with, as SOAP over the HTTP stack: each
// action within 8 s, a refusal failing with "DLNA <action> failed (<status>)".

#include "foundation/network/http_client.h"
#include "services/cast/cast_service.h"
#include "services/cast/dlna/dlna_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// What GetTransportInfo and GetPositionInfo report.
struct DlnaTransportState {
    // "PLAYING", "PAUSED_PLAYBACK", "STOPPED", "TRANSITIONING", "NO_MEDIA_PRESENT" …
    QString state;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

class DlnaAvTransport {
public:
    static constexpr std::chrono::milliseconds kActionTimeout{8000};

    explicit DlnaAvTransport(HttpClientPtr http) : m_http(std::move(http)) {}

    // SetAVTransportURI with DIDL-Lite, Play, then (not live, a start above zero) a Seek whose
    // refusal is ignored.
    QCoro::Task<> load(DlnaRenderer renderer, CastRequest request);
    QCoro::Task<> play(DlnaRenderer renderer);
    QCoro::Task<> pause(DlnaRenderer renderer);
    QCoro::Task<> seek(DlnaRenderer renderer, std::chrono::milliseconds position);
    QCoro::Task<> stop(DlnaRenderer renderer);
    // GetTransportInfo, then GetPositionInfo.
    QCoro::Task<DlnaTransportState> transportState(DlnaRenderer renderer);

    // The answer's body.
    QCoro::Task<QByteArray> action(DlnaRenderer renderer, QString name, QString argumentXml);

private:
    HttpClientPtr m_http;
};

// The text of the first element with this local name (any prefix) in a SOAP answer.
std::optional<QString> soapResponseValue(const QByteArray& body, const char* localName);

} // namespace zelv
