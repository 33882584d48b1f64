/*
 * Checks how LibraryProvider saves the settings of a profile: when a value reaches the preference
 * store, when change listeners hear of it and whether it counts as a change to be synced. The
 * fixture keeps one counter for change notifications and one for onSyncableChange calls. A test
 * starts a save, looks at the state while the write still waits for a frame, lets the frame come
 * through afterFrame() and then reads the key under "profile.p1.". Notifications sent at idle
 * priority show up in the counter only after scheduler.runIdle().
 */
#include "library_test_env.h"

#include "storage/stores/library_store.h"

#include "support/log_capture.h"

namespace zelv::test {
namespace {

class LibrarySettings : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->onSyncableChange = [this](bool urgent) {
            EXPECT_FALSE(urgent);
            ++syncable;
        };
        changes = countChanges(*lib);
    }
    void TearDown() override {
        // The library has to be gone before the base TearDown, which removes the frame scheduler
        // and the installed stores. Its callback also captures this fixture.
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // Runs an operation whose write waits for the next drawn frame; checks it waited.
    void afterFrame(QCoro::Task<> op) {
        // Read before the frame: afterwards a finished task no longer tells whether it had waited.
        const bool waited = !op.isReady();
        scheduler.presentFrame();
        runTask(std::move(op));
        EXPECT_TRUE(waited);
    }
    // p1 is the profile id that makeLibrary() uses by default.
    std::optional<QStringList> stored(const char* key) const {
        return prefs->getStringList(u"profile.p1." + QString::fromLatin1(key));
    }
    bool has(const char* key) const { return prefs->containsKey(u"profile.p1." + QString::fromLatin1(key)); }

    std::unique_ptr<LibraryProvider> lib;
    std::shared_ptr<int> changes;
    int syncable = 0;
};

TEST_F(LibrarySettings, SpeedCycleIsNormalisedAndWrittenOnlyWhenItChanges) {
    struct Case {
        QList<double> given;
        QStringList stored; // empty: nothing written by this call
    };
    const QStringList all = {QStringLiteral("0.5"),  QStringLiteral("0.75"), QStringLiteral("1.0"),
                             QStringLiteral("1.25"), QStringLiteral("1.5"),  QStringLiteral("1.75"),
                             QStringLiteral("2.0"),  QStringLiteral("3.0")};
    // The rows build on one another, since the library keeps the speeds of the row before: row 2
    // writes nothing because row 1 left 0.5 and 2.0, and the empty row does nothing because {5.0}
    // brought back all eight. Keep the order.
    const Case cases[] = {
        {{0.5, 2.0, 5.0}, {QStringLiteral("0.5"), QStringLiteral("2.0")}},
        {{2.0, 0.5}, {}},       // the same speeds in another order
        {{2.0004, 0.4996}, {}}, // equal as playback rates
        {{5.0}, all},           // none allowed: all eight
        {{}, {}},               // all eight already
        {{1.25}, {QStringLiteral("1.25")}},
    };
    int writes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<double>(c.given.begin(), c.given.end())));
        // Removing the key leaves the library's own value alone, so has() below answers for this
        // call's write only.
        runTask(prefs->remove(QStringLiteral("profile.p1.cycle_playback_speeds")));
        const int before = syncable;
        QCoro::Task<> op = lib->setCyclePlaybackSpeeds(c.given);
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(op.isReady());
            runTask(std::move(op));
            EXPECT_FALSE(has("cycle_playback_speeds"));
            EXPECT_EQ(syncable, before);
            continue;
        }
        EXPECT_FALSE(has("cycle_playback_speeds")); // not before the frame
        afterFrame(std::move(op));
        EXPECT_EQ(stored("cycle_playback_speeds"), c.stored);
        EXPECT_EQ(syncable, before + 1);
        ++writes;
    }
    // Idle notifications: one per idle task.
    scheduler.runIdle();
    // Rows 1, 4 and 6 write, but no idle task ran in between, so their three requests end in one
    // notification.
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(writes, 3);
}

TEST_F(LibrarySettings, StreamQualityUnchangedDoesNothingChangedNotifiesAtOnce) {
    runTask(lib->saveMediaServerStreamQuality(MediaServerStreamQuality::original));
    EXPECT_EQ(*changes, 0);
    EXPECT_EQ(syncable, 0);
    EXPECT_FALSE(has("media_server_stream_quality"));
    // An unchanged value must not even ask for a frame.
    EXPECT_EQ(scheduler.frameRequests(), 0);

    QCoro::Task<> op = lib->saveMediaServerStreamQuality(MediaServerStreamQuality::dataSaver);
    EXPECT_EQ(*changes, 1); // immediate
    // The getter has the new value while the stored one is still to come.
    EXPECT_EQ(lib->mediaServerStreamQuality(), MediaServerStreamQuality::dataSaver);
    afterFrame(std::move(op));
    EXPECT_EQ(prefs->getString(QStringLiteral("profile.p1.media_server_stream_quality")),
              QStringLiteral("dataSaver"));
    EXPECT_EQ(syncable, 1);
}

TEST_F(LibrarySettings, RecordsAreWrittenEvenWhenEqualAndDeviceSwitchesAreNotSynced) {
    afterFrame(lib->saveDisplaySettings(DisplaySettings()));
    EXPECT_TRUE(has("display_settings"));
    EXPECT_EQ(syncable, 1);
    // The latest of the two triggers also writes: 64 ms without a frame.
    QCoro::Task<> skip = lib->saveSkipSettings(SkipSegmentSettings());
    // No frame is presented here, so the write has to be released by the timer alone.
    scheduler.fireTimers();
    runTask(std::move(skip));
    EXPECT_TRUE(has("skip_segment_settings"));
    EXPECT_EQ(syncable, 2);
    afterFrame(lib->saveTrackLanguageSettings(TrackLanguageSettings()));
    afterFrame(lib->saveMetadataSettings(MetadataSettings()));
    EXPECT_TRUE(has("track_language_settings"));
    EXPECT_TRUE(has("metadata_settings"));
    EXPECT_EQ(syncable, 4);

    afterFrame(lib->saveSoftwareVideoDecoder(true));
    afterFrame(lib->saveCastServerTranscodeFallback(true));
    EXPECT_EQ(prefs->getBool(QStringLiteral("profile.p1.software_video_decoder")), true);
    EXPECT_EQ(prefs->getBool(QStringLiteral("profile.p1.cast_server_transcode_fallback")), true);
    // Still 4, from the display, skip, language and metadata records; the two switches add
    // nothing.
    EXPECT_EQ(syncable, 4);
    runTask(lib->saveSoftwareVideoDecoder(true)); // unchanged: done at once
    EXPECT_EQ(*changes, 0);
    scheduler.runIdle();
    EXPECT_EQ(*changes, 1); // every idle request of this run shares one rebuild
}

TEST_F(LibrarySettings, TmdbCredentialsResetTheDiscoveryShelves) {
    lib->setTmdbDiscoveryShelves(
        {MediaItem(MediaItem::Data{
            .id = QStringLiteral("p"), .title = QStringLiteral("P"), .playUrl = QStringLiteral("x")})},
        {});
    // Taken after the shelves are set, so the + 1 below counts the credentials save alone.
    const int stamp = lib->tmdbDiscoveryStamp();
    runTask(lib->saveTmdbCredentials(TmdbCredentials(QStringLiteral("key-1"))));
    EXPECT_TRUE(lib->tmdbPopularShelf().isEmpty());
    EXPECT_TRUE(lib->tmdbTrendingShelf().isEmpty());
    EXPECT_FALSE(lib->tmdbDiscoveryAttempted());
    EXPECT_EQ(lib->tmdbDiscoveryStamp(), stamp + 1);
    EXPECT_EQ(factory->discoveryClears, 1);
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(syncable, 0); // not part of profile sync
    EXPECT_EQ(runTask(lib->store().loadTmdb()).apiKey(), QStringLiteral("key-1"));
}

TEST_F(LibrarySettings, TestTmdbAnswersFalseOnAnyTrouble) {
    struct Case {
        const char* name;
        const char* key;
        std::optional<bool> answer; // none: the request fails
        bool expected;
        bool logged;
    };
    // A blank key gives false even though the fake is set to answer true. A refused key and a
    // failed request both give false, but just the exception is logged.
    const Case cases[] = {
        {"no key", "", true, false, false},
        {"network down", "k", std::nullopt, false, true},
        {"key refused", "k", false, false, false},
        {"key accepted", "k", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(lib->saveTmdbCredentials(TmdbCredentials(QString::fromLatin1(c.key))));
        factory->tmdbAnswer = c.answer;
        // A new capture for each row keeps an earlier row's message out of the check.
        LogCapture log;
        EXPECT_EQ(runTask(lib->testTmdb()), c.expected);
        EXPECT_EQ(!log.messages(u"tmdb").filter(u"validate failed").isEmpty(), c.logged);
    }
}

} // namespace
} // namespace zelv::test
