#pragma once

// What the library and the player use of casting: created idle, it notifies its listener on
// every change of its state (the receiver's position included) and is disposed with the
// library. LanCastService (lan_cast_service.h) is the program's; the unavailable service has no
// receivers: it never casts, and its controls do nothing.

#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

// The kinds of receiver, in the order the device list shows them.
enum class CastProtocol { chromecast, dlna, airplay };

// The rungs a Google Cast load tries, and why such a load failed. Only the Google Cast path
// sets them; the LAN receivers report their failures as text.
enum class CastLoadMode { direct, proxy, serverTranscode };
enum class CastFailureKind { connect, codecVideo, codecAudio, fetch, rejected };

// A receiver: a DLNA renderer, an AirPlay device or a Google Cast device. The same receiver is
// the same protocol and id, whatever it is called.
struct CastTarget {
    QString id{};
    QString name{};
    CastProtocol protocol = CastProtocol::dlna;
    bool operator==(const CastTarget& o) const { return protocol == o.protocol && id == o.id; }
};

// What the playback session sends to a receiver.
struct CastRequest {
    QString url{};
    QString title{};
    QString subtitle{};
    std::optional<QString> posterUrl{};
    std::chrono::milliseconds start{0};
    std::optional<std::chrono::milliseconds> duration{};
    bool live = false;
    // The torrent file to stream, when the item names one.
    std::optional<QString> fileHint{};
    // A transcoded address of the media server for receivers that cannot play the original.
    std::optional<QString> serverFallbackUrl{};
    // Codecs and HDR, joined by blanks.
    QString technicalDescription{};
};

class CastService : public ServiceAvailability {
public:
    static inline const QString kNeedsHttpMessage =
        QStringLiteral("This stream cannot be cast (need an HTTP URL)");

    virtual void setListener(const void* owner, std::function<void()> listener) = 0;
    virtual void removeListener(const void* owner) = 0;
    // Stops discovery and releases its resources.
    virtual void dispose() = 0;

    // ---- the running cast ----
    virtual bool castingActive() const = 0;
    virtual bool receiverPlaying() const = 0;
    virtual bool receiverBuffering() const = 0;
    virtual std::chrono::milliseconds receiverPosition() const = 0;
    virtual std::chrono::milliseconds receiverDuration() const = 0;
    virtual double receiverRate() const = 0;
    // The receiver of the running cast, and the one last chosen (cleared by stop).
    virtual std::optional<CastTarget> activeTarget() const = 0;
    virtual std::optional<CastTarget> preferredTarget() const = 0;
    // Why the last cast failed, for the screens.
    virtual std::optional<QString> lastError() const = 0;

    // ---- controls ----
    // Loads the request onto the target, else the active, else the preferred receiver. An address
    // that is not http or https is refused with kNeedsHttpMessage (kept, listeners notified):
    // false.
    virtual QCoro::Task<bool> castMedia(CastRequest request, std::optional<CastTarget> target) = 0;
    // Pauses a playing or buffering receiver, else resumes it.
    virtual QCoro::Task<> playOrPause() = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    // Clamped to 0.5 … 2.0.
    virtual QCoro::Task<> setPlaybackRate(double rate) = 0;
    // Stops casting on every protocol and resets the session state.
    virtual QCoro::Task<> stop() = 0;

    // ---- the device sheet ----
    // Every known receiver, by protocol, then name.
    virtual QList<CastTarget> devices() const { return {}; }
    virtual bool discovering() const { return false; }
    // Counted: the first start searches, the stop that brings the count to zero ends it.
    virtual void startDiscovery() {}
    virtual void stopDiscovery() {}
    virtual void setPreferredTarget(std::optional<CastTarget>) {}
    // The running cast's receiver name.
    virtual std::optional<QString> deviceName() const { return std::nullopt; }
    // The protocol of the running cast.
    std::optional<CastProtocol> activeProtocol() const {
        const std::optional<CastTarget> target = activeTarget();
        return castingActive() && target ? std::optional(target->protocol) : std::nullopt;
    }
    // The last Google Cast failure and the rungs it tried, in order.
    virtual std::optional<CastFailureKind> lastFailureKind() const { return std::nullopt; }
    virtual QList<CastLoadMode> lastLoadModes() const { return {}; }
    // After a cast: none once the receiver plays, else why not.
    virtual QCoro::Task<std::optional<QString>> waitForPlaybackOrError(bool live) {
        (void)live;
        co_return lastError();
    }
};

// Discovers nothing, so it never has a change to tell and never casts.
class UnavailableCastService final : public CastService {
public:
    static inline const QString kUnavailableMessage =
        QStringLiteral("Casting is not available in this build");

    // unavailableText: the refusal in the user's language (the English text without one).
    explicit UnavailableCastService(std::function<QString()> unavailableText = {})
        : m_unavailableText(std::move(unavailableText)) {}

    bool available() const override { return false; }
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    void dispose() override {}

    bool castingActive() const override { return false; }
    bool receiverPlaying() const override { return false; }
    bool receiverBuffering() const override { return false; }
    std::chrono::milliseconds receiverPosition() const override { return {}; }
    std::chrono::milliseconds receiverDuration() const override { return {}; }
    double receiverRate() const override { return 1.0; }
    std::optional<CastTarget> activeTarget() const override { return std::nullopt; }
    std::optional<CastTarget> preferredTarget() const override { return std::nullopt; }
    std::optional<QString> lastError() const override { return m_lastError; }

    // Nothing to cast to: false, with the reason kept for the screens.
    QCoro::Task<bool> castMedia(CastRequest request, std::optional<CastTarget>) override {
        const QString url = request.url.trimmed().toLower();
        m_lastError = !url.startsWith(u"http://") && !url.startsWith(u"https://") ? kNeedsHttpMessage
                      : m_unavailableText                                         ? m_unavailableText()
                                                                                  : kUnavailableMessage;
        co_return false;
    }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<> setPlaybackRate(double) override { co_return; }
    QCoro::Task<> stop() override { co_return; }

private:
    std::function<QString()> m_unavailableText;
    std::optional<QString> m_lastError;
};

} // namespace zelv
