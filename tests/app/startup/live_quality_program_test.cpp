// An Xtream account's live channels through the program's library: its categories come with the
// login, the worker's whole-catalogue job fills them after the home reveal, and a channel offered
// in three qualities plays the copy the display, the saved choice or this run's choice asks for.

#include "app/startup/program_library.h"
#include "library/live/live_families.h"
#include "storage/live/live_channel_db.h"
#include "support/log_capture.h"

#include <string>

namespace zelv::test {
namespace {

class ProgramLiveQuality : public ProgramLibrary {
protected:
    void serve() override {
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"},
                                     {"category_id":"3","category_name":"Replay"}])");
        std::string streams = R"([{"stream_id":1,"name":"News HD","category_id":"1"},
                                  {"stream_id":2,"name":"News FHD","category_id":"1"},
                                  {"stream_id":3,"name":"News 4K","category_id":"1"},
                                  {"stream_id":4,"name":"Archive One","category_id":"3",
                                   "tv_archive":1,"tv_archive_duration":3})";
        for (int i = 0; i < 26; ++i)
            streams += ",{\"stream_id\":" + std::to_string(100 + i) + ",\"name\":\"Sport " +
                       std::to_string(i) + "\",\"category_id\":\"2\"}";
        xtream.setLiveStreams(streams + "]");
        xtream.setVodCategories("[]");
        xtream.setSeriesCategories("[]");
    }

    // The database's listing (one per family) whose title starts so.
    MediaItem listed(const QString& sourceId, const QString& titleStart) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = 100;
        QStringList titles;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q))) {
            if (e.item.title().startsWith(titleStart)) return e.item;
            titles.append(e.item.title());
        }
        ADD_FAILURE() << "not listed: " << titleStart.toStdString() << " in "
                      << titles.join(u", ").toStdString();
        return MediaItem();
    }
};

TEST_F(ProgramLiveQuality, TheWorkerFillsTheChannelsAndTheChosenCopyPlays) {
    supportsUhd = [] { return false; };
    LogCapture log;
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    // The sync stored the account's live categories.
    EXPECT_EQ(categoriesOf(x.id()), 3);
    EXPECT_FALSE(log.messages(u"tv")
                     .filter(u"live dump merge (oop) source="_s + x.id() + u" channels=30 written=true"_s)
                     .isEmpty())
        << log.messages(u"tv").join(u'\n').toStdString();
    EXPECT_EQ(record(x.id()).channelCount(), 30);

    LiveFamilies& families = lib->live().families();
    const MediaItem news = listed(x.id(), u"News"_s);
    const QList<MediaItem> variants = runTask(families.qualityVariantsForAsync(news));
    QStringList titles;
    for (const MediaItem& v : variants)
        titles.append(v.title());
    EXPECT_EQ(titles, (QStringList{u"News 4K"_s, u"News FHD"_s, u"News HD"_s}));
    const auto variant = [&](const QString& title) {
        for (const MediaItem& v : variants)
            if (v.title() == title) return v;
        return MediaItem();
    };

    // Nothing chosen: the best copy the display shows (the 4K one is skipped).
    EXPECT_EQ(runTask(families.resolveLiveChannelAsync(news)).title(), u"News FHD"_s);
    // The saved choice wins over the display's best ...
    runTask(families.setPreferredLiveQuality(variant(u"News HD"_s)));
    EXPECT_EQ(runTask(families.resolveLiveChannelAsync(variant(u"News FHD"_s))).title(), u"News HD"_s);
    // ... and this run's choice over the saved one, even beyond what the display shows.
    runTask(families.setSessionLiveQuality(variant(u"News 4K"_s)));
    EXPECT_EQ(runTask(families.resolveLiveChannelAsync(news)).title(), u"News 4K"_s);

    // A channel alone is its own family.
    const MediaItem archive = listed(x.id(), u"Archive One"_s);
    EXPECT_EQ(runTask(families.resolveLiveChannelAsync(archive)).id(), archive.id());
}

} // namespace
} // namespace zelv::test
