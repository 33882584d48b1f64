/*
 * Checks the stored form of the home screen: a snapshot of several shelves, a watch-live flag and
 * an order of content types, written as JSON and read back leniently. Decoding gives no snapshot
 * for broken text, a root that is not an object or too new a version; other damage costs just the
 * field or item concerned. The later tests cover filtering with whereItems, which leaves untouched
 * shelves shared, and contentStamp, a number by which two snapshots can be compared. Items come
 * from item() and items(), whose fields follow from the id.
 */
#include "models/home_shelf_snapshot.h"

#include "base/json.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Title and URL are derived from the id, so two calls with the same arguments give items of equal
// content. The expected JSON and the "equal content" stamp case depend on that.
MediaItem item(const QString& id, double progress = 0, MediaKind kind = MediaKind::vod) {
    MediaItem::Data d;
    d.id = id;
    d.title = u"Title "_s + id;
    d.playUrl = u"http://h/"_s + id;
    d.kind = kind;
    d.origin = MediaOrigin::iptvM3u;
    d.progress = progress;
    return MediaItem(std::move(d));
}

// Ids count from zero: prefix "x" with n = 30 gives x0 to x29, so the 25th item is x24.
QList<MediaItem> items(const QString& prefix, int n, MediaKind kind = MediaKind::vod) {
    QList<MediaItem> out;
    for (int i = 0; i < n; ++i)
        out.append(item(prefix + QString::number(i), 0, kind));
    return out;
}

QStringList ids(const QList<MediaItem>& list) {
    QStringList out;
    for (const MediaItem& i : list)
        out.append(i.id());
    return out;
}

std::optional<HomeShelfSnapshot> decode(const std::string& json) {
    return HomeShelfSnapshot::tryDecodeText(json);
}

// Builds a new snapshot on each call. Several shelves are left empty on purpose, so that the JSON
// test sees them written as [], and the 123 milliseconds show that the fraction of a second is
// kept.
HomeShelfSnapshot sample() {
    return HomeShelfSnapshot(
        {.savedAt = DateTime::utc(2024, 5, 1, 10, 20, 30, 123),
         .continueWatching = {item(u"c1"_s, 0.5)},
         .movies = {item(u"m1"_s), item(u"m2"_s)},
         .recentLive = {item(u"l1"_s, 0, MediaKind::live)},
         .watchLive = true,
         .typeOrder = {HomeContentType::movies, HomeContentType::live, HomeContentType::series}});
}

} // namespace

TEST(HomeShelfSnapshot, JsonFormAndRoundTrip) {
    const HomeShelfSnapshot s = sample();
    const std::string json = s.toJson();
    // The items are written with their own toSyncJson, so this pins the frame around them (key
    // names, key order, empty shelves) and leaves the item format to other tests.
    const std::string expected =
        R"({"v":1,"savedAt":"2024-05-01T10:20:30.123Z","continue":[)" + item(u"c1"_s, 0.5).toSyncJson() +
        R"(],"watching":[],"movies":[)" + item(u"m1"_s).toSyncJson() + "," + item(u"m2"_s).toSyncJson() +
        R"(],"series":[],"forYou":[],"myList":[],"trending":[],"popular":[],"recentLive":[)" +
        item(u"l1"_s, 0, MediaKind::live).toSyncJson() +
        R"(],"watchLive":true,"typeOrder":["movies","live","series"]})";
    EXPECT_EQ(json, expected);

    const auto back = decode(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->savedAt(), s.savedAt());
    EXPECT_TRUE(back->savedAt().isUtc());
    EXPECT_EQ(ids(back->movies()), (QStringList{u"m1"_s, u"m2"_s}));
    EXPECT_DOUBLE_EQ(back->continueWatching().at(0).progress(), 0.5);
    EXPECT_EQ(back->recentLive().at(0).kind(), MediaKind::live);
    EXPECT_TRUE(back->watchLive());
    EXPECT_EQ(back->typeOrder(), s.typeOrder());
    EXPECT_EQ(back->toJson(), json);
    // The stamp survives storage, so a snapshot read from disk can be compared with one just
    // built.
    EXPECT_EQ(back->contentStamp(), s.contentStamp());
}

TEST(HomeShelfSnapshot, EmptyTypeOrderIsNotWritten) {
    const HomeShelfSnapshot s({.savedAt = DateTime::local(2024, 5, 1, 12, 0)});
    const std::string json = s.toJson();
    EXPECT_EQ(json.find("typeOrder"), std::string::npos);
    EXPECT_NE(json.find(R"("watchLive":false)"), std::string::npos);
    // Just the closing Z is matched, because the hour depends on the zone of the machine that runs
    // the test.
    EXPECT_NE(json.find(R"(Z","continue":[])"), std::string::npos); // converted to UTC
}

TEST(HomeShelfSnapshot, VersionRule) {
    struct Case {
        const char* v; // JSON text of "v", or nullptr for no key
        bool decodes;
    };
    // Only a number written as an integer counts as a version, and it is refused from 2 upwards.
    // So 2 fails while 2.0, 1.5 and the text "2" pass as if no version were given. The last value
    // is 2^64 - 1: wrapped into a signed 64-bit integer it would be -1 and slip through like -4.
    const Case cases[] = {{"1", true},
                          {"0", true},
                          {nullptr, true},
                          {"\"2\"", true},
                          {"null", true},
                          {"1.5", true},
                          {"2.0", true},
                          {"-4", true},
                          {"2", false},
                          {"3", false},
                          {"18446744073709551615", false}};
    for (const Case& c : cases) {
        const std::string json = c.v ? std::string(R"({"v":)") + c.v + "}" : std::string("{}");
        EXPECT_EQ(decode(json).has_value(), c.decodes) << json;
    }
}

TEST(HomeShelfSnapshot, WrongShapesGiveNoSnapshot) {
    // The last two are not valid JSON. They too must come back as an empty optional, without an
    // exception reaching the caller.
    for (const char* json : {"[]", "null", "\"x\"", "3", "{", ""})
        EXPECT_FALSE(decode(json)) << json;
    EXPECT_FALSE(HomeShelfSnapshot::tryDecode(JsonValue()));
}

TEST(HomeShelfSnapshot, SavedAtFallsBackToEpoch) {
    struct Case {
        const char* json;
        DateTime expected;
    };
    // Anything that is not a readable date becomes the epoch, and the snapshot itself survives. A
    // date with no zone is taken as local midnight. Equality compares the moment, not the zone
    // flag, which is why isUtc() is checked on its own below.
    const Case cases[] = {
        {"{}", DateTime::fromMillis(0, true)},
        {R"({"savedAt":null})", DateTime::fromMillis(0, true)},
        {R"({"savedAt":"yesterday"})", DateTime::fromMillis(0, true)},
        {R"({"savedAt":17})", DateTime::fromMillis(0, true)},
        {R"({"savedAt":"2024-05-01T12:00:00+02:00"})", DateTime::utc(2024, 5, 1, 10, 0)},
        {R"({"savedAt":"2024-05-01"})", DateTime::local(2024, 5, 1)},
    };
    for (const Case& c : cases) {
        const auto s = decode(c.json);
        ASSERT_TRUE(s) << c.json;
        EXPECT_EQ(s->savedAt(), c.expected) << c.json;
        EXPECT_TRUE(s->savedAt().isUtc()) << c.json;
    }
}

TEST(HomeShelfSnapshot, ShelfReading) {
    // 30 readable items: the first 24 are kept.
    std::string many = R"({"series":[)";
    // The comma goes before every item but the first, so the array stays valid JSON.
    for (int i = 0; i < 30; ++i)
        many += (i ? "," : "") + item(u"s"_s + QString::number(i)).toSyncJson();
    many += "]}";
    const auto s = decode(many);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->series().size(), 24);
    EXPECT_EQ(s->series().last().id(), u"s23"_s);

    // Numbers, texts and unreadable objects are skipped; the rest of the shelf survives.
    const std::string mixed = R"({"forYou":[1,"x",{"id":"bad"},)" + item(u"a"_s).toSyncJson() +
                              R"(,{"id":"k","title":"t","playUrl":"p","kind":"film"},null,)" +
                              item(u"b"_s).toSyncJson() + R"(],"trending":{"a":1},"popular":"x"})";
    // Of seven elements only "a" and "b" are left; the object with the kind "film" has all its
    // texts but an unknown kind. A shelf that is an object or a text in place of an array reads as
    // empty.
    const auto m = decode(mixed);
    ASSERT_TRUE(m);
    EXPECT_EQ(ids(m->forYou()), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(m->trending().isEmpty());
    EXPECT_TRUE(m->popular().isEmpty());

    // Unreadable objects do not count toward the 24.
    std::string padded = R"({"myList":[)";
    // If these ten counted toward the limit, 14 items would be kept and not 24. Each brings its
    // own trailing comma, so the first good item needs none in front.
    for (int i = 0; i < 10; ++i)
        padded += R"({"id":"bad"},)";
    for (int i = 0; i < 30; ++i)
        padded += (i ? "," : "") + item(u"p"_s + QString::number(i)).toSyncJson();
    padded += "]}";
    EXPECT_EQ(decode(padded)->myList().size(), 24);
}

TEST(HomeShelfSnapshot, WatchLiveAndTypeOrderReading) {
    struct Case {
        const char* json;
        bool watchLive;
        QList<HomeContentType> order;
    };
    using T = HomeContentType;
    // The flag is set by a JSON true alone; "true" and 1 read as false. The order has to name all
    // three types once repeats are dropped: movies, movies, series, live gives a full order, while
    // live, series lacks one and is discarded whole.
    const Case cases[] = {
        {R"({"watchLive":true,"typeOrder":["series","live","movies"]})",
         true,
         {T::series, T::live, T::movies}},
        {R"({"watchLive":"true","typeOrder":["live","series"]})", false, {}},
        {R"({"watchLive":1,"typeOrder":"live"})", false, {}},
        {R"({"typeOrder":["movies","movies","series","live"]})", false, {T::movies, T::series, T::live}},
    };
    for (const Case& c : cases) {
        const auto s = decode(c.json);
        ASSERT_TRUE(s) << c.json;
        EXPECT_EQ(s->watchLive(), c.watchLive) << c.json;
        EXPECT_EQ(s->typeOrder(), c.order) << c.json;
    }
}

TEST(HomeShelfSnapshot, HasContent) {
    EXPECT_FALSE(HomeShelfSnapshot().hasContent());
    // An order of types shows nothing by itself, so it does not count as content, whereas the
    // watch-live flag does.
    EXPECT_FALSE(HomeShelfSnapshot({.typeOrder = {HomeContentType::series}}).hasContent());
    EXPECT_TRUE(HomeShelfSnapshot({.watchLive = true}).hasContent());
    EXPECT_TRUE(HomeShelfSnapshot({.popular = {item(u"p"_s)}}).hasContent());
    EXPECT_TRUE(HomeShelfSnapshot({.recentLive = {item(u"l"_s, 0, MediaKind::live)}}).hasContent());
}

TEST(HomeShelfSnapshot, WhereItems) {
    const HomeShelfSnapshot s = sample();
    const HomeShelfSnapshot all = s.whereItems([](const MediaItem&) { return true; });
    EXPECT_TRUE(all.isIdenticalTo(s));

    const HomeShelfSnapshot noM1 = s.whereItems([](const MediaItem& i) { return i.id() != u"m1"_s; });
    EXPECT_FALSE(noM1.isIdenticalTo(s));
    EXPECT_EQ(ids(noM1.movies()), QStringList{u"m2"_s});
    // Compares the data pointers. QList shares its data between copies, so equal pointers prove
    // that the shelf was passed on and not rebuilt.
    EXPECT_EQ(noM1.continueWatching().constData(),
              s.continueWatching().constData()); // untouched shelf shared
    EXPECT_EQ(noM1.savedAt(), s.savedAt());
    EXPECT_EQ(noM1.typeOrder(), s.typeOrder());
    EXPECT_TRUE(noM1.watchLive());

    // Every recent channel removed: the watch-live section goes too.
    const HomeShelfSnapshot noLive =
        s.whereItems([](const MediaItem& i) { return i.kind() != MediaKind::live; });
    EXPECT_TRUE(noLive.recentLive().isEmpty());
    // The flag falls because the filter took recentLive from one item to none. In the next case
    // the shelf was empty beforehand, so the filter has no say over the flag.
    EXPECT_FALSE(noLive.watchLive());

    // recentLive already empty: watch-live stays even when other shelves shrink.
    const HomeShelfSnapshot bare({.movies = {item(u"m1"_s)}, .watchLive = true});
    const HomeShelfSnapshot filtered = bare.whereItems([](const MediaItem&) { return false; });
    EXPECT_TRUE(filtered.movies().isEmpty());
    EXPECT_TRUE(filtered.watchLive());
    EXPECT_TRUE(filtered.hasContent());
}

TEST(HomeShelfSnapshot, ContentStamp) {
    const auto withShelf = [](QList<MediaItem> shelf, bool watchLive = false,
                              QList<HomeContentType> order = {}) {
        return HomeShelfSnapshot(
            {.series = std::move(shelf), .watchLive = watchLive, .typeOrder = std::move(order)});
    };
    // Thirty items, so that the shelf reaches past the 24 that count.
    const QList<MediaItem> base = items(u"x"_s, 30);
    const int64_t stamp = withShelf(base).contentStamp();

    struct Case {
        const char* what;
        HomeShelfSnapshot snapshot;
        bool same;
    };
    // The copy shares its data with base until it is written to, so base keeps its values for the
    // other cases.
    QList<MediaItem> progress3 = base;
    progress3[3] = item(u"x3"_s, 0.4);
    QList<MediaItem> progress24 = base; // the 25th item
    progress24[24] = item(u"x24"_s, 0.4);
    QList<MediaItem> renamed24 = base;
    renamed24[24] = item(u"other"_s);
    QList<MediaItem> renamed0 = base;
    renamed0[0] = item(u"other"_s);
    QList<MediaItem> swapped = base;
    std::swap(swapped[0], swapped[1]);
    using T = HomeContentType;
    // The stamp covers id, progress and place of the first 24 items and the length of the whole
    // shelf. A change at index 24 goes unseen, yet a 31st item changes the stamp. The shelf an
    // item stands on counts as well.
    const Case cases[] = {
        {"equal content", withShelf(items(u"x"_s, 30)), true},
        {"progress of an early item", withShelf(progress3), false},
        {"progress of the 25th item", withShelf(progress24), true},
        {"id of the 25th item", withShelf(renamed24), true},
        {"id of the first item", withShelf(renamed0), false},
        {"order of items", withShelf(swapped), false},
        {"length", withShelf(items(u"x"_s, 31)), false},
        {"watchLive", withShelf(base, true), false},
        {"typeOrder", withShelf(base, false, {T::live, T::movies, T::series}), false},
        {"same items on another shelf", HomeShelfSnapshot({.movies = base}), false},
        {"savedAt is not content", HomeShelfSnapshot({.savedAt = DateTime::utc(2030, 1, 1), .series = base}),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.snapshot.contentStamp() == stamp, c.same) << c.what;
    EXPECT_NE(withShelf(base, false, {T::live, T::movies, T::series}).contentStamp(),
              withShelf(base, false, {T::movies, T::live, T::series}).contentStamp());
}
