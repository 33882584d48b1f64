#pragma once

// Picture-in-picture: in the desktop layout the window's own mini player; elsewhere the host's
// picture-in-picture over the channel "zelv/pip", which this host does not answer, so its calls
// end as missing. The television layout has none.

#include "foundation/async/change_notifier.h"
#include "foundation/async/task_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

class DesktopWindowPort;

// The host side of "zelv/pip": calls to it, and its calls back ("onPipChanged", "onPipAction").
class PipHostChannel {
public:
    virtual ~PipHostChannel() = default;
    // Throws HostChannelUnavailable when the host answers nothing.
    virtual QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) = 0;
    virtual void setHandler(std::function<void(const QString& method, const QVariant& argument)> handler) = 0;
};

// No host picture-in-picture on this host.
class UnavailablePipHostChannel final : public PipHostChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;
    void setHandler(std::function<void(const QString&, const QVariant&)>) override {}
};

class PipService : public ChangeNotifier {
    Q_OBJECT

public:
    static constexpr int kDefaultAspectX = 16;
    static constexpr int kDefaultAspectY = 9;

    // Without a window and outside the desktop layout: unsupported.
    PipService();
    PipService(DesktopWindowPort* window, bool desktopLayout,
               std::unique_ptr<PipHostChannel> channel = std::make_unique<UnavailablePipHostChannel>());
    ~PipService() override;

    virtual bool supported() const { return m_supported; }
    virtual bool active() const { return m_active; }
    bool usesDesktopMini() const { return m_usesDesktopMini; }
    bool autoEnterEnabled() const { return m_autoEnter; }
    bool desktopMiniActive() const { return m_usesDesktopMini && m_active; }
    // How long a hidden window waits for the host to report picture-in-picture.
    virtual std::chrono::milliseconds backgroundSettleDelay() const {
        return std::chrono::milliseconds(m_autoEnter ? 800 : 400);
    }

    // Host picture-in-picture only: the desktop mini window is entered by hand.
    void setAutoEnter(bool enabled, int aspectX = kDefaultAspectX, int aspectY = kDefaultAspectY,
                      bool playing = true);
    void setAspectRatio(int aspectX, int aspectY);
    void setPlaying(bool playing);
    QCoro::Task<bool> enter(int aspectX, int aspectY, bool playing);
    QCoro::Task<> exitDesktopMini();

    // Play and pause from the host's picture-in-picture window.
    void setOnAction(std::function<void(const QString&)> onAction) { m_onAction = std::move(onAction); }
    // A call from the host.
    void handleHostCall(const QString& method, const QVariant& argument);

    void dispose();

private:
    void send(const QString& method, QVariantMap arguments);
    bool channelCalls() const { return m_supported && !m_usesDesktopMini && !isDisposed(); }

    DesktopWindowPort* m_window = nullptr;
    std::unique_ptr<PipHostChannel> m_channel;
    std::function<void(const QString&)> m_onAction;
    bool m_supported = false;
    bool m_active = false;
    bool m_usesDesktopMini = false;
    bool m_autoEnter = false;
    TaskScope m_scope;
};

} // namespace zelv
