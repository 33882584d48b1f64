#pragma once

// One AirPlay video receiver and the small rules of its protocol: the name shown for a service
// instance, and where a film starts as a fraction of its length.

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace zelv {

struct AirPlayDevice {
    // "192.168.1.40:7000".
    QString id;
    QString name;
    QString host;
    int port = 0;

    QUrl baseUri() const;
    bool operator==(const AirPlayDevice&) const = default;
};

// "Living\032Room._airplay._tcp.local" reads "Living Room".
QString airPlayPrettyName(const QString& instanceName);
// The position over the duration, clamped to 0 … 1; 0 without a duration above zero.
double airPlayStartFraction(std::chrono::milliseconds position,
                            std::optional<std::chrono::milliseconds> duration);

} // namespace zelv
