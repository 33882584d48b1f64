// The library as the program builds it, on a temporary profile, against real servers on
// 127.0.0.1: nothing of it is filled in by the test but the clock, the timers and a keyring that
// can refuse. Each kind of IPTV source is added, synced, played, edited; one is removed while
// the keyring keeps its secret, which the next start deletes; after the reveal the background
// work runs on the injected clock. The sync worker is the built program, on the same profile
// folders (XDG_DATA_HOME).

#include "app/startup/program_library.h"
#include "models/iptv/xtream_url.h"
#include "services/app_services/epg_reminder_service.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

TEST_F(ProgramLibrary, SourcesOfEveryIptvKindAreAddedSyncedPlayedEditedAndRemoved) {
    start();

    // A playlist: its channels go to the live database, its film to the on-demand one.
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    EXPECT_EQ(record(m3u.id()).channelCount(), 2);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(m3u.id())), 2);
    EXPECT_EQ(runTask(lib->vodDb().idsForSource(m3u.id())).size(), 1);

    // An Xtream server: the login names the base that answered, the categories are stored, and
    // a channel plays with the account put back into its address.
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl() + u'/', std::nullopt,
                                                                u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    EXPECT_EQ(x.serverUrl(), xtream.baseUrl());
    ASSERT_TRUE(settleLiveFill(x.id()));
    EXPECT_EQ(categoriesOf(x.id()), 4);
    EXPECT_EQ(keyring->secretEndingWith(u"iptv_source_password."_s + x.id()), u"s3cret"_s);
    MediaItem::Data channel;
    channel.id = u"x-101"_s;
    channel.kind = MediaKind::live;
    channel.origin = MediaOrigin::iptvXtream;
    channel.sourceId = x.id();
    channel.playUrl = xtreamStoredStreamUrl(xtream.baseUrl(), u"ts"_s, u"live"_s, u"101"_s);
    EXPECT_EQ(lib->sources().resolveXtreamStreamUrl(MediaItem(channel)),
              xtream.baseUrl() + u"/live/alice/s3cret/101.ts"_s);

    // A Stalker portal: its channels are stored, and a channel's play link comes from the portal.
    const IptvSource st = runTask(lib->sources().addStalkerSource(
        u"00-1a-79-00-00-01"_s, u"Portal"_s, portal.url(u"/stalker_portal/c/"_s), std::nullopt));
    EXPECT_EQ(st.username(), u"00:1A:79:00:00:01"_s);
    ASSERT_TRUE(spinUntil([&] { return synced(st.id()); }));
    EXPECT_EQ(runTask(lib->liveDb().countChannels(st.id())), 2);
    portal.setLinkCommand("ffmpeg http://cdn.test/ch/10.ts");
    MediaItem::Data stalkerChannel;
    stalkerChannel.id = u"st-10"_s;
    stalkerChannel.kind = MediaKind::live;
    stalkerChannel.origin = MediaOrigin::iptvStalker;
    stalkerChannel.sourceId = st.id();
    stalkerChannel.playUrl = u"ffrt http://h/ch/10"_s;
    EXPECT_EQ(runTask(lib->sources().resolveStalkerStreamUrl(MediaItem(stalkerChannel))),
              u"http://cdn.test/ch/10.ts"_s);
    EXPECT_EQ(portal.lastParam("create_link", "cmd"), "ffrt http://h/ch/10");

    // Edits: each logs in or probes again, keeps what it is not told to change and syncs again.
    LogCapture edits;
    const auto editSyncs = [&] {
        return edits.messages(u"source").filter(u"reason=unspecified live="_s).size();
    };
    qsizetype done = 0;
    struct Edit {
        QString id;
        QString name;
    };
    for (const Edit& e :
         {Edit{m3u.id(), u"Home 2"_s}, Edit{x.id(), u"Xtream 2"_s}, Edit{st.id(), u"Portal 2"_s}}) {
        SCOPED_TRACE(e.name.toStdString());
        const int64_t channels = record(e.id).channelCount();
        runTask(lib->sources().updateSourceDetails(e.name, e.id));
        EXPECT_EQ(record(e.id).name(), e.name);
        EXPECT_EQ(record(e.id).channelCount(), channels);
        ASSERT_TRUE(spinUntil([&] { return editSyncs() > done; }));
        done = editSyncs();
    }
    EXPECT_EQ(record(x.id()).password(), u"s3cret"_s) << "a blank password keeps the stored one";

    // The Xtream source goes while the keyring refuses: its rows and records go, its secret
    // waits for the next start.
    keyring->refuseFor = u'.' + x.id();
    runTask(lib->sources().removeSource(x.id()));
    EXPECT_FALSE(lib->sources().sourceById(x.id()));
    EXPECT_EQ(categoriesOf(x.id()), 0);
    EXPECT_FALSE(runTask(lib->liveDb().listSourceIds()).contains(x.id()));
    EXPECT_EQ(runTask(lib->store().loadSources()).size(), 2);
    EXPECT_EQ(keyring->secretEndingWith(u"iptv_source_password."_s + x.id()), u"s3cret"_s);

    // The next start deletes it, and after the reveal the idle source sync and the pass over
    // the titles still to page run on the injected clock.
    runTask(lib->dispose());
    lib.reset();
    keyring->refuseFor.clear();
    LogCapture log;
    start();
    EXPECT_EQ(lib->sources().sources().size(), 2);
    timers.advance(milliseconds(700));
    ASSERT_TRUE(spinUntil(
        [&] { return !log.messages(u"sources").filter(u"secret delete retry done=1"_s).isEmpty(); }));
    EXPECT_EQ(keyring->secretEndingWith(u"iptv_source_password."_s + x.id()), std::nullopt);
    EXPECT_TRUE(runTask(lib->store().loadPendingSecretDeletes()).isEmpty());
    // The start-up's tracker jobs may be queued ahead of it.
    EXPECT_FALSE(
        log.messages(u"source").filter(u"idle-source-sync enqueue reason=bootstrap queue="_s).isEmpty())
        << log.messages(u"source").join(u'\n').toStdString();
    EXPECT_TRUE(log.messages(u"sync").contains(u"deep-sync-pending skip (none pending)"_s));
    ASSERT_TRUE(advanceUntil(
        [&] { return !log.messages(u"bg").filter(u"idle-source-sync start reason=bootstrap"_s).isEmpty(); }));
}

TEST_F(ProgramLibrary, TheParentalLockHidesFromTheFirstReadOfTheNextComposition) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    ASSERT_TRUE(settleLiveFill(x.id()));
    const auto liveCategoryNames = [&](const QList<IptvCategory>& categories) {
        QStringList out;
        for (const IptvCategory& c : categories)
            if (c.kind() == IptvCategoryKind::live && c.sourceId() == x.id()) out.append(c.name());
        return out;
    };
    std::optional<IptvCategory> sport;
    for (const IptvCategory& c : lib->live().categories().list())
        if (c.kind() == IptvCategoryKind::live && c.name() == u"Sport"_s) sport = c;
    ASSERT_TRUE(sport);

    // The composition's own lock: loaded, no PIN, hiding nothing.
    std::shared_ptr<ParentalLockProvider> lock = lib->sources().parentalLock;
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->lockFilterStamp(), u"unlocked"_s);
    EXPECT_EQ(lib->sources().parentalVisibleSources().size(), 2);
    runTask(lock->setPin(u"2468"_s));
    runTask(lock->toggleHiddenSourceId(m3u.id()));
    runTask(lock->toggleHiddenLiveCategory(*sport));
    lock->lockSession();
    EXPECT_FALSE(lib->sources().isSourceContentVisible(m3u.id()));
    runTask(lib->dispose());
    lib.reset();
    lock.reset();

    // The next start: hidden from the first read on, before its bootstrap has run.
    lib = runTask(composeLibrary(u"p1"_s, std::nullopt,
                                 {.timers = &timers,
                                  .clock = &clock,
                                  .syncWorkerProgram = QStringLiteral(ZELV_PROGRAM),
                                  .notifier = notifier}));
    lock = lib->sources().parentalLock;
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->loaded());
    EXPECT_EQ(lock->lockFilterStamp(), u"locked|adult|"_s + sport->id() + u"|src:"_s + m3u.id());
    EXPECT_FALSE(lib->sources().isSourceContentVisible(m3u.id()));
    EXPECT_FALSE(lib->sources().isSourceVodContentVisible(m3u.id()));
    EXPECT_TRUE(lib->sources().isSourceContentVisible(x.id()));
    runTask(lib->startup().bootstrap());
    timers.advance(milliseconds(48));
    runTask(lib->startup().bootstrapDeferredFinished());
    QStringList visible;
    for (const IptvSource& s : lib->sources().parentalVisibleSources())
        visible.append(s.id());
    EXPECT_EQ(visible, QStringList{x.id()});
    EXPECT_EQ(liveCategoryNames(lib->live().categories().list()), (QStringList{u"News"_s, u"Sport"_s}));
    EXPECT_EQ(liveCategoryNames(lock->filterLiveCategories(lib->live().categories().list())),
              QStringList{u"News"_s});
    EXPECT_TRUE(lock->isGroupNameHidden(u"sport"_s));
    MediaItem::Data channel{
        .id = u"c"_s, .title = u"One"_s, .playUrl = u"http://a.test/live/1.ts"_s, .kind = MediaKind::live};
    channel.sourceId = m3u.id();
    EXPECT_FALSE(lock->allows(MediaItem(channel)));

    // The PIN opens it; a wrong one does not.
    EXPECT_FALSE(runTask(lock->unlock(u"1111"_s)));
    EXPECT_TRUE(runTask(lock->unlock(u"2468"_s)));
    EXPECT_EQ(lib->sources().parentalVisibleSources().size(), 2);
    EXPECT_EQ(liveCategoryNames(lock->filterLiveCategories(lib->live().categories().list())),
              (QStringList{u"News"_s, u"Sport"_s}));
}

// An added Xtream source: the login, its categories, and after the reveal the worker program
// loads its live catalogue into the live database, which lists every channel.
TEST_F(ProgramLibrary, AnAddedXtreamSourceEndsWithItsChannelsListed) {
    LogCapture log;
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    EXPECT_EQ(categoriesOf(x.id()), 4);
    EXPECT_FALSE(log.messages(u"tv")
                     .filter(u"live dump merge (oop) source="_s + x.id() + u" channels=4 written=true"_s)
                     .isEmpty())
        << log.messages(u"tv").join(u'\n').toStdString();
    LivePageQuery q;
    q.sourceId = x.id();
    q.limit = 50;
    QStringList titles;
    for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
        titles.append(e.item.title());
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"News One"_s, u"News Two"_s, u"Sport One"_s, u"Sport Two"_s}));
    EXPECT_EQ(record(x.id()).channelCount(), 4);
    EXPECT_TRUE(lib->live().hasLiveDb());
    EXPECT_EQ(lib->quietDepth(), 0);
}

// The composition's reminder service runs on the injected clock and shows through the given
// notifier; each composition with seams has its own, so what one scheduled ends with it.
TEST_F(ProgramLibrary, GuideRemindersShowOnTheInjectedClockThroughTheGivenNotifier) {
    start();
    const auto at = [&](const QString& title, int64_t minutes) {
        const DateTime start = clock.now().toUtc().addSeconds(minutes * 60);
        return EpgReminder({.id = u"x-101|"_s + QString::number(start.millis()) + u'|' + title,
                            .mediaItemId = u"x-101"_s,
                            .channelTitle = u"News One"_s,
                            .programTitle = title,
                            .start = start});
    };
    EpgReminderService& reminders = lib->reminders();
    EXPECT_NE(&reminders, &EpgReminderService::instance());
    EXPECT_EQ(reminders.notifier(), notifier.get());
    EXPECT_TRUE(runTask(reminders.requestPermissions()));
    runTask(reminders.schedule(at(u"Headlines"_s, 10)));
    runTask(reminders.schedule(at(u"Late news"_s, 20)));
    runTask(reminders.cancel(at(u"Late news"_s, 20)));
    timers.advance(std::chrono::minutes(10));
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(notifier->shown[0].summary, u"Headlines"_s);
    EXPECT_EQ(notifier->shown[0].body, u"Starting now on News One"_s);

    runTask(reminders.schedule(at(u"Weather"_s, 5)));
    runTask(lib->dispose());
    lib.reset();
    timers.advance(std::chrono::minutes(30));
    EXPECT_EQ(notifier->shown.size(), 1) << "the library's service went with it";
    EXPECT_EQ(notifier->bodies(), QStringList{u"Starting now on News One"_s});
}

} // namespace
} // namespace zelv::test
