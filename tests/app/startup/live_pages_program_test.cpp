// Live pages through the library as the program builds it: an Xtream server's live catalogue,
// filled by the worker program, is counted by group and paged one entry per quality family; a
// playlist of 100,000 channels synced from nginx pages from its first channel.

#include "app/startup/program_library.h"
#include "library/live/live_categories.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "storage/live/live_channel_db.h"

#include <string>

namespace zelv::test {
namespace {

// Distinct names of vowels only: no quality tag or number can make two of them one family.
QString plainName(int i) {
    static const QString vowels = u"aeiou"_s;
    QString name = u"Ch "_s;
    for (int n = i + 1; n > 0; n /= 5)
        name.append(vowels.at(n % 5));
    return name;
}

// Three live categories, 30 streams: a News family of three qualities, an archived channel.
class LivePagesXtreamProgram : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"},
                                     {"category_id":"3","category_name":"Kids"}])");
        std::string streams = R"([{"stream_id":1,"name":"News HD","category_id":"1"},
                                  {"stream_id":2,"name":"News FHD","category_id":"1"},
                                  {"stream_id":3,"name":"News 4K","category_id":"1"},
                                  {"stream_id":4,"name":"Replay","category_id":"2",
                                   "tv_archive":1,"tv_archive_duration":"5"})";
        for (int i = 5; i <= 30; ++i) {
            const char* category = i <= 12 ? "1" : i <= 22 ? "2" : "3";
            streams += R"(,{"stream_id":)" + std::to_string(i) + R"(,"name":")" + plainName(i).toStdString() +
                       R"(","category_id":")" + category + R"("})";
        }
        xtream.setLiveStreams(streams + "]");
    }
};

TEST_F(LivePagesXtreamProgram, TheFilledCatalogueIsCountedAndPagedByFamily) {
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    ASSERT_TRUE(lib->live().hasLiveDb());

    // News lists its family once: 3 copies and 8 more channels are 9 entries.
    EXPECT_EQ(runTask(lib->live().categories().liveGroupCounts()),
              (QList<LiveGroupCount>{{8, u"Kids"_s}, {9, u"News"_s}, {11, u"Sport"_s}}));

    const QList<MediaItem> page = runTask(lib->live().pages().pageLiveChannels({.limit = 50}));
    EXPECT_EQ(page.size(), 28);
    LiveFamilies& families = lib->live().families();
    QStringList news;
    for (const MediaItem& e : page) {
        if (e.group() != u"News"_s || !e.title().startsWith(u"News"_s)) continue;
        news.append(e.title());
        EXPECT_EQ(families.liveVariantCount(e), 3);
    }
    EXPECT_EQ(news, QStringList{u"News"_s});
    const auto replay =
        std::find_if(page.cbegin(), page.cend(), [](const MediaItem& e) { return e.title() == u"Replay"_s; });
    ASSERT_NE(replay, page.cend());
    EXPECT_EQ(families.liveFamilyCatchupDays(*replay), 5);

    // The catch-up filter keeps the archived channel alone; the pages go on at offset 25.
    EXPECT_EQ(runTask(lib->live().pages().pageLiveChannels({.catchupOnly = true})).size(), 1);
    EXPECT_EQ(runTask(lib->live().pages().pageLiveChannels({.limit = 25, .offset = 25})).size(), 3);
}

// A playlist of 100,000 channels in 100 groups.
class LivePagesM3uProgram : public ProgramLibrary {
protected:
    static constexpr int kChannels = 100000;
    void serve() override {
        ProgramLibrary::serve();
        QFile playlist(nginx->root() + u"/big.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < kChannels; ++i) {
            text += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"Group " +
                    plainName(i / 1000).toUtf8() + "\"," + plainName(i).toUtf8() + "\nhttp://a.test/live/" +
                    QByteArray::number(i) + ".ts\n";
        }
        playlist.write(text);
    }
};

TEST_F(LivePagesM3uProgram, AHundredThousandChannelsPageFromTheFirst) {
    start();
    const IptvSource m3u = runTask(lib->sources().addM3uSource(u"Big"_s, nginx->url(u"big.m3u"_s)));
    ASSERT_TRUE(spinUntil([&] { return synced(m3u.id()); }));
    ASSERT_TRUE(lib->live().hasLiveDb());
    EXPECT_EQ(runTask(lib->liveDb().countChannels(m3u.id())), kChannels);

    QStringList expected;
    for (int i = 0; i < 50; ++i)
        expected.append(plainName(i));
    QStringList first;
    for (const MediaItem& e : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
        first.append(e.title());
    EXPECT_EQ(first, expected);
    QStringList last;
    for (const MediaItem& e :
         runTask(lib->live().pages().pageLiveChannels({.limit = 50, .offset = kChannels - 2})))
        last.append(e.title());
    EXPECT_EQ(last, (QStringList{plainName(kChannels - 2), plainName(kChannels - 1)}));
    const QList<LiveGroupCount> counts = runTask(lib->live().categories().liveGroupCounts());
    EXPECT_EQ(counts.size(), kChannels / 1000);
    for (const LiveGroupCount& c : counts)
        EXPECT_EQ(c.count, 1000) << c.name.toStdString();
}

} // namespace
} // namespace zelv::test
