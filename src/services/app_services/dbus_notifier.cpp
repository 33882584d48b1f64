#include "services/app_services/dbus_notifier.h"

#include "base/log_hook.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace zelv {

namespace {

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(DbusNotifier::kService, DbusNotifier::kPath,
                                          DbusNotifier::kInterface, method);
}

QString failureText(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

std::shared_ptr<Notifier> DbusNotifier::forSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logI(u"epg", QStringLiteral("no session bus (") + bus.lastError().message() +
                         QStringLiteral("): guide reminders are logged, not shown"));
        return std::make_shared<NullNotifier>();
    }
    return std::make_shared<DbusNotifier>(bus);
}

QCoro::Task<bool> DbusNotifier::serverReadsMarkup() {
    if (m_bodyMarkup) co_return *m_bodyMarkup;
    const QDBusMessage reply =
        co_await m_bus.asyncCall(methodCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs);
    // A server that can't say is taken for a plain-text one (escaped text would show its
    // entities), and asked again next time: it may only have been starting.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return false;
    const bool markup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    m_bodyMarkup = markup;
    co_return markup;
}

QCoro::Task<uint32_t> DbusNotifier::notify(DesktopNotification notification) {
    const bool markup = co_await serverReadsMarkup();
    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // No actions: a tap on a reminder opens nothing here.
    call << kAppName << notification.replacesId << QString() << notification.summary
         << (markup ? notification.body.toHtmlEscaped() : notification.body) << QStringList() << QVariantMap()
         << int32_t(-1);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw NotifierError(QStringLiteral("The notification server refused the reminder (") +
                            failureText(reply) + u')');
    if (reply.arguments().isEmpty())
        throw NotifierError(QStringLiteral("The notification server answered without an id"));
    co_return reply.arguments().constFirst().toUInt();
}

QCoro::Task<> DbusNotifier::close(uint32_t id) {
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << id;
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kCallTimeoutMs);
    // Servers answer an error for a notification already gone (closed by the user, expired):
    // nothing is left to take away either way.
    if (reply.type() != QDBusMessage::ReplyMessage)
        logI(u"epg", QStringLiteral("reminder close %1: %2").arg(id).arg(failureText(reply)));
}

} // namespace zelv
