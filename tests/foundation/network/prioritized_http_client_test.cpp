/*
 * Checks how background requests share the two slots of an InteractiveWorkGate while interactive
 * ones pass or hold them back. A request goes through PrioritizedHttpClient, which waits for a
 * slot, sends through the inner client and wraps the received body; the slot is held until that
 * body has ended, failed or been dropped. Most tests script the inner client with respond() before
 * they send, then feed or end the body by hand and watch backgroundInFlight(). The last test
 * repeats the release of a slot with a real curl transfer.
 */
#include "fake_http_client.h"
#include "network_test_env.h"
#include "support/test_servers.h"

#include "foundation/background/work_cancelled_error.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/prioritized_http_client.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace zelv::test {
namespace {

// Starts a send and keeps its outcome for the test to look at later.
struct Pending {
    // Once done is true, either response or error is set. A test may reset the response to act as
    // a caller that drops it.
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    bool done = false;
};

// Catches everything, since nobody awaits this coroutine and an error would otherwise be lost. It
// holds its own share of the outcome, so it can still finish if the test has let go of it.
QCoro::Task<> drive(QCoro::Task<HttpResponse> task, std::shared_ptr<Pending> out) {
    try {
        out->response = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

std::shared_ptr<Pending> start(QCoro::Task<HttpResponse> task) {
    auto out = std::make_shared<Pending>();
    // A QCoro task starts running at once and goes on when its handle is dropped. So a send that
    // never has to wait is already done when start() returns.
    drive(std::move(task), out);
    return out;
}

// The promise is taken by value so that the coroutine's frame holds its own handle; completing the
// test's handle still wakes it.
QCoro::Task<HttpResponse> responseAfter(Promise<> p) {
    co_await p.future();
    co_return HttpResponse{};
}

// No context is set, which makes this a background request for the gate.
HttpRequest backgroundRequest() {
    return HttpRequest::get(QUrl(QStringLiteral("http://iptv.zelv.test/list")));
}

class PrioritizedHttpClientTest : public NetworkTest {
protected:
    std::shared_ptr<FakeHttpClient> inner = std::make_shared<FakeHttpClient>();
    InteractiveWorkGate gate;
    // Declared last because it is built from the two members above, and so destroyed before the
    // gate it refers to.
    PrioritizedHttpClient client{inner, gate};
};

TEST_F(PrioritizedHttpClientTest, TwoBackgroundSlotsHeldUntilTheBodyHasArrived) {
    auto body1 = inner->respond();
    auto body2 = inner->respond();
    auto body3 = inner->respond();
    auto a = start(client.send(backgroundRequest()));
    auto b = start(client.send(backgroundRequest()));
    auto c = start(client.send(backgroundRequest()));
    EXPECT_TRUE(a->done && b->done);
    // The third request waits in the gate: the inner client has seen two requests although three
    // answers are prepared.
    EXPECT_FALSE(c->done);
    EXPECT_EQ(inner->requests.size(), 2u);
    EXPECT_EQ(gate.backgroundInFlight(), 2);

    // Nobody reads the first body; its end alone gives the slot back.
    body1->feed("x");
    // Ending the body frees the slot and starts the waiting request within this call; no event
    // loop runs before the check.
    body1->end();
    EXPECT_TRUE(c->done);
    EXPECT_EQ(inner->requests.size(), 3u);

    // The chunks wait for the reader, in order.
    const QByteArray first = runTask(readBody(a->response->body, 100));
    // The chunk was fed before anyone read, so the wrapper must have kept it after the slot had
    // gone.
    EXPECT_EQ(first, QByteArray("x"));
    EXPECT_EQ(a->response->statusCode, 200);
    EXPECT_EQ(a->response->contentLength, 42);
    EXPECT_EQ(a->response->headers.value(u"x-fake"), QStringLiteral("1"));
    EXPECT_EQ(a->response->request.url, backgroundRequest().url);
    (void)body2;
    (void)body3;
}

TEST_F(PrioritizedHttpClientTest, SlotIsGivenBackExactlyOnceOnErrorCancelOrDrop) {
    auto failing = inner->respond();
    auto cancelled = inner->respond();
    auto a = start(client.send(backgroundRequest()));
    auto b = start(client.send(backgroundRequest()));
    ASSERT_EQ(gate.backgroundInFlight(), 2);

    // The slot comes back when the network fails, before the caller notices; the error is kept and
    // thrown when the body is read.
    failing->fail(std::make_exception_ptr(SocketException(QStringLiteral("Connection reset by peer"))));
    EXPECT_EQ(gate.backgroundInFlight(), 1);
    EXPECT_THROW(runTask(readBody(a->response->body, 100)), SocketException);
    EXPECT_EQ(gate.backgroundInFlight(), 1);

    b->response->body->cancel();
    EXPECT_TRUE(cancelled->cancelled); // the network read stops too
    EXPECT_EQ(gate.backgroundInFlight(), 0);
    // A second cancel and then the drop of the response must not release again, which would let
    // more than two requests run later.
    b->response->body->cancel();
    b->response.reset();
    EXPECT_EQ(gate.backgroundInFlight(), 0);

    auto dropped = inner->respond();
    auto c = start(client.send(backgroundRequest()));
    EXPECT_EQ(gate.backgroundInFlight(), 1);
    c->response.reset(); // dropping an unread response ends it
    EXPECT_TRUE(dropped->cancelled);
    EXPECT_EQ(gate.backgroundInFlight(), 0);
}

// The network read belongs to the forwarded body: dropping the body mid-read ends it, and it lets
// go of the received body, whatever the network does afterwards.
TEST_F(PrioritizedHttpClientTest, DroppingTheBodyEndsItsNetworkRead) {
    for (const bool fedAfterDrop : {false, true}) {
        SCOPED_TRACE(fedAfterDrop);
        auto received = inner->respond();
        auto a = start(client.send(backgroundRequest()));
        ASSERT_TRUE(a->done);
        received->feed("first");
        // Nothing left in the received queue means the pump has taken the chunk and is suspended,
        // the state in which the drop is to be tested.
        EXPECT_EQ(received->queue->bufferedBytes(), 0); // read at once, the pump waits for more
        a->response.reset();
        EXPECT_TRUE(received->cancelled);
        // Data that comes in after the drop must neither wake the ended read nor bring its hold on
        // the body back.
        if (fedAfterDrop) received->feed("late");
        QCoreApplication::processEvents();
        // One owner is the test's own variable, so a higher count would mean that a suspended read
        // still keeps the body alive.
        EXPECT_EQ(received.use_count(), 1); // nothing else holds it: the read has ended
        EXPECT_EQ(gate.backgroundInFlight(), 0);
    }
}

TEST_F(PrioritizedHttpClientTest, FailedSendGivesTheSlotBackAtOnce) {
    // The send ends without a response, so there is no body whose end could free the slot; the
    // send itself has to do it.
    inner->failWith(std::make_exception_ptr(SocketException(QStringLiteral("Connection refused"))));
    auto a = start(client.send(backgroundRequest()));
    EXPECT_TRUE(a->done);
    EXPECT_NE(a->error, nullptr);
    EXPECT_EQ(gate.backgroundInFlight(), 0);
}

TEST_F(PrioritizedHttpClientTest, InteractiveRequestsPassWhileBothSlotsAreHeld) {
    inner->respond();
    inner->respond();
    auto a = start(client.send(backgroundRequest()));
    auto b = start(client.send(backgroundRequest()));
    // Prepared after the two background sends have used up their answers, so the interactive
    // request gets this one; 203 tells it apart.
    auto interactiveBody = inner->respond(203);
    interactiveBody->end();
    HttpResponse r = runTask(gate.run([&](RequestContext ctx) {
        HttpRequest request = backgroundRequest();
        // The context handed out by the gate is what marks the request as interactive; without it
        // this send would wait for a slot and the test would hang.
        request.context = ctx;
        return client.send(request);
    }));
    EXPECT_EQ(r.statusCode, 203);
    EXPECT_EQ(r.body, interactiveBody); // unchanged: no slot, no wrapper
    EXPECT_EQ(gate.backgroundInFlight(), 2);
}

TEST_F(PrioritizedHttpClientTest, BackgroundWaitsWhileInteractiveWorkRuns) {
    auto body = inner->respond();
    Promise<> release;
    // Interactive work that stays open until release is completed, with no HTTP request of its
    // own.
    auto interactive = start(gate.run([&](RequestContext) { return responseAfter(release); }));
    auto background = start(client.send(backgroundRequest()));
    EXPECT_FALSE(background->done);
    // Both slots are free here, so it is the running interactive work alone that keeps the request
    // from the inner client.
    EXPECT_TRUE(inner->requests.empty());
    release.complete();
    EXPECT_TRUE(interactive->done);
    EXPECT_TRUE(background->done);
    body->end();
}

TEST_F(PrioritizedHttpClientTest, DestroyedGateCancelsWaitingRequests) {
    auto owned = std::make_unique<InteractiveWorkGate>();
    PrioritizedHttpClient c(inner, *owned);
    inner->respond();
    inner->respond();
    auto a = start(c.send(backgroundRequest()));
    auto b = start(c.send(backgroundRequest()));
    auto waiting = start(c.send(backgroundRequest()));
    // At this point two requests hold slots and a third waits for one that can no longer come
    // free.
    owned.reset();
    // The cancellation may reach the waiting coroutine through the event loop, so the test runs it
    // until the outcome is there.
    while (!waiting->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_THROW(std::rethrow_exception(waiting->error), WorkCancelledError);
    a->response.reset(); // the slot of a gone gate is dropped quietly
}

TEST_F(PrioritizedHttpClientTest, RealTransferReleasesItsSlotWhenTheBodyHasArrived) {
    LocalHttpServer server;
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(3 << 20, 'z'), "text/plain");
    });
    server.start();
    auto curl = std::make_shared<CurlHttpClient>();
    PrioritizedHttpClient prioritized(curl, gate);
    auto a = start(prioritized.send(HttpRequest::get(QUrl(server.url(QStringLiteral("/big"))))));
    while (!a->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(a->response);
    // Not a byte read by the caller: the slot goes when the last byte has come in.
    while (gate.backgroundInFlight() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The 3 MiB, 3145728 bytes, were buffered while nobody read, and the read limit of 4 MiB
    // leaves room for all of them.
    EXPECT_EQ(runTask(readBody(a->response->body, 4 << 20)).size(), 3 << 20);
}

} // namespace
} // namespace zelv::test
