// The device profile of catalogue requests. The Linux build names its own platform where the
// macOS host would name "macos".

#include "services/catalogs/catalog_client_identity.h"

#include "foundation/host/app_capabilities.h"
#include "foundation/host/desktop_ui.h"
#include "foundation/host/tv_platform.h"

namespace zelv {

namespace {

// Builds the device profile and flattens it into name and value pairs for the wire. Both wire
// forms go through identityPairs, so headers and query keys carry the same values in the same
// order and differ only in their names. Capabilities are normalised only while they are joined
// with commas, where blanks and repeats drop out and a first occurrence keeps its place; the
// profile itself holds them as given.
QString joinedCapabilities(const CatalogClientProfile& profile) {
    QStringList tokens;
    for (const QString& c : profile.capabilities) {
        const QString t = normalizeCatalogCapability(c);
        if (!t.isEmpty() && !tokens.contains(t)) tokens.append(t);
    }
    return tokens.join(u',');
}

QList<QPair<QString, QString>> identityPairs(const CatalogClientProfile& p, bool headers) {
    QList<QPair<QString, QString>> out;
    auto add = [&](const char* header, const char* key, const std::optional<QString>& v) {
        // Absent and blank values add no pair, so neither wire form carries an empty entry; " 2.4
        // " goes out as "2.4".
        if (v && !v->trimmed().isEmpty())
            out.append({QString::fromLatin1(headers ? header : key), v->trimmed()});
    };
    add("X-ZELV-Version", "zelv_version", p.appVersion);
    add("X-ZELV-Platform", "zelv_platform", p.platform);
    add("X-ZELV-Device", "zelv_device", p.device);
    const QString caps = joinedCapabilities(p);
    // Left out when the list is empty or when normalising leaves no token.
    if (!caps.isEmpty())
        out.append({QString::fromLatin1(headers ? "X-ZELV-Capabilities" : "zelv_capabilities"), caps});
    return out;
}

} // namespace

CatalogClientProfile catalogClientProfileForDevice(std::optional<QString> appVersion) {
    CatalogClientProfile p;
    p.appVersion = std::move(appVersion);
    p.platform = QStringLiteral("linux");
    // The television layout is tested first, so it wins even where the desktop interface is
    // enabled too.
    p.device = TvPlatform::isTvShell() ? QStringLiteral("tv")
               : DesktopUi::enabled()  ? QStringLiteral("desktop")
                                       : QStringLiteral("mobile");
    if (AppCapabilities::torrents()) p.capabilities.append(QStringLiteral("torrents"));
    // Every build but Tizen and webOS keeps offline downloads.
    p.capabilities.append(QStringLiteral("downloads"));
    return p;
}

HttpHeaders catalogClientHttpHeaders(const CatalogClientProfile& profile) {
    HttpHeaders h;
    for (const auto& [name, value] : identityPairs(profile, true))
        h.set(name, value);
    return h;
}

QList<QPair<QString, QString>> catalogClientQueryParameters(const CatalogClientProfile& profile) {
    return identityPairs(profile, false);
}

} // namespace zelv
