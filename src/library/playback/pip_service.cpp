/*
 * Enters and leaves picture-in-picture, either through the desktop window's mini player or through
 * a host channel. The constructor picks the desktop route once, and the other methods branch on
 * that choice. Both routes meet in m_active, which changes only after the window or host has
 * answered, and listeners are notified from there.
 */
#include "library/playback/pip_service.h"

#include "foundation/host/host_environment.h"
#include "library/playback/desktop_window_port.h"

namespace zelv {

using namespace Qt::StringLiterals;

QCoro::Task<QVariant> UnavailablePipHostChannel::invoke(QString method, QVariantMap arguments) {
    Q_UNUSED(method);
    Q_UNUSED(arguments);
    throw HostChannelUnavailable("zelv/pip");
    // Unreachable, but co_return makes this function a coroutine, so the exception is kept in the
    // task and surfaces at the caller's co_await.
    co_return QVariant();
}

PipService::PipService() : PipService(nullptr, false, std::make_unique<UnavailablePipHostChannel>()) {}

PipService::PipService(DesktopWindowPort* window, bool desktopLayout, std::unique_ptr<PipHostChannel> channel)
    : m_window(window),
      m_channel(channel ? std::move(channel) : std::make_unique<UnavailablePipHostChannel>()) {
    // The handler captures this, so dispose() has to clear it. The channel is never null here, as
    // a null argument was replaced above.
    m_channel->setHandler(
        [this](const QString& method, const QVariant& argument) { handleHostCall(method, argument); });
    // The probe: the desktop layout has the mini window; the television layout has nothing.
    if (desktopLayout && m_window) {
        m_usesDesktopMini = true;
        m_supported = true;
        // The window may already be in mini mode, so the flag starts from its real state.
        m_active = m_window->miniPlayerActive();
        notifyListeners();
    }
}

PipService::~PipService() {
    m_scope.dispose();
}

// The lambda takes its values as parameters because those are copied into the coroutine frame.
// Captures would live in the temporary lambda and dangle after the first suspension.
void PipService::send(const QString& method, QVariantMap arguments) {
    // Not awaited; a host that answers nothing is the normal case here.
    m_scope.start([](PipHostChannel* channel, QString m, QVariantMap args) -> QCoro::Task<> {
        try {
            co_await channel->invoke(m, args);
        } catch (const HostChannelUnavailable&) {
        }
    }(m_channel.get(), method, std::move(arguments)));
}

void PipService::setAutoEnter(bool enabled, int aspectX, int aspectY, bool playing) {
    if (!channelCalls()) return;
    // Also lengthens backgroundSettleDelay() from 400 to 800 ms while enabled.
    m_autoEnter = enabled;
    send(
        u"setAutoEnter"_s,
        {{u"enabled"_s, enabled}, {u"aspectX"_s, aspectX}, {u"aspectY"_s, aspectY}, {u"playing"_s, playing}});
}

void PipService::setAspectRatio(int aspectX, int aspectY) {
    if (!channelCalls()) return;
    send(u"setAspectRatio"_s, {{u"aspectX"_s, aspectX}, {u"aspectY"_s, aspectY}});
}

void PipService::setPlaying(bool playing) {
    if (!channelCalls()) return;
    send(u"setPlaying"_s, {{u"playing"_s, playing}});
}

QCoro::Task<bool> PipService::enter(int aspectX, int aspectY, bool playing) {
    if (!m_supported || isDisposed()) co_return false;
    if (m_usesDesktopMini) {
        QPointer<PipService> self(this);
        const bool entered = co_await m_window->enterMiniPlayer(aspectX, aspectY);
        // The service may be destroyed during the await, so self is tested before any member is
        // used. A refusal leaves m_active as it was.
        if (!self || !entered) co_return false;
        m_active = true;
        notifyListeners();
        co_return true;
    }
    QVariant answer;
    QPointer<PipService> self(this);
    try {
        answer = co_await m_channel->invoke(
            u"enter"_s, {{u"aspectX"_s, aspectX}, {u"aspectY"_s, aspectY}, {u"playing"_s, playing}});
    } catch (const HostChannelUnavailable&) {
        co_return false;
    }
    if (!self) co_return false;
    // An invalid or empty answer converts to false and counts as not entered.
    const bool entered = answer.toBool();
    if (entered) {
        m_active = true;
        // dispose() may have run during the await; the flag is still stored, but nobody is
        // notified.
        if (!isDisposed()) notifyListeners();
    }
    co_return entered;
}

QCoro::Task<> PipService::exitDesktopMini() {
    if (!m_usesDesktopMini || !m_active) co_return;
    QPointer<PipService> self(this);
    co_await m_window->exitMiniPlayer();
    if (!self) co_return;
    m_active = false;
    notifyListeners();
}

void PipService::handleHostCall(const QString& method, const QVariant& argument) {
    if (isDisposed()) return;
    if (method == u"onPipChanged") {
        const bool now = argument.toBool();
        // A repeated report is dropped, for example onPipChanged with true after enter() has
        // already set the flag.
        if (now == m_active) return;
        m_active = now;
        notifyListeners();
    } else if (method == u"onPipAction") {
        const QString action = argument.toString();
        if (!action.isEmpty() && m_onAction) m_onAction(action);
    }
}

void PipService::dispose() {
    // Makes a second call harmless. Both callbacks are cleared before the notifier is closed.
    if (isDisposed()) return;
    m_onAction = nullptr;
    m_channel->setHandler(nullptr);
    disposeNotifier();
}

} // namespace zelv
