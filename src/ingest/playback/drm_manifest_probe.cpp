/*
 * Fetches an address that looks like DASH over http or https and throws when the manifest text
 * declares DRM; an address it skips, or a fetch that brings no manifest, ends without a word.
 */
#include "ingest/playback/drm_manifest_probe.h"

#include "ingest/playback/drm_detect.h"

namespace zelv {

DrmManifestProbe::DrmManifestProbe(HttpClientPtr client, std::chrono::milliseconds timeout)
    : m_probe(std::move(client), timeout) {}

QCoro::Task<> DrmManifestProbe::throwIfProtected(QString address, std::optional<HeaderMap> headers,
                                                 RequestContext context) const {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || !looksLikeDashUrl(address)) co_return;
    HttpHeaders requestHeaders;
    if (headers)
        for (const auto& [name, value] : withoutDrmHintHeaders(*headers))
            requestHeaders.add(name, value);
    const ManifestProbeResult result =
        co_await m_probe.read(url, std::move(requestHeaders), ManifestFormat::dash, std::move(context));
    // The exception names the address as asked for, not result.url, which may differ after
    // redirects.
    if (result.isManifest() && detectDrmInManifest(result.text)) throw UnsupportedDrmException(address);
}

} // namespace zelv
