// A first sync cut off by a kill: a child process adds a playlist of 100,000 channels served by
// nginx, and is killed while its first sync indexes them. The next start of the same profile
// syncs the source first thing (before the idle schedule, with the injected clock not moved on)
// and its channels are listed.

#include "app/startup/program_library.h"
#include "l10n/app_localizations.h"
#include "library/sources/source_sync_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "support/child_test.h"
#include "support/log_capture.h"

#include <QProcessEnvironment>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace zelv::test {
namespace {

constexpr int kChannels = 100000;
const char* const kRootVariable = "ZELV_TEST_RESUME_ROOT";
const char* const kUrlVariable = "ZELV_TEST_RESUME_URL";
constexpr const char* kIndexing = "first-sync-indexing";

QByteArray bigPlaylist() {
    QByteArray out = "#EXTM3U\n";
    out.reserve(kChannels * 90);
    for (int i = 0; i < kChannels; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 tvg-id=\"c" + n + "\" group-title=\"G" + QByteArray::number(i % 40) +
               "\",Channel " + n + "\nhttp://a.test/live/" + n + ".ts\n";
    }
    return out;
}

// The killed side: the parent's profile folder, the parent's nginx.
class ResumeFirstSyncChild : public ProgramLibrary {
protected:
    QString profileRoot() const override { return qEnvironmentVariable(kRootVariable); }
    bool servesFromNginx() const override { return false; }
};

TEST_F(ResumeFirstSyncChild, AddsAPlaylistAndHangsWhileItsFirstSyncIndexes) {
    if (!isChildTestRun()) GTEST_SKIP() << "started by FirstSyncResume only";
    // Composed and started, but the home not revealed yet: the add's sync waits for it, so the
    // added source is on disk before the sync begins.
    lib = runTask(composeLibrary(u"p1"_s, std::nullopt,
                                 {.timers = &timers,
                                  .clock = &clock,
                                  .syncWorkerProgram = QStringLiteral(ZELV_PROGRAM),
                                  .notifier = notifier}));
    ASSERT_TRUE(lib);
    runTask(lib->startup().bootstrap());
    timers.advance(milliseconds(48));
    runTask(lib->startup().bootstrapDeferredFinished());
    const IptvSource added =
        runTask(lib->sources().addM3uSource(u"Big"_s, qEnvironmentVariable(kUrlVariable)));
    runTask(PreferenceStore::currentInstance()->flush());
    ASSERT_FALSE(runTask(lib->store().loadSources()).isEmpty());
    const QString indexing = lib->uiL10n().sourceSyncIndexingLive(QString::number(kChannels));
    QObject::connect(lib.get(), &LibraryCore::sourceSyncStatusChanged, [&](const QString& id) {
        if (id != added.id() || lib->syncStatusFor(id) != indexing) return;
        std::cout << kIndexing << std::endl;
        // Held here, mid-sync, until the parent kills the process.
        for (;;)
            pause();
    });
    lib->markHomeRevealSettled(u"test"_s);
    spinUntil([] { return false; });
    FAIL() << "the sync never reached its indexing";
}

class FirstSyncResume : public ProgramLibrary {
protected:
    void serve() override {
        QFile f(nginx->root() + u"/big.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bigPlaylist());
    }
};

TEST_F(FirstSyncResume, AFirstSyncKilledMidWayRunsFirstThingAtTheNextStart) {
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVariable), profileRoot());
        env.insert(QString::fromLatin1(kUrlVariable), nginx->url(u"big.m3u"_s));
        ChildTest child(u"ResumeFirstSyncChild.AddsAPlaylistAndHangsWhileItsFirstSyncIndexes"_s, env);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForOutput(kIndexing)) << child.outputText().toStdString();
    } // killed here, mid-sync

    QStringList events;
    LogCapture log([&](const CapturedLine& line) {
        if (line.tag == u"source" && line.message.startsWith(u"first sync resumed"_s))
            events.append(u"resumed"_s);
        else if (line.tag == u"source" && line.message.startsWith(u"sync start id="_s))
            events.append(u"sync start"_s);
        else if (line.tag == u"bg" && line.message.startsWith(u"idle-source-sync start"_s))
            events.append(u"idle wave"_s);
    });
    const int64_t startedAt = clock.monotonicMicros();
    start();
    ASSERT_EQ(lib->sources().sources().size(), 1);
    const IptvSource source = lib->sources().sources().first();
    EXPECT_FALSE(source.lastSyncedAt()) << "the killed sync stored nothing";
    // Held until the home is revealed, as an add's sync is, then started.
    ASSERT_TRUE(spinUntil([&] { return events.contains(u"sync start"_s); }))
        << events.join(u", "_s).toStdString();
    // First thing: on the injected clock no idle delay has passed, and no idle wave came before.
    EXPECT_LT(
        clock.monotonicMicros() - startedAt,
        std::chrono::duration_cast<std::chrono::microseconds>(StartupTheme::kIdleSourceSyncDelay).count());
    EXPECT_EQ(events.mid(0, 2), (QStringList{u"resumed"_s, u"sync start"_s}));
    ASSERT_TRUE(spinUntil([&] { return synced(source.id()); }));
    EXPECT_FALSE(events.contains(u"idle wave"_s));
    EXPECT_EQ(record(source.id()).channelCount(), kChannels);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(source.id())), kChannels);
}

} // namespace
} // namespace zelv::test
