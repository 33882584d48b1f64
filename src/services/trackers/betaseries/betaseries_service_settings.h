#pragma once

// Where BetaSeries is reached: its API and the page where a device code is entered, with the
// public HTTPS defaults. Tests install local addresses before they build a library. The API key
// and secret are the user's own, kept with the profile's credentials.

#include <QUrl>

namespace zelv {

struct BetaseriesServiceSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://api.betaseries.com"));
    QUrl activationPage = QUrl(QStringLiteral("https://www.betaseries.com/device"));

    static const BetaseriesServiceSettings& current();
    static void install(BetaseriesServiceSettings settings);
    static void restoreDefaults();
};

} // namespace zelv
