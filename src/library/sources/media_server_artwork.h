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
    if (source.type() != IptvSourceType::plex || session.accessToken.trimmed().isEmpty()) return;
    QStringList origins = source.serverUrlCandidates();
    if (session.baseUrl) origins << *session.baseUrl;
    HttpHeaders headers{{QStringLiteral("X-Plex-Token"), session.accessToken.trimmed()}};
    lib.imageCache().setOriginHeaders(source.id(), origins, std::move(headers),
                                      [&lib] { return lib.mediaServersHttp(); });
}

inline void forgetArtworkHeaders(LibraryProvider& lib, const QString& sourceId) {
    lib.imageCache().removeOriginHeaders(sourceId);
}

} // namespace zelv
