// The TV remote: command parsing, the page and its texts, and the server's answers on loopback.

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/timer_source.h"
#include "services/pairing/tv_remote_server.h"
#include "support/raw_http_client.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Commands for the TV remote are checked at three levels: the parser alone, the built pages, and a
// running server reached through raw HTTP. The helper flattens a parse result or refusal into one
// string, so the parser's table compares plain texts. The server test runs on a fake clock and
// collects emitted commands in a list, and its steps depend on their order: the token works first,
// then expires, then is replaced.
QString parsed(const char* json) {
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(json);
    try {
        // The parsed document is used without a check, so each body in the table has to be valid
        // JSON; only its fields may be wrong.
        const TvRemoteCommand c = parseTvRemoteCommand(doc->root().toObject());
        return toName(c.kind) + u' ' + c.value;
    } catch (const TvRemoteParseException& e) {
        return u"code "_s + e.code();
    } catch (const ZelvError& e) {
        return u"error "_s + e.message();
    }
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(TvRemote, ParsesCommands) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // A value that is present wins even when empty: "" beside the text "x" is still
    // search_required. Blanks are trimmed before the channel check, so " " counts as missing,
    // while "0" and "4a" are invalid and "007" becomes 7. A link keeps its spelling, as HTTPS
    // shows. The javascript row needs the raw string delimiter j because its body contains a
    // bracket followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {R"({"kind":"search","value":"  news "})", "search news"},
        {R"({"kind":"QUERY","text":"film"})", "search film"},
        {R"({"kind":"search","value":"","text":"x"})", "code search_required"},
        {R"({"kind":"search"})", "code search_required"},
        {R"({"kind":"channel","value":"007"})", "channel 7"},
        {R"({"kind":"ch","value":"0"})", "code channel_invalid"},
        {R"({"kind":"number","value":"4a"})", "code channel_invalid"},
        {R"({"kind":"channel","value":" "})", "code channel_required"},
        {R"({"kind":"paste","value":"magnet:?xt=urn:btih:abc"})", "pasteUrl magnet:?xt=urn:btih:abc"},
        {R"({"kind":"url","value":"HTTPS://h.test/a.m3u8"})", "pasteUrl HTTPS://h.test/a.m3u8"},
        {R"({"kind":"paste_url","value":"file:///etc/passwd"})", "code url_invalid"},
        {R"j({"kind":"pasteurl","value":"javascript:alert(1)"})j", "code url_invalid"},
        {R"({"kind":"paste"})", "code url_required"},
        {R"({"kind":"dance","value":"x"})", "error Unknown remote kind: dance"},
        {R"({"kind":5})", "error Remote fields must be text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.body), QString::fromUtf8(c.expected)) << c.body;
}

TEST(TvRemote, PageTextsAreEscaped) {
    TvRemoteUiStrings s;
    s.title = u"<b>Remote</b>"_s;
    s.sent = u"</script><script>alert(1)</script>"_s;
    const QByteArray page = buildTvRemoteFormHtml(s, "n0nce");
    EXPECT_TRUE(page.contains("<h1>&lt;b&gt;Remote&lt;/b&gt;</h1>"));
    EXPECT_FALSE(page.contains("<b>Remote</b>"));
    // A closing script tag ends a script element even inside a string literal, so this sequence
    // may not stand unescaped anywhere in the page.
    EXPECT_FALSE(page.contains("</script><script>alert(1)"));
    EXPECT_TRUE(page.contains("<script nonce=\"n0nce\">"));
    EXPECT_EQ(s.errorForCode(u"bad_token"_s), u"Invalid or expired token"_s);
    // A code without a text of its own falls back to the general "Failed".
    EXPECT_EQ(s.errorForCode(u"other"_s), u"Failed"_s);
    EXPECT_TRUE(buildTvRemoteExpiredHtml(TvRemoteUiStrings{}, "n").contains("<h1>Session expired</h1>"));
}

TEST(TvRemote, ServesCommandsWithItsToken) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    TvRemoteServerOptions o;
    o.timers = &timers;
    // A fixed loopback address takes the place of the machine's own, so the address checked below
    // is the same on every host.
    o.lanAddress = [] { return std::optional<LanAddress>(LanAddress::loopback()); };
    o.firstPort = freePort();
    TvRemoteServer server(TvRemoteUiStrings{}, o);
    QList<TvRemoteCommand> commands;
    QObject::connect(&server, &TvRemoteServer::command,
                     [&](const TvRemoteCommand& c) { commands.append(c); });
    server.start();
    // The port is read back from the started server, and not assumed to be the first one offered.
    const quint16 port = quint16(server.port());
    EXPECT_EQ(server.remoteUri(),
              u"http://127.0.0.1:"_s + QString::number(port) + u"/remote?t="_s + server.token());
    // Each call opens its own connection and writes the request by hand. Only a POST states a type
    // and a length; the empty line after the head is added for both methods.
    const auto exchange = [&](const QByteArray& method, const QByteArray& target, const QByteArray& body) {
        RawHttpClient c(port);
        QByteArray head =
            method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        if (method == "POST")
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n";
        c.send(head + "\r\n" + body);
        return c.finish();
    };
    const QByteArray token = server.token().toUtf8();
    // The fields come without braces: "kind":"x" is put after the token to form one object. The
    // token is the copy taken above, so later calls go on sending it after it has expired or been
    // replaced.
    const auto cmd = [&](const QByteArray& fields) {
        return exchange("POST", "/api/remote", "{\"token\":\"" + token + "\"," + fields + "}");
    };
    QByteArray reply = cmd(R"("kind":"channel","value":"2")");
    EXPECT_EQ(RawHttpClient::bodyOf(reply), R"({"ok":true,"kind":"channel","value":"2"})");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0], (TvRemoteCommand{TvRemoteCommandKind::channel, u"2"_s}));
    EXPECT_EQ(RawHttpClient::bodyOf(cmd(R"("kind":"channel","value":"x")")),
              R"({"ok":false,"code":"channel_invalid","error":"Channel number must be a positive integer"})");
    // An unknown kind is answered with a text but no code, unlike the channel error above.
    EXPECT_EQ(RawHttpClient::bodyOf(cmd(R"("kind":"x")")),
              R"({"ok":false,"error":"Unknown remote kind: x"})");
    EXPECT_EQ(RawHttpClient::statusOf(exchange("POST", "/api/remote", "nope")), 400);
    // This search has no value either; the 401 shows that the token is judged before the command.
    EXPECT_EQ(
        RawHttpClient::statusOf(exchange("POST", "/api/remote", R"({"token":"wrong","kind":"search"})")),
        401);
    // Bodies stay under 16 KiB.
    EXPECT_EQ(
        RawHttpClient::statusOf(cmd(R"("kind":"search","value":")" + QByteArray(16 * 1024, 'a') + "\"")),
        413);
    // Still the one command from the start: none of the refused requests reached the signal.
    EXPECT_EQ(commands.size(), 1);
    EXPECT_EQ(RawHttpClient::statusOf(exchange("GET", "/remote?t=" + token, {})), 200);
    EXPECT_EQ(RawHttpClient::statusOf(exchange("GET", "/remote?t=nope", {})), 401);
    // After 900 s, and after "New code", the old token is refused.
    timers.advance(std::chrono::seconds(900));
    // The fake clock has moved on by 900 s without any waiting, and the token is refused at
    // exactly that age.
    EXPECT_EQ(RawHttpClient::statusOf(cmd(R"("kind":"search","value":"a")")), 401);
    EXPECT_TRUE(exchange("GET", "/remote?t=" + token, {}).contains("Session expired"));
    server.rotateToken();
    EXPECT_EQ(RawHttpClient::bodyOf(cmd(R"("kind":"search","value":"a")")),
              R"({"ok":false,"code":"bad_token","error":"Invalid or expired token"})");
    EXPECT_EQ(RawHttpClient::statusOf(exchange("POST", "/api/other", "{}")), 404);
}
