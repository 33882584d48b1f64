// The guide reminders of a profile over its real store and a reminder service of its own on the
// fake clock: the list, its cap, what is kept at start, and what the service is left waiting for.

#include "library/guide/epg_reminders.h"

#include "library/core/library_test_env.h"
#include "library/guide/library_epg.h"
#include "library/live/live_channel_fixtures.h"
#include "library/startup/startup_theme.h"
#include "services/app_services/epg_reminder_service.h"
#include "services/app_services/fake_notifier.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

const QString kSection = u"profile.p1.epg_reminders"_s;

class EpgRemindersTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        compose();
    }
    void TearDown() override {
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    void compose() {
        if (lib) runTask(lib->dispose());
        lib.reset();
        service = std::make_shared<EpgReminderService>(notifier, timers, clock);
        LibraryProviderOptions o = options();
        o.reminders = service;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        lib->onSyncableChange = [this](bool urgent) { syncNotes.append(urgent); };
    }
    EpgReminders& reminders() { return lib->epg().reminders(); }

    // A programme on the guide channel "g" starting this many minutes from now.
    EpgProgram programme(const QString& title, int64_t minutes) const {
        const DateTime start = clock.now().toUtc().addSeconds(minutes * 60);
        return EpgProgram(
            {.channelId = u"g"_s, .title = title, .start = start, .end = start.addSeconds(1800)});
    }
    QStringList storedTitles() {
        QStringList out;
        for (const EpgReminder& r : runTask(lib->store().loadEpgReminders()))
            out.append(r.programTitle());
        return out;
    }
    QStringList listedTitles() {
        QStringList out;
        for (const EpgReminder& r : reminders().epgReminders())
            out.append(r.programTitle());
        return out;
    }
    QStringList pendingTitles() const {
        QStringList out;
        for (const EpgReminder& r : service->pending())
            out.append(r.programTitle());
        return out;
    }

    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<EpgReminderService> service;
    std::unique_ptr<LibraryProvider> lib;
    QList<bool> syncNotes;
    const MediaItem news = liveChannel({.id = u"news"_s, .title = u"News One"_s});
    const MediaItem sport = liveChannel({.id = u"sport"_s, .title = u"Sport One"_s});
};

TEST_F(EpgRemindersTest, ASoonProgrammeGoesInFrontOnceAndShowsAtItsStart) {
    const auto changes = countChanges(*lib);
    EXPECT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Later"_s, 30))));
    EXPECT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Headlines"_s, 1))));
    EXPECT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Headlines"_s, 1))));
    EXPECT_EQ(listedTitles(), (QStringList{u"Headlines"_s, u"Later"_s}));
    EXPECT_EQ(storedTitles(), listedTitles());
    EXPECT_EQ(syncNotes, (QList<bool>{false, false, false}));
    EXPECT_EQ(*changes, 3);
    EXPECT_TRUE(reminders().isProgramReminded(news, programme(u"Headlines"_s, 1)));
    // Another start, another channel: another programme.
    EXPECT_FALSE(reminders().isProgramReminded(news, programme(u"Headlines"_s, 2)));
    EXPECT_FALSE(reminders().isProgramReminded(sport, programme(u"Headlines"_s, 1)));

    timers.advance(std::chrono::minutes(1));
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(notifier->shown[0].summary, u"Headlines"_s);
    EXPECT_EQ(notifier->shown[0].body, u"Starting now on News One"_s);
}

TEST_F(EpgRemindersTest, AProgrammeThatStartedIsNotReminded) {
    for (int64_t minutes : {0, -1, -90}) {
        SCOPED_TRACE(minutes);
        EXPECT_FALSE(runTask(reminders().scheduleProgramReminder(news, programme(u"On now"_s, minutes))));
    }
    EXPECT_TRUE(reminders().epgReminders().isEmpty());
    EXPECT_TRUE(storedTitles().isEmpty());
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_TRUE(syncNotes.isEmpty());
}

// The 51st pushes out the one set first (the last of the list), whose notification goes too;
// a past one on the list is dropped on the way.
TEST_F(EpgRemindersTest, TheFiftyFirstPushesOutTheOldestAndItsNotification) {
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(runTask(
            reminders().scheduleProgramReminder(news, programme(u"Show "_s + QString::number(i), 10 + i))));
    ASSERT_EQ(reminders().epgReminders().size(), 50);
    EXPECT_TRUE(runTask(reminders().scheduleProgramReminder(sport, programme(u"Match"_s, 5))));
    ASSERT_EQ(reminders().epgReminders().size(), 50);
    EXPECT_EQ(listedTitles().first(), u"Match"_s);
    EXPECT_EQ(listedTitles().last(), u"Show 1"_s);
    EXPECT_FALSE(listedTitles().contains(u"Show 0"_s));
    EXPECT_EQ(storedTitles(), listedTitles());
    EXPECT_FALSE(pendingTitles().contains(u"Show 0"_s));
    EXPECT_EQ(pendingTitles().size(), 50);

    // Once Match (5 min) and Show 1 (11 min) are past, the next scheduling drops them.
    timers.advance(std::chrono::seconds(11 * 60 + 30));
    EXPECT_TRUE(runTask(reminders().scheduleProgramReminder(sport, programme(u"Late match"_s, 60))));
    EXPECT_EQ(reminders().epgReminders().size(), 49);
    EXPECT_FALSE(listedTitles().contains(u"Show 1"_s));
    EXPECT_FALSE(listedTitles().contains(u"Match"_s));
}

TEST_F(EpgRemindersTest, CancelTakesTheProgrammeOutAndNothingShows) {
    const EpgProgram headlines = programme(u"Headlines"_s, 10);
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, headlines)));
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Weather"_s, 20))));
    syncNotes.clear();
    const auto changes = countChanges(*lib);
    runTask(reminders().cancelProgramReminder(news, headlines));
    EXPECT_EQ(listedTitles(), QStringList{u"Weather"_s});
    EXPECT_EQ(storedTitles(), QStringList{u"Weather"_s});
    EXPECT_FALSE(reminders().isProgramReminded(news, headlines));
    // Not reminded: still saved and told.
    runTask(reminders().cancelProgramReminder(sport, headlines));
    EXPECT_EQ(listedTitles(), QStringList{u"Weather"_s});
    EXPECT_EQ(syncNotes, (QList<bool>{false, false}));
    EXPECT_EQ(*changes, 2);

    timers.advance(std::chrono::minutes(10));
    EXPECT_TRUE(notifier->shown.isEmpty());
    timers.advance(std::chrono::minutes(10));
    EXPECT_EQ(notifier->bodies(), QStringList{u"Starting now on News One"_s});
}

TEST_F(EpgRemindersTest, ToggleSetsThenTakesAway) {
    const EpgProgram film = programme(u"Film"_s, 45);
    EXPECT_TRUE(runTask(reminders().toggleProgramReminder(news, film)));
    EXPECT_TRUE(reminders().isProgramReminded(news, film));
    EXPECT_FALSE(runTask(reminders().toggleProgramReminder(news, film)));
    EXPECT_FALSE(reminders().isProgramReminded(news, film));
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_FALSE(runTask(reminders().toggleProgramReminder(news, programme(u"Gone"_s, -5))));
}

// A start keeps the future ones in their order, in memory and in the store, and has them
// shown; the past ones are gone from both.
TEST_F(EpgRemindersTest, AtStartPastRemindersAreDroppedAndTheRestRescheduled) {
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Early"_s, 5))));
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Late"_s, 120))));
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(sport, programme(u"Middle"_s, 60))));
    compose();
    clock.advanceSeconds(30 * 60);
    EXPECT_TRUE(service->pending().isEmpty());
    const auto changes = countChanges(*lib);
    runTask(reminders().hydrateEpgReminders());
    EXPECT_EQ(listedTitles(), (QStringList{u"Middle"_s, u"Late"_s}));
    EXPECT_EQ(storedTitles(), listedTitles());
    EXPECT_EQ(pendingTitles(), (QStringList{u"Middle"_s, u"Late"_s}));
    EXPECT_EQ(*changes, 1);
    timers.advance(std::chrono::minutes(30));
    EXPECT_EQ(notifier->bodies(), QStringList{u"Starting now on Sport One"_s});
}

// What can't be read is not taken for no reminders: the stored text stays, nothing is shown.
TEST_F(EpgRemindersTest, AnUnreadableListIsNeverSavedOver) {
    for (const QString& text : {u"{}"_s, u"[{\"id\":"_s}) {
        SCOPED_TRACE(text.toStdString());
        runTask(prefs->setString(kSection, text));
        runTask(reminders().hydrateEpgReminders());
        EXPECT_TRUE(reminders().epgReminders().isEmpty());
        EXPECT_EQ(prefs->getString(kSection), text);
        EXPECT_TRUE(service->pending().isEmpty());
    }
}

// A profile sync that brings another list: its upcoming ones wait in the service, and those it
// removed never show.
TEST_F(EpgRemindersTest, AProfileSyncReloadReschedulesTheService) {
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Kept"_s, 10))));
    ASSERT_TRUE(runTask(reminders().scheduleProgramReminder(news, programme(u"Removed"_s, 20))));
    // What the other device saved: "Kept" and a new one, and one already past.
    QList<EpgReminder> synced;
    for (const EpgReminder& r : reminders().epgReminders())
        if (r.programTitle() == u"Kept"_s) synced.append(r);
    const EpgReminder added = EpgReminder::fromProgram(sport.title(), sport.id(), programme(u"Added"_s, 30));
    const EpgReminder past = EpgReminder::fromProgram(sport.title(), sport.id(), programme(u"Past"_s, -5));
    runTask(lib->store().saveEpgReminders({added, synced.first(), past}));

    runTask(lib->startup().reloadAfterSync({u"epgReminders"_s}));
    EXPECT_EQ(listedTitles(), (QStringList{u"Added"_s, u"Kept"_s}));
    EXPECT_EQ(pendingTitles().size(), 2);
    EXPECT_TRUE(pendingTitles().contains(u"Added"_s));
    EXPECT_TRUE(pendingTitles().contains(u"Kept"_s));
    timers.advance(std::chrono::minutes(40));
    EXPECT_EQ(notifier->bodies(),
              (QStringList{u"Starting now on News One"_s, u"Starting now on Sport One"_s}));
}

} // namespace
} // namespace zelv::test
