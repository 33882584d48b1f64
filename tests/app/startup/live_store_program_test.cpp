// The live categories of an Xtream account through the program's library and its stored
// parental lock: with a PIN set and one category hidden, the locked library leaves that
// category's channels out of the first page, the group counts and names, and so does the next
// composition of the profile from its very first read.

#include "app/startup/program_library.h"
#include "library/live/live_pages.h"
#include "services/app_services/parental_lock_provider.h"

#include <string>

namespace zelv::test {
namespace {

class ProgramLiveStore : public ProgramLibrary {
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

    // Group name -> listings, as the live TV tab reads them.
    QMap<QString, int64_t> counts() {
        QMap<QString, int64_t> out;
        for (const LiveGroupCount& g : runTask(lib->live().categories().liveGroupCounts()))
            out.insert(g.name, g.count);
        return out;
    }
    // How many entries of the first page of 50 belong to each group.
    QMap<QString, int64_t> pageGroups() {
        QMap<QString, int64_t> out;
        for (const MediaItem& item : runTask(lib->live().pages().pageLiveChannels({.limit = 50})))
            ++out[item.group().value_or(QString())];
        return out;
    }
    QStringList categoryNames() {
        QStringList names;
        for (const IptvCategory& c : lib->live().categories().liveCategories())
            names.append(c.name());
        return names;
    }
};

TEST_F(ProgramLiveStore, AHiddenCategoryLeavesTheCountsOfTheLockedLibrary) {
    start();
    const IptvSource x = runTask(
        lib->sources().addXtreamSource(xtream.baseUrl(), std::nullopt, u"Xtream"_s, u"alice"_s, u"s3cret"_s));
    ASSERT_TRUE(settleLiveFill(x.id()));
    ASSERT_TRUE(lib->live().hasLiveDb());
    // One listing per family: the three copies of News are one.
    const QMap<QString, int64_t> open{{u"News"_s, 1}, {u"Replay"_s, 1}, {u"Sport"_s, 26}};
    EXPECT_EQ(counts(), open);
    EXPECT_EQ(pageGroups(), open);
    EXPECT_EQ(runTask(lib->live().categories().liveGroupNames()),
              (QStringList{u"News"_s, u"Replay"_s, u"Sport"_s}));

    // The profile's own lock: a PIN, the Sport category hidden, locked.
    ParentalLockProvider& lock = *lib->sources().parentalLock;
    ASSERT_TRUE(lock.loaded());
    runTask(lock.setPin(u"1234"_s));
    for (const IptvCategory& c : lib->live().categories().liveCategories())
        if (c.name() == u"Sport") runTask(lock.toggleHiddenLiveCategory(c));
    EXPECT_EQ(counts(), open); // open while the PIN was just entered
    lock.lockSession();
    lib->live().categories().invalidateParentalLiveCaches();
    const QMap<QString, int64_t> locked{{u"News"_s, 1}, {u"Replay"_s, 1}};
    EXPECT_EQ(counts(), locked);
    EXPECT_EQ(pageGroups(), locked);
    EXPECT_EQ(runTask(lib->live().categories().liveGroupNames()), (QStringList{u"News"_s, u"Replay"_s}));
    EXPECT_EQ(categoryNames(), (QStringList{u"News"_s, u"Replay"_s}));

    // The next start of the profile reads the stored lock before anything else: locked.
    runTask(lib->dispose());
    lib.reset();
    start();
    ASSERT_TRUE(lib->live().hasLiveDb());
    EXPECT_EQ(counts(), locked);
    EXPECT_EQ(pageGroups(), locked);
    EXPECT_EQ(runTask(lib->live().categories().liveGroupNames()), (QStringList{u"News"_s, u"Replay"_s}));
    EXPECT_EQ(categoryNames(), (QStringList{u"News"_s, u"Replay"_s}));
    // Unlocked, the category is back.
    EXPECT_TRUE(runTask(lib->sources().parentalLock->unlock(u"1234"_s)));
    EXPECT_EQ(counts(), open);
}

} // namespace
} // namespace zelv::test
