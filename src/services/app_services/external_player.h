#pragma once

// Opening a title in another player program. Which addresses another player can take is a rule
// of its own; the launch is a service. The program installs the desktop's player at start-up;
// until then (and in tests that install none) the slot holds the unavailable player, which
// fails each launch with a message naming what is missing, so the menus leave the row out and
// the sources summary lists "externalPlayer".

#include "models/media_item.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelv {

class ExternalPlayer : public ServiceAvailability {
public:
    // A parsable address with no scheme or with http, https, file, content, rtsp, rtsps, udp or
    // rtp; never one that starts with "-".
    static bool canOpenUrl(const std::optional<QString>& url);
    static bool canOpenItem(const MediaItem& item);

    // Opens the address in the external player; fails with the reason when it could not start.
    virtual QCoro::Task<> open(QString url, QString title) = 0;

    // The program's player: the unavailable one unless one is installed (tests install fakes).
    static ExternalPlayer& current();
    // None restores the unavailable player.
    static void setCurrent(std::shared_ptr<ExternalPlayer> player);
};

class UnavailableExternalPlayer final : public ExternalPlayer {
public:
    bool available() const override { return false; }
    QCoro::Task<> open(QString url, QString title) override;
    static QString missingMessage();
};

} // namespace zelv
