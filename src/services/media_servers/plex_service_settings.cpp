/*
 * Keeps one set of service addresses for the whole process, built with the defaults on first use
 * and replaced as a whole. current() returns a reference to that object, and no lock guards it, so
 * installing must not overlap with reads on another thread.
 */
#include "services/media_servers/plex_service_settings.h"

namespace zelv {

namespace {

PlexServiceSettings& storage() {
    static PlexServiceSettings settings;
    return settings;
}

} // namespace

const PlexServiceSettings& PlexServiceSettings::current() {
    return storage();
}

void PlexServiceSettings::install(PlexServiceSettings settings) {
    storage() = std::move(settings);
}

void PlexServiceSettings::restoreDefaults() {
    storage() = PlexServiceSettings();
}

QString PlexServiceSettings::baseText(const QUrl& base) {
    QString text = base.toString(QUrl::FullyEncoded);
    // Callers append paths that begin with "/", so a slash left here would be doubled.
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString PlexServiceSettings::cloudGuideHost() const {
    const QString host = cloudGuideBase.host().toLower();
    // QUrl gives -1 when the address names no port.
    if (cloudGuideBase.port() < 0) return host;
    return host + u':' + QString::number(cloudGuideBase.port());
}

} // namespace zelv
