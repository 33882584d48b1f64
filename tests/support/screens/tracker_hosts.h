#pragma once

// Points every tracking service's addresses, and the public list of torrent trackers, at one
// local base (by default a closed port on 127.0.0.1, so that nothing leaves the machine) and
// puts the public defaults back.

#include "services/torrents/trevo_trackers.h"
#include "services/trackers/betaseries/betaseries_service_settings.h"
#include "services/trackers/serializd/serializd_service_settings.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "services/trackers/trakt/trakt_service_settings.h"

#include <QString>
#include <QUrl>

namespace zelv::test {

// `builtInSimklId`: the client id the build stands for (none by default, as a build given none).
inline void installTrackerHosts(const QString& base = QStringLiteral("http://127.0.0.1:9"),
                                const QString& builtInSimklId = {}) {
    TraktServiceSettings trakt;
    trakt.apiBase = QUrl(base);
    trakt.activationPage = QUrl(base + QStringLiteral("/activate"));
    TraktServiceSettings::install(trakt);
    SimklServiceSettings simkl;
    simkl.apiBase = simkl.imageBase = simkl.imageProxyBase = QUrl(base);
    simkl.pinPage = QUrl(base + QStringLiteral("/pin"));
    simkl.builtInClientId = builtInSimklId;
    SimklServiceSettings::install(simkl);
    BetaseriesServiceSettings betaseries;
    betaseries.apiBase = QUrl(base);
    betaseries.activationPage = QUrl(base + QStringLiteral("/device"));
    BetaseriesServiceSettings::install(betaseries);
    SerializdServiceSettings serializd;
    serializd.origin = QUrl(base);
    serializd.apiBase = QUrl(base + QStringLiteral("/api"));
    SerializdServiceSettings::install(serializd);
    TorrentServiceSettings torrents;
    torrents.publicTrackersUrl = QUrl(base + QStringLiteral("/trackers.txt"));
    TorrentServiceSettings::install(torrents);
}

inline void restoreTrackerHosts() {
    TraktServiceSettings::restoreDefaults();
    SimklServiceSettings::restoreDefaults();
    BetaseriesServiceSettings::restoreDefaults();
    SerializdServiceSettings::restoreDefaults();
    TorrentServiceSettings::restoreDefaults();
}

} // namespace zelv::test
