/*
 * Checks how ExternalLinkGate routes and drops links, and how findExistingSource compares a
 * request with stored sources. A link goes into gate.handle, which starts a pair, source or media
 * flow on FakeFlows or ignores it; the tests then read the recorded calls. The gate shares the
 * fakes with the test, so a test can hold a flow open, make it fail or move the clock between two
 * links.
 */
#include "app/links/external_link_gate.h"
#include "foundation/async/promise.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Flows that record what they were given; a flow may be held open or made to fail.
struct FakeFlows : ExternalLinkFlows {
    QStringList calls;
    QStringList snackBars;
    std::shared_ptr<Promise<>> hold;
    bool fail = false;

    // The call is noted before the hold and the failure, so a suspended or failing flow still
    // counts as started. The text is taken by value because the coroutine may outlive the caller's
    // expression.
    QCoro::Task<> run(QString call) {
        calls << call;
        if (hold) co_await hold->future();
        if (fail) throw std::runtime_error("the server answered 500");
    }
    QCoro::Task<> pairLink(QUrl url) override { co_await run(u"pair "_s + url.toString()); }
    QCoro::Task<> sourceLink(QUrl url) override { co_await run(u"source "_s + url.toString()); }
    QCoro::Task<> externalMedia(QString link) override { co_await run(u"media "_s + link); }
    void showSnackBar(const QString& message) override { snackBars << message; }
};

// Returns even when the task is still suspended. Blocking until it ended would hang the held-flow
// test, which completes the promise only after this returns.
void drive(QCoro::Task<> task) {
    task.then([] {});
    QCoreApplication::processEvents();
}

} // namespace

TEST(ExternalLinkGate, Dispatch) {
    struct Case {
        const char* link;
        const char* call; // "" when nothing runs
    };
    const Case cases[] = {
        {"zelv://add?type=m3u&url=http%3A%2F%2F127.0.0.1%2Fa.m3u",
         "source zelv://add?type=m3u&url=http%3A%2F%2F127.0.0.1%2Fa.m3u"},
        {"/add?url=x", "source /add?url=x"},
        {"zelv://pair?code=1234", "pair zelv://pair?code=1234"},
        {"  https://127.0.0.1/film.mkv ", "media https://127.0.0.1/film.mkv"},
        {"magnet:?xt=urn:btih:abc", "media magnet:?xt=urn:btih:abc"},
        {"zelv://plex-auth", ""}, // the sign-in polls for its token
        {"/", ""},
        {"", ""},
        {"/just/a/path", ""},
        {"ftp://127.0.0.1/x", ""},
    };
    // Flows, clock and gate are new for each row, so no remembered link from one row can cause a
    // drop in the next.
    for (const Case& c : cases) {
        FakeFlows flows;
        FakeClock clock;
        ExternalLinkGate gate(flows, clock);
        drive(gate.handle(QString::fromLatin1(c.link)));
        // An empty call text must become an empty list. Converting it directly would give a list
        // with one empty string, which does not equal a list without calls.
        const QStringList expected = *c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{};
        EXPECT_EQ(flows.calls, expected) << c.link;
        EXPECT_FALSE(gate.handling());
    }
}

TEST(ExternalLinkGate, RepeatsWithinTwoSecondsAndLinksWhileOneRunsAreDropped) {
    FakeFlows flows;
    FakeClock clock;
    ExternalLinkGate gate(flows, clock);
    const QString link = u"https://127.0.0.1/a.mkv"_s;
    drive(gate.handle(link));
    clock.advanceMillis(1999);
    drive(gate.handle(link));
    EXPECT_EQ(flows.calls.size(), 1);
    // Now exactly 2000 ms after the first link, which is outside the window. The dropped attempt
    // at 1999 ms did not restart it, or only 1 ms would have passed here.
    clock.advanceMillis(1);
    drive(gate.handle(link));
    EXPECT_EQ(flows.calls.size(), 2);

    // A second link while one runs is not queued.
    flows.hold = std::make_shared<Promise<>>();
    clock.advanceMillis(5000);
    drive(gate.handle(u"zelv://pair?code=1"_s));
    EXPECT_TRUE(gate.handling());
    // This link differs from the last one taken, so only the running flow can be the reason for
    // dropping it.
    drive(gate.handle(u"https://127.0.0.1/b.mkv"_s));
    EXPECT_EQ(flows.calls.size(), 3);
    flows.hold->complete();
    QCoreApplication::processEvents();
    EXPECT_FALSE(gate.handling());
    flows.hold.reset();
    // The clock has not moved since this link was dropped, yet it runs: a link refused because of
    // a running flow is not remembered as taken.
    drive(gate.handle(u"https://127.0.0.1/b.mkv"_s));
    EXPECT_EQ(flows.calls.size(), 4);
}

TEST(ExternalLinkGate, AFailingFlowIsShownAndReleasesTheGate) {
    FakeFlows flows;
    flows.fail = true;
    FakeClock clock;
    ExternalLinkGate gate(flows, clock);
    drive(gate.handle(u"zelv://add?url=x"_s));
    EXPECT_EQ(flows.snackBars, QStringList{u"the server answered 500"_s});
    EXPECT_FALSE(gate.handling());
    // The memo stays: the same link is still dropped within the two seconds.
    drive(gate.handle(u"zelv://add?url=x"_s));
    EXPECT_EQ(flows.calls.size(), 1);
    // With the clock still standing, clearing the memo is the only thing that lets the same link
    // through again.
    gate.forgetLastLink();
    drive(gate.handle(u"zelv://add?url=x"_s));
    EXPECT_EQ(flows.calls.size(), 2);
}

TEST(FindExistingSource, MatchesByType) {
    // The padding in the stored Xtream URL and in some requests is deliberate: surrounding blanks
    // must not prevent a match.
    const QList<IptvSource> sources = {
        IptvSource({.id = u"x1"_s,
                    .name = u"X"_s,
                    .type = IptvSourceType::xtream,
                    .serverUrl = u" http://127.0.0.1:8080 "_s,
                    .username = u"alice"_s}),
        IptvSource({.id = u"s1"_s,
                    .name = u"S"_s,
                    .type = IptvSourceType::stalker,
                    .serverUrl = u"http://127.0.0.1/c/"_s,
                    .username = u"00:1A:79:12:34:56"_s}),
        IptvSource({.id = u"m1"_s,
                    .name = u"M"_s,
                    .type = IptvSourceType::m3u,
                    .playlistUrl = u"http://127.0.0.1/a.m3u"_s}),
    };
    struct Case {
        const char* name;
        ZelvSourceAddRequest request;
        const char* found; // "" for none
    };
    const Case cases[] = {
        {"same Xtream server and user",
         {.type = IptvSourceType::xtream, .url = u"http://127.0.0.1:8080"_s, .username = u" alice "_s},
         "x1"},
        {"another Xtream user",
         {.type = IptvSourceType::xtream, .url = u"http://127.0.0.1:8080"_s, .username = u"bob"_s},
         ""},
        {"Stalker MAC in another spelling",
         {.type = IptvSourceType::stalker,
          .url = u"http://127.0.0.1/c/"_s,
          .username = u"00-1a-79-12-34-56"_s},
         "s1"},
        {"Stalker without a MAC", {.type = IptvSourceType::stalker, .url = u"http://127.0.0.1/c/"_s}, ""},
        {"Stalker on another portal",
         {.type = IptvSourceType::stalker,
          .url = u"http://127.0.0.2/c/"_s,
          .username = u"00:1A:79:12:34:56"_s},
         ""},
        {"same playlist", {.type = IptvSourceType::m3u, .url = u" http://127.0.0.1/a.m3u"_s}, "m1"},
        {"same URL, other type", {.type = IptvSourceType::custom, .url = u"http://127.0.0.1/a.m3u"_s}, ""},
    };
    for (const Case& c : cases) {
        const auto found = findExistingSource(sources, c.request);
        // A null QString equals an empty one in Qt, so a missing result matches the "" in the
        // table.
        EXPECT_EQ(found ? found->id() : QString(), QString::fromLatin1(c.found)) << c.name;
    }
}
