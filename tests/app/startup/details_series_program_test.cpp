// A series through the program's library: two Xtream accounts on their own servers both carry
// series 42. The first one's seasons load from its server; the episode's stored play address
// carries no credentials; the address the sources theme resolves plays the file with the
// account's own credentials; the other account's server is never asked.

#include "app/startup/program_library.h"
#include "foundation/network/http_client.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"

#include <QProcess>
#include <QStandardPaths>

#include <string>

namespace zelv::test {
namespace {

// Two seasons of three episodes; episode ids are <season><episode> after the series id.
std::string seriesInfo42() {
    std::string episodes;
    for (int s = 1; s <= 2; ++s) {
        episodes += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + "\":[";
        for (int e = 1; e <= 3; ++e)
            episodes += (e > 1 ? "," : "") + std::string(R"({"id":"42)") + std::to_string(s) +
                        std::to_string(e) + R"(","episode_num":)" + std::to_string(e) + R"(,"title":"S)" +
                        std::to_string(s) + "E" + std::to_string(e) + R"(","container_extension":"mkv"})";
        episodes += "]";
    }
    return R"({"info":{"name":"Forty-Two","plot":"A show"},"episodes":{)" + episodes + "}}";
}

class ProgramSeries : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
        xtream.setSeriesInfo("42", seriesInfo42());
        other.setAccount("bob", "b0b pass");
        other.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
        other.setLiveStreams(R"([{"stream_id":301,"name":"Other News","category_id":"1"}])");
        other.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
        other.setSeriesInfo("42", seriesInfo42());
    }

    // Two seconds of test picture, made by ffmpeg in the test's folder; empty when it failed.
    QByteArray makeClip() {
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
        if (ffmpeg.isEmpty()) return {};
        const QString path = m_clipDir.filePath(u"clip.mkv"_s);
        QProcess p;
        p.start(ffmpeg, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                         u"testsrc=duration=2:size=160x120:rate=10"_s, u"-c:v"_s, u"mpeg4"_s, u"-y"_s, path});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    FakeXtreamServer other;
    QTemporaryDir m_clipDir;
};

TEST_F(ProgramSeries, EpisodesPlayWithTheirOwnAccountOnly) {
    const QByteArray clip = makeClip();
    if (clip.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    xtream.setMedia("series", "4223", clip.toStdString());
    other.setMedia("series", "4223", clip.toStdString());

    start();
    SourceAddOptions add;
    add.vodEnabled = false;
    add.epgEnabled = false;
    const IptvSource a = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"A"_s, u"alice"_s, u"s3cret"_s, add));
    ASSERT_TRUE(settleLiveFill(a.id()));
    const IptvSource b = runTask(
        lib->sources().addXtreamSource(other.baseUrl(), std::nullopt, u"B"_s, u"bob"_s, u"b0b pass"_s, add));
    ASSERT_TRUE(settleLiveFill(b.id()));
    xtream.resetCounts();
    other.resetCounts();

    MediaItem::Data d;
    d.id = u"series-42"_s;
    d.title = u"Forty-Two"_s;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = a.id();
    d.streamId = u"42"_s;
    d.seriesId = u"42"_s;
    const MediaItem series(std::move(d));
    const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(series));
    ASSERT_EQ(info.seasons().size(), 2);
    for (const SeriesSeason& s : info.seasons())
        EXPECT_EQ(s.episodes().size(), 3);
    const std::optional<SeriesEpisode> episode = info.episodeAt(2, 3);
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->id(), u"4223");
    EXPECT_EQ(episode->containerExtension(), u"mkv");

    // The item keeps the address without the account; play time puts the account back.
    const std::optional<MediaItem> item = lib->details().episodes().episodeMediaItem(*episode, series);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->playUrl().contains(u"alice"_s)) << item->playUrl().toStdString();
    EXPECT_FALSE(item->playUrl().contains(u"s3cret"_s));
    const QString playUrl = lib->sources().resolveXtreamStreamUrl(*item);
    ASSERT_TRUE(playUrl.startsWith(xtream.baseUrl())) << playUrl.toStdString();
    const HttpFullResponse media =
        runTask(sendAndRead(lib->iptvHttp(), HttpRequest::get(QUrl(playUrl)), 64LL << 20));
    EXPECT_EQ(media.head.statusCode, 200);
    EXPECT_TRUE(media.body == clip) << "the file is served byte for byte";

    const auto seen = xtream.seenRequests();
    ASSERT_FALSE(seen.empty());
    for (const FakeXtreamServer::SeenRequest& r : seen) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.username, "alice");
        EXPECT_EQ(r.password, "s3cret");
    }
    EXPECT_EQ(xtream.mediaRequests(), 1);
    EXPECT_EQ(xtream.requests("get_series_info"), 1);
    EXPECT_TRUE(other.seenRequests().empty()) << "the other account's server is never asked";
}

} // namespace
} // namespace zelv::test
