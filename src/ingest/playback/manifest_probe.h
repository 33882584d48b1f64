#pragma once

// The one reader of manifest heads for the players' probes (DASH protection, HLS plans): it
// fetches an address and reads only as much as the format needs to show itself. It stops as soon
// as the first 4 KiB hold no "#EXTM3U" (HLS) or no "<" (DASH), or the Content-Type is an audio or
// video type, and caps bodies at 2 MiB, so an endless media body never delays an open.

#include "foundation/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>

namespace zelv {

enum class ManifestFormat { hls, dash };

struct ManifestProbeResult {
    enum class Outcome {
        manifest,    // text holds the decoded body
        notManifest, // the head does not show the format
        mediaType,   // an audio or video Content-Type
        tooLarge,
        httpStatus, // not 2xx
        failed,     // network failure, time-out, undecodable text
    };
    Outcome outcome = Outcome::failed;
    int status = 0;
    QString text{};
    // The address that answered (after redirects).
    QUrl url{};
    // Body bytes taken from the transfer before it ended or was given up.
    int64_t bytesRead = 0;
    // The failure text for Outcome::failed.
    QString error{};

    bool isManifest() const { return outcome == Outcome::manifest; }
};

class ManifestProbe {
public:
    static constexpr int64_t kSniffBytes = 4096;
    static constexpr int64_t kMaxBytes = 2 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kTimeout{12000};

    explicit ManifestProbe(HttpClientPtr client, std::chrono::milliseconds timeout = kTimeout);

    // Never throws for the server's or the network's faults: the outcome says what happened.
    QCoro::Task<ManifestProbeResult> read(QUrl url, HttpHeaders headers, ManifestFormat format,
                                          RequestContext context = {}) const;

private:
    HttpClientPtr m_client;
    std::chrono::milliseconds m_timeout;
};

// True for "audio/…" and "video/…" (parameters and letter case aside).
bool isMediaContentType(QStringView contentType);

} // namespace zelv
