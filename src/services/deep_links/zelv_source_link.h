#pragma once

// Add-source links: zelv://add?type=…&url=… (and the web and bare-path forms that
// isZelvAddSourceLink accepts) describe one source that the app adds only after the user has
// confirmed the summary. Addresses in a link (the guide's too) must be http or https with a
// host: a link never names a local file or another scheme.

#include "models/deep_links/deep_link_predicates.h"
#include "models/iptv_source_type.h"

#include <QString>

#include <optional>

class QUrl;

namespace zelv {

struct ZelvSourceAddRequest {
    IptvSourceType type = IptvSourceType::m3u;
    // The playlist (M3U), catalogue (custom), server (Xtream) or portal (Stalker).
    QString url{};
    std::optional<QString> name{};
    std::optional<QString> epgUrl{}; // M3U only
    // The Xtream user, or the Stalker MAC address.
    std::optional<QString> username{};
    // The Xtream password, or the Stalker serial.
    std::optional<QString> password{};
    std::optional<QString> alternateServerUrl{}; // Xtream only

    // "Xtream Source" and the like, by type.
    QString defaultDisplayName() const;
    // The given name, else the default.
    QString displayName() const;
    // What the confirmation shows before anything is added: the name, then the addresses and
    // the user of the type.
    QString confirmSummary() const;

    bool operator==(const ZelvSourceAddRequest&) const = default;
};

// None unless the link is an add-source link of a known type with every required field.
std::optional<ZelvSourceAddRequest> parseZelvSourceAddLink(const QUrl& url);
// Trimmed text; empty or unparsable text gives none.
std::optional<ZelvSourceAddRequest> parseZelvSourceAddLinkText(const QString& text);

// An http or https address (scheme in any case) with a host, and no control characters.
bool isAllowedHttpUrl(const QString& text);

} // namespace zelv
