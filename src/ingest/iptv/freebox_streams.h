#pragma once

// The television service of the Freebox home router: its channel playlist address, and its
// channel streams over RTSP, which the router also serves as HLS on port 8765 when its
// multi-screen option is on.

#include <QString>

#include <optional>

namespace zelv {

// The host names a router stream may use: the router's own local name and the ISP's domain
// (equal to either, or a sub-domain of either).
struct FreeboxHosts {
    QString routerHost = QStringLiteral("mafreebox.freebox.fr");
    QString ispDomain = QStringLiteral("freebox.fr");
};

class FreeboxStreams {
public:
    FreeboxStreams() = delete;

    // The router's own channel playlist (http(s), a host naming "freebox", …/freeboxtv/playlist…).
    static bool isPlaylistUrl(const QString& url);
    // The router's playlist, or any http(s) address whose path ends in ".m3u" (".m3u8" is a stream).
    static bool looksLikeIptvPlaylistUrl(const QString& url);
    // An rtsp address of a router channel stream.
    static bool isRtspStream(const QString& url, const FreeboxHosts& hosts = {});
    // http://host:8765/service/<service>/<flavour>/master.m3u8 for a router stream with a service.
    static std::optional<QString> hlsUrlForRtsp(const QString& url, const FreeboxHosts& hosts = {});
    // The HLS address when there is one, else the input.
    static QString playUrlFor(const QString& url, const FreeboxHosts& hosts = {});
};

} // namespace zelv
