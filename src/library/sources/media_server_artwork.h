#pragma once

// The artwork of a media-server source is kept without its token: while the library holds the
// source's session, the image cache sends the token as a header to that source's own bases
// (and only those), through the media-server scope's client.

#include "foundation/images/zelv_image_cache.h"
#include "library/core/library_provider.h"
#include "services/media_servers/media_server_client.h"

namespace zelv {

inline void rememberArtworkHeaders(LibraryProvider& lib, const IptvSource& source,
                                   const MediaServerSession& session) {
    const IptvSourceType type = source.type();
    if (type != IptvSourceType::plex && type != IptvSourceType::jellyfin && type != IptvSourceType::emby)
        return;
    if (session.accessToken.trimmed().isEmpty()) return;
    QStringList origins = source.serverUrlCandidates();
    if (session.baseUrl) origins << *session.baseUrl;
    // Jellyfin and Emby take the session's token by the header both of them read.
    HttpHeaders headers{
        {type == IptvSourceType::plex ? QStringLiteral("X-Plex-Token") : QStringLiteral("X-Emby-Token"),
         session.accessToken.trimmed()}};
    lib.imageCache().setOriginHeaders(source.id(), origins, std::move(headers),
                                      [&lib] { return lib.mediaServersHttp(); });
}

// Every stored Plex source's own bases with its stored token, and every Jellyfin or Emby source
// the library holds a session of with that session's token: artwork shown before a source signs
// in (after a start, say) loads too. The table is rebuilt whenever the list changes, so an edited
// or removed source keeps no entry of its old addresses.
inline void refreshArtworkHeaders(LibraryProvider& lib, const QList<IptvSource>& sources,
                                  const QHash<QString, MediaServerSession>& sessions) {
    ZelvImageCache& cache = lib.imageCache();
    cache.clearOriginHeaders();
    for (const IptvSource& s : sources) {
        if (s.type() == IptvSourceType::jellyfin || s.type() == IptvSourceType::emby) {
            if (const auto it = sessions.constFind(s.id()); it != sessions.constEnd())
                rememberArtworkHeaders(lib, s, *it);
            continue;
        }
        if (s.type() != IptvSourceType::plex) continue;
        const QString token =
            s.password() ? s.password()->trimmed() : s.username().value_or(QString()).trimmed();
        if (token.isEmpty()) continue;
        cache.setOriginHeaders(s.id(), s.serverUrlCandidates(),
                               HttpHeaders{{QStringLiteral("X-Plex-Token"), token}},
                               [&lib] { return lib.mediaServersHttp(); });
    }
}

inline void forgetArtworkHeaders(LibraryProvider& lib, const QString& sourceId) {
    lib.imageCache().removeOriginHeaders(sourceId);
}

} // namespace zelv
