// Keeping the screen awake on a private session bus: the desktop portal when it answers, else
// the older screen saver interface, nothing without either; a wish withdrawn before the answer
// came releases what the answer gave.

#include "support/dbus_session.h"
#include "ui/widgets/video/screen_awake.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Registered with ExportAllSlots, so its slots answer bus calls under the interface name in
// Q_CLASSINFO. Each call is kept as one string, in order of arrival, for the tests to compare.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;

public Q_SLOTS:
    uint Inhibit(const QString& app, const QString& reason) {
        calls.append(u"Inhibit "_s + app + u": "_s + reason);
        // A fixed cookie: "UnInhibit 41" in the list shows that the client handed back the very
        // value it was given.
        return 41;
    }
    void UnInhibit(uint cookie) { calls.append(u"UnInhibit "_s + QString::number(cookie)); }
};

// The object behind the handle that the portal fake returns. It writes into the portal's own list,
// so one comparison covers both the calls and their order. The list must outlive it.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    explicit FakePortalRequest(QStringList* calls) : m_calls(calls) {}

public Q_SLOTS:
    void Close() { m_calls->append(u"Close"_s); }

private:
    QStringList* m_calls;
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    // The request keeps the address of calls, which is declared before it and so is built first
    // and destroyed last.
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)), m_request(&calls) {}
    QStringList calls;

public Q_SLOTS:
    // Flags and reason go into the record: flags 8 with the reason "Playing video" gives "Inhibit
    // 8 Playing video".
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        Q_UNUSED(window);
        calls.append(u"Inhibit %1 %2"_s.arg(flags).arg(options.value(u"reason"_s).toString()));
        const QString path = u"/org/freedesktop/portal/desktop/request/1"_s;
        // The request must be on the bus before its path is returned, since the client may call
        // Close as soon as it has the reply.
        m_bus.registerObject(path, &m_request, QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    FakePortalRequest m_request;
};

TEST(ScreenAwakeTest, HoldsThroughThePortalElseTheScreenSaver) {
    struct Case {
        const char* name;
        bool portal;
        bool screenSaver;
        QString holder;
        QStringList portalCalls;
        QStringList saverCalls;
    };
    const Case cases[] = {
        {"portal first", true, true, u"portal"_s, {u"Inhibit 8 Playing video"_s, u"Close"_s}, {}},
        {"screen saver without a portal",
         false,
         true,
         u"screensaver"_s,
         {},
         {u"Inhibit Zelv: Playing video"_s, u"UnInhibit 41"_s}},
        {"neither", false, false, QString(), {}, {}},
    };
    for (const Case& c : cases) {
        DbusSession session;
        if (!session.isRunning()) GTEST_SKIP() << session.skipReason().toStdString();
        QDBusConnection service = session.connect(u"service"_s);
        // Both fakes exist in each case, but only a registered one can be called. In "portal
        // first" both are registered, so the empty saver list shows that the portal was preferred.
        FakePortal portal(service);
        FakeScreenSaver saver;
        if (c.portal) {
            ASSERT_TRUE(service.registerService(u"org.freedesktop.portal.Desktop"_s));
            service.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                   QDBusConnection::ExportAllSlots);
        }
        if (c.screenSaver) {
            ASSERT_TRUE(service.registerService(u"org.freedesktop.ScreenSaver"_s));
            service.registerObject(u"/org/freedesktop/ScreenSaver"_s, &saver,
                                   QDBusConnection::ExportAllSlots);
        }
        ScreenAwake awake(session.connect(u"client"_s));
        bool settled = false;
        // Connected before the wish is made, so even a signal sent at once is seen. "neither" must
        // settle too, with an empty holder.
        QObject::connect(&awake, &ScreenAwake::settled, [&] { settled = true; });
        awake.setHeld(true);
        ASSERT_TRUE(spinUntil([&] { return settled; })) << c.name;
        EXPECT_EQ(awake.holder(), c.holder) << c.name;
        awake.setHeld(false);
        EXPECT_EQ(awake.holder(), QString()) << c.name;
        // The holder is cleared at once, but the release still has to cross the bus. "portal
        // first" waits for 2 + 0 calls, "neither" for none. With >=, a surplus call ends the wait
        // and then fails the comparison below.
        const qsizetype expected = c.portalCalls.size() + c.saverCalls.size();
        ASSERT_TRUE(spinUntil([&] { return portal.calls.size() + saver.calls.size() >= expected; }))
            << c.name;
        EXPECT_EQ(portal.calls, c.portalCalls) << c.name;
        EXPECT_EQ(saver.calls, c.saverCalls) << c.name;
    }
}

TEST(ScreenAwakeTest, AWishWithdrawnBeforeTheAnswerReleasesIt) {
    DbusSession session;
    if (!session.isRunning()) GTEST_SKIP() << session.skipReason().toStdString();
    QDBusConnection service = session.connect(u"service"_s);
    FakePortal portal(service);
    ASSERT_TRUE(service.registerService(u"org.freedesktop.portal.Desktop"_s));
    service.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal, QDBusConnection::ExportAllSlots);
    ScreenAwake awake(session.connect(u"client"_s));
    // The test does not run the event loop between these two calls; answers are first waited for
    // in spinUntil.
    awake.setHeld(true);
    awake.setHeld(false);
    ASSERT_TRUE(spinUntil([&] { return portal.calls.size() >= 2; }));
    EXPECT_EQ(portal.calls, (QStringList{u"Inhibit 8 Playing video"_s, u"Close"_s}));
    EXPECT_EQ(awake.holder(), QString());
}

} // namespace
} // namespace zelv::test

#include "screen_awake_test.moc"
