// The program's small HTTP server on 127.0.0.1: its routes, the answers it gives to requests that
// name another host, carry too large a head or body, and the no-store header on every answer.

#include "foundation/network/local_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <httplib.h>

#include <future>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

struct Answer {
    int status = -1;
    std::string cacheControl;
    std::string body;
};

// One request from another thread while this loop serves it.
Answer ask(quint16 port, std::function<httplib::Result(httplib::Client&)> send) {
    std::future<Answer> done = std::async(std::launch::async, [port, send] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        const httplib::Result r = send(client);
        if (!r) return Answer{};
        return Answer{r->status, r->get_header_value("Cache-Control"), r->body};
    });
    const QDeadlineTimer deadline(20000);
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? done.get() : Answer{-2};
}

TEST(LocalHttpServerTest, RoutesCapsAndHosts) {
    LocalHttpServer server(LocalHttpServer::Limits{.maxHeadBytes = 2048, .maxBodyBytes = 1024});
    QString seenQuery;
    server.route(u"GET"_s, u"/hello"_s, [&](const LocalHttpRequest& r) {
        seenQuery = r.query.queryItemValue(u"who"_s, QUrl::FullyDecoded);
        return LocalHttpResponse{.body = "hi"};
    });
    server.route(u"POST"_s, u"/echo"_s,
                 [](const LocalHttpRequest& r) { return LocalHttpResponse{.body = r.body}; });
    ASSERT_TRUE(server.listenLoopback()) << server.errorString().toStdString();
    const quint16 port = server.port();
    ASSERT_NE(port, 0);

    const Answer hello = ask(port, [](httplib::Client& c) { return c.Get("/hello?who=a%20b"); });
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hi");
    EXPECT_EQ(hello.cacheControl, "no-store");
    EXPECT_EQ(seenQuery, u"a b"_s);
    EXPECT_EQ(ask(port, [](httplib::Client& c) { return c.Post("/echo", "abc", "text/plain"); }).body, "abc");

    struct Case {
        const char* name;
        std::function<httplib::Result(httplib::Client&)> send;
        int status;
    };
    const Case cases[] = {
        {"unknown path", [](httplib::Client& c) { return c.Get("/nothing"); }, 404},
        {"wrong method", [](httplib::Client& c) { return c.Delete("/hello"); }, 405},
        {"another host",
         [](httplib::Client& c) {
             return c.Get("/hello", {{"Host", "evil.example"}});
         },
         421},
        {"localhost",
         [port](httplib::Client& c) {
             return c.Get("/hello", {{"Host", "localhost:" + std::to_string(port)}});
         },
         200},
        {"body over the cap",
         [](httplib::Client& c) { return c.Post("/echo", std::string(4096, 'x'), "text/plain"); }, 413},
        {"head over the cap",
         [](httplib::Client& c) {
             return c.Get("/hello", {{"X-Big", std::string(4096, 'y')}});
         },
         431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = ask(port, c.send);
        EXPECT_EQ(a.status, c.status);
        if (a.status > 0) EXPECT_EQ(a.cacheControl, "no-store");
    }

    // Closed, it answers nothing.
    server.close();
    EXPECT_EQ(ask(port, [](httplib::Client& c) { return c.Get("/hello"); }).status, -1);
}

TEST(LocalHttpServerTest, OnlyAddressLiterals) {
    LocalHttpServer server;
    EXPECT_FALSE(server.listen(u"localhost"_s));
    EXPECT_FALSE(server.errorString().isEmpty());
}

} // namespace
} // namespace zelv::test
