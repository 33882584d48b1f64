#pragma once

// One log line telling which features the user's configuration relies on: source kinds and
// switches, catalogue sizes, sync freshness, proxy routing, linked trackers, parental PIN and the
// services the build lacks. It holds no URL, name, credential or id of any source.

#include "base/date_time.h"
#include "models/iptv_source.h"
#include "models/proxy_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

// Which tracking and metadata services are in use.
struct TrackerUsage {
    bool simkl = false;
    bool trakt = false;
    bool serializd = false;
    bool betaseries = false;
    bool letterboxd = false;
    bool tmdb = false;
};

// parentalPinSet: nullopt while the parental lock state is missing or still loading.
// unavailableServices: the short names of the services the build lacks, written last (after
// the fields every reader of the line knows) as "unavailable=", joined with ",", "-" for none.
// The current time is read once from the clock.
QString buildSourcesFeatureSummary(const QList<IptvSource>& sources, const ProxySettings& proxy,
                                   std::optional<bool> parentalPinSet, const TrackerUsage& trackers,
                                   const QStringList& unavailableServices,
                                   const Clock& clock = Clock::system());

// "off"; or the proxy type, ":", the routed scopes joined with "+" ("none" without any) and
// "+fallback" when direct fallback is allowed.
QString proxyFeatureSummary(const ProxySettings& proxy);

} // namespace zelv
