#pragma once

// Screens a DASH manifest for DRM before the engine opens it. Only http and https addresses that
// look like DASH are fetched; every failure but a finding is quiet, so the engine gets its chance.

#include "ingest/playback/manifest_probe.h"
#include "models/header_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

class DrmManifestProbe {
public:
    explicit DrmManifestProbe(HttpClientPtr client,
                              std::chrono::milliseconds timeout = ManifestProbe::kTimeout);

    // Fails with UnsupportedDrmException carrying the address when the manifest declares DRM.
    QCoro::Task<> throwIfProtected(QString address, std::optional<HeaderMap> headers = std::nullopt,
                                   RequestContext context = {}) const;

private:
    ManifestProbe m_probe;
};

} // namespace zelv
