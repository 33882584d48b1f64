/*
 * Builds a playback plan from one download: the address is filtered, read through ManifestProbe,
 * screened for DRM and parsed as a master playlist. A step that leaves nothing to plan returns
 * nullopt, while a DRM finding throws.
 */
#include "ingest/playback/hls_playback_plan.h"

#include "ingest/playback/drm_detect.h"
#include "ingest/playback/manifest_probe.h"

namespace zelv {

HlsPlanProbe::HlsPlanProbe(HttpClientPtr client, std::chrono::milliseconds timeout)
    : m_client(std::move(client)), m_timeout(timeout) {}

QCoro::Task<std::optional<HlsPlaybackPlan>>
HlsPlanProbe::resolvePlaybackPlan(QString address, std::optional<HeaderMap> headers) const {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || !HlsMaster::shouldProbeHls(address))
        co_return std::nullopt;
    HttpHeaders requestHeaders;
    if (headers)
        for (const auto& [name, value] : withoutDrmHintHeaders(*headers))
            requestHeaders.add(name, value);
    const ManifestProbe probe(m_client, m_timeout);
    const ManifestProbeResult result =
        co_await probe.read(url, std::move(requestHeaders), ManifestFormat::hls);
    if (!result.isManifest()) co_return std::nullopt;
    // Screened before the size test below, so a protected playlist past kLargeBody still throws
    // instead of returning nullopt.
    if (detectDrmInManifest(result.text)) throw UnsupportedDrmException(address);
    if (result.text.size() > kLargeBody &&
        !result.text.left(4096).contains(QLatin1String("#EXT-X-STREAM-INF"), Qt::CaseInsensitive))
        co_return std::nullopt;
    // The parser and the plan get the address that answered; the requested one stands in when the
    // result holds none.
    const QUrl answered = result.url.isValid() && !result.url.isEmpty() ? result.url : url;
    const std::optional<HlsMasterPlaylist> master = HlsMaster::parseMasterPlaylist(result.text, answered);
    if (!master) co_return std::nullopt;
    co_return HlsMaster::planFromMaster(*master, answered.toString(), address);
}

} // namespace zelv
