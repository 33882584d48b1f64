/*
 * Turns one wish, held or not, into asynchronous D-Bus calls and keeps the handle needed to undo
 * them. setHeld() records the wish and numbers it, acquire() asks the portal and, on an error, the
 * older service, and the answers store a request path or a cookie. release() gives back what is
 * stored, also when an answer comes after the wish has changed.
 */
#include "ui/widgets/video/screen_awake.h"

#include "foundation/diagnostics/zelv_log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kTag = u"ScreenAwake";
const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kScreenSaverService = u"org.freedesktop.ScreenSaver"_s;
const QString kScreenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString kReason = u"Playing video"_s;
// The portal's flag for "idle": the screen saver and the idle sleep.
constexpr uint kInhibitIdle = 8;

} // namespace

ScreenAwake::ScreenAwake(QDBusConnection bus) : m_bus(std::move(bus)) {}

ScreenAwake::~ScreenAwake() {
    release();
}

QString ScreenAwake::holder() const {
    if (m_portalRequest) return u"portal"_s;
    if (m_screenSaverCookie) return u"screensaver"_s;
    return {};
}

void ScreenAwake::setHeld(bool held) {
    if (held == m_held) return;
    m_held = held;
    // Example: on, off, on before the first answer counts 1, 2, 3. The first call's answer then
    // finds 3 instead of its own 1 and lets go, although m_held is true again.
    ++m_generation;
    if (held) {
        acquire();
    } else {
        // Read before release() clears both. A hold still waiting for its answer has not shown up
        // in holder() yet, so there is no change to announce here.
        const bool had = m_portalRequest || m_screenSaverCookie;
        release();
        if (had) Q_EMIT holderChanged();
    }
}

void ScreenAwake::acquire() {
    // held() still reports the wish then, while holder() stays empty.
    if (!m_bus.isConnected()) return;
    const int generation = m_generation;
    QDBusMessage portal = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                         u"org.freedesktop.portal.Inhibit"_s, u"Inhibit"_s);
    portal << QString() << kInhibitIdle << QVariantMap{{u"reason"_s, kReason}};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(portal), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (!reply.isError()) {
            m_portalRequest = reply.value().path();
            if (generation != m_generation || !m_held) release();
            Q_EMIT holderChanged();
            Q_EMIT settled();
            return;
        }
        // The wish has changed meanwhile, so the fallback is not tried; the failed portal call
        // left nothing to give back.
        if (generation != m_generation || !m_held) {
            Q_EMIT settled();
            return;
        }
        // No portal: the older interface.
        QDBusMessage saver = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                            kScreenSaverService, u"Inhibit"_s);
        saver << u"Zelv"_s << kReason;
        auto* next = new QDBusPendingCallWatcher(m_bus.asyncCall(saver), this);
        connect(next, &QDBusPendingCallWatcher::finished, this, [this, next, generation] {
            next->deleteLater();
            QDBusPendingReply<uint> answer = *next;
            if (answer.isError()) {
                ZelvLog::i(kTag, u"The screen saver cannot be held off: "_s + answer.error().message());
                Q_EMIT settled();
                return;
            }
            // Stored first, because release() sends this very number back.
            m_screenSaverCookie = answer.value();
            if (generation != m_generation || !m_held) release();
            Q_EMIT holderChanged();
            Q_EMIT settled();
        });
    });
}

// Forgets each handle as soon as its call is sent, without waiting for an answer, so a second call
// does nothing. The tests are for presence, so a cookie of 0 counts as a hold. Signals are left to
// the callers.
void ScreenAwake::release() {
    if (m_portalRequest) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, *m_portalRequest,
                                                       u"org.freedesktop.portal.Request"_s, u"Close"_s));
        m_portalRequest.reset();
    }
    if (m_screenSaverCookie) {
        QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                              kScreenSaverService, u"UnInhibit"_s);
        message << *m_screenSaverCookie;
        m_bus.asyncCall(message);
        m_screenSaverCookie.reset();
    }
}

} // namespace zelv
