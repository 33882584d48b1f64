#pragma once

// The addresses of Plex's own services: the account service (PINs, resources, watchlist), the
// sign-in page, the discover service, the cloud guide and cloud on-demand services and the
// origin of the web watch site the cloud services expect in Origin and Referer. Plex's public
// defaults; tests install 127.0.0.1 addresses before the library is composed.

#include <QString>
#include <QUrl>

namespace zelv {

struct PlexServiceSettings {
    QUrl accountBase = QUrl(QStringLiteral("https://plex.tv"));
    QUrl signInPage = QUrl(QStringLiteral("https://app.plex.tv")); // the page is "/auth" under it
    QUrl discoverBase = QUrl(QStringLiteral("https://discover.provider.plex.tv"));
    QUrl cloudGuideBase = QUrl(QStringLiteral("https://epg.provider.plex.tv"));
    QUrl cloudOnDemandBase = QUrl(QStringLiteral("https://vod.provider.plex.tv"));
    QString webWatchOrigin = QStringLiteral("https://watch.plex.tv");

    static const PlexServiceSettings& current();
    static void install(PlexServiceSettings settings);
    static void restoreDefaults();

    // A base as requests join paths to it: without a trailing "/".
    static QString baseText(const QUrl& base);
    // The host a free cloud source's server address names (the cloud guide service's), lower case.
    QString cloudGuideHost() const;
};

} // namespace zelv
