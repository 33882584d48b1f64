// A channel's guide as the program serves it: once a playlist's sync has loaded its guides into
// the database, a channel's guide and its lookups answer from the database (no guide held in
// memory); an Xtream channel without a guide of its own gets its server's short guide. With the
// built program as the sync worker and in this process (ZELV_SYNC_INPROCESS=1).

#include "app/startup/guide_program_base.h"

#include "library/guide/epg_guides.h"
#include "library/guide/library_epg.h"
#include "library/live/live_pages.h"
#include "support/gzip_test.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QTimeZone>

namespace zelv::test {
namespace {

QString titleOf(const std::optional<EpgProgram>& p) {
    return p ? p->title() : u"-"_s;
}

class GuideGuidesProgram : public GuideProgramBase {
protected:
    void serve() override {
        ProgramLibrary::serve();
        // From yesterday evening on, hour by hour, around the injected clock.
        const int64_t from = nowMs() - 18 * 3600000LL;
        write(u"a.xml.gz"_s, gzip(hourlyGuideXml(u"one"_s, 40, from)));
        write(u"b.xml"_s, hourlyGuideXml(u"two"_s, 30, from));
        const QByteArray playlist = "#EXTM3U url-tvg=\"" + nginx->url(u"a.xml.gz"_s).toUtf8() + "," +
                                    nginx->url(u"b.xml"_s).toUtf8() + "\"\n" + QByteArray(kPlaylist).mid(8);
        write(u"list.m3u"_s, playlist);
        // The server's own short guide: before, around and after now.
        const int64_t s = nowMs() / 1000;
        xtream.setShortEpg(
            QStringLiteral(R"({"epg_listings":[)"
                           R"({"start_timestamp":%1,"stop_timestamp":%2,"title":"Early news"},)"
                           R"({"start_timestamp":%2,"stop_timestamp":%3,"title":"Noon news"},)"
                           R"({"start_timestamp":%3,"stop_timestamp":%4,"title":"Late news"}]})")
                .arg(s - 7200)
                .arg(s - 1800)
                .arg(s + 1800)
                .arg(s + 5400)
                .toStdString());
    }
    int64_t nowMs() const { return clock.now().micros() / 1000; }

    std::optional<MediaItem> liveChannel(const std::function<bool(const MediaItem&)>& match) {
        for (const MediaItem& c : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
            if (match(c)) return c;
        return std::nullopt;
    }
    std::optional<MediaItem> guideChannel(const QString& epgId) {
        return liveChannel([&](const MediaItem& c) { return c.epgChannelId() == epgId; });
    }
};

TEST_P(GuideGuidesProgram, AChannelsGuideAndLookupsAnswerFromTheDatabase) {
    LogCapture log;
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(guideSettles(m3u.id())) << log.messages(u"epg").join(u'\n').toStdString();
    ASSERT_TRUE(lib->epg().useEpgDb());
    const std::optional<MediaItem> one = guideChannel(u"one"_s);
    const std::optional<MediaItem> two = guideChannel(u"two"_s);
    ASSERT_TRUE(one && two);

    EpgGuides& guides = lib->epg().guides();
    EXPECT_EQ(runTask(guides.fetchChannelGuide(*one)).size(), 40);
    EXPECT_EQ(runTask(guides.fetchChannelGuide(*two)).size(), 30);
    EXPECT_TRUE(lib->epg().epgPrograms().isEmpty());
    EXPECT_EQ(titleOf(guides.programAt(*one, clock.now())), u"one 18"_s);
    EXPECT_EQ(titleOf(guides.nextProgramFor(*one)), u"one 19"_s);
    EXPECT_EQ(titleOf(guides.programAt(*two, clock.now().addSeconds(-3600))), u"two 17"_s);
    EXPECT_EQ(guides.epgDisplayNameFor(*one), u"one"_s);
    // The live screens read the same answers.
    EXPECT_EQ(titleOf(lib->live().programmes().nowPlayingFor(*one)), u"one 18"_s);
}

TEST_P(GuideGuidesProgram, AnXtreamChannelGetsItsServersShortGuide) {
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    const std::optional<MediaItem> news =
        liveChannel([](const MediaItem& c) { return c.streamId() == u"101"_s; });
    ASSERT_TRUE(news);

    EpgGuides& guides = lib->epg().guides();
    EXPECT_EQ(runTask(guides.fetchChannelGuide(*news)).size(), 3);
    EXPECT_EQ(titleOf(guides.nowPlayingFor(*news)), u"Noon news"_s);
    EXPECT_EQ(titleOf(guides.nextProgramFor(*news)), u"Late news"_s);
    EXPECT_EQ(titleOf(guides.previousProgramFor(*news)), u"Early news"_s);
    // Asked once: the answer is kept for the channel.
    EXPECT_EQ(runTask(guides.fetchChannelGuide(*news)).size(), 3);
    EXPECT_EQ(xtream.requests("get_short_epg"), 1);
    EXPECT_EQ(xtream.requests("get_simple_data_table"), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, GuideGuidesProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InProcess") : std::string("Worker");
                         });

} // namespace
} // namespace zelv::test
