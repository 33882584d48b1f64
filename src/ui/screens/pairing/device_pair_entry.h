#pragma once

// The phone's pair pages as the program reaches them (the QML singleton DevicePair): a pair
// link opens the client page for its request, the settings open the manual page; both show over
// the whole window, the page under them kept. openClient() completes when the client page closes.

#include "foundation/async/promise.h"
#include "services/deep_links/zelv_pair_link.h"
#include "services/pairing/device_pair_client.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class DevicePairEntry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DevicePair)
    QML_SINGLETON
    // "": no page; "client" or "manual".
    Q_PROPERTY(QString page READ page NOTIFY changed)

public:
    static DevicePairEntry& instance();
    static DevicePairEntry* create(QQmlEngine*, QJSEngine*);

    QString page() const { return m_page; }
    // The request the client page shows.
    const std::optional<ZelvPairRequest>& request() const { return m_request; }

    QCoro::Task<> openClient(ZelvPairRequest request);
    Q_INVOKABLE void openManual();
    // The manual page's continue: host, port, PIN as typed; the client page takes its place.
    Q_INVOKABLE void continueManual(const QString& host, int port, const QString& pin);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void closed();

private:
    DevicePairEntry() = default;
    void show(const QString& page);
    QString m_page;
    std::optional<ZelvPairRequest> m_request;
    // Completes when the client page now open closes.
    Promise<> m_clientClosed;
};

// The pairing client a pair link opens: the client page over the window.
class DevicePairPages final : public DevicePairClient {
public:
    QCoro::Task<> open(ZelvPairRequest request) override {
        co_await DevicePairEntry::instance().openClient(std::move(request));
    }
};

} // namespace zelv
