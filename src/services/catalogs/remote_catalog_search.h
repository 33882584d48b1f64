#pragma once

// The remote half of a search: asking one media-server or custom catalogue source for titles
// matching a text. Neither kind of client can search yet; the program gets the unavailable
// client, which answers at once with no hits, and tests that need remote hits give a script.

#include "models/iptv_source.h"
#include "models/media_item.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace zelv {

class RemoteCatalogSearch : public ServiceAvailability {
public:
    // The source's hits for the text as typed; throws on a failed request.
    virtual QCoro::Task<QList<MediaItem>> searchSource(IptvSource source, QString query) = 0;
};

class UnavailableRemoteCatalogSearch final : public RemoteCatalogSearch {
public:
    bool available() const override { return false; }
    QCoro::Task<QList<MediaItem>> searchSource(IptvSource source, QString query) override;
};

} // namespace zelv
