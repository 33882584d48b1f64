#pragma once

// Finds DLNA media renderers: an SSDP search from a UDP socket on the LAN address (the group
// joined on that interface) at start and every 8 s, each answer's description fetched within
// 4 s. The description alone decides what is a renderer. Answers are checked: only from a
// private or link-local sender on the LAN address's subnet that is its LOCATION's host,
// descriptions up to 1 MiB, one fetch per answer key at a time, at most 64 renderers.
// Renderers stay known after a stop.

#include "foundation/async/task_scope.h"
#include "foundation/network/http_client.h"
#include "foundation/network/lan_address.h"
#include "services/cast/dlna/dlna_models.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace zelv {

class LoopTimer;
class TimerSource;

struct DlnaDiscoveryOptions {
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
    // A direct client of the HTTP stack.
    HttpClientPtr http;
    // The system's when null.
    TimerSource* timers = nullptr;
};

class DlnaDiscovery : public QObject {
public:
    static constexpr std::chrono::milliseconds kSearchInterval{8000};
    static constexpr std::chrono::milliseconds kDescriptionTimeout{4000};
    static constexpr int64_t kMaxDescriptionBytes = 1024 * 1024;
    static constexpr int kMaxRenderers = 64;

    explicit DlnaDiscovery(DlnaDiscoveryOptions options, QObject* parent = nullptr);
    ~DlnaDiscovery() override;

    // Searches until stop; onChange runs after every renderer added or replaced. Without a LAN
    // address or a socket it stays stopped.
    void start(std::function<void()> onChange);
    void stop();
    bool running() const { return m_running; }
    // The UDP port searches leave from; 0 while stopped.
    int port() const;
    // The known renderers by name.
    QList<DlnaRenderer> renderers() const;
    std::optional<DlnaRenderer> renderer(const QString& id) const;

    // One SSDP answer as it came from sender.
    void handleAnswer(const QByteArray& datagram, const QHostAddress& sender);
    // Answers received so far, and descriptions being fetched.
    int answersHandled() const { return m_answers; }
    int pendingFetches() const { return int(m_fetching.size()); }

private:
    void search();
    void readPending();
    QCoro::Task<> fetch(QUrl location, QString key, QString fallbackId);

    DlnaDiscoveryOptions m_options;
    std::unique_ptr<QUdpSocket> m_socket;
    std::unique_ptr<LoopTimer> m_timer;
    std::optional<LanAddress> m_lan;
    bool m_running = false;
    int m_answers = 0;
    std::function<void()> m_onChange;
    QMap<QString, DlnaRenderer> m_renderers;
    // Answer keys (USN, else LOCATION, with the LOCATION) whose description is being fetched,
    // and those that led to a renderer.
    QSet<QString> m_fetching;
    QSet<QString> m_seenKeys;
    TaskScope m_scope;
};

} // namespace zelv
