// Discord presence against a fake Discord client on "discord-ipc-0" in the test's own runtime
// folder: the program shows "Browsing library" by default with an application id and never
// connects without one; what plays, paused, private and adult items, a new language, the
// back-off when Discord goes away, another user's socket and an oversized frame.

#include "base/json.h"
#include "foundation/async/change_notifier.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/host/desktop_ui.h"
#include "services/app_services/desktop_discord_presence_service.h"
#include "services/app_services/discord_ipc_client.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The Discord client's side: answers the handshake with READY and keeps every activity sent.
class FakeDiscord {
public:
    // A socket file left at the path would make listen() fail, so it is removed first. The path is
    // absolute, so QLocalServer uses it as it stands. The listener must be up before the code
    // under test looks for a client, which is why the tests build this object before any session
    // or service.
    explicit FakeDiscord(const QString& runtimeDir) : m_path(runtimeDir + u"/discord-ipc-0"_s) {
        QLocalServer::removeServer(m_path);
        m_server.listen(m_path);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained. The newest socket becomes m_client, the one sendRaw() and stop() act on,
            // while the counter takes in each of them.
            while (QLocalSocket* s = m_server.nextPendingConnection()) {
                m_client = s;
                ++connections;
                // The socket is also the context object, so this connection ends when the socket
                // is destroyed and read() is not called with a dead pointer.
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] { read(s); });
            }
        });
    }
    const QString& path() const { return m_path; }
    // Plays Discord quitting. abort() drops the link at once without flushing, and with the server
    // closed and the socket file gone a later connection attempt finds nothing to connect to,
    // which is what drives the back-off steps.
    void stop() {
        if (m_client) m_client->abort();
        m_server.close();
        QLocalServer::removeServer(m_path);
    }
    // The bytes go out without a header being added, so a test can build a malformed or oversized
    // frame itself. Without a client the call does nothing.
    void sendRaw(const QByteArray& bytes) {
        if (m_client) m_client->write(bytes);
    }
    // The QPointer turns null when the socket is deleted, so a deleted socket and one that is
    // merely disconnected both count as gone. It is also true before the first client connects.
    bool clientGone() const { return !m_client || m_client->state() != QLocalSocket::ConnectedState; }

    // The activities sent, as JSON texts (empty for a clear).
    QStringList activities;
    // Stays empty until a handshake has been read, and then holds the application id the program
    // introduced itself with.
    QString handshakeClientId;
    // Never reset: a test that wants to show that nothing connected compares the value before and
    // after.
    int connections = 0;

private:
    // A frame is an 8-byte header, the operation and then the body length, both 32-bit
    // little-endian, followed by that many bytes of JSON. A socket delivers a stream, so one call
    // may bring half a frame or several: whole ones are taken from the front and the rest stays in
    // m_buffer for the next call.
    void read(QLocalSocket* s) {
        m_buffer += s->readAll();
        while (m_buffer.size() >= 8) {
            const quint32 op = qFromLittleEndian<quint32>(m_buffer.constData());
            const quint32 len = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
            // With a length of 20 the frame needs 28 bytes. If fewer are there the header stays in
            // the buffer too, so the next call reads it again and goes on from the same place.
            if (m_buffer.size() < 8 + qsizetype(len)) return;
            const QByteArray json = m_buffer.mid(8, len);
            // The frame is cut off before it is handled, so the next turn of the loop starts
            // exactly on the following header.
            m_buffer.remove(0, 8 + qsizetype(len));
            const JsonDocument doc = JsonDocument::parse(json);
            const JsonObject o = doc.root().toObject();
            // The handshake carries the client id at the top level of its JSON, while later
            // requests are told apart by their "cmd". The READY event is the reply that Discord's
            // protocol gives to an accepted handshake.
            if (op == DiscordIpcClient::handshake) {
                handshakeClientId = o.value("client_id").toString();
                s->write(DiscordIpcClient::encodeFrame(DiscordIpcClient::frame,
                                                       R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})"));
            } else if (o.value("cmd").toString() == u"SET_ACTIVITY") {
                const JsonObject args = o.value("args").toObject();
                // The service runs inside the test process, so the pid it reports has to be this
                // process's own.
                EXPECT_EQ(args.value("pid").toInt(), int64_t(::getpid()));
                // A request without "activity" clears the presence. It is kept as an empty text,
                // so the size of the list still counts every SET_ACTIVITY received.
                activities.append(args.contains("activity") ? activityText(args.value("activity").toObject())
                                                            : QString());
            }
        }
    }
    // Flattens an activity into one line that a test can compare whole: details, state, the times
    // if there are any, and the large image. "Browsing library | ZELV | zelv" therefore also
    // proves that no start or end was sent.
    static QString activityText(const JsonObject& a) {
        QString text = a.value("details").toString() + u" | "_s + a.value("state").toString();
        const JsonObject times = a.value("timestamps").toObject();
        if (times.contains("start")) text += u" | start="_s + QString::number(times.value("start").toInt());
        if (times.contains("end")) text += u" end="_s + QString::number(times.value("end").toInt());
        const JsonObject assets = a.value("assets").toObject();
        text += u" | "_s + assets.value("large_image").toString();
        return text;
    }

    QString m_path;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_client;
    QByteArray m_buffer;
};

// A private runtime folder for the test, put back afterwards.
struct RuntimeFolder {
    QTemporaryDir dir;
    // Member initialisers run before the constructor's body, so this reads the variable before it
    // is overwritten below.
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    RuntimeFolder() {
        // Owner-only access is what the XDG base directory specification asks of a runtime folder.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", old); }
};

const QString kTestId = u"1234567890123456789"_s;

// The settings and the service instance are shared by the whole process. Resetting them in a
// destructor also covers a test that leaves early through a failed ASSERT.
struct Restore {
    ~Restore() {
        DiscordServiceSettings::restoreDefaults();
        DiscordPresenceService::setInstance(nullptr);
    }
};

// The poster lies on a host the mapper accepts, so its address shows up as the artwork whenever
// the title may be shown. Only the adult flag differs between the two variants, which ties any
// difference in the result to that flag.
MediaItem film(bool adult = false) {
    return MediaItem({.id = u"film"_s,
                      .title = u"The Long Film"_s,
                      .playUrl = u"http://127.0.0.1:9/film.mkv"_s,
                      .kind = MediaKind::vod,
                      .posterUrl = u"https://image.tmdb.org/t/p/w500/poster.jpg"_s,
                      .isAdult = adult});
}

class LanguageNotifier final : public ChangeNotifier {
public:
    void changeTo(const QString& code) {
        // The new code is stored before the listeners run, because they read it back through the
        // callback given to bindLanguage().
        language = code;
        notifyListeners();
    }
    QString language = u"en"_s;
};

} // namespace

// Runs the whole program twice on the desktop layout, first without and then with an application
// id, and once on the television layout, all against the same fake client. The connection counter
// therefore spans all three runs.
TEST(DiscordPresenceScreen, TheProgramShowsBrowsingWithAnIdAndConnectsNeverWithout) {
    RuntimeFolder runtime;
    FakeDiscord discord(runtime.dir.path());
    const Restore restore;
    {
        // Default settings carry no application id, so the service has to report itself
        // unavailable and the library has to list it among the unavailable services.
        DiscordServiceSettings::install({});
        DiscordPresenceService::setInstance(nullptr);
        ScreenSession session;
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        EXPECT_FALSE(DiscordPresenceService::instance().available());
        EXPECT_TRUE(session.library()->unavailableServices().contains(u"discordPresence"_s));
        session.quit();
        // Checked after the session has quit, so its start and its shutdown are both covered.
        EXPECT_EQ(discord.connections, 0);
    }
    DiscordServiceSettings settings;
    settings.applicationId = kTestId;
    // Has to happen before the session starts, since the service is expected to be available as
    // soon as start() has returned.
    DiscordServiceSettings::install(settings);
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    EXPECT_TRUE(DiscordPresenceService::instance().available());
    EXPECT_FALSE(session.library()->unavailableServices().contains(u"discordPresence"_s));
    // Connecting, the handshake and the first activity run over a real socket after start() has
    // returned, so the test keeps the event loop turning until something arrives.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !discord.activities.isEmpty(); }, 30000));
    EXPECT_EQ(discord.handshakeClientId, kTestId);
    EXPECT_EQ(discord.activities.first(), u"Browsing library | ZELV | zelv"_s);
    session.quit();

    // The television layout never publishes.
    DiscordPresenceService::setInstance(nullptr);
    // Declared before the television session and so destroyed after it: the layout override is
    // lifted only once that session is gone, and also when the ASSERT returns early.
    const struct ResetLayout {
        ~ResetLayout() { DesktopUi::setEnabledOverride(std::nullopt); }
    } resetLayout;
    // The desktop run has already connected, so the proof is that the number does not grow, not
    // that it is zero.
    const int connections = discord.connections;
    ScreenSession tv({.layout = u"tv"_s});
    ASSERT_TRUE(tv.start()) << tv.failure().toStdString();
    tv.quit();
    EXPECT_EQ(discord.connections, connections);
}

// The service alone on fake timers: what plays, throttled; privacy; the language; Discord gone.
TEST(DiscordPresenceService, FollowsPlaybackPrivacyAndLanguage) {
    RuntimeFolder runtime;
    FakeDiscord discord(runtime.dir.path());
    // The preference store is shared by the process. A fresh in-memory one keeps this test's
    // choices apart from other tests, and resetPrefs takes it out again on every way out.
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstance(prefs);
    const struct ResetPrefs {
        ~ResetPrefs() { PreferenceStore::setInstance(nullptr); }
    } resetPrefs;
    // The throttle and the back-off move only when the test advances this clock, but the socket
    // traffic is real. That is why each step first advances the fake time and then waits in real
    // time for the fake client to receive something.
    FakeClock clock;
    FakeTimerSource timers(clock);
    DiscordServiceSettings settings;
    settings.applicationId = kTestId;
    DesktopDiscordPresenceService presence(settings, timers);
    LanguageNotifier language;
    presence.bindLanguage(&language, [&] { return language.language; });
    DiscordPlaybackFacts facts;
    // The callback reads the local variable by reference, so a test step changes facts and then
    // calls sync() to have the service look again.
    presence.followPlayback([&] { return facts; });
    // For an empty list the index is -1, and QList::value() answers that with an empty string
    // instead of asserting.
    const auto last = [&] { return discord.activities.value(discord.activities.size() - 1); };
    // Waits for the next activity to arrive.
    const auto next = [&](qsizetype before) {
        return ScreenSession::waitFor([&] { return discord.activities.size() > before; }, 10000);
    };
    // This first push also starts the 4-second spacing that the next one has to wait out.
    test::runTask(presence.start());
    ASSERT_TRUE(next(0));
    ASSERT_EQ(discord.activities.value(0), u"Browsing library | ZELV | zelv"_s);

    // A film 10 minutes into its 42: title, Playing, times; sent 4 s after the last push.
    facts = {.item = film(), .playing = true, .positionMs = 600000, .durationMs = 2520000};
    // Counted before sync(), so an activity that arrives quickly cannot slip in ahead of the count
    // and leave the wait without an end.
    qsizetype before = discord.activities.size();
    presence.sync(nullptr);
    EXPECT_EQ(discord.activities.size(), before) << "4 s after the last push at the earliest";
    timers.advance(std::chrono::milliseconds(4000));
    ASSERT_TRUE(next(before));
    // Read after the advance, because the position is related to the time of sending. 600000 ms
    // played puts the start 600 s before now, and the length of 2520 s puts the end 1920 s after
    // it.
    const int64_t now = clock.nowUtc().seconds();
    EXPECT_EQ(last(), QStringLiteral("The Long Film | Playing | start=%1 end=%2 | "
                                     "https://image.tmdb.org/t/p/w500/poster.jpg")
                          .arg(now - 600)
                          .arg(now - 600 + 2520));

    struct Step {
        const char* name;
        std::function<void()> change;
        QString shown;
    };
    // The steps build on one another and facts is not reset between them: the film paused by the
    // first stays paused, which is why each expected text says "Paused" and carries no times.
    const Step steps[] = {
        {"paused", [&] { facts.playing = false; },
         u"The Long Film | Paused | https://image.tmdb.org/t/p/w500/poster.jpg"_s},
        {"title hidden", [&] { test::runTask(presence.setHideTitle(true)); },
         u"Watching something | Paused | zelv"_s},
        {"an adult item with the title shown",
         [&] {
             // Hiding is switched off again, so the neutral text in this step can only come from
             // the item's adult flag.
             test::runTask(presence.setHideTitle(false));
             facts.item = film(true);
         },
         u"Watching something | Paused | zelv"_s},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        presence.sync(nullptr);
        timers.advance(std::chrono::milliseconds(4000));
        // Waits for the text, not for a count, so a step may lead to more than one push.
        EXPECT_TRUE(ScreenSession::waitFor([&] { return last() == s.shown; }, 10000)) << last().toStdString();
    }

    // French: sent again at once, no spacing.
    facts.item = film();
    // No fake time is advanced from here until the activity arrives, so a push held back by the
    // 4-second spacing would never come and the wait would fail. The text also shows that the
    // facts are read afresh, as the title is back without a call to sync().
    before = discord.activities.size();
    language.changeTo(u"fr"_s);
    ASSERT_TRUE(next(before));
    EXPECT_TRUE(last().startsWith(u"The Long Film | En pause"_s)) << last().toStdString();

    // Discord goes away: retried after 5, 10 and 20 s.
    discord.stop();
    // A delay is present only while a retry is waiting. The service has to notice the lost
    // connection through the event loop first.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return presence.reconnectDelay().has_value(); }, 10000));
    for (const int seconds : {5, 10, 20}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(presence.reconnectDelay(), std::chrono::milliseconds(seconds * 1000));
        timers.advance(std::chrono::milliseconds(seconds * 1000));
        // Advancing by exactly the announced delay sets off the retry, which fails because the
        // socket is gone. The wait then covers the time until the next, doubled delay has been
        // set.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return presence.reconnectDelay().has_value(); }, 10000));
    }
    // The fourth wait: 5, 10 and 20 s have been used up by the loop, and the doubling goes on.
    EXPECT_EQ(presence.reconnectDelay(), std::chrono::milliseconds(40000));
    // Run to its end here, while the fake timers and clock handed to the service still exist.
    test::runTask(presence.dispose());
}

// Timers whose clock moves on by a step at every monotonic reading, so each timed call takes a step.
class SteppingTimers final : public TimerSource {
public:
    explicit SteppingTimers(FakeTimerSource& inner) : m_inner(inner), m_clock(inner.clock()) {}
    // Sleeps and timers go straight to the inner source, so they still fire only when the test
    // advances it. Just the readings of the monotonic clock are stretched.
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override { return m_inner.sleep(ms); }
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout, TimerPrecision precision) override {
        return m_inner.newTimer(std::move(onTimeout), precision);
    }
    const Clock& clock() const override { return m_clock; }
    // Milliseconds in, microseconds stored: 250 becomes 250000.
    void setStep(std::chrono::milliseconds step) { m_clock.stepMicros = step.count() * 1000; }

private:
    class SteppingClock final : public Clock {
    public:
        explicit SteppingClock(const Clock& base) : m_base(base) {}
        DateTime now() const override { return m_base.now(); }
        // Two readings in a row differ by exactly one step, however many came before. With a step
        // of 250000 µs and six earlier readings, the next gives base + 1.5 s and the one after
        // base + 1.75 s, so the measured time is 250 ms. While the step is 0 the count still rises
        // but adds nothing.
        int64_t monotonicMicros() const override { return m_base.monotonicMicros() + m_extra++ * stepMicros; }
        int64_t stepMicros = 0;

    private:
        const Clock& m_base;
        // Mutable because monotonicMicros() is const in the interface, yet each reading has to be
        // counted.
        mutable int64_t m_extra = 0;
    };
    FakeTimerSource& m_inner;
    SteppingClock m_clock;
};

// A send that takes long enough for the logger's threshold leaves its time in the log; a quick one
// leaves nothing.
TEST(DiscordPresenceService, ASlowSendIsLogged) {
    RuntimeFolder runtime;
    FakeDiscord discord(runtime.dir.path());
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstance(prefs);
    const struct ResetPrefs {
        ~ResetPrefs() { PreferenceStore::setInstance(nullptr); }
    } resetPrefs;
    FakeClock clock;
    FakeTimerSource fake(clock);
    SteppingTimers timers(fake);
    DiscordServiceSettings settings;
    settings.applicationId = kTestId;
    DesktopDiscordPresenceService presence(settings, timers);
    // Reads the shared log, which may hold lines from earlier tests, so the checks compare against
    // the number found at the start.
    const auto sendLines = [] {
        return ZelvLog::instance().recentLines().filter(u"I/discord: setPresence in "_s);
    };
    const qsizetype before = sendLines().size();
    test::runTask(presence.start());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !discord.activities.isEmpty(); }, 10000));
    // The step is still 0, so this send took no time by the stepping clock and must leave no line.
    EXPECT_EQ(sendLines().size(), before);

    timers.setStep(std::chrono::milliseconds(250));
    // Switching the presence off and on again makes the service send once more, now with each
    // timed call appearing to take one step.
    test::runTask(presence.setEnabled(false));
    test::runTask(presence.setEnabled(true));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return sendLines().size() > before; }, 10000));
    // A time of exactly one step shows that the clock is read once before the send and once after
    // it, with no reading in between.
    EXPECT_TRUE(sendLines().constLast().endsWith(u"setPresence in 250ms"_s))
        << sendLines().constLast().toStdString();
    test::runTask(presence.dispose());
}

TEST(DiscordIpc, RefusesAnotherUsersSocketAndAnOversizedFrame) {
    RuntimeFolder runtime;
    {
        FakeDiscord discord(runtime.dir.path());
        // The client is used directly, without the service, so no throttle or reconnection takes
        // part in what follows.
        DiscordIpcClient client(kTestId);
        test::runTask(client.initialize());
        ASSERT_TRUE(client.isConnected());
        // One byte over 64 KiB from Discord closes the connection.
        QByteArray frame(8, '\0');
        qToLittleEndian<quint32>(DiscordIpcClient::frame, frame.data());
        // The announced length is 65537, and the body sent below really has that many bytes, so
        // the frame is well formed apart from its size.
        qToLittleEndian<quint32>(quint32(DiscordIpcClient::kMaxFrame + 1), frame.data() + 4);
        discord.sendRaw(frame + QByteArray(DiscordIpcClient::kMaxFrame + 1, 'x'));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return !client.isConnected(); }, 10000));
        // The first wait sees the client's own view change, this one that the socket was really
        // closed on the other end.
        EXPECT_TRUE(ScreenSession::waitFor([&] { return discord.clientGone(); }, 10000));
        // And nothing that large is sent.
        EXPECT_THROW(test::runTask(client.setActivity(QByteArray(DiscordIpcClient::kMaxFrame + 1, ' '))),
                     DiscordConnectionError);
    }
    // The oversized-frame part above has already run by now, so an ordinary user skips only the
    // ownership part.
    if (::getuid() != 0) GTEST_SKIP() << "changing a socket's owner needs the superuser";
    // Listens on the same path as the first fake, whose scope has ended and released it.
    FakeDiscord other(runtime.dir.path());
    // The test runs as user 0 here, so any other owner makes the socket someone else's.
    ASSERT_EQ(::chown(QFile::encodeName(other.path()).constData(), 65534, 65534), 0);
    EXPECT_EQ(DiscordIpcClient::findSocket(runtime.dir.path()), std::nullopt);
    DiscordIpcClient client(kTestId);
    // A socket of another user counts as no Discord at all: the error is the one for a client that
    // is not running, and the zero count below shows that no connection was even tried.
    EXPECT_THROW(test::runTask(client.initialize()), DiscordNotRunningError);
    EXPECT_EQ(other.connections, 0);
}

// The mapper turns playback facts into the texts and times to show without a socket, timer or
// service, so a table of inputs and results is enough. The clock is one of the facts, which makes
// the times exact.
TEST(DiscordPresenceMapper, WhatEachItemShows) {
    const DiscordPresenceCopy copy = DiscordPresenceCopy::forLanguageCode(u"en"_s);
    const QStringList hosts = DiscordServiceSettings().artworkHosts;
    const int64_t now = 1'700'000'000;
    // The series name comes from the subtitle, from the part before the dot: "Long Series · Season
    // 2" gives the details "Long Series", and the numbers 2 and 1 give "S02E01".
    MediaItem::Data episode{.id = u"e"_s,
                            .title = u"Pilot"_s,
                            .subtitle = u"Long Series · Season 2"_s,
                            .playUrl = u"http://127.0.0.1:9/e.mkv"_s,
                            .kind = MediaKind::vod,
                            .seasonNumber = 2,
                            .episodeNumber = 1};
    // Has neither a season nor a subtitle. The season is then shown as 1, the title takes the
    // place of the series name, and it is not repeated after "S01E05".
    MediaItem::Data numbered{.id = u"n"_s,
                             .title = u"Episode 5"_s,
                             .playUrl = u"http://127.0.0.1:9/n.mkv"_s,
                             .kind = MediaKind::vod,
                             .episodeNumber = 5};
    // The channel name goes before the title, and the blanks around it are trimmed off.
    MediaItem::Data live{.id = u"l"_s,
                         .title = u"News One"_s,
                         .playUrl = u"http://127.0.0.1:9/l.ts"_s,
                         .kind = MediaKind::live,
                         .channelName = u"  News One HD "_s};
    // The kind is the same as a film's. The tag is what makes it count as listening instead of
    // watching.
    MediaItem::Data song{.id = u"s"_s,
                         .title = u"A Song"_s,
                         .playUrl = u"http://127.0.0.1:9/s.mp3"_s,
                         .kind = MediaKind::vod,
                         .tags = {u"Audio-Only"_s}};
    struct Case {
        const char* name;
        DiscordPlaybackFacts facts;
        bool hideTitle;
        // A field left out of a case keeps its default and is compared as well, so leaving out
        // start, end or artUrl states that none may be shown.
        DiscordPresenceSnapshot expected;
    };
    // Times appear only while something plays. The episode starts at 1700000000 - 600 = 1699999400
    // and ends 2520 s later at 1700001920, while the paused film has none despite its known
    // length. A live channel counts from the session's start and has no end. Privacy replaces the
    // name but keeps the state and the times.
    const Case cases[] = {
        {"a paused film with a poster",
         {.item = film(), .playing = false, .positionMs = 5000, .durationMs = 60000, .now = now},
         false,
         {.details = u"The Long Film"_s,
          .state = u"Paused"_s,
          .artUrl = u"https://image.tmdb.org/t/p/w500/poster.jpg"_s}},
        {"an episode 10 minutes in",
         {.item = MediaItem(episode),
          .playing = true,
          .positionMs = 600000,
          .durationMs = 2520000,
          .now = now},
         false,
         {.details = u"Long Series"_s,
          .state = u"S02E01 \u00b7 Pilot \u00b7 Playing"_s,
          .start = now - 600,
          .end = now - 600 + 2520}},
        {"an episode named by its number",
         {.item = MediaItem(numbered), .playing = true, .now = now},
         false,
         {.details = u"Episode 5"_s, .state = u"S01E05 \u00b7 Playing"_s}},
        {"a live channel",
         {.item = MediaItem(live), .playing = true, .sessionStartedAt = now - 90, .now = now},
         false,
         {.details = u"News One HD"_s, .state = u"Live"_s, .start = now - 90}},
        {"a paused live channel",
         {.item = MediaItem(live), .playing = false, .sessionStartedAt = now - 90, .now = now},
         false,
         {.details = u"News One HD"_s, .state = u"Live \u00b7 Paused"_s}},
        {"a private live channel",
         {.item = MediaItem(live), .playing = true, .sessionStartedAt = now - 90, .now = now},
         true,
         {.details = u"Watching live TV"_s, .state = u"Live"_s, .start = now - 90}},
        {"a private song",
         {.item = MediaItem(song), .playing = false, .now = now},
         true,
         {.details = u"Listening to something"_s,
          .state = u"Paused"_s,
          .activity = DiscordPresenceActivity::listening}},
        {"nothing open", {.now = now}, false, {.details = u"Browsing library"_s, .state = u"ZELV"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscordPresenceSnapshot got = discord_presence::fromPlayback(copy, c.facts, c.hideTitle, hosts);
        EXPECT_EQ(got.details, c.expected.details);
        EXPECT_EQ(got.state, c.expected.state);
        EXPECT_EQ(got.activity, c.expected.activity);
        EXPECT_EQ(got.start, c.expected.start);
        EXPECT_EQ(got.end, c.expected.end);
        EXPECT_EQ(got.artUrl, c.expected.artUrl);
    }

    // Long texts: 127 code units and "…", one fewer before half a surrogate pair.
    const QString long200(200, u'a');
    // 200 units become 127 plus the ellipsis, 128 in all.
    EXPECT_EQ(discord_presence::clamp(long200), QString(127, u'a') + u"\u2026"_s);
    // The emoji takes two UTF-16 units, at positions 126 and 127. A cut after 127 units would keep
    // only its first half, so the cut moves back to 126 and the result is 127 units long with the
    // ellipsis.
    const QString emoji = QString(126, u'a') + u"\U0001F600"_s + QString(20, u'b');
    EXPECT_EQ(discord_presence::clamp(emoji), QString(126, u'a') + u"\u2026"_s);

    // Artwork only from the public image hosts, over https, with no key in the address.
    const struct {
        QString url;
        bool safe;
    } art[] = {
        {u"https://image.tmdb.org/t/p/w500/a.jpg"_s, true},
        {u"https://cdn.image.tmdb.org/a.jpg"_s, true},
        {u"http://image.tmdb.org/a.jpg"_s, false},
        {u"https://image.tmdb.org/a.jpg?api_key=x"_s, false},
        {u"https://image.tmdb.org/a.jpg?X-Plex-Token=x"_s, false},
        {u"https://image.tmdb.org/a.jpg?myTokenValue=x"_s, false},
        {u"https://localhost/a.jpg"_s, false},
        {u"https://nas.local/a.jpg"_s, false},
        {u"https://192.168.1.10/a.jpg"_s, false},
        {u"https://172.20.0.3/a.jpg"_s, false},
        {u"https://example.com/a.jpg"_s, false},
        {u"https://notimage.tmdb.org.evil.com/a.jpg"_s, false},
    };
    // A subdomain of a listed host passes, but a name that merely contains one does not, so the
    // comparison has to respect the dots. A key in the query is found by part of its name and in
    // any case, as "myTokenValue" shows, and one such parameter is enough to refuse an otherwise
    // good address.
    for (const auto& a : art)
        EXPECT_EQ(discord_presence::isSafePublicImageUrl(a.url, hosts), a.safe) << a.url.toStdString();
}
