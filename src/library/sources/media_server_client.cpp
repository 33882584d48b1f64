// What a media-server client answers for the operations it does not offer.

#include "library/sources/media_server_client.h"

#include "base/zelv_error.h"

namespace zelv {

QCoro::Task<QList<MediaServerLibrary>> MediaServerClient::libraries(IptvSource, MediaServerSession) {
    co_return QList<MediaServerLibrary>{};
}

QCoro::Task<MediaServerPage> MediaServerClient::browse(IptvSource, MediaServerSession, QString, int,
                                                       int64_t startIndex) {
    MediaServerPage page;
    page.startIndex = startIndex;
    co_return page;
}

// A client without live support fails rather than answering none, so the stored channels stay.
QCoro::Task<QList<MediaItem>> MediaServerClient::liveChannels(IptvSource, MediaServerSession) {
    throw ZelvError(QStringLiteral("Live TV is not available for this server"));
    co_return QList<MediaItem>{};
}

QCoro::Task<QList<MediaItem>> MediaServerClient::dvrRecordings(IptvSource, MediaServerSession) {
    co_return QList<MediaItem>{};
}

} // namespace zelv
