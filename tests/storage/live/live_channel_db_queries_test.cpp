// Reads of the live channel database: pages with every filter and sort order, search with and
// without the full-text index, group lists and counts, id look-ups and families.

#include "live_test_support.h"
#include "models/iptv/iptv_search_query.h"
#include "storage/sqlite/sqlite_statement.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

LiveChannelRow row(const char* id, const char* title, const char* source, std::optional<QString> group,
                   int64_t catchup = 0, std::optional<QString> streamId = std::nullopt, bool adult = false) {
    LiveChannelRow r = liveRow(QString::fromLatin1(id), QString::fromUtf8(title), QString::fromLatin1(source),
                               std::move(group));
    r.catchupDays = catchup;
    r.streamId = std::move(streamId);
    r.isAdult = adult ? 1 : 0;
    return r;
}

// The listings' order columns of a page's sort, as the reference statements spell them.
QString listingOrder(const LivePageQuery& q) {
    if (q.catchupFirst || q.sort == LiveListingSort::catchupFirst)
        return u"l.catchup_days DESC, l.sort_title"_s;
    if (q.sort == LiveListingSort::name) return u"l.sort_title"_s;
    if (q.sort == LiveListingSort::category) return u"l.group_name, l.sort_title"_s;
    return u"l.position"_s;
}

// The ids a reference statement gives, in its order.
QStringList selectIds(LiveFixture& f, const QString& sql, const QList<SqliteValue>& values) {
    auto raw = f.raw();
    const QByteArray utf8 = sql.toUtf8();
    auto st = raw->prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
    st.bindAll(values);
    QStringList out;
    while (st.step())
        out.append(st.columnValue(0).textForm());
    return out;
}

// Two sources: a has a family (TF1 HD/FHD) and lone channels; b has a few more.
struct Catalog : LiveFixture {
    Catalog() {
        replace({row("a-tf1hd", "FR: TF1 HD", "a", u"France"_s, 2, u"11"_s),
                 row("a-tf1fhd", "FR: TF1 FHD", "a", u"France"_s, 5, u"12"_s),
                 row("a-m6", "M6", "a", u"France"_s, 0, u"101"_s),
                 row("a-bbc", "BBC One", "a", u"UK"_s, 3, u"1010"_s),
                 row("a-adult", "Late Night", "a", u"Adult"_s, 0, u"13"_s, true),
                 row("a-nogroup", "Arte", "a", std::nullopt, 1, u"14"_s),
                 row("a-news", "News 101", "a", u" France "_s, 0, u"15"_s)},
                u"a"_s);
        replace({row("b-cnn", "CNN", "b", u"news"_s, 0, u"21"_s),
                 row("b-zdf", "ZDF", "b", u"Deutsch"_s, 4, u"22"_s),
                 row("b-ert", "ΕΡΤ Ειδήσεις", "b", u"Ελλάδα"_s, 0, u"23"_s)},
                u"b"_s);
    }
};

} // namespace

TEST(LiveChannelQueries, SourceFilters) {
    Catalog f;
    EXPECT_TRUE(f.page({}).isEmpty()); // neither a source nor allowed ids
    EXPECT_TRUE(runTask(f.db->listGroupNames({}, false, std::nullopt)).isEmpty());
    EXPECT_TRUE(runTask(f.db->listGroupCounts({}, true, std::nullopt)).isEmpty());
    EXPECT_EQ(f.page({.allowedSourceIds = {u"a"_s, u"b"_s}, .limit = 100}).size(), 9);
    // A source id wins over the allowed ids.
    EXPECT_EQ(f.page({.allowedSourceIds = {u"a"_s}, .limit = 100, .sourceId = u"b"_s}).size(), 3);
    EXPECT_EQ(f.page({.allowedSourceIds = {u"b"_s}, .limit = 100, .sourceId = QString()}).size(), 3);
}

TEST(LiveChannelQueries, PageEntriesCarryTheirFamily) {
    Catalog f;
    const auto page =
        f.page({.groupName = u"France"_s, .sort = LiveListingSort::position, .sourceId = u"a"_s});
    ASSERT_EQ(f.ids(page), (QStringList{u"a-tf1fhd"_s, u"a-m6"_s}));
    EXPECT_EQ(page.first().variantCount, 2);
    EXPECT_EQ(page.first().familyCatchupDays, 5);
    EXPECT_EQ(page.at(1).variantCount, 1);
}

// Every text column of a page's channels and of its keys reads back as it was stored, through
// the browse page, the keyed search page and the look-up by id: ASCII, text beyond it, and a
// non-character (which reads back as the replacement mark, as it always has).
TEST(LiveChannelQueries, PageEntriesReadTheirTextsBackAsStored) {
    LiveFixture f;
    struct Texts {
        const char* id;
        const char* title;
        const char* group;
        const char* name;
    };
    const Texts texts[] = {
        {"t-ascii", "A plain channel name longer than a word", "Plain group", "plain"},
        {"t-latin", "Télé Ünï", "Général", "télé"},
        {"t-cjk", "東京 テレビ 🎬", "日本", "東京"},
        {"t-mark", "Kanal 7\xEF\xBF\xBF", "Gruppe\xEF\xBF\xBF 1", "kanal"},
    };
    QList<LiveChannelRow> rows;
    for (const Texts& t : texts) {
        LiveChannelRow r =
            row(t.id, t.title, "s", QString::fromUtf8(t.group), 2, u"500"_s + QString::number(rows.size()));
        r.channelName = QString::fromUtf8(t.name);
        r.channelId = u"chan-"_s + QString::fromUtf8(t.name);
        r.epgChannelId = u"epg."_s + QString::fromUtf8(t.name);
        r.thumbnailUrl = u"http://logo.invalid/"_s + QString::fromUtf8(t.name) + u".png"_s;
        r.httpHeadersJson = u"{\"User-Agent\":\"Zelv "_s + QString::fromUtf8(t.name) + u"\"}"_s;
        r.serverItemId = u"item-"_s + QString::fromUtf8(t.name);
        rows.append(r);
    }
    f.replace(rows, u"s"_s);
    const auto stored = [](QString s) { return s.replace(QChar(0xFFFF), QChar(0xFFFD)); };
    const auto check = [&](const MediaItem& item) {
        SCOPED_TRACE(item.id().toStdString());
        const auto at = std::find_if(rows.cbegin(), rows.cend(),
                                     [&](const LiveChannelRow& r) { return r.id == item.id(); });
        ASSERT_NE(at, rows.cend());
        EXPECT_EQ(item.title(), stored(at->title));
        EXPECT_EQ(item.group(), stored(*at->groupName));
        EXPECT_EQ(item.channelName(), at->channelName);
        EXPECT_EQ(item.channelId(), at->channelId);
        EXPECT_EQ(item.epgChannelId(), at->epgChannelId);
        EXPECT_EQ(item.streamId(), at->streamId);
        EXPECT_EQ(item.thumbnailUrl(), at->thumbnailUrl);
        EXPECT_EQ(item.serverItemId(), at->serverItemId);
        EXPECT_EQ(item.playUrl(), at->playUrl);
        EXPECT_EQ(item.httpHeaders().value(u"User-Agent"_s), u"Zelv "_s + *at->channelName);
        EXPECT_EQ(item.catchupDays(), 2);
    };
    const auto browse = f.page({.sort = LiveListingSort::name, .sourceId = u"s"_s});
    ASSERT_EQ(browse.size(), 4);
    for (const auto& e : browse) {
        check(e.item);
        EXPECT_EQ(e.key.groupName, stored(*e.item.group()));
        EXPECT_EQ(e.key.sourceId, u"s"_s);
        EXPECT_EQ(e.key.id, e.item.id());
    }
    EXPECT_EQ(f.ids(browse), (QStringList{u"t-ascii"_s, u"t-mark"_s, u"t-latin"_s, u"t-cjk"_s}));
    // The keyed search page (a channel number) and a page after an offset read the same texts.
    const auto byNumber = f.page(
        {.limit = 3, .offset = 1, .search = u"500"_s, .sort = LiveListingSort::name, .sourceId = u"s"_s});
    EXPECT_EQ(f.ids(byNumber), (QStringList{u"t-mark"_s, u"t-latin"_s, u"t-cjk"_s}));
    for (const auto& e : byNumber)
        check(e.item);
    for (const MediaItem& item : runTask(f.db->channelsByIds({u"t-cjk"_s, u"t-mark"_s})))
        check(item);
}

TEST(LiveChannelQueries, FiltersAndEverySortOrder) {
    Catalog f;
    const LivePageQuery all{.allowedSourceIds = {u"a"_s, u"b"_s}, .limit = 100};
    struct Case {
        const char* name;
        LivePageQuery query;
        QStringList expected;
    };
    auto with = [&all](auto change) {
        LivePageQuery q = all;
        change(q);
        return q;
    };
    const Case cases[] = {
        {"name",
         with([](LivePageQuery& q) { q.sort = LiveListingSort::name; }),
         {u"a-nogroup"_s, u"a-bbc"_s, u"b-cnn"_s, u"a-tf1fhd"_s, u"a-adult"_s, u"a-m6"_s, u"a-news"_s,
          u"b-zdf"_s, u"b-ert"_s}},
        {"category",
         with([](LivePageQuery& q) { q.sort = LiveListingSort::category; }),
         {u"a-nogroup"_s, u"a-news"_s, u"a-adult"_s, u"b-zdf"_s, u"a-tf1fhd"_s, u"a-m6"_s, u"a-bbc"_s,
          u"b-cnn"_s, u"b-ert"_s}},
        {"catch-up first",
         with([](LivePageQuery& q) { q.sort = LiveListingSort::catchupFirst; }),
         {u"a-tf1fhd"_s, u"b-zdf"_s, u"a-bbc"_s, u"a-nogroup"_s, u"b-cnn"_s, u"a-adult"_s, u"a-m6"_s,
          u"a-news"_s, u"b-ert"_s}},
        {"catchupFirst wins over the sort",
         with([](LivePageQuery& q) {
             q.sort = LiveListingSort::position;
             q.catchupFirst = true;
             q.catchupOnly = true;
         }),
         {u"a-tf1fhd"_s, u"b-zdf"_s, u"a-bbc"_s, u"a-nogroup"_s}},
        {"position",
         with([](LivePageQuery& q) { q.sort = LiveListingSort::position; }),
         {u"a-tf1fhd"_s, u"a-m6"_s, u"a-bbc"_s, u"a-adult"_s, u"a-nogroup"_s, u"a-news"_s, u"b-cnn"_s,
          u"b-zdf"_s, u"b-ert"_s}},
        {"adult excluded",
         with([](LivePageQuery& q) {
             q.excludeAdult = true;
             q.allowedSourceIds = {u"a"_s};
         }),
         {u"a-tf1fhd"_s, u"a-m6"_s, u"a-bbc"_s, u"a-nogroup"_s, u"a-news"_s}},
        {"excluded groups trimmed, ungrouped kept",
         with([](LivePageQuery& q) {
             q.excludedGroupNames = QStringList{u" France"_s, u"France "_s, u"  "_s, u"UK"_s};
             q.allowedSourceIds = {u"a"_s};
         }),
         {u"a-adult"_s, u"a-nogroup"_s, u"a-news"_s}},
        {"group", with([](LivePageQuery& q) { q.groupName = u"UK"_s; }), {u"a-bbc"_s}},
        {"limit and offset",
         with([](LivePageQuery& q) {
             q.sort = LiveListingSort::name;
             q.limit = 2;
             q.offset = 1;
         }),
         {u"a-bbc"_s, u"b-cnn"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.ids(f.page(c.query)), c.expected);
    }
}

// Paging after the last key of the page before lands on the same listings as paging by
// offset, in every sort order and filter, through ties of title and position across sources and
// listings without a group; an offset counts on from the key; a search ignores the key.
TEST(LiveChannelQueries, PagesContinueAfterTheLastKeyOfThePageBefore) {
    Catalog f;
    // Ties with the catalogue's titles, positions and catch-up days in a third source.
    f.replace({row("c-cnn", "CNN", "c", u"news"_s, 0, u"31"_s), row("c-arte", "Arte", "c", std::nullopt, 1),
               row("c-zdf", "ZDF", "c", std::nullopt, 4), row("c-bbc", "BBC One", "c", u"UK"_s, 3)},
              u"c"_s);
    struct Case {
        const char* name;
        LivePageQuery query;
    };
    const LivePageQuery all{.allowedSourceIds = {u"a"_s, u"b"_s, u"c"_s}, .limit = 100};
    auto with = [&all](auto change) {
        LivePageQuery q = all;
        change(q);
        return q;
    };
    const Case cases[] = {
        {"position", all},
        {"name", with([](LivePageQuery& q) { q.sort = LiveListingSort::name; })},
        {"category", with([](LivePageQuery& q) { q.sort = LiveListingSort::category; })},
        {"catch-up first", with([](LivePageQuery& q) { q.catchupFirst = true; })},
        {"catch-up only by name", with([](LivePageQuery& q) {
             q.catchupOnly = true;
             q.sort = LiveListingSort::name;
         })},
        {"one group by position", with([](LivePageQuery& q) { q.groupName = u"news"_s; })},
        {"one group by name", with([](LivePageQuery& q) {
             q.groupName = u"UK"_s;
             q.sort = LiveListingSort::name;
         })},
        {"one source, adult out", with([](LivePageQuery& q) {
             q.sourceId = u"a"_s;
             q.excludeAdult = true;
         })},
        {"groups excluded by category", with([](LivePageQuery& q) {
             q.excludedGroupNames = QStringList{u"France"_s};
             q.sort = LiveListingSort::category;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<LiveListingEntry> whole = f.page(c.query);
        ASSERT_GT(whole.size(), 1);
        for (const int64_t limit : {1, 2, 3}) {
            SCOPED_TRACE(limit);
            QStringList paged;
            LivePageQuery q = c.query;
            q.limit = limit;
            for (int guard = 0; guard < 50; ++guard) {
                const QList<LiveListingEntry> page = f.page(q);
                // The same page as by offset.
                LivePageQuery byOffset = c.query;
                byOffset.limit = limit;
                byOffset.offset = paged.size();
                EXPECT_EQ(f.ids(page), f.ids(f.page(byOffset)));
                if (page.isEmpty()) break;
                paged.append(f.ids(page));
                q.after = page.last().key;
            }
            EXPECT_EQ(paged, f.ids(whole));
        }
        // An offset counts from the key.
        LivePageQuery q = c.query;
        q.after = whole.first().key;
        q.offset = 1;
        EXPECT_EQ(f.ids(f.page(q)), f.ids(whole.mid(2)));
    }
    // A search orders by rank: the key is not used.
    const LivePageQuery search{
        .allowedSourceIds = {u"a"_s, u"b"_s, u"c"_s}, .limit = 100, .search = u"cnn"_s};
    LivePageQuery after = search;
    after.after = f.page(search).first().key;
    EXPECT_EQ(f.ids(f.page(after)), f.ids(f.page(search)));
}

TEST(LiveChannelQueries, SearchWithEverySortWithAndWithoutFullText) {
    for (const bool fts : {true, false}) {
        SCOPED_TRACE(fts ? "full text" : "plain");
        Catalog f;
        if (!fts) {
            // A connection without the index: searches take the plain path.
            f.raw()->exec("DROP TABLE live_fts");
            f.page({.search = u"x"_s, .sourceId = u"a"_s});
            ASSERT_FALSE(f.db->ftsEnabled());
        }
        for (const LiveListingSort sort : {LiveListingSort::name, LiveListingSort::category,
                                           LiveListingSort::catchupFirst, LiveListingSort::position}) {
            SCOPED_TRACE(int(sort));
            const LivePageQuery base{.allowedSourceIds = {u"a"_s, u"b"_s}, .limit = 50, .sort = sort};
            auto search = [&](const QString& text) {
                LivePageQuery q = base;
                q.search = text;
                return f.ids(f.page(q));
            };
            // Title prefix ranks first, then the others in the sort order.
            EXPECT_EQ(search(u"news"_s).first(), u"a-news"_s);
            EXPECT_TRUE(search(u"news"_s).contains(u"b-cnn"_s)); // its group
            EXPECT_EQ(search(u"tf1"_s), QStringList{u"a-tf1fhd"_s});
            EXPECT_EQ(search(u"  Ελλάδα "_s), QStringList{u"b-ert"_s});
            EXPECT_EQ(search(u"ΕΙΔΉΣΕΙΣ"_s), QStringList{u"b-ert"_s});
            EXPECT_EQ(search(u"zdf deutsch"_s), QStringList{u"b-zdf"_s});
            EXPECT_TRUE(search(u"-- ! ?"_s).isEmpty());
            EXPECT_TRUE(search(u"zzz"_s).isEmpty());
            // A channel number: exact stream id, then prefixes, then titles holding it.
            EXPECT_EQ(search(u"101"_s), (QStringList{u"a-m6"_s, u"a-bbc"_s, u"a-news"_s}));
        }
    }
}

TEST(LiveChannelQueries, GroupNamesAndCounts) {
    Catalog f;
    EXPECT_EQ(runTask(f.db->listGroupNames({u"a"_s}, false, std::nullopt)),
              (QStringList{u" France "_s, u"Adult"_s, u"France"_s, u"UK"_s}));
    EXPECT_EQ(runTask(f.db->listGroupNames({u"a"_s}, true, std::nullopt)),
              (QStringList{u" France "_s, u"France"_s, u"UK"_s}));
    EXPECT_EQ(runTask(f.db->listGroupNames({}, false, u"b"_s)),
              (QStringList{u"Deutsch"_s, u"news"_s, u"Ελλάδα"_s}));
    EXPECT_EQ(runTask(f.db->listGroupCounts({u"a"_s, u"b"_s}, true, std::nullopt)),
              (QList<LiveGroupCount>{{1, u" France "_s},
                                     {1, u"Deutsch"_s},
                                     {2, u"France"_s},
                                     {1, u"news"_s},
                                     {1, u"UK"_s},
                                     {1, u"Ελλάδα"_s}}));
    const auto byGroup = runTask(f.db->listingCountsByGroup(u"a"_s));
    EXPECT_EQ(byGroup.value(u"France"_s), 2);
    EXPECT_EQ(byGroup.value(QString()), 1);
    EXPECT_EQ(runTask(f.db->countChannels(u"a"_s)), 7);
    EXPECT_EQ(runTask(f.db->countListingsInGroup(QString(), u"a"_s)), 1);
    EXPECT_EQ(runTask(f.db->countListingsInGroup(u"France"_s, u"a"_s)), 2);
    EXPECT_TRUE(runTask(f.db->hasListings()));
}

TEST(LiveChannelQueries, LookupsByIds) {
    Catalog f;
    EXPECT_EQ(f.ids(runTask(f.db->channelsByIds({u"b-cnn"_s, u"a-m6"_s, u"b-cnn"_s, u"nope"_s}))),
              (QStringList{u"b-cnn"_s, u"a-m6"_s, u"b-cnn"_s}));
    EXPECT_TRUE(runTask(f.db->channelsByIds({})).isEmpty());
    // More ids than one statement binds.
    QStringList many;
    for (int i = 0; i < 900; ++i)
        many.append(u"missing-"_s + QString::number(i));
    many.append(u"a-m6"_s);
    EXPECT_EQ(f.ids(runTask(f.db->channelsByIds(many))), QStringList{u"a-m6"_s});

    f.raw()->exec("UPDATE live_channels SET epg_channel_id = 'tf1.fr' WHERE id IN ('a-tf1hd', 'a-tf1fhd');"
                  "UPDATE live_channels SET epg_channel_id = ' m6.fr ' WHERE id = 'a-m6'");
    const auto byEpg =
        runTask(f.db->channelsByEpgChannelIds({u" tf1.fr"_s, u"  "_s, u" m6.fr "_s, u"none"_s}));
    EXPECT_EQ(byEpg.size(), 1); // the stored id carries blanks: no match for "m6.fr"
    EXPECT_TRUE(byEpg.first().id().startsWith(u"a-tf1"_s));
    EXPECT_TRUE(runTask(f.db->channelsByEpgChannelIds({u" "_s})).isEmpty());
}

TEST(LiveChannelQueries, Families) {
    Catalog f;
    const auto hd = runTask(f.db->channelsByIds({u"a-tf1hd"_s})).first();
    const auto m6 = runTask(f.db->channelsByIds({u"a-m6"_s})).first();
    const auto key = runTask(f.db->familyKeyFor(u"a-tf1hd"_s));
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->startsWith(u"a|"_s));
    EXPECT_EQ(runTask(f.db->familyKeyFor(u"a-tf1fhd"_s)), key);
    EXPECT_NE(runTask(f.db->familyKeyFor(u"a-m6"_s)), key); // a family of one
    EXPECT_EQ(f.ids(runTask(f.db->variantsForChannel(hd))), (QStringList{u"a-tf1fhd"_s, u"a-tf1hd"_s}));
    EXPECT_EQ(f.ids(runTask(f.db->variantsForChannel(m6))), QStringList{u"a-m6"_s});
    // A channel of no source has no family.
    f.raw()->exec(
        "INSERT INTO live_channels (id, source_id, title, play_url, origin) VALUES ('loner', '', 'Loner', "
        "'http://x', 'url')");
    const auto loner = runTask(f.db->channelsByIds({u"loner"_s})).first();
    EXPECT_FALSE(runTask(f.db->familyKeyFor(u"loner"_s)).has_value());
    EXPECT_TRUE(runTask(f.db->variantsForChannel(loner)).isEmpty());
    EXPECT_FALSE(runTask(f.db->listingForChannel(loner)).has_value());
    EXPECT_EQ(runTask(f.db->listingForChannel(hd))->id(), u"a-tf1fhd"_s);
    EXPECT_EQ(runTask(f.db->listingForChannel(m6))->id(), u"a-m6"_s);
    // An item known only by its stream id and source.
    MediaItem::Data d = hd.data();
    d.id = u"stale-id"_s;
    EXPECT_EQ(runTask(f.db->listingForChannel(MediaItem(d)))->id(), u"a-tf1fhd"_s);
    d.streamId = u"999"_s;
    EXPECT_FALSE(runTask(f.db->listingForChannel(MediaItem(d))).has_value());
}

// A channel number is found through the id indexes: every stream or channel id that starts with
// the digits (none that only holds them, none just past the range), the exact ones first.
TEST(LiveChannelQueries, ChannelNumberSearchFindsIdPrefixesInOrder) {
    for (const bool fts : {true, false}) {
        SCOPED_TRACE(fts ? "full text" : "plain");
        LiveFixture f;
        auto numbered = [](const char* id, const char* title, std::optional<QString> streamId,
                           std::optional<QString> channelId = std::nullopt) {
            LiveChannelRow r = row(id, title, "n", u"Numbers"_s, 0, std::move(streamId));
            r.channelId = std::move(channelId);
            return r;
        };
        f.replace({numbered("n-a", "Alpha", u"129"_s), numbered("n-b", "Bravo", u"1299"_s),
                   numbered("n-c", "Charlie", u"13"_s), numbered("n-d", "Delta", std::nullopt, u"1290"_s),
                   numbered("n-e", "Echo 129", u"77"_s), numbered("n-f", "Foxtrot", u"5129"_s),
                   numbered("n-g", "Golf", u"12"_s), numbered("n-h", "Hotel", u"12-9"_s),
                   numbered("n-i", "India", u"129"_s, u"129"_s)},
                  u"n"_s);
        if (!fts) {
            f.raw()->exec("DROP TABLE live_fts");
            f.page({.search = u"x"_s, .sourceId = u"n"_s});
            ASSERT_FALSE(f.db->ftsEnabled());
        }
        // Exact ids first, then the ids that start with the digits, then titles holding them,
        // each by name; the plain path also finds the digits inside a stream id ("5129").
        struct Case {
            const char* query;
            QStringList fullText;
            QStringList plain;
        };
        const Case cases[] = {
            {"129",
             {u"n-a"_s, u"n-i"_s, u"n-b"_s, u"n-d"_s, u"n-e"_s},
             {u"n-a"_s, u"n-i"_s, u"n-b"_s, u"n-d"_s, u"n-e"_s, u"n-f"_s}},
            {"12",
             {u"n-g"_s, u"n-a"_s, u"n-b"_s, u"n-d"_s, u"n-h"_s, u"n-i"_s, u"n-e"_s},
             {u"n-g"_s, u"n-a"_s, u"n-b"_s, u"n-d"_s, u"n-h"_s, u"n-i"_s, u"n-e"_s, u"n-f"_s}},
            {"13", {u"n-c"_s}, {u"n-c"_s}},
            {"1300", {}, {}},
            {" 1299 ", {u"n-b"_s}, {u"n-b"_s}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query);
            EXPECT_EQ(f.ids(f.page({.search = QString::fromLatin1(c.query),
                                    .sort = LiveListingSort::name,
                                    .sourceId = u"n"_s})),
                      fts ? c.fullText : c.plain);
        }
    }
}

// The page ranks hits as the statement with bm25() itself does: the same channels in the same
// order for every query shape, on a listing where word counts and lengths set the scores apart.
TEST(LiveChannelQueries, SearchOrderMatchesTheBm25Statement) {
    LiveFixture f;
    const char* const titles[] = {"Sport 1",        "Sport 1 Extra Long Name Of A Channel",
                                  "Sport Sport 1",  "Sport 12",
                                  "Sport 1a",       "Super Sport 1",
                                  "Eurosport 1",    "Sport",
                                  "1 Sport",        "Sport News 1",
                                  "BBC One",        "BBC One HD Sport",
                                  "BBC One London", "News 1234",
                                  "Kids 1"};
    QList<LiveChannelRow> rows;
    int n = 0;
    for (const char* title : titles) {
        LiveChannelRow r =
            row(QByteArray("c" + QByteArray::number(n)).constData(), title, "s",
                n % 3 == 0 ? u"Sport Group 1"_s : u"Other"_s, 0, QString::number(1000 + 117 * n));
        rows.append(r);
        ++n;
    }
    f.replace(rows, u"s"_s);
    ASSERT_TRUE(f.db->ftsEnabled());
    const QString reference = QStringLiteral(
        "SELECT c.id FROM live_listings l INNER JOIN live_channels c ON c.id = l.id INNER JOIN live_fts ON "
        "live_fts.rowid = c.rowid WHERE l.source_id = 's' AND live_fts MATCH ? ORDER BY CASE WHEN "
        "l.search_title = ? THEN 1 WHEN l.search_title LIKE ? ESCAPE '\\' THEN 2 WHEN l.search_title LIKE ? "
        "ESCAPE '\\' THEN 3 WHEN INSTR(l.search_title, ?) > 0 THEN 4 ELSE 5 END ASC, bm25(live_fts), "
        "l.sort_title ASC");
    for (const QString& query : {u"sport 1"_s, u"sport"_s, u"bbc one hd"_s, u"one"_s, u"s"_s, u"news"_s}) {
        SCOPED_TRACE(query.toStdString());
        const QString norm = IptvSearchQuery::normalize(query);
        const QStringList tokens = IptvSearchQuery::tokens(norm);
        auto raw = f.raw();
        const QByteArray utf8 = reference.toUtf8();
        auto st = raw->prepare(std::string_view(utf8.constData(), size_t(utf8.size())));
        st.bindAll({IptvSearchQuery::ftsMatchQuery(query), norm, QString(norm + u'%'),
                    QString(tokens.first() + u'%'), norm});
        QStringList expected;
        while (st.step())
            expected.append(st.columnValue(0).textForm());
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(
            f.ids(f.page({.limit = 100, .search = query, .sort = LiveListingSort::name, .sourceId = u"s"_s})),
            expected);
        // Pages cut the same order.
        EXPECT_EQ(f.ids(f.page({.limit = 3,
                                .offset = 2,
                                .search = query,
                                .sort = LiveListingSort::name,
                                .sourceId = u"s"_s})),
                  expected.mid(2, 3));
    }
}

// A search with many hits reads its first pages from the ranked tiers (the listings whose
// search title starts with the query or its first word): every page, with every sort order and
// filter, is the one the whole statement with bm25() itself gives, deep pages included.
TEST(LiveChannelQueries, RankedTiersGiveThePagesOfTheWholeStatement) {
    LiveFixture f;
    const char* const words[] = {"Sport",       "Sport Extra Long", "Sports",     "Super Sport",
                                 "Sport Sport", "Sportif",          "Kids Sport", "Télé Sport"};
    QList<LiveChannelRow> rows;
    for (int i = 0; i < 2400; ++i) {
        LiveChannelRow r = row(QByteArray("s" + QByteArray::number(i)).constData(), "", i < 1600 ? "a" : "b",
                               i % 4 ? QString(u"Group "_s + QString::number(i % 7)) : u"Sport Group 1"_s,
                               i % 5 == 0 ? i % 4 + 1 : 0, u"1"_s + QString::number(i), i % 11 == 0);
        // Numbers that start with 1 put a listing in the tier of "sport 1"; quality tags and
        // channel names make titles, search titles and lengths differ.
        r.title =
            QString::fromUtf8(words[i % 8]) + u' ' + QString::number(i) + (i % 6 == 0 ? u" HD"_s : QString());
        if (i % 9 == 0) r.channelName = u"Sport channel "_s + QString::number(i);
        rows.append(r);
    }
    f.replace(QList<LiveChannelRow>(rows.begin(), rows.begin() + 1600), u"a"_s);
    f.replace(QList<LiveChannelRow>(rows.begin() + 1600, rows.end()), u"b"_s);
    ASSERT_TRUE(f.db->ftsEnabled());

    auto expected = [&f](const LivePageQuery& q) {
        QStringList where{u"live_fts MATCH ?"_s};
        QList<SqliteValue> values{IptvSearchQuery::ftsMatchQuery(*q.search)};
        if (q.sourceId) {
            where.append(u"l.source_id = ?"_s);
            values.append(*q.sourceId);
        } else {
            where.append(u"l.source_id IN ('a', 'b')"_s);
        }
        if (q.excludeAdult) where.append(u"c.is_adult = 0"_s);
        if (q.catchupOnly) where.append(u"l.catchup_days > 0"_s);
        if (q.groupName) {
            where.append(u"l.group_name = ?"_s);
            values.append(*q.groupName);
        }
        const QString norm = IptvSearchQuery::normalize(*q.search);
        values << norm << QString(norm + u'%') << QString(IptvSearchQuery::tokens(norm).first() + u'%')
               << norm;
        const QString order = listingOrder(q);
        const QString sql =
            u"SELECT c.id FROM live_listings l INNER JOIN live_channels c ON c.id = l.id INNER JOIN live_fts "
            u"ON live_fts.rowid = c.rowid WHERE "_s +
            where.join(u" AND "_s) +
            u" ORDER BY CASE WHEN l.search_title = ? THEN 1 WHEN l.search_title LIKE ? ESCAPE '\\' THEN 2 "
            u"WHEN l.search_title LIKE ? ESCAPE '\\' THEN 3 WHEN INSTR(l.search_title, ?) > 0 THEN 4 "
            u"ELSE 5 END, bm25(live_fts), "_s +
            order + u", l.source_id, l.id LIMIT ? OFFSET ?"_s;
        values << q.limit << q.offset;
        return selectIds(f, sql, values);
    };

    struct Case {
        const char* name;
        LivePageQuery query;
    };
    const QStringList both{u"a"_s, u"b"_s};
    const Case cases[] = {
        {"by name", {.allowedSourceIds = both, .sort = LiveListingSort::name}},
        {"by category", {.allowedSourceIds = both, .sort = LiveListingSort::category}},
        {"by position", {.allowedSourceIds = both, .sort = LiveListingSort::position}},
        {"catch-up first", {.allowedSourceIds = both, .catchupFirst = true}},
        {"one source, no adult", {.excludeAdult = true, .sourceId = u"a"_s}},
        {"catch-up only", {.allowedSourceIds = both, .catchupOnly = true, .sort = LiveListingSort::name}},
        {"one group", {.allowedSourceIds = both, .groupName = u"Sport Group 1"_s}},
        {"second page", {.allowedSourceIds = both, .limit = 40, .offset = 30}},
        {"past the tiers", {.allowedSourceIds = both, .limit = 60, .offset = 1300}},
    };
    auto checkEveryCase = [&](const char* generation) {
        for (const QString& search :
             {u"sport 1"_s, u"sport"_s, u"sport 12"_s, u"sport 1 hd"_s, u"SPORT  1"_s, u"télé sport"_s,
              // No title starts with these: the pages come from the titles that start with
              // their first word, or from the whole statement past them.
              u"sport hd"_s, u"sport extra 1"_s}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(generation) + " / " + search.toStdString() + " / " + c.name);
                LivePageQuery q = c.query;
                q.search = search;
                const QStringList want = expected(q);
                if (c.query.sourceId || c.query.sort == LiveListingSort::name)
                    EXPECT_EQ(want.size(), c.query.limit);
                EXPECT_EQ(f.ids(f.page(q)), want);
            }
        }
    };
    checkEveryCase("first sync");
    // A re-sync that changes what the index holds of some channels (names, groups, numbers,
    // the adult flag) and nothing of others: the listings' stored terms follow their channels.
    for (int i = 0; i < 1600; i += 3) {
        LiveChannelRow& r = rows[i];
        if (i % 2) r.channelName = u"Sport 1 extra "_s + QString::number(i);
        if (i % 5 == 1) r.groupName = u"Sport "_s + QString::number(i % 13);
        if (i % 7 == 2) r.streamId = u"9"_s + QString::number(i);
        if (i % 4 == 0) r.isAdult = r.isAdult ? 0 : 1;
    }
    f.replace(QList<LiveChannelRow>(rows.begin(), rows.begin() + 1600), u"a"_s);
    checkEveryCase("re-sync");
}

// Listings of two sources that tie on everything a search ranks by (the same title, group and
// words, so the same tier and score) are ordered by the page's sort keys, then their source,
// then their id, as the whole statement and the browse indexes order them: a first page read
// from the ranked tiers and the page after it, read by the whole statement, neither repeat nor
// skip a listing. Here each source's ids sort the other way round from the sources.
TEST(LiveChannelQueries, RankedTiersBreakTiesBySourceThenId) {
    LiveFixture f;
    f.replace({row("z-1", "Sport 1 Alpha", "a", u"Sport"_s), row("z-2", "Sport 1 Bravo", "a", u"Sport"_s),
               row("z-3", "Super Sport 1", "a", u"Sport"_s)},
              u"a"_s);
    f.replace({row("a-1", "Sport 1 Alpha", "b", u"Sport"_s), row("a-2", "Sport 1 Bravo", "b", u"Sport"_s)},
              u"b"_s);
    const QStringList byName{u"z-1"_s, u"a-1"_s, u"z-2"_s, u"a-2"_s, u"z-3"_s};
    struct Case {
        const char* name;
        LiveListingSort sort;
        bool catchupFirst;
        QStringList order;
    };
    // Positions follow one another across sources: no tie there.
    const Case cases[] = {
        {"by name", LiveListingSort::name, false, byName},
        {"by category", LiveListingSort::category, false, byName},
        {"catch-up first", LiveListingSort::name, true, byName},
        {"by position", LiveListingSort::position, false, {u"z-1"_s, u"z-2"_s, u"a-1"_s, u"a-2"_s, u"z-3"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePageQuery q{.allowedSourceIds = {u"a"_s, u"b"_s},
                        .catchupFirst = c.catchupFirst,
                        .limit = 10,
                        .search = u"sport 1"_s,
                        .sort = c.sort};
        EXPECT_EQ(f.ids(f.page(q)), c.order);
        // The first two from the tiers, the next three (more than the tiers hold) from the
        // whole statement.
        q.limit = 2;
        QStringList pages = f.ids(f.page(q));
        q.limit = 3;
        q.offset = 2;
        pages += f.ids(f.page(q));
        EXPECT_EQ(pages, c.order);
    }
}

// A browse page skips its offset over the listings' sort index alone (adult channels left out
// through their own index) and reads only its own rows' channels: every page, in every sort
// order and filter and at every offset, is the one the single statement over listings and
// channels gives, after a first bulk write, after a re-sync that flips adult flags and
// groups, and after a small write of a second source.
TEST(LiveChannelQueries, BrowsePagesMatchTheWholeStatement) {
    LiveFixture f;
    auto catalogue = [](const char* source, int count, int flip) {
        QList<LiveChannelRow> rows;
        for (int i = 0; i < count; ++i) {
            const char* const words[] = {"Sport", "News", "Kids", "Cinema", "Music"};
            // Titles repeat across sources (ties broken by source and id); some have no group.
            LiveChannelRow r =
                row(QByteArray(QByteArray(source) + "-" + QByteArray::number(i)).constData(),
                    QByteArray(QByteArray(words[i % 5]) + " " + QByteArray::number(i % 97) + " " +
                               QByteArray(source))
                        .constData(),
                    source,
                    i % 13 == 0 ? std::nullopt : std::optional<QString>(u"Group "_s + QString::number(i % 6)),
                    i % 4 == 0 ? i % 7 : 0, QString::number(i), (i + flip) % 9 == 0);
            if (flip && i % 11 == 0) r.groupName = u"Moved"_s;
            rows.append(r);
        }
        return rows;
    };
    auto expected = [&f](const LivePageQuery& q) {
        QStringList where;
        QList<SqliteValue> values;
        if (q.sourceId) {
            where.append(u"l.source_id = ?"_s);
            values.append(*q.sourceId);
        } else {
            where.append(u"l.source_id IN ('a', 'b')"_s);
        }
        if (q.excludeAdult) where.append(u"IFNULL(c.is_adult, 0) = 0"_s);
        if (q.catchupOnly) where.append(u"l.catchup_days > 0"_s);
        if (q.groupName) {
            where.append(u"l.group_name = ?"_s);
            values.append(*q.groupName);
        }
        if (q.excludedGroupNames)
            where.append(u"(l.group_name IS NULL OR l.group_name NOT IN ('Group 1'))"_s);
        const QString order = listingOrder(q);
        const QString sql =
            u"SELECT c.id FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE "_s +
            where.join(u" AND "_s) + u" ORDER BY "_s + order + u", l.source_id, l.id LIMIT ? OFFSET ?"_s;
        values << q.limit << q.offset;
        return selectIds(f, sql, values);
    };
    struct Case {
        const char* name;
        LivePageQuery query;
    };
    const QStringList both{u"a"_s, u"b"_s};
    const Case cases[] = {
        {"by position", {.allowedSourceIds = both, .excludeAdult = true}},
        {"by name", {.allowedSourceIds = both, .excludeAdult = true, .sort = LiveListingSort::name}},
        {"by category", {.allowedSourceIds = both, .excludeAdult = true, .sort = LiveListingSort::category}},
        {"catch-up first", {.allowedSourceIds = both, .catchupFirst = true, .excludeAdult = true}},
        {"adult kept, by name", {.allowedSourceIds = both, .sort = LiveListingSort::name}},
        {"one source, catch-up only",
         {.catchupOnly = true, .excludeAdult = true, .sort = LiveListingSort::name, .sourceId = u"b"_s}},
        {"one group by name",
         {.allowedSourceIds = both,
          .excludeAdult = true,
          .groupName = u"Group 2"_s,
          .sort = LiveListingSort::name}},
        {"one group by position", {.allowedSourceIds = both, .excludeAdult = true, .groupName = u"Moved"_s}},
        {"a group left out",
         {.allowedSourceIds = both,
          .excludeAdult = true,
          .excludedGroupNames = QStringList{u"Group 1"_s},
          .sort = LiveListingSort::category}},
    };
    auto checkEveryCase = [&](const char* generation) {
        for (const Case& c : cases) {
            for (const int64_t offset : {0, 1, 59, 700, 2100, 5000}) {
                SCOPED_TRACE(std::string(generation) + " / " + c.name + " / " + std::to_string(offset));
                LivePageQuery q = c.query;
                q.offset = offset;
                EXPECT_EQ(f.ids(f.page(q)), expected(q));
            }
        }
    };
    f.replace(catalogue("a", 2400, 0), u"a"_s);
    f.replace(catalogue("b", 300, 0), u"b"_s);
    ASSERT_GT(f.count("live_channels", u"is_adult != 0"_s), 200);
    checkEveryCase("first writes");
    f.replace(catalogue("a", 2400, 4), u"a"_s);
    checkEveryCase("re-sync of the large source");
    f.replace(catalogue("b", 300, 5), u"b"_s);
    checkEveryCase("re-sync of the small source");
    EXPECT_EQ(f.count("live_channels", u"is_adult != 0"_s),
              f.value(u"SELECT COUNT(*) FROM live_channels INDEXED BY idx_live_adult WHERE is_adult != 0"_s));

    // A listing without its channel on a page past an offset: the whole statement answers,
    // without it.
    const LivePageQuery byName{
        .allowedSourceIds = both, .limit = 5, .offset = 3, .sort = LiveListingSort::name};
    const QStringList before = f.ids(f.page(byName));
    ASSERT_EQ(before.size(), 5);
    f.raw()->run("DELETE FROM live_channels WHERE id = ?", {before.at(2)});
    QStringList without = before;
    without.removeAt(2);
    EXPECT_EQ(f.ids(f.page(byName)).mid(0, 4), without);
    EXPECT_EQ(f.ids(f.page(byName)), expected(byName));
}

// A search of digits alone whose exact and prefix tiers fill the page reads them from the
// listings' id indexes: every page, in every sort order, with every filter and at every offset,
// is the one the whole statement gives. The ids equal the digits, start with them, hold them
// elsewhere or don't, in the stream id, the channel id or both; titles tie across the two
// sources; titles that hold the digits put full-text hits after the tiers.
TEST(LiveChannelQueries, ChannelNumberTiersGiveThePagesOfTheWholeStatement) {
    LiveFixture f;
    auto catalogue = [](const char* source, int count, int flip) {
        QList<LiveChannelRow> rows;
        for (int i = 0; i < count; ++i) {
            const char* const words[] = {"Sport", "News", "Kids", "Cinema 12", "Music"};
            LiveChannelRow r = row(
                QByteArray(QByteArray(source) + "-" + QByteArray::number(i)).constData(),
                QByteArray(QByteArray(words[i % 5]) + " " + QByteArray::number(i % 23)).constData(), source,
                i % 13 == 0 ? std::nullopt : std::optional<QString>(u"Group "_s + QString::number(i % 4)),
                i % 3 == 0 ? i % 5 : 0, std::nullopt, (i + flip) % 7 == 0);
            // Stream ids 12, 120-129, 1200-1299 and others; channel ids on some, equal to the
            // digits on a few, starting with them where the stream id does not, or both.
            if (i % 6 != 5)
                r.streamId = QString::number(i % 3 == 0 ? 1200 + i % 100 : i % 2 ? 120 + i % 10 : 700 + i);
            if (i % 50 == 0) r.streamId = u"12"_s;
            if (i % 4 == 1) r.channelId = QString::number(1250 + i % 9);
            if (i % 17 == 0) r.channelId = u"12"_s;
            if (i % 19 == 0) r.channelId = u"5120"_s;
            if (flip && i % 11 == 0) r.streamId = u"9"_s + QString::number(i);
            rows.append(r);
        }
        // First by name and by position: ids that are the digits, or start with them, in both.
        const char* const first[] = {"Aaron One", "Aaron Two", "Aaron Three"};
        for (int i = 0; i < 3; ++i) {
            LiveChannelRow r =
                row(QByteArray(QByteArray(source) + "-first" + QByteArray::number(i)).constData(), first[i],
                    source, u"Group 2"_s, 2, i == 0 ? u"12"_s : u"1251"_s);
            r.channelId = i == 2 ? u"1251"_s : u"12"_s;
            rows.prepend(r);
        }
        return rows;
    };
    auto expected = [&f](const LivePageQuery& q) {
        const QString digits = *q.search;
        QStringList where;
        QList<SqliteValue> values;
        if (q.sourceId) {
            where.append(u"l.source_id = ?"_s);
            values.append(*q.sourceId);
        } else {
            where.append(u"l.source_id IN ('a', 'b')"_s);
        }
        if (q.excludeAdult) where.append(u"IFNULL(c.is_adult, 0) = 0"_s);
        if (q.catchupOnly) where.append(u"l.catchup_days > 0"_s);
        if (q.groupName) {
            where.append(u"l.group_name = ?"_s);
            values.append(*q.groupName);
        }
        if (q.excludedGroupNames)
            where.append(u"(l.group_name IS NULL OR l.group_name NOT IN ('Group 1'))"_s);
        where.append(u"(c.stream_id LIKE ? OR c.channel_id LIKE ? OR c.rowid IN (SELECT rowid FROM live_fts "
                     u"WHERE live_fts MATCH ?))"_s);
        values << QString(digits + u'%') << QString(digits + u'%') << IptvSearchQuery::ftsMatchQuery(digits);
        values << digits << digits << QString(digits + u'%') << QString(digits + u'%') << digits
               << QString(digits + u'%') << QString(digits + u'%') << digits;
        const QString sql =
            u"SELECT c.id FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE "_s +
            where.join(u" AND "_s) +
            u" ORDER BY CASE WHEN IFNULL(c.stream_id, '') = ? OR IFNULL(c.channel_id, '') = ? THEN -1 WHEN "
            u"IFNULL(c.stream_id, '') LIKE ? OR IFNULL(c.channel_id, '') LIKE ? THEN 0 WHEN l.search_title = "
            u"? "
            u"THEN 1 WHEN l.search_title LIKE ? THEN 2 WHEN l.search_title LIKE ? THEN 3 WHEN "
            u"INSTR(l.search_title, ?) > 0 THEN 4 ELSE 5 END, "_s +
            listingOrder(q) + u", l.source_id, l.id LIMIT ? OFFSET ?"_s;
        values << q.limit << q.offset;
        return selectIds(f, sql, values);
    };
    struct Case {
        const char* name;
        LivePageQuery query;
    };
    const QStringList both{u"a"_s, u"b"_s};
    const Case cases[] = {
        {"by name", {.allowedSourceIds = both, .sort = LiveListingSort::name}},
        {"by name, no adult",
         {.allowedSourceIds = both, .excludeAdult = true, .sort = LiveListingSort::name}},
        {"by category", {.allowedSourceIds = both, .excludeAdult = true, .sort = LiveListingSort::category}},
        {"by position", {.allowedSourceIds = both}},
        {"catch-up first", {.allowedSourceIds = both, .catchupFirst = true, .excludeAdult = true}},
        {"one source, catch-up only",
         {.catchupOnly = true, .sort = LiveListingSort::name, .sourceId = u"b"_s}},
        {"one group", {.allowedSourceIds = both, .groupName = u"Group 2"_s, .sort = LiveListingSort::name}},
        {"a group left out",
         {.allowedSourceIds = both,
          .excludeAdult = true,
          .excludedGroupNames = QStringList{u"Group 1"_s},
          .sort = LiveListingSort::category}},
    };
    auto checkEveryCase = [&](const char* generation) {
        for (const char* digits : {"12", "125", "1", "5120"}) {
            for (const Case& c : cases) {
                for (const auto& [limit, offset] :
                     {std::pair<int64_t, int64_t>{10, 0}, {10, 1}, {7, 23}, {60, 0}, {30, 200}, {5, 2000}}) {
                    SCOPED_TRACE(std::string(generation) + " / " + digits + " / " + c.name + " / " +
                                 std::to_string(limit) + " at " + std::to_string(offset));
                    LivePageQuery q = c.query;
                    q.search = QString::fromLatin1(digits);
                    q.limit = limit;
                    q.offset = offset;
                    EXPECT_EQ(f.ids(f.page(q)), expected(q));
                }
            }
        }
    };
    f.replace(catalogue("a", 900, 0), u"a"_s);
    f.replace(catalogue("b", 300, 0), u"b"_s);
    ASSERT_TRUE(f.db->ftsEnabled());
    ASSERT_GT(f.count("live_channels", u"stream_id LIKE '12%'"_s), 300);
    checkEveryCase("first writes");
    f.replace(catalogue("a", 900, 3), u"a"_s);
    checkEveryCase("re-sync of the large source");
}
