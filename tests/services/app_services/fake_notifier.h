#pragma once

// A notifier that records what the reminder service shows and closes. The server ids it gives
// start at 100; a showing can be held open until the test lets it finish, or made to fail.

#include "foundation/async/promise.h"
#include "services/app_services/notifier.h"

#include <QList>

#include <optional>

namespace zelv::test {

class FakeNotifier final : public Notifier {
public:
    QCoro::Task<uint32_t> notify(DesktopNotification notification) override {
        shown.append(notification);
        if (hold) {
            const Promise<> held = *hold;
            co_await held.future();
        }
        if (failNext) {
            failNext = false;
            throw NotifierError(QStringLiteral("refused"));
        }
        co_return notification.replacesId ? notification.replacesId : nextId++;
    }
    QCoro::Task<> close(uint32_t id) override {
        closed.append(id);
        co_return;
    }
    QString name() const override { return QStringLiteral("fake"); }

    QStringList bodies() const {
        QStringList out;
        for (const DesktopNotification& n : shown)
            out.append(n.body);
        return out;
    }

    QList<DesktopNotification> shown;
    QList<uint32_t> closed;
    uint32_t nextId = 100;
    // Set: each showing waits for it.
    std::optional<Promise<>> hold;
    bool failNext = false;
};

} // namespace zelv::test
