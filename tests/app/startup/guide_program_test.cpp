// The guide as the program runs it: a playlist that names two guides gets both into the
// profile's guide database after its sync with no further step, through the built program as
// the sync worker and in this process (ZELV_SYNC_INPROCESS=1); a guide that goes away keeps its
// programmes at the next manual sync.

#include "app/startup/guide_program_base.h"

#include "library/guide/library_epg.h"
#include "library/sources/source_sync_theme.h"
#include "storage/epg/epg_program_db.h"
#include "support/gzip_test.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QTimeZone>

namespace zelv::test {
namespace {

class GuideProgram : public GuideProgramBase {
protected:
    void serve() override {
        ProgramLibrary::serve();
        // Yesterday evening to tomorrow, around the injected clock.
        const int64_t from = clock.now().micros() / 1000 - 18 * 3600000LL;
        write(u"a.xml.gz"_s, gzip(hourlyGuideXml(u"one"_s, 40, from)));
        write(u"b.xml"_s, hourlyGuideXml(u"two"_s, 30, from));
        const QByteArray playlist = "#EXTM3U url-tvg=\"" + nginx->url(u"a.xml.gz"_s).toUtf8() + "," +
                                    nginx->url(u"b.xml"_s).toUtf8() + "\"\n" + QByteArray(kPlaylist).mid(8);
        write(u"list.m3u"_s, playlist);
    }
    int programmesOf(const QString& channel) {
        return int(
            runTask(lib->epgDb().programsForChannel(channel, 0, std::numeric_limits<int64_t>::max())).size());
    }
};

TEST_P(GuideProgram, APlaylistsGuidesLoadAfterItsSyncAndAGoneOneKeepsItsProgrammes) {
    LogCapture log;
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Home"_s, nginx->url(u"list.m3u"_s)));
    ASSERT_TRUE(guideSettles(m3u.id())) << log.messages(u"epg").join(u'\n').toStdString();
    EXPECT_EQ(runTask(lib->epgDb().listFeedUrls()),
              QSet<QString>({nginx->url(u"a.xml.gz"_s), nginx->url(u"b.xml"_s)}));
    EXPECT_EQ(programmesOf(u"one"_s), 40);
    EXPECT_EQ(programmesOf(u"two"_s), 30);
    EXPECT_EQ(lib->epg().epgDbProgramCount(), 70);
    EXPECT_EQ(lib->epg().epgDisplayNames().size(), 2);
    EXPECT_GT(lib->epg().epgRevision(), 0);

    // b goes away; a manual sync asks both servers again and keeps b's programmes.
    QFile::remove(nginx->root() + u"/b.xml"_s);
    log.clear();
    runTask(lib->sync().syncSource(m3u.id(), false, u"manual"_s));
    ASSERT_TRUE(guideSettles(m3u.id())) << log.messages(u"epg").join(u'\n').toStdString();
    EXPECT_EQ(programmesOf(u"one"_s), 40);
    EXPECT_EQ(programmesOf(u"two"_s), 30);
    const QStringList epg = log.messages(u"epg");
    if (GetParam()) {
        // In process the unchanged a answers 304 and is reused, not parsed.
        EXPECT_EQ(epg.filter(u"db load in"_s).filter(u"reused=1 parsed=0"_s).size(), 1)
            << epg.join(u'\n').toStdString();
        EXPECT_EQ(epg.filter(u"failedFeeds="_s + nginx->url(u"b.xml"_s)).size(), 1);
    } else {
        EXPECT_EQ(epg.filter(u"(oop) failedFeeds="_s + nginx->url(u"b.xml"_s)).size(), 1)
            << epg.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GuideProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InProcess") : std::string("Worker");
                         });

} // namespace
} // namespace zelv::test
