// Catch-up as the program runs it: an Xtream server's channel with a 3-day archive and a guide
// id of the playlist's guide replays yesterday's programme from the server's archive once both
// sources synced and the guide loaded, through the built program as the sync worker and in this
// process (ZELV_SYNC_INPROCESS=1); the playlist's own channel of the same guide gets no item.

#include "app/startup/guide_program_base.h"

#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "models/downloads/catchup_air_date.h"
#include "models/downloads/download_sizes.h"
#include "services/downloads/download_manager.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "support/gzip_test.h"
#include "support/log_capture.h"
#include "ui/widgets/epg_program_sheet_state.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

namespace zelv::test {
namespace {

constexpr int64_t kHourMs = 3600000;

class GuideCatchupProgram : public GuideProgramBase {
protected:
    void serve() override {
        ProgramLibrary::serve();
        // From the day before yesterday to tomorrow, on the hour, around the injected clock.
        const int64_t nowMs = clock.now().millis();
        guideFromMs = nowMs - nowMs % kHourMs - 36 * kHourMs;
        write(u"a.xml.gz"_s, gzip(hourlyGuideXml(u"one"_s, 60, guideFromMs)));
        write(u"list.m3u"_s, "#EXTM3U url-tvg=\"" + nginx->url(u"a.xml.gz"_s).toUtf8() + "\"\n" +
                                 QByteArray(kPlaylist).mid(8));
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1","epg_channel_id":"one",
                                   "tv_archive":1,"tv_archive_duration":3},
                                  {"stream_id":201,"name":"Sport One","category_id":"2"}])");
    }

    std::optional<MediaItem> listed(const QString& sourceId, const QString& group) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.groupName = group;
        q.limit = 10;
        const QList<LiveListingEntry> page = runTask(lib->liveDb().pageListings(q));
        if (page.isEmpty()) return std::nullopt;
        return page.first().item;
    }

    int64_t guideFromMs = 0;
};

TEST_P(GuideCatchupProgram, YesterdaysProgrammeReplaysFromTheXtreamArchive) {
    LogCapture log;
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(settleGuide(m3u.id())) << log.messages(u"epg").join(u'\n').toStdString();
    SourceAddOptions guided;
    guided.epgUrl = nginx->url(u"a.xml.gz"_s);
    const IptvSource x = runTask(lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s,
                                                                u"alice"_s, u"s3cret"_s, guided));
    ASSERT_TRUE(settleLiveFill(x.id())) << log.messages(u"tv").join(u'\n').toStdString();
    ASSERT_TRUE(
        spinUntil([&] { return !lib->epg().mergedGuideReloadInFlight() && !lib->epg().reloadPending(); }));
    ASSERT_GT(lib->epg().epgDbProgramCount(), 0);

    const std::optional<MediaItem> news = listed(x.id(), u"News"_s);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->catchupDays(), 3);
    EXPECT_EQ(news->epgChannelId(), u"one"_s);

    // Yesterday, half past this hour: the programme of the guide database.
    const DateTime yesterday = clock.now().addSeconds(-24 * 3600 + 1800);
    const QList<EpgProgram> rows =
        runTask(lib->epgDb().programsForChannel(u"one"_s, yesterday.millis(), yesterday.millis() + 1));
    ASSERT_EQ(rows.size(), 1);
    const EpgProgram show = rows.first();
    ASSERT_TRUE(show.isAiringAt(yesterday));

    LibraryCatchup& catchup = lib->epg().catchup();
    const std::optional<MediaItem> item = runTask(catchup.catchupItemAsync(*news, show));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id(), u"dvr-101-"_s + QString::number(show.start().millis()));
    EXPECT_EQ(item->title(), show.title() + u" (Catchup)"_s);
    EXPECT_EQ(item->subtitle(), news->title());
    EXPECT_EQ(item->duration(), Duration(std::chrono::hours(1)));
    EXPECT_TRUE(item->playUrl().startsWith(xtream.baseUrl() + u"/streaming/timeshift.php?username=alice"_s))
        << item->playUrl().toStdString();
    EXPECT_TRUE(item->playUrl().contains(u"&stream=101&"_s)) << item->playUrl().toStdString();
    EXPECT_TRUE(catchup.isCatchupAvailable(*item));
    const QStringList urls = catchup.timeshiftUrlsFor(*news, std::chrono::hours(1), show.start());
    ASSERT_FALSE(urls.isEmpty());
    EXPECT_TRUE(urls.first().startsWith(xtream.baseUrl() + u"/timeshift/alice/s3cret/60/"_s))
        << urls.first().toStdString();
    // Nothing logged names the account's password.
    for (const CapturedLine& line : log.lines)
        EXPECT_FALSE(line.message.contains(u"s3cret"_s)) << line.message.toStdString();

    // Once the channel's guide is read, the clip's programme is found again from the clip alone,
    // and history's time-shift position in it is that programme's item.
    runTask(lib->epg().guides().fetchChannelGuide(*news));
    const std::optional<EpgProgram> again = catchup.programForCatchup(*item);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title(), show.title());
    EXPECT_EQ(again->start(), show.start());
    const std::optional<MediaItem> position = catchup.catchupHistoryItem(*news, yesterday, 0.25);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->id(), item->id());
    EXPECT_EQ(position->progress(), 0.25);
    EXPECT_EQ(position->duration(), Duration(std::chrono::hours(1)));
    // The archive is on 127.0.0.1, which downloads refuse by default: nothing is queued.
    EXPECT_FALSE(runTask(catchup.enqueueCatchupDownloadForClip(*item)));
    EXPECT_TRUE(lib->downloadManager().tasks().isEmpty());

    // Allowed, the programme sheet's "Download for offline" records the programme from the
    // archive with the settings' pads (5 before, 10 after): 75 minutes of the timeshift stream.
    DownloadNetworkSettings::install({.allowLoopbackHosts = true});
    {
        EpgProgramSheetState sheet;
        sheet.setLibrary(lib.get());
        sheet.show(*news, show, {}, {});
        sheet.act(u"download"_s);
        EXPECT_FALSE(sheet.isOpen());
        // The pads are asked first, the settings' 5 and 10 minutes offered.
        DvrPadDialogState* pads = sheet.padDialog();
        ASSERT_NE(pads, nullptr);
        EXPECT_EQ(pads->padBefore(), 5);
        EXPECT_EQ(pads->padAfter(), 10);
        EXPECT_EQ(pads->estimate(), u"About 75 min with padding"_s);
        EXPECT_TRUE(lib->downloadManager().tasks().isEmpty()) << "nothing before the answer";
        pads->download();
        EXPECT_EQ(sheet.padDialog(), nullptr);
        ASSERT_TRUE(spinUntil([&] { return !lib->downloadManager().tasks().isEmpty(); }));
    }
    const DownloadTask recording = lib->downloadManager().tasks().first();
    EXPECT_TRUE(recording.remoteUrl.startsWith(xtream.baseUrl() + u"/streaming/timeshift.php?"_s))
        << recording.remoteUrl.toStdString();
    EXPECT_TRUE(recording.remoteUrl.contains(u"&stream=101&"_s)) << recording.remoteUrl.toStdString();
    EXPECT_TRUE(recording.remoteUrl.endsWith(u"&duration=75"_s)) << recording.remoteUrl.toStdString();
    EXPECT_EQ(recording.item.duration(), Duration(std::chrono::minutes(75)));
    EXPECT_EQ(guessDownloadExtension(recording.remoteUrl), u".ts"_s);
    // Its offline copy says when the programme aired (read from its id), once.
    const std::optional<QString> aired = catchupAirDateLabelOf(recording.item);
    ASSERT_TRUE(aired);
    EXPECT_EQ(*aired, formatCatchupAirDate(show.start()));
    const MediaItem copy = recording.asLocalItem();
    EXPECT_EQ(copy.releaseDate(), aired);
    EXPECT_EQ(copy.subtitle().value_or(QString()).count(*aired), 1) << copy.subtitle()->toStdString();
    // The task list on disk keeps the recording without the account: its address is built again
    // from the source when the task is queued.
    // It is written on the downloads' file thread, a moment after the task is queued.
    QByteArray stored;
    ASSERT_TRUE(spinUntil([&] {
        QFile tasks(lib->profileFolder() + u"/downloads/.tasks.json"_s);
        stored = tasks.open(QIODevice::ReadOnly) ? tasks.readAll() : QByteArray();
        return stored.contains(recording.id.toUtf8());
    })) << "the task list on disk never named the recording";
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("username=alice")) << stored.toStdString();
    DownloadNetworkSettings::restoreDefaults();

    // The playlist's channel of the same guide has no archive.
    const std::optional<MediaItem> one = listed(m3u.id(), u"News"_s);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->epgChannelId(), u"one"_s);
    EXPECT_FALSE(runTask(catchup.catchupItemAsync(*one, show)));
    EXPECT_FALSE(catchup.catchupItem(*one, show));
    EXPECT_TRUE(catchup.timeshiftUrlsFor(*one, std::chrono::hours(1), show.start()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, GuideCatchupProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InProcess") : std::string("Worker");
                         });

} // namespace
} // namespace zelv::test
