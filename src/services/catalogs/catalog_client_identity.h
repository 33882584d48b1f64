#pragma once

// This device's identity towards catalogue servers, and how it goes on the wire: headers and
// query keys sent with every catalogue request.

#include "foundation/network/http_headers.h"
#include "services/catalogs/catalog_client_gate.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace zelv {

// Platform "linux"; device "tv" in the television layout, "desktop" in the desktop one, else
// "mobile"; "torrents" where torrent streaming is available, then "downloads".
CatalogClientProfile catalogClientProfileForDevice(std::optional<QString> appVersion);

// "X-ZELV-Version", "X-ZELV-Platform", "X-ZELV-Device", "X-ZELV-Capabilities", each only when set.
HttpHeaders catalogClientHttpHeaders(const CatalogClientProfile& profile);
// The same values under "zelv_version", "zelv_platform", "zelv_device", "zelv_capabilities".
QList<QPair<QString, QString>> catalogClientQueryParameters(const CatalogClientProfile& profile);

} // namespace zelv
