// Favourite channels as the program keeps them: pinned on an Xtream source's channels, kept
// through a manual re-sync that renames a stream, and read back by the next composition on the
// profile.

#include "program_library.h"

#include "library/live/live_pins.h"
#include "library/sources/source_sync_theme.h"
#include "storage/live/live_channel_db.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

class LivePinsProgram : public ProgramLibrary {
protected:
    void serve() override {
        ProgramLibrary::serve();
        xtream.setLiveStreams(streams(u"Sport One"_s));
    }

    // A News family of two copies and one sport channel whose name the provider may change.
    static std::string streams(const QString& sportName) {
        const QString json = uR"([{"stream_id":101,"name":"News HD","category_id":"1"},
                                  {"stream_id":102,"name":"News FHD","category_id":"1"},
                                  {"stream_id":201,"name":")"_s +
                             sportName + uR"(","category_id":"2"}])"_s;
        return json.toStdString();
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

    int dumpsWritten(const LogCapture& log, const QString& sourceId) {
        return int(log.messages(u"tv")
                       .filter(u"live dump merge (oop) source="_s + sourceId)
                       .filter(u"written=true"_s)
                       .size());
    }
};

TEST_F(LivePinsProgram, AFavouriteSurvivesAManualResyncAndTheNextStart) {
    LogCapture log;
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    ASSERT_EQ(dumpsWritten(log, x.id()), 1);
    const std::optional<MediaItem> sport = listed(x.id(), u"Sport"_s);
    const std::optional<MediaItem> news = listed(x.id(), u"News"_s);
    ASSERT_TRUE(sport && news);

    LivePins& pins = lib->live().pins();
    runTask(pins.toggleFavoriteChannel(*sport));
    runTask(pins.toggleFavoriteChannel(*news));
    const QStringList pinned = pins.favoriteChannelIds();
    ASSERT_EQ(pinned.size(), 2);
    EXPECT_EQ(pinned.last(), sport->id());

    // The provider renames the stream; the user syncs by hand and the worker loads it again.
    xtream.setLiveStreams(streams(u"Sport Prime"_s));
    runTask(lib->sync().syncSource(x.id(), true, u"manual"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    ASSERT_TRUE(spinUntil([&] { return dumpsWritten(log, x.id()) == 2; }))
        << log.messages(u"tv").join(u'\n').toStdString();
    EXPECT_EQ(pins.favoriteChannelIds(), pinned);
    QStringList titles;
    for (const MediaItem& c : pins.favoriteChannels())
        titles.append(c.title());
    EXPECT_EQ(titles, (QStringList{u"News"_s, u"Sport Prime"_s}));
    runTask(lib->dispose());
    lib.reset();

    // The next composition on the profile reads the pins back and finds their channels.
    start();
    LivePins& again = lib->live().pins();
    EXPECT_EQ(again.favoriteChannelIds(), pinned);
    titles.clear();
    for (const MediaItem& c : again.favoriteChannels())
        titles.append(c.title());
    EXPECT_EQ(titles, (QStringList{u"News"_s, u"Sport Prime"_s}));
    // Each copy of the pinned family reads as a favourite.
    const QList<MediaItem> copies = runTask(lib->liveDb().variantsForChannel(*news));
    ASSERT_EQ(copies.size(), 2);
    for (const MediaItem& copy : copies)
        EXPECT_TRUE(again.isFavoriteChannel(copy)) << copy.title().toStdString();
    EXPECT_TRUE(again.isFavoriteChannel(*listed(x.id(), u"Sport"_s)));
}

} // namespace
} // namespace zelv::test
