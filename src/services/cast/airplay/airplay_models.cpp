/*
 * Builds a receiver's HTTP base URL, tidies service instance names for display and turns a
 * playback position into a start fraction, keeping no state.
 */
#include "services/cast/airplay/airplay_models.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zelv {

QUrl AirPlayDevice::baseUri() const {
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(host);
    url.setPort(port);
    return url;
}

QString airPlayPrettyName(const QString& instanceName) {
    QString name = instanceName;
    if (name.endsWith(u"._airplay._tcp.local")) name.chop(int(QStringView(u"._airplay._tcp.local").size()));
    if (name.endsWith(u".local")) name.chop(6);
    // Must run before the backslashes go: otherwise "Living\032Room" would end up as
    // "Living032Room".
    name.replace(u"\\032"_s, u" "_s);
    name.remove(u'\\');
    return name.trimmed();
}

double airPlayStartFraction(std::chrono::milliseconds position,
                            std::optional<std::chrono::milliseconds> duration) {
    if (!duration || duration->count() <= 0) return 0.0;
    const double f = double(position.count()) / double(duration->count());
    if (!std::isfinite(f)) return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

} // namespace zelv
