// The TV pairing page in the program's own window, in the TV layout and driven by keys: it runs
// the pairing server on 127.0.0.1, shows its QR code, PIN and addresses, takes a phone's add
// and import over HTTPS, asks this device's user before a replace (declined, nothing changes),
// and on a first run continues by itself 700 ms after sources arrived.

#include "app/dialogs/qml_dialog_presenter.h"
#include "app/zelv_app_state.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/deep_links/zelv_pair_link.h"
#include "storage/stores/library_store.h"
#include "storage/stores/secret_store.h"
#include "support/fake_xtream_server.h"
#include "support/raw_http_client.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/widgets/ui_clock.h"

#include <QQuickItem>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The page's view; its state is read as the page binds to it.
QObject* pairingView(ScreenSession& session) {
    // Gives null while the page is not visible, so a polling caller can ask before the page has
    // opened.
    QQuickItem* screen = visibleItem(session, u"TvPairingScreen"_s);
    return screen ? screen->findChild<QObject*>(u"tvPairingView"_s) : nullptr;
}

// Reads by name at run time: a property that does not exist gives an invalid variant and so an
// empty string, not an error. Keep these names in step with the view's properties.
QString prop(QObject* view, const char* name) {
    return view->property(name).toString();
}

// The view once its server listens.
QObject* waitListening(ScreenSession& session) {
    QObject* view = nullptr;
    // The view is looked up again on each poll, since the page may not exist when the wait begins.
    // The pairing URI must be filled as well, because the token is read out of it.
    ScreenSession::waitFor([&] {
        view = pairingView(session);
        return view && !view->property("starting").toBool() && !prop(view, "pairingUri").isEmpty();
    });
    return view;
}

// QUrl gives -1 when the address is empty or carries no port, so check the range before narrowing
// to quint16.
int portOf(QObject* view) {
    return QUrl(prop(view, "homeUri")).port();
}

// Takes the token from the address the page shows, so after a new code this returns the new token.
// Keep a copy beforehand if the old one is needed.
QString tokenOf(QObject* view) {
    return QUrlQuery(QUrl(prop(view, "pairingUri")).query()).queryItemValue(u"t"_s);
}

// Sends one request and waits for its reply. That suits calls the server answers by itself; one
// that waits for the user's decision must send and finish separately, as the import test does.
// Content-Length counts bytes, which is what QByteArray's size gives for a UTF-8 body.
QByteArray post(quint16 port, const QByteArray& path, const QByteArray& body) {
    RawHttpClient c(port, true);
    c.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body);
    return c.finish();
}

QString focusedName(ScreenSession& session) {
    QQuickItem* item = session.window()->activeFocusItem();
    // The active focus can sit on an unnamed item inside a control, so the walk goes up to the
    // nearest ancestor with an object name. No focus, or no named ancestor, gives an empty string.
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item ? item->objectName() : QString();
}

bool waitFocus(ScreenSession& session, const QString& name) {
    return ScreenSession::waitFor([&] { return focusedName(session) == name; });
}

// Gives a JSON member without braces, so callers can use it alone or put more members after it.
// The token goes in unescaped, so it must hold no quote or backslash.
QByteArray tokenField(QObject* view) {
    return "\"token\":\"" + tokenOf(view).toUtf8() + "\"";
}

} // namespace

// First run: Welcome's "Pair device" opens the page; its QR code is a pair link to the shown
// host, port, token, PIN and key; "New code" stops the old token; an Xtream source added by the
// phone (with its password) lands, and 700 ms later the page finishes onboarding and goes home.
TEST(TvPairingScreen, FirstRunShowsTheCodesTakesAnAddAndContinuesByItself) {
    // Declared before the session, so it is destroyed after it and can still answer while the
    // session shuts down. It serves one live channel in one category and empty lists for films and
    // series.
    FakeXtreamServer panel;
    panel.setAccount("ann", "Ann-s3cret!");
    panel.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    panel.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"}])");
    panel.setVodCategories("[]");
    panel.setVodStreams("[]");
    panel.setSeriesCategories("[]");
    panel.setSeries("[]");

    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    ASSERT_TRUE(waitVisible(session, u"WelcomeScreen"_s));
    // The starting focus is checked before a key is sent, because the path is relative: Up reaches
    // "Pair device" only from this button.
    ASSERT_TRUE(waitFocus(session, u"welcomeEnterOnTv"_s)) << focusedName(session).toStdString();
    session.key(Qt::Key_Up);
    ASSERT_TRUE(waitFocus(session, u"welcomePairDevice"_s)) << focusedName(session).toStdString();
    session.key(Qt::Key_Return);

    QObject* view = waitListening(session);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(prop(view, "error"), QString());
    const int port = portOf(view);
    // The range spans twenty ports, so the test must not expect one fixed number. The lower bound
    // also catches the -1 of an address without a port.
    EXPECT_GE(port, 19287);
    EXPECT_LE(port, 19306);
    EXPECT_EQ(visibleText(session, u"tvPairingHostPort"_s), u"127.0.0.1:%1"_s.arg(port));
    const QString pin = prop(view, "pin");
    EXPECT_FALSE(pin.isEmpty());
    EXPECT_EQ(visibleText(session, u"tvPairingPin"_s), pin);
    EXPECT_EQ(visibleText(session, u"tvPairingHomeUri"_s), u"https://127.0.0.1:%1/"_s.arg(port));
    EXPECT_EQ(visibleText(session, u"tvPairingUri"_s),
              u"https://127.0.0.1:%1/pair?t=%2"_s.arg(port).arg(tokenOf(view)));
    EXPECT_GE(tokenOf(view).size(), 16);
    QQuickItem* qr = session.find(u"tvPairingQrCode"_s);
    ASSERT_NE(qr, nullptr);
    // Kept as a copy, since the item's text changes with the new code and is compared with this
    // one later.
    const QString payload = qr->property("text").toString();
    EXPECT_GT(qr->property("modules").toInt(), 0);
    // The link's fields are checked against what the page shows, so a phone that scans the code
    // and a user who types it in reach the same server with the same token and PIN. The key is
    // only checked for being there.
    const QUrlQuery query(QUrl(payload).query());
    EXPECT_TRUE(payload.startsWith(u"zelv://pair?"_s)) << payload.toStdString();
    EXPECT_EQ(query.queryItemValue(u"h"_s), u"127.0.0.1"_s);
    EXPECT_EQ(query.queryItemValue(u"p"_s), QString::number(port));
    EXPECT_EQ(query.queryItemValue(u"t"_s), tokenOf(view));
    EXPECT_EQ(query.queryItemValue(u"c"_s), pin);
    EXPECT_FALSE(query.queryItemValue(u"f"_s).isEmpty());
    session.screenshot(u"tv-pairing-waiting"_s);

    // Keys alone: "Copy URL" has the first focus, "New code" is below it.
    ASSERT_TRUE(waitFocus(session, u"tvPairingCopyUrl"_s)) << focusedName(session).toStdString();
    // Must be read before the key press, because tokenField reads the view's current address and
    // would return the new token afterwards.
    const QByteArray oldToken = tokenField(view);
    const QString oldPin = pin;
    session.key(Qt::Key_Down);
    ASSERT_TRUE(waitFocus(session, u"tvPairingNewCode"_s));
    session.key(Qt::Key_Return);
    // The status text marks the end of the change; comparing the token or PIN before it appears
    // could still see the old values.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"tvPairingStatus"_s) == u"New code ready"_s; }));
    EXPECT_NE(tokenField(view), oldToken);
    EXPECT_NE(visibleText(session, u"tvPairingPin"_s), oldPin);
    EXPECT_EQ(qr->property("text").toString(), prop(view, "qrPayload"));
    EXPECT_NE(qr->property("text").toString(), payload);
    // The request goes to the same port as before, so 401 comes from the running server turning
    // the old token down, not from a server that has gone.
    EXPECT_EQ(RawHttpClient::statusOf(post(quint16(port), "/api/session", "{" + oldToken + "}")), 401);

    // The automatic Continue runs on the interface clock, moved by hand from here.
    FakeClock clock;
    FakeTimerSource timers(clock);
    UiClock::instance().useTimerSource(&timers);
    // The token is read again here, after the new code. The name holds markup on purpose: the
    // title and the stored source must both show "<b>" as plain characters.
    const QByteArray add = "{" + tokenField(view) + R"(,"type":"xtream","name":"Panel <b>","serverUrl":")" +
                           panel.baseUrl().toUtf8() + R"(","username":"ann","password":"Ann-s3cret!"})";
    const QByteArray reply = post(quint16(port), "/api/add", add);
    EXPECT_EQ(RawHttpClient::statusOf(reply), 200) << reply.toStdString();
    ASSERT_TRUE(waitVisible(session, u"tvPairingReady"_s));
    EXPECT_EQ(visibleText(session, u"tvPairingReadyTitle"_s),
              u"Added \"Panel <b>\" — syncing on this device"_s);
    ASSERT_EQ(session.library()->sources().sources().size(), 1);
    const IptvSource source = session.library()->sources().sources().first();
    EXPECT_EQ(source.name(), u"Panel <b>"_s);
    // The cast also proves that the session uses the in-memory store, the one with peek. The
    // password is looked up under a key made from the new source's id, so the source has to be
    // read first.
    auto memory = std::dynamic_pointer_cast<MemorySecretStore>(SecretStore::instance());
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->peek(LibraryStore::sourcePasswordKey(source.id())), u"Ann-s3cret!"_s);
    session.screenshot(u"tv-pairing-ready"_s);

    // The two steps pin the limit from both sides: at 699 ms the page must still be there, and the
    // one remaining millisecond releases it.
    timers.advance(std::chrono::milliseconds(699));
    EXPECT_TRUE(visibleItem(session, u"TvPairingScreen"_s) != nullptr) << "not before 700 ms";
    timers.advance(std::chrono::milliseconds(1));
    const bool home = ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; });
    // Taken out before the assertion below, which leaves the function when it fails. The interface
    // clock is shared and would otherwise keep a pointer to a local that is gone.
    UiClock::instance().useTimerSource(nullptr);
    ASSERT_TRUE(home) << session.router().currentPath().toStdString();
    EXPECT_TRUE(session.library()->onboardingCompleted());
}

// After onboarding: the profiles page opens the page; a replace import waits for this device's
// dialog, which names the peer; declined, nothing changes; allowed, the sources are replaced and
// the ready pane offers the sync set-up first, waiting for the user.
TEST(TvPairingScreen, AReplaceImportWaitsForTheDialogAndTheReadyPaneWaits) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    // The page is opened by its route, so this test does not depend on any other page's buttons.
    session.router().push(u"/tv/pair"_s);
    QObject* view = waitListening(session);
    ASSERT_NE(view, nullptr);
    const quint16 port = quint16(portOf(view));

    // The members of the document without their outer braces, which the request adds below.
    // Adjacent literals join into one string, so the commas at the line ends belong to the JSON.
    const QByteArray doc =
        R"("kind":"zelv-sources","exportedAt":"2026-01-01T00:00:00Z","secretsMode":"omitted",)"
        R"("sources":[{"id":"c","name":"From phone","type":"m3u","createdAt":"2026-01-01T00:00:00.000Z",)"
        R"("playlistUrl":"http://127.0.0.1:9/c.m3u"}])";
    const QByteArray replace = "{" + tokenField(view) + R"(,"mode":"replace","document":{)" + doc + "}}";
    // Unlike visibleItem, find returns the dialog while it is still hidden, so one lookup before
    // the loop serves both rounds.
    QQuickItem* dialog = session.find(u"shellDialog"_s);
    ASSERT_NE(dialog, nullptr);

    // Declining comes first, while the library is empty, so that any source found afterwards would
    // show that the refusal was not respected. The second round sends the same bytes, which also
    // shows that a refusal does not use up the token.
    for (const bool allow : {false, true}) {
        // Not sent through post, which would wait for a reply before the dialog could be answered.
        // Here the request goes out, the dialog is handled, and only then is the reply collected.
        RawHttpClient c(port, true);
        c.send("POST /api/import HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(replace.size()) +
               "\r\n\r\n" + replace);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return dialog->isVisible(); }));
        // The client connects over loopback, so this is the peer address the dialog has to name.
        EXPECT_TRUE(visibleText(session, u"shellDialogBody"_s).contains(u"127.0.0.1"_s))
            << visibleText(session, u"shellDialogBody"_s).toStdString();
        if (allow) {
            session.screenshot(u"tv-pairing-confirm"_s);
            session.click(session.find(u"sourceAddConfirm"_s));
        } else {
            session.key(Qt::Key_Escape);
        }
        // The reply is awaited before the library is looked at, so the server has settled the
        // request by then: 403 for declined, 200 for allowed.
        const QByteArray reply = c.finish();
        EXPECT_EQ(RawHttpClient::statusOf(reply), allow ? 200 : 403) << reply.toStdString();
        if (!allow) {
            EXPECT_TRUE(session.library()->sources().sources().isEmpty());
            EXPECT_TRUE(visibleItem(session, u"tvPairingWaiting"_s) != nullptr);
        }
    }
    ASSERT_TRUE(waitVisible(session, u"tvPairingReady"_s));
    ASSERT_EQ(session.library()->sources().sources().size(), 1);
    EXPECT_EQ(session.library()->sources().sources().first().name(), u"From phone"_s);
    EXPECT_EQ(visibleText(session, u"tvPairingReadyTitle"_s), u"Imported 1 sources from phone"_s);
    // The first focus is on the sync set-up, with Continue one step below. The page leaves here
    // because Continue is pressed, not because a timer ran out.
    EXPECT_TRUE(waitFocus(session, u"tvPairingSetupSync"_s)) << focusedName(session).toStdString();
    session.key(Qt::Key_Down);
    ASSERT_TRUE(waitFocus(session, u"tvPairingContinue"_s));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"TvPairingScreen"_s) == nullptr; }));
    // Only leaving is checked; where the user lands is left open.
    EXPECT_NE(session.router().currentPath(), u"/tv/pair"_s);
}

// On the television the pairing page is where sources come from: the empty home's action and
// the sources page's "Pair device" choice open it, by keys alone.
TEST(TvPairingScreen, TheEmptyHomeAndTheSourcesPairChoiceOpenIt) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    ASSERT_TRUE(waitVisible(session, u"EmptyHome"_s));
    QQuickItem* action = visibleItem(session, u"emptyHomeAction"_s);
    ASSERT_NE(action, nullptr);
    // isAncestorOf is false for the item itself, so both tests are needed: the focus may be on the
    // action or on something inside it.
    const auto actionFocused = [&] {
        QQuickItem* focus = session.window()->activeFocusItem();
        return focus && (focus == action || action->isAncestorOf(focus));
    };
    // The focus starts on the home's own stop or on the rail, one step left of it.
    QQuickItem* rail = session.find(u"tvRail"_s);
    ASSERT_NE(rail, nullptr);
    const auto railFocused = [&] {
        QQuickItem* focus = session.window()->activeFocusItem();
        return focus && rail->isAncestorOf(focus);
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return actionFocused() || railFocused(); }))
        << focusedName(session).toStdString();
    // Right is pressed only when the focus is on the rail; from the action it could move the focus
    // away. After this both starting points meet in the same wait.
    if (railFocused()) session.key(Qt::Key_Right);
    ASSERT_TRUE(ScreenSession::waitFor(actionFocused)) << focusedName(session).toStdString();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(waitListening(session) != nullptr) << session.router().currentPath().toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/tv/pair"_s);
    // Back must return to the page that opened the pairing page: home here, and the sources page
    // at the end of the test.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));

    session.router().push(u"/sources"_s);
    QQuickItem* add = nullptr;
    // The button must be visible and hold the focus before Return is sent, or the key would go to
    // another item. The lookup is repeated inside the wait because the page is still opening.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        add = visibleItem(session, u"sourcesTvAdd"_s);
        QQuickItem* focus = session.window()->activeFocusItem();
        return add && focus && (focus == add || add->isAncestorOf(focus));
    }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(waitVisible(session, u"sourcesAddChoice"_s));
    // The choice opens with the manual entry focused and pairing one step above it, so the Up
    // below depends on this start.
    ASSERT_TRUE(waitFocus(session, u"sourcesAddManual"_s)) << focusedName(session).toStdString();
    session.key(Qt::Key_Up);
    ASSERT_TRUE(waitFocus(session, u"sourcesAddPair"_s)) << focusedName(session).toStdString();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(waitListening(session) != nullptr);
    EXPECT_EQ(session.router().currentPath(), u"/tv/pair"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/sources"_s; }));
}
