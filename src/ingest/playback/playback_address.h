#pragma once

// The headers a play address is opened with, and the one check every address and header set
// passes before the engine loads it (a file, an extra audio track or a subtitle): network schemes
// from one list, local files only where the user or the system put them, nothing the engine
// would read as a filter graph, an edit list or a descriptor.

#include "models/header_map.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelv {

// "User-Agent" = "ZELV", "Accept" = "*/*", in this order.
const HeaderMap& defaultPlaybackHeaders();

// The defaults, then the item's headers without the DRM hint. A name is one header whatever its
// letter case: the item's value wins over a default's (so one User-Agent is sent).
HeaderMap playbackHeaders(const HeaderMap& headers);

// The headers for an address the session opens: router RTSP streams get the router's user agent,
// http and https addresses the defaults, anything else only the item's headers; never the hint.
HeaderMap headersForPlayUrl(const QString& address, const HeaderMap& headers);

// The schemes the engine may fetch: http, https, rtmp, rtmps, rtsp, rtsps, rtp, udp, mms, mmsh.
const QStringList& networkPlaybackSchemes();

class PlaybackAddressPolicy {
public:
    PlaybackAddressPolicy() = default;
    // Files under this folder (the profile's downloads) may always play.
    explicit PlaybackAddressPolicy(QString downloadsFolder);

    void setDownloadsFolder(QString folder);
    // A file the user picked or the system handed over.
    void allowLocalFile(const QString& path);

    // Why the address may not be loaded; nullopt when it may.
    std::optional<QString> refusal(QStringView address) const;
    bool allows(QStringView address) const { return !refusal(address); }

private:
    bool isAllowedLocalPath(const QString& path) const;

    QString m_downloads;
    QSet<QString> m_files;
};

// A header name or value holding CR, LF or NUL (a way to smuggle extra headers or options).
std::optional<QString> headerRefusal(const HeaderMap& headers);

} // namespace zelv
