// Guide reminders as the program runs them: reminders set on programmes of a loaded guide show
// "Starting now on <channel>" through the notifier at their start on the injected clock, a
// cancelled one never shows, and the next start of the profile drops the past ones and waits
// for the rest again. Through the built program as the sync worker and in this process.

#include "app/startup/guide_program_base.h"

#include "library/guide/epg_reminders.h"
#include "library/guide/library_epg.h"
#include "services/app_services/epg_reminder_service.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

#include <QDateTime>
#include <QTimeZone>

namespace zelv::test {
namespace {

class GuideRemindProgram : public GuideProgramBase {
protected:
    void serve() override {
        ProgramLibrary::serve();
        // Hour 0 started an hour ago; Hour 1 starts now, Hour 2 in an hour …
        write(u"a.xml"_s, hourlyGuideXml(u"one"_s, 8, clock.now().millis() - 3600000, u"Hour "_s));
        write(u"list.m3u"_s,
              "#EXTM3U url-tvg=\"" + nginx->url(u"a.xml"_s).toUtf8() + "\"\n" + QByteArray(kPlaylist).mid(8));
    }
    QStringList remindedTitles() const {
        QStringList out;
        for (const EpgReminder& r : lib->epg().reminders().epgReminders())
            out.append(r.programTitle());
        return out;
    }
};

TEST_P(GuideRemindProgram, RemindersShowAtTheStartAndOutliveTheLibrary) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(guideSettles(m3u.id()));
    std::optional<MediaItem> one;
    QStringList seen;
    for (const MediaItem& c : runTask(lib->liveDb().channelsByEpgChannelIds({u"one"_s}))) {
        seen.append(c.title());
        if (c.title() == u"One"_s) one = c;
    }
    ASSERT_TRUE(one) << seen.join(u',').toStdString();
    const int64_t nowMs = clock.now().millis();
    const QList<EpgProgram> guide =
        runTask(lib->epgDb().programsForChannel(u"one"_s, nowMs + 1, nowMs + 5 * 3600000LL));
    const auto hour = [&](int n) {
        for (const EpgProgram& p : guide)
            if (p.title() == u"Hour "_s + QString::number(n)) return p;
        ADD_FAILURE() << "no Hour " << n;
        return EpgProgram();
    };

    EpgReminders& reminders = lib->epg().reminders();
    // Hour 1 starts now: too late for a reminder.
    EXPECT_FALSE(runTask(reminders.scheduleProgramReminder(*one, hour(1))));
    for (int n : {2, 3, 4})
        ASSERT_TRUE(runTask(reminders.scheduleProgramReminder(*one, hour(n))));
    runTask(reminders.cancelProgramReminder(*one, hour(3)));
    EXPECT_EQ(remindedTitles(), (QStringList{u"Hour 4"_s, u"Hour 2"_s}));

    timers.advance(std::chrono::minutes(59));
    EXPECT_TRUE(notifier->shown.isEmpty());
    timers.advance(std::chrono::minutes(1));
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(notifier->shown[0].summary, u"Hour 2"_s);
    EXPECT_EQ(notifier->shown[0].body, u"Starting now on One"_s);
    // The cancelled one never shows.
    timers.advance(std::chrono::minutes(61));
    EXPECT_EQ(notifier->shown.size(), 1);

    // The next start of the profile: Hour 2 is past and goes, Hour 4 waits again.
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(spinUntil([&] { return remindedTitles() == QStringList{u"Hour 4"_s}; }))
        << remindedTitles().join(u',').toStdString();
    QStringList stored;
    for (const EpgReminder& r : runTask(lib->store().loadEpgReminders()))
        stored.append(r.programTitle());
    EXPECT_EQ(stored, QStringList{u"Hour 4"_s});
    ASSERT_EQ(lib->reminders().pending().size(), 1);
    timers.advance(std::chrono::minutes(59));
    ASSERT_EQ(notifier->shown.size(), 2);
    EXPECT_EQ(notifier->shown[1].summary, u"Hour 4"_s);
    EXPECT_EQ(notifier->bodies(), (QStringList{u"Starting now on One"_s, u"Starting now on One"_s}));
}

INSTANTIATE_TEST_SUITE_P(Modes, GuideRemindProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InProcess") : std::string("Worker");
                         });

} // namespace
} // namespace zelv::test
