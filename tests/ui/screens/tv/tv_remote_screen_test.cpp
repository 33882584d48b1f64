// The phone remote page in the program's own window, in each layout: the Live tab's phone
// button opens it over the tab; it runs the TV remote server on 127.0.0.1 while it is open and
// shows the remote page's address as its QR code; a phone's search fills the tab's field, a
// channel number tunes the playback's zap list, an address is added to the library; "New code"
// (by keys on the television) stops the old address, and leaving the page stops the server.

#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/raw_http_client.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/screens/settings_steps.h"

#include <QQuickItem>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

QObject* remoteView(ScreenSession& session) {
    QQuickItem* screen = visibleItem(session, u"TvRemoteScreen"_s);
    return screen ? screen->findChild<QObject*>(u"tvRemoteView"_s) : nullptr;
}

QString prop(QObject* view, const char* name) {
    return view->property(name).toString();
}

QObject* waitListening(ScreenSession& session) {
    QObject* view = nullptr;
    ScreenSession::waitFor([&] {
        view = remoteView(session);
        return view && !view->property("starting").toBool() && !prop(view, "remoteUri").isEmpty();
    });
    return view;
}

QString tokenOf(QObject* view) {
    return QUrlQuery(QUrl(prop(view, "remoteUri")).query()).queryItemValue(u"t"_s);
}

QByteArray request(quint16 port, const QByteArray& method, const QByteArray& target,
                   const QByteArray& body = {}) {
    RawHttpClient c(port);
    QByteArray head =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (!body.isNull())
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    c.send(head + "\r\n" + body);
    return c.finish();
}

QByteArray command(quint16 port, const QString& token, const char* kind, const QString& value) {
    return request(port, "POST", "/api/remote",
                   R"({"token":")" + token.toUtf8() + R"(","kind":")" + kind + R"(","value":")" +
                       value.toUtf8() + R"("})");
}

QString focusedName(ScreenSession& session) {
    QQuickItem* item = session.window()->activeFocusItem();
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item ? item->objectName() : QString();
}

bool waitFocus(ScreenSession& session, const QString& name) {
    return ScreenSession::waitFor([&] { return focusedName(session) == name; });
}

bool waitStatus(ScreenSession& session, const QString& text) {
    return ScreenSession::waitFor([&] { return visibleText(session, u"tvRemoteStatus"_s) == text; });
}

MediaItem channel(int n) {
    MediaItem::Data d{.id = u"a:ch"_s + QString::number(n),
                      .title = u"Channel "_s + QString::number(n),
                      .playUrl = u"http://127.0.0.1:9/"_s + QString::number(n) + u".ts"_s,
                      .kind = MediaKind::live,
                      .origin = MediaOrigin::iptvM3u};
    return MediaItem(d);
}

} // namespace

TEST(TvRemoteScreen, ThePhoneButtonRunsTheRemoteAndItsCommandsAreCarriedOut) {
    const struct {
        QString name;
        QString ui;
        QSize size;
    } layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                   {u"phone"_s, u"desktop"_s, {412, 915}},
                   {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name.toStdString());
        ScreenSession session({.layout = layout.ui, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
        session.router().go(u"/tv"_s);
        ASSERT_TRUE(waitVisible(session, u"iptvToolbarPhone"_s));
        ASSERT_TRUE(clickVisible(session, u"iptvToolbarPhone"_s));

        QObject* view = waitListening(session);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(prop(view, "error"), QString());
        const QUrl uri(prop(view, "remoteUri"));
        const quint16 port = quint16(uri.port());
        EXPECT_GE(port, 19288);
        EXPECT_LE(port, 19307);
        EXPECT_EQ(uri.scheme(), u"http"_s);
        EXPECT_EQ(uri.host(), u"127.0.0.1"_s);
        EXPECT_EQ(uri.path(), u"/remote"_s);
        const QString token = tokenOf(view);
        EXPECT_GE(token.size(), 16);
        QQuickItem* qr = session.find(u"tvRemoteQrCode"_s);
        ASSERT_NE(qr, nullptr);
        EXPECT_EQ(qr->property("text").toString(), uri.toString());
        EXPECT_GT(qr->property("modules").toInt(), 0);
        EXPECT_EQ(visibleText(session, u"tvRemoteUri"_s), uri.toString());
        // The Live tab stays under the page.
        EXPECT_NE(session.find(u"tvToolbar"_s), nullptr);

        // The page the phone opens, and a wrong token's.
        const QByteArray page = request(port, "GET", "/remote?t=" + token.toUtf8());
        EXPECT_EQ(RawHttpClient::statusOf(page), 200);
        EXPECT_TRUE(page.contains("Phone remote"));
        EXPECT_EQ(RawHttpClient::statusOf(request(port, "GET", "/remote?t=wrong")), 401);

        // A search fills the Live tab's field.
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "search", u"News"_s)), 200);
        ASSERT_TRUE(waitStatus(session, u"Search: \"News\""_s))
            << visibleText(session, u"tvRemoteStatus"_s).toStdString();
        EXPECT_EQ(session.find(u"tvToolbar"_s)->property("text").toString(), u"News"_s);

        // A channel number walks the playback's zap list, from 1.
        PlaybackProvider* playback = session.state()->playback();
        playback->dvr().setLiveZapList({});
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "channel", u"2"_s)), 200);
        ASSERT_TRUE(waitStatus(session, u"Channel 2 not in the current list — start Live first"_s))
            << visibleText(session, u"tvRemoteStatus"_s).toStdString();
        playback->dvr().setLiveZapList({channel(1), channel(2), channel(3)});
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "channel", u"2"_s)), 200);
        ASSERT_TRUE(waitStatus(session, u"Tuned to channel 2"_s))
            << visibleText(session, u"tvRemoteStatus"_s).toStdString();
        ASSERT_TRUE(playback->liveChannel().has_value());
        EXPECT_EQ(playback->liveChannel()->id(), u"a:ch2"_s);
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "channel", u"4"_s)), 200);
        ASSERT_TRUE(waitStatus(session, u"Channel 4 not in the current list — start Live first"_s));
        // The server refuses what is no channel number; nothing reaches the page.
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "channel", u"0"_s)), 400);

        // An address goes to the library.
        EXPECT_EQ(RawHttpClient::statusOf(command(port, token, "pasteUrl", u"http://127.0.0.1:9/film.mp4"_s)),
                  200);
        ASSERT_TRUE(waitStatus(session, u"URL added from phone"_s))
            << visibleText(session, u"tvRemoteStatus"_s).toStdString();
        session.settle();
        session.screenshot(u"tv-remote-"_s + layout.name);

        // "New code", by keys: the old address is refused, the QR code shows the new one.
        if (layout.ui == u"tv"_s) {
            ASSERT_TRUE(waitFocus(session, u"tvRemoteCopyUrl"_s)) << focusedName(session).toStdString();
            session.key(Qt::Key_Down);
            ASSERT_TRUE(waitFocus(session, u"tvRemoteNewCode"_s));
            session.key(Qt::Key_Return);
        } else {
            ASSERT_TRUE(clickVisible(session, u"tvRemoteNewCode"_s));
        }
        ASSERT_TRUE(waitStatus(session, u"New code ready"_s));
        EXPECT_NE(tokenOf(view), token);
        EXPECT_EQ(qr->property("text").toString(), prop(view, "remoteUri"));
        EXPECT_EQ(QUrl(prop(view, "remoteUri")).port(), port);
        const QByteArray stale = command(port, token, "search", u"Old"_s);
        EXPECT_EQ(RawHttpClient::statusOf(stale), 401);
        EXPECT_TRUE(stale.contains("Invalid or expired token")) << stale.toStdString();

        // Back leaves the page and stops its server; the tab is where it was.
        const QString fresh = tokenOf(view);
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return visibleItem(session, u"TvRemoteScreen"_s) == nullptr; }));
        EXPECT_EQ(session.router().currentPath(), u"/tv"_s);
        EXPECT_EQ(RawHttpClient::statusOf(command(port, fresh, "search", u"x"_s)), 0);
    }
}
