// The home order with its keys computed once, the shelves' capped candidate lists and the
// catalogue group buckets.

#include "ingest/rules/vod_home_order.h"

#include "ingest/rules/iptv_locale_hints.h"
#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <chrono>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class VodHomeOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"en"_s, u"GB"_s}, std::chrono::hours(1)};
        });
    }
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }

    static QStringList ids(const QList<MediaItem>& items) {
        QStringList out;
        for (const MediaItem& i : items)
            out.append(i.id());
        return out;
    }
};

TEST_F(VodHomeOrderTest, SortsAsTheHomeComparisonDoes) {
    const QList<MediaItem> items = {
        vod({.id = u"a"_s, .title = u"Zorro"_s}),
        vod({.id = u"b"_s, .title = u"FR | Amélie"_s}),
        vod({.id = u"c"_s, .title = u"alpha [MULTI-SUB]"_s, .audioLanguages = {u"fr"_s}}),
        vod({.id = u"d"_s, .title = u"Alpha"_s, .sourceId = u"s2"_s}),
        vod({.id = u"e"_s, .title = u"Alpha"_s, .sourceId = u"s1"_s}),
        vod({.id = u"f"_s, .title = u"EN | Bravo"_s}),
        vod({.id = u"g"_s, .title = u"Bravo"_s, .group = u"[FR] Films"_s}),
    };
    for (const QStringList& langs : {QStringList{u"fr"_s}, QStringList{u"en"_s, u"de"_s}, QStringList{}}) {
        SCOPED_TRACE(langs.join(u',').toStdString());
        QList<MediaItem> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [&](const MediaItem& x, const MediaItem& y) {
            return VodGrouping::compareForHome(x, y, langs) < 0;
        });
        QList<MediaItem> sorted = items;
        VodHomeOrder::sortForHome(sorted, langs);
        EXPECT_EQ(ids(sorted), ids(expected));
    }
}

TEST_F(VodHomeOrderTest, GenericGroupNames) {
    const std::pair<QString, bool> cases[] = {
        {u"Movies"_s, true},     {u" TV Shows "_s, true}, {u"vod"_s, true},     {u"FILM"_s, true},
        {u"series"_s, true},     {u"tv"_s, true},         {u"Action"_s, false}, {u"TV Kids"_s, false},
        {u"Movies 4K"_s, false}, {u""_s, false},
    };
    for (const auto& [name, generic] : cases)
        EXPECT_EQ(VodHomeOrder::isGenericGroupName(name), generic) << name.toStdString();
}

TEST_F(VodHomeOrderTest, CandidatesStayOrderedAndCapped) {
    const QStringList langs{u"en"_s};
    VodPreviewCandidates list(4);
    for (const QString& t : {u"Delta"_s, u"Bravo"_s, u"Echo"_s, u"Alpha"_s})
        EXPECT_TRUE(list.insert(vod({.title = t}), langs));
    EXPECT_EQ(ids(list.items()), (QStringList{u"id-Alpha"_s, u"id-Bravo"_s, u"id-Delta"_s, u"id-Echo"_s}));
    // Full: one that ranks after every entry stays out; one that ranks first pushes out the last.
    EXPECT_FALSE(list.insert(vod({.title = u"Zulu"_s}), langs));
    EXPECT_TRUE(list.insert(vod({.title = u"Aaron"_s}), langs));
    EXPECT_EQ(ids(list.items()), (QStringList{u"id-Aaron"_s, u"id-Alpha"_s, u"id-Bravo"_s, u"id-Delta"_s}));
    // A better language match goes first whatever its title.
    EXPECT_TRUE(list.insert(vod({.title = u"Yankee"_s, .audioLanguages = {u"en"_s}}), langs));
    EXPECT_EQ(list.items().first().id(), u"id-Yankee"_s);
    EXPECT_EQ(list.items().size(), 4);

    VodPreviewCandidates full;
    for (int i = 0; i < 70; ++i)
        full.insert(vod({.title = u"T%1"_s.arg(i, 3, 10, QLatin1Char('0'))}), langs);
    EXPECT_EQ(full.items().size(), VodPreviewCandidates::kCap);
    EXPECT_EQ(full.items().last().id(), u"id-T063"_s);

    // Whether a title can get in is told by its affinity alone only when it would stay out:
    // a full list whose last entry has a higher affinity.
    VodPreviewCandidates two(2);
    EXPECT_TRUE(two.mayTake(-500));
    const MediaItem fr = vod({.title = u"Zulu"_s, .audioLanguages = {u"en"_s}});
    EXPECT_TRUE(two.insert(fr, langs));
    EXPECT_TRUE(two.mayTake(-500));
    EXPECT_TRUE(two.insert(vod({.title = u"Yankee"_s, .audioLanguages = {u"en"_s}}), langs));
    const int high = VodHomeOrder::keyFor(fr, langs).affinity;
    EXPECT_FALSE(two.mayTake(0));
    EXPECT_FALSE(two.insert(vod({.title = u"Alpha"_s}), langs));
    EXPECT_TRUE(two.mayTake(high));
    EXPECT_TRUE(two.insert(vod({.title = u"Xray"_s, .audioLanguages = {u"en"_s}}), langs));
    EXPECT_EQ(ids(two.items()), (QStringList{u"id-Xray"_s, u"id-Yankee"_s}));
}

TEST_F(VodHomeOrderTest, BucketsTakeTitlesOnceAndOrderTheGroups) {
    CatalogGroupBucketBuilder builder([](const std::optional<QString>& s) { return s != u"hidden"_s; });
    const auto add = [&](const Vod& v) { builder.consider(vod(v)); };
    // Big: three titles, one listed twice; Small: two; the kinds and groups that never count.
    add({.id = u"1"_s, .title = u"One"_s, .group = u" Action "_s});
    add({.id = u"1"_s, .title = u"One"_s, .group = u"Action"_s});
    add({.id = u"2"_s, .title = u"Two"_s, .kind = MediaKind::series, .group = u"Action"_s});
    add({.id = u"3"_s, .title = u"Three"_s, .kind = MediaKind::local, .group = u"Action"_s});
    add({.id = u"4"_s, .title = u"Four"_s, .group = u"Drama"_s});
    add({.id = u"5"_s, .title = u"Five"_s, .group = u"drama "_s});
    add({.id = u"6"_s, .title = u"Six"_s, .kind = MediaKind::live, .group = u"Action"_s});
    add({.id = u"7"_s, .title = u"Seven"_s, .kind = MediaKind::catchup, .group = u"Action"_s});
    add({.id = u"8"_s, .title = u"Eight"_s, .group = u"Action"_s, .seriesId = u"s"_s, .seasonNumber = 1});
    add({.id = u"9"_s, .title = u"Nine"_s, .sourceId = u"hidden"_s, .group = u"Action"_s});
    add({.id = u"10"_s, .title = u"Ten"_s, .group = u"Movies"_s});
    add({.id = u"11"_s, .title = u"Eleven"_s, .group = u"  "_s});
    add({.id = u"12"_s, .title = u"Twelve"_s});
    for (int i = 0; i < 50; ++i)
        add({.id = u"c%1"_s.arg(i), .title = u"C%1"_s.arg(i), .group = u"Comedy"_s});

    const QList<CatalogGroupBucket> buckets = builder.finish({u"en"_s});
    QStringList names;
    for (const CatalogGroupBucket& b : buckets)
        names.append(b.name);
    // Equal scores: more items first, then the name; "drama" and "Drama" are two groups.
    EXPECT_EQ(names, (QStringList{u"Comedy"_s, u"Action"_s, u"Drama"_s, u"drama"_s}));
    EXPECT_EQ(buckets.at(0).items.size(), CatalogGroupBucketBuilder::kItemCap);
    EXPECT_EQ(ids(buckets.at(1).items), (QStringList{u"1"_s, u"3"_s, u"2"_s}));
}

// Titles come in runs of one group and one source; the answers kept for the last run must not
// leak: a group first seen on a hidden source, sources taking turns within a group, a generic
// group between two runs of one group, and a second build after the first one finished.
TEST_F(VodHomeOrderTest, BucketsHoldAcrossRunsOfGroupsAndSources) {
    CatalogGroupBucketBuilder builder([](const std::optional<QString>& s) { return s != u"hidden"_s; });
    const auto add = [&](const char16_t* id, const char16_t* group, const char16_t* source) {
        builder.consider(vod({.id = QString::fromUtf16(id),
                              .title = QString::fromUtf16(id),
                              .sourceId = QString::fromUtf16(source),
                              .group = QString::fromUtf16(group)}));
    };
    add(u"h1", u"Action", u"hidden");
    add(u"a1", u"Action", u"s");
    add(u"h2", u"Action", u"hidden");
    add(u"a2", u"Action", u"t");
    add(u"m1", u"Movies", u"s");
    add(u"a3", u"Action", u"s");
    add(u"d1", u"Drama", u"hidden");
    add(u"d2", u"Drama", u"hidden");
    QList<CatalogGroupBucket> buckets = builder.finish({});
    ASSERT_EQ(buckets.size(), 1);
    EXPECT_EQ(buckets.at(0).name, u"Action"_s);
    EXPECT_EQ(ids(buckets.at(0).items), (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));

    add(u"b1", u"Action", u"s");
    add(u"b2", u"Drama", u"s");
    add(u"b3", u"Drama", u"s");
    buckets = builder.finish({});
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets.at(0).name, u"Drama"_s);
    EXPECT_EQ(ids(buckets.at(0).items), (QStringList{u"b2"_s, u"b3"_s}));
    EXPECT_EQ(ids(buckets.at(1).items), QStringList{u"b1"_s});
}

TEST_F(VodHomeOrderTest, BucketsOfThePreferredLanguageComeFirst) {
    CatalogGroupBucketBuilder builder([](const std::optional<QString>&) { return true; });
    for (int i = 0; i < 5; ++i)
        builder.consider(vod({.id = u"e%1"_s.arg(i), .title = u"E%1"_s.arg(i), .group = u"EN Action"_s}));
    for (int i = 0; i < 3; ++i)
        builder.consider(vod({.id = u"f%1"_s.arg(i), .title = u"F%1"_s.arg(i), .group = u"FR Action"_s}));
    const QList<CatalogGroupBucket> buckets = builder.finish({u"fr"_s});
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets.at(0).name, u"FR Action"_s);
}

// Films and series in 40 groups (a few generic, a third language-tagged), titles with the usual
// decorations, some with audio or subtitle languages.
QList<MediaItem> decoratedTitles(int n, const QString& idPrefix = u"t"_s) {
    static const char16_t* const kPrefix[] = {u"", u"FR | ", u"EN: ", u"DE - ", u"[MULTI] "};
    QList<MediaItem> items;
    for (int i = 0; i < n; ++i) {
        Vod v{.id = idPrefix + QString::number(i),
              .title = QString::fromUtf16(kPrefix[i % 5]) +
                       u"Title %1 (20%2)"_s.arg(i / 2).arg(i % 24, 2, 10, QLatin1Char('0')),
              .kind = i % 9 == 0 ? MediaKind::series : MediaKind::vod,
              .sourceId = u"b"_s};
        const int g = i % 40;
        v.group =
            g % 13 == 0 ? u"Movies"_s : (g % 3 == 0 ? u"[FR] Group %1"_s.arg(g) : u"Group %1 "_s.arg(g));
        if (i % 4 == 0) v.audioLanguages = {u"fr"_s};
        if (i % 7 == 0) v.subtitleLanguages = {u"en"_s};
        items.append(vod(v));
    }
    return items;
}

// The buckets by the per-title rules: the visible titles of each group as they came, capped as
// the builder caps them; groups by groupHomeScore, then size and name; each group in
// sortForHome's order. Every title counts (no kind, episode or duplicate id in the input).
QList<CatalogGroupBucket> perTitleBuckets(const QList<MediaItem>& items, const QStringList& langs,
                                          const QSet<QString>& hiddenSources = {}) {
    QList<CatalogGroupBucket> expected;
    for (const MediaItem& item : items) {
        const QString name = item.group()->trimmed();
        if (VodHomeOrder::isGenericGroupName(name) || hiddenSources.contains(item.sourceId().value_or(u""_s)))
            continue;
        auto at = std::find_if(expected.begin(), expected.end(),
                               [&](const CatalogGroupBucket& b) { return b.name == name; });
        if (at == expected.end()) at = expected.insert(expected.end(), CatalogGroupBucket{name, {}});
        if (at->items.size() < CatalogGroupBucketBuilder::kItemCap) at->items.append(item);
    }
    std::vector<std::pair<int, CatalogGroupBucket>> scored;
    for (const CatalogGroupBucket& b : expected)
        scored.emplace_back(VodGrouping::groupHomeScore(b.name, b.items, langs), b);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        if (x.second.items.size() != y.second.items.size())
            return x.second.items.size() > y.second.items.size();
        return x.second.name.toLower() < y.second.name.toLower();
    });
    QList<CatalogGroupBucket> out;
    for (auto& [score, b] : scored) {
        VodHomeOrder::sortForHome(b.items, langs);
        out.append(std::move(b));
    }
    return out;
}

// Names and ids, one line a bucket, for comparisons that show the first difference.
QStringList bucketLines(const QList<CatalogGroupBucket>& buckets) {
    QStringList lines;
    for (const CatalogGroupBucket& b : buckets) {
        QStringList ids;
        for (const MediaItem& i : b.items)
            ids.append(i.id() + u'=' + i.title());
        lines.append(b.name + u": " + ids.join(u' '));
    }
    return lines;
}

// The builder takes each title's affinity once for its group's score and its place; the
// buckets must be those of the per-title rules. Device locales include a French-Canadian one
// west of UTC, whose normalised form depends on the offset.
TEST_F(VodHomeOrderTest, BucketsFollowThePerTitleRules) {
    const QList<MediaItem> items = decoratedTitles(3000);
    struct Case {
        IptvDeviceLocale device;
        QStringList langs;
    };
    const Case cases[] = {
        {{{u"en"_s, u"GB"_s}, std::chrono::hours(1)}, {u"fr"_s}},
        {{{u"fr"_s, u"CA"_s}, -std::chrono::hours(5)}, {u"fr"_s, u"en"_s}},
        {{{u"fr"_s, u"CA"_s}, std::chrono::hours(0)}, {u"FR"_s}},
        {{{u"de"_s, u"DE"_s}, std::chrono::hours(1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langs.join(u',').toStdString() + " on " + c.device.locale.language.toStdString() +
                     "-" + c.device.locale.country.toStdString());
        IptvLocaleHints::setDeviceLocaleSource([d = c.device] { return d; });
        CatalogGroupBucketBuilder builder([](const std::optional<QString>&) { return true; });
        for (const MediaItem& item : items)
            builder.consider(item);
        EXPECT_EQ(bucketLines(builder.finish(c.langs)), bucketLines(perTitleBuckets(items, c.langs)));
    }
}

// One memo across builds, as the group rows keep it: each build must give the per-title rules'
// buckets for that build's titles, languages and device locale, never an answer kept for an
// earlier title, language or locale. Each step changes the buckets, so a stale answer shows.
TEST_F(VodHomeOrderTest, AMemoKeptAcrossBuildsServesNoStaleAnswer) {
    const IptvDeviceLocale gb{{u"en"_s, u"GB"_s}, std::chrono::hours(1)};
    const IptvDeviceLocale france{{u"fr"_s, u"FR"_s}, std::chrono::hours(1)};
    // In France a French title outranks an English one for English then French, not elsewhere.
    const QList<MediaItem> base =
        decoratedTitles(600) +
        QList<MediaItem>{vod({.id = u"m1"_s, .title = u"FR | Alpha"_s, .group = u"Mixed"_s}),
                         vod({.id = u"m2"_s, .title = u"EN | Zulu"_s, .group = u"Mixed"_s}),
                         vod({.id = u"m3"_s, .title = u"Mike"_s, .group = u"Mixed"_s})};
    // The same ids, other titles and languages: new records.
    QList<MediaItem> edited = base;
    for (qsizetype i = 0; i < edited.size(); i += 3) {
        MediaItem::Data d = edited.at(i).data();
        d.title = u"Another "_s + d.title;
        d.audioLanguages = i % 2 ? QStringList{u"en"_s} : QStringList{};
        edited[i] = MediaItem(std::move(d));
    }
    QList<MediaItem> moved = edited;
    for (qsizetype i = 1; i < moved.size(); i += 4) {
        MediaItem::Data d = moved.at(i).data();
        d.group = u"Moved"_s;
        d.sourceId = i % 8 == 1 ? u"c"_s : u"b"_s;
        moved[i] = MediaItem(std::move(d));
    }
    struct Step {
        const char* what;
        QList<MediaItem> items;
        QStringList langs;
        IptvDeviceLocale device;
        QSet<QString> hidden{};
    };
    const Step steps[] = {
        {"first build", base, {u"fr"_s}, gb},
        {"other languages", base, {u"en"_s, u"fr"_s}, gb},
        {"other device locale", base, {u"en"_s, u"fr"_s}, france},
        {"edited titles", edited, {u"en"_s, u"fr"_s}, france},
        {"titles in another group and source", moved, {u"en"_s, u"fr"_s}, france},
        {"a hidden source", moved, {u"en"_s, u"fr"_s}, france, {u"c"_s}},
        {"the first languages and locale again", moved, {u"fr"_s}, gb},
        {"the first titles again", base, {u"fr"_s}, gb},
    };
    CatalogGroupBucketMemo memo;
    QStringList previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        IptvLocaleHints::setDeviceLocaleSource([d = step.device] { return d; });
        CatalogGroupBucketBuilder builder(
            [&](const std::optional<QString>& s) { return !step.hidden.contains(s.value_or(u""_s)); }, &memo);
        for (const MediaItem& item : step.items)
            builder.consider(item);
        const QStringList lines = bucketLines(builder.finish(step.langs));
        EXPECT_EQ(lines, bucketLines(perTitleBuckets(step.items, step.langs, step.hidden)));
        EXPECT_TRUE(lines != previous) << "the step changes no bucket";
        previous = lines;
    }
}

// The group index hands a group's titles over as one run and the builder stops reading the run
// once the bucket is full: the titles it skips must be ones a bucket would leave out, whatever
// the run holds first (hidden sources, the same id twice, kinds that never count).
TEST_F(VodHomeOrderTest, AGroupRunFilesAsItsTitlesOneByOne) {
    QList<MediaItem> run;
    for (int i = 0; i < 30; ++i)
        run.append(vod({.id = u"h%1"_s.arg(i),
                        .title = u"H%1"_s.arg(i),
                        .sourceId = u"hidden"_s,
                        .group = u"Action"_s}));
    for (int i = 0; i < 10; ++i)
        run.append(vod({.id = u"live%1"_s.arg(i),
                        .title = u"L%1"_s.arg(i),
                        .kind = MediaKind::live,
                        .group = u"Action"_s}));
    for (int i = 0; i < 80; ++i)
        run.append(vod({.id = u"a%1"_s.arg(i % 60),
                        .title = u"A%1"_s.arg(i),
                        .sourceId = u"s"_s,
                        .group = u"Action"_s}));
    const QList<MediaItem> other = decoratedTitles(200);
    const auto visible = [](const std::optional<QString>& s) { return s != u"hidden"_s; };
    for (const qsizetype length : {qsizetype(0), qsizetype(35), qsizetype(70), run.size()}) {
        SCOPED_TRACE(length);
        const QList<MediaItem> part = run.first(length);
        CatalogGroupBucketBuilder oneByOne(visible);
        CatalogGroupBucketBuilder byRun(visible);
        for (const MediaItem& item : other) {
            oneByOne.consider(item);
            byRun.consider(item);
        }
        for (const MediaItem& item : part)
            oneByOne.consider(item);
        byRun.considerGroup(part);
        EXPECT_EQ(bucketLines(byRun.finish({u"fr"_s})), bucketLines(oneByOne.finish({u"fr"_s})));
    }
}

// Keys kept ahead of a build (as the group index does while it walks the titles) are the home
// keys, and a build under other languages takes the affinities again.
TEST_F(VodHomeOrderTest, WarmedKeysAreTheHomeKeys) {
    const QList<MediaItem> items = decoratedTitles(400);
    const IptvDeviceLocale devices[] = {{{u"en"_s, u"GB"_s}, std::chrono::hours(1)},
                                        {{u"fr"_s, u"CA"_s}, -std::chrono::hours(5)}};
    for (const IptvDeviceLocale& device : devices) {
        SCOPED_TRACE(device.locale.country.toStdString());
        IptvLocaleHints::setDeviceLocaleSource([device] { return device; });
        const QStringList langs = VodGrouping::normalizePreferredLangs({u"fr"_s, u"en"_s});
        const IptvLocale normalized = IptvLocaleHints::normalize(IptvLocaleHints::contentLocale());
        CatalogGroupBucketMemo memo;
        for (const MediaItem& item : items) {
            const VodHomeKey warmed = memo.warm(item, langs, normalized);
            const VodHomeKey key = VodHomeOrder::keyFor(item, langs);
            EXPECT_EQ(warmed.affinity, key.affinity) << item.title().toStdString();
            EXPECT_EQ(warmed.title, key.title);
        }
        for (const QStringList& buildLangs : {langs, QStringList{u"de"_s}}) {
            CatalogGroupBucketBuilder builder([](const std::optional<QString>&) { return true; }, &memo);
            for (const MediaItem& item : items)
                builder.consider(item);
            EXPECT_EQ(bucketLines(builder.finish(buildLangs)),
                      bucketLines(perTitleBuckets(items, buildLangs)));
        }
    }
}

// Titles no build asks for any more are let go once they outnumber the rest, and the groups
// and sources the kept ones name still file them right.
TEST_F(VodHomeOrderTest, AMemoLetsGoOfTitlesNoBuildAsksFor) {
    const QStringList langs{u"fr"_s};
    CatalogGroupBucketMemo memo;
    const auto build = [&](const QList<MediaItem>& items) {
        CatalogGroupBucketBuilder builder([](const std::optional<QString>&) { return true; }, &memo);
        for (const MediaItem& item : items)
            builder.consider(item);
        return bucketLines(builder.finish(langs));
    };
    const QList<MediaItem> many = decoratedTitles(3000, u"a"_s);
    EXPECT_EQ(build(many), bucketLines(perTitleBuckets(many, langs)));
    EXPECT_EQ(memo.size(), 3000);

    // A catalogue of 200 other titles: the 3,000 go.
    const QList<MediaItem> few = decoratedTitles(200, u"b"_s).mid(100);
    EXPECT_EQ(build(few), bucketLines(perTitleBuckets(few, langs)));
    EXPECT_EQ(memo.size(), few.size());

    // The kept titles beside new ones of the same and of other groups.
    const QList<MediaItem> mixed = decoratedTitles(400, u"c"_s) + few;
    EXPECT_EQ(build(mixed), bucketLines(perTitleBuckets(mixed, langs)));
    EXPECT_EQ(memo.size(), mixed.size());
}

// Titles whose keys take every branch the keys can take: language prefixes (known, unknown,
// lower-case, "It:"), tag noise and trailing years, non-ASCII case and spaces, and languages
// from every field the affinity reads.
const Vod kTrickyTitles[] = {
    {.id = u"p1"_s, .title = u"FR | Le Dîner (2019) [MULTI-SUB]"_s, .group = u"Cinéma"_s},
    {.id = u"p2"_s, .title = u"  EN: The Office  "_s, .group = u"[FR] Séries"_s},
    {.id = u"p3"_s, .title = u"It: Chapter Two - 2019"_s, .group = u"Horreur"_s},
    {.id = u"p4"_s, .title = u"IT | Gomorra"_s, .group = u"[MULTI-LANG] Séries"_s},
    {.id = u"p5"_s, .title = u"DE - Das Boot - 1981"_s, .group = u"Horreur"_s},
    {.id = u"p6"_s, .title = u"ÉLITE  \u2013  2018"_s, .group = u"Drame"_s, .audioLanguages = {u"ES"_s}},
    {.id = u"p7"_s, .title = u"İstanbul Hatırası"_s, .group = u"Drame"_s, .audioLanguages = {u" tr "_s}},
    {.id = u"p8"_s, .title = u"ΣΟΦΊΑ ΚΑΙ ΣΚΙΆ"_s, .group = u"Drame"_s, .subtitleLanguages = {u"EL"_s}},
    {.id = u"p9"_s, .title = u"Rocky 2"_s, .group = u"Action"_s, .audioLanguages = {u"en-GB"_s, u"fr_CA"_s}},
    {.id = u"p10"_s, .title = u"Alien-1979"_s, .subtitle = u"[EN] Movies"_s},
    {.id = u"p11"_s, .title = u"FR | "_s, .group = u"Action"_s},
    {.id = u"p12"_s, .title = u"   "_s, .group = u"Action"_s},
    {.id = u"p13"_s, .title = u"XX: Something"_s, .group = u"Action"_s},
    {.id = u"p14"_s, .title = u"ABCD: Title"_s, .group = u"Action"_s},
    {.id = u"p15"_s, .title = u"MUL | Title"_s, .group = u"Action"_s},
    {.id = u"p16"_s,
     .title = u"JA\uFF1A千と千尋の神隠し"_s,
     .group = u"Anime"_s,
     .audioLanguages = {u"JPN"_s}},
    {.id = u"p17"_s, .title = u"Title\u00A0\u00A0Two\u2003Three"_s, .group = u"[DE] Filme"_s},
    {.id = u"p18"_s, .title = u"Film VOSTFR"_s, .group = u"Cinéma"_s},
    {.id = u"p19"_s, .title = u"Film [SUB-ITA]"_s, .group = u"Cinéma"_s},
    {.id = u"p20"_s, .title = u"QC | Incendies"_s, .group = u"Cinéma"_s},
    {.id = u"p21"_s,
     .title = u"Film"_s,
     .group = u"Cinéma"_s,
     .subtitleFiles = {{u" FR "_s, u"http://s/fr.srt"_s}},
     .audioFiles = {{u"en"_s, u"http://a/en.aac"_s}}},
    {.id = u"p22"_s, .title = u"Film"_s, .group = u"Action"_s, .subtitleLanguages = {u"eng"_s}},
    {.id = u"p23"_s, .title = u"\u212Aelvin"_s, .group = u"Action"_s, .audioLanguages = {u"\u00A0fr"_s}},
    {.id = u"p24"_s, .title = u"Straße"_s, .group = u"VOSTFR Movies"_s, .audioLanguages = {u"DE-AT"_s}},
    {.id = u"p25"_s, .title = u"\uFB06ar Wars"_s, .group = u"Action"_s},
    {.id = u"p26"_s, .title = u"BE | Film"_s, .group = u"Cinéma"_s},
    {.id = u"p27"_s,
     .title = u"Film"_s,
     .group = u"Drame"_s,
     .audioLanguages = {u"multi"_s},
     .subtitleLanguages = {u"MULTI"_s}},
    {.id = u"p28"_s, .title = u"fr|film"_s, .group = u"[fr] films"_s},
    {.id = u"p29"_s, .title = u"EN \u2014 Movie \u2014 2020"_s, .group = u"Action"_s},
    {.id = u"p30"_s, .title = u"Film - 2019 [NF]"_s, .group = u"Cinéma"_s},
    {.id = u"p31"_s, .title = u"Heist (Invoice)"_s, .group = u"Action"_s},
    {.id = u"p32"_s, .title = u"\U0001F3AC FILM Ünïcödé"_s, .group = u"Anime"_s},
    {.id = u"p33"_s,
     .title = u"DE: Film"_s,
     .group = u"Drame"_s,
     .audioLanguages = {u""_s},
     .subtitleLanguages = {u" "_s}},
    {.id = u"p34"_s, .title = u"Film (Multi-Sub)"_s, .group = u"Drame"_s, .subtitle = u"VOSTFR"_s},
    {.id = u"p35"_s, .title = u"Film Two"_s, .group = u" [EN] Kids "_s, .audioLanguages = {u"pt-BR"_s}},
    {.id = u"p36"_s,
     .title = u"Film Two"_s,
     .group = u"Anime"_s,
     .subtitleFiles = {{u"de"_s, u"http://s/de.srt"_s}, {u""_s, u"http://s/x.srt"_s}}},
};

// The keys and buckets of those titles as the per-title rules gave them: the affinity under
// each setting below, and the lower-cased display title.
struct PinnedKey {
    QString id;
    QString title;
    int affinity[3];
};
const PinnedKey kPinnedKeys[] = {
    {u"p1"_s, u"le dîner (2019)"_s, {450, 450, 450}},
    {u"p2"_s, u"the office"_s, {-500, 320, -500}},
    {u"p3"_s, u"it: chapter two"_s, {0, 0, 0}},
    {u"p4"_s, u"gomorra"_s, {-500, -500, -500}},
    {u"p5"_s, u"das boot"_s, {-500, -500, 314}},
    {u"p6"_s, u"élite"_s, {0, 0, 0}},
    {u"p7"_s, u"i̇stanbul hatırası"_s, {0, 0, 0}},
    {u"p8"_s, u"σοφία και σκιά"_s, {0, 0, 0}},
    {u"p9"_s, u"rocky 2"_s, {1100, 1100, 1100}},
    {u"p10"_s, u"alien"_s, {-500, 320, -500}},
    {u"p11"_s, u"fr | "_s, {320, 334, 320}},
    {u"p12"_s, u"   "_s, {0, 0, 0}},
    {u"p13"_s, u"something"_s, {-500, -500, -500}},
    {u"p14"_s, u"abcd: title"_s, {0, 0, 0}},
    {u"p15"_s, u"title"_s, {300, 300, 300}},
    {u"p16"_s, u"千と千尋の神隠し"_s, {-500, -500, -500}},
    {u"p17"_s, u"title two three"_s, {-500, -500, 314}},
    {u"p18"_s, u"film vostfr"_s, {455, 451, 455}},
    {u"p19"_s, u"film"_s, {0, 0, 0}},
    {u"p20"_s, u"incendies"_s, {-500, -500, 320}},
    {u"p21"_s, u"film"_s, {455, 1100, 455}},
    {u"p22"_s, u"film"_s, {0, 455, 0}},
    {u"p23"_s, u"kelvin"_s, {1100, 1092, 1100}},
    {u"p24"_s, u"straße"_s, {455, 451, 1092}},
    {u"p25"_s, u"ﬆar wars"_s, {0, 0, 0}},
    {u"p26"_s, u"film"_s, {-500, 314, -500}},
    {u"p27"_s, u"film"_s, {1085, 1085, 1085}},
    {u"p28"_s, u"film"_s, {320, 334, 320}},
    {u"p29"_s, u"movie"_s, {-500, 320, -500}},
    {u"p30"_s, u"film"_s, {0, 0, 0}},
    {u"p31"_s, u"heist"_s, {0, 0, 0}},
    {u"p32"_s, u"🎬 film ünïcödé"_s, {0, 0, 0}},
    {u"p33"_s, u"film"_s, {-500, -500, 314}},
    {u"p34"_s, u"film"_s, {450, 450, 450}},
    {u"p35"_s, u"film two"_s, {-500, 320, -500}},
    {u"p36"_s, u"film two"_s, {0, 0, 451}},
};

struct PinnedSetting {
    const char* what;
    IptvDeviceLocale device;
    QStringList langs;
    QStringList buckets; // name: ids in order
};
const PinnedSetting kPinnedSettings[] = {
    {"fr in Britain",
     {{u"en"_s, u"GB"_s}, std::chrono::hours(1)},
     {u"fr"_s},
     {
         u"[fr] films: p28"_s,
         u"[FR] Séries: p2"_s,
         u"VOSTFR Movies: p24"_s,
         u"Cinéma: p21 p18 p1 p19 p30 p26 p20"_s,
         u"Action: p23 p9 p11 p15 p12 p14 p22 p31 p25 p29 p13"_s,
         u"Drame: p27 p34 p7 p6 p8 p33"_s,
         u"[MULTI-LANG] Séries: p4"_s,
         u"Anime: p36 p32 p16"_s,
         u"Horreur: p3 p5"_s,
         u"[DE] Filme: p17"_s,
         u"[EN] Kids: p35"_s,
     }},
    {"en, fr in France",
     {{u"fr"_s, u"FR"_s}, std::chrono::hours(1)},
     {u"en"_s, u"fr"_s},
     {
         u"[EN] Kids: p35"_s,
         u"[fr] films: p28"_s,
         u"[FR] Séries: p2"_s,
         u"VOSTFR Movies: p24"_s,
         u"Cinéma: p21 p18 p1 p26 p19 p30 p20"_s,
         u"Action: p9 p23 p22 p11 p29 p15 p12 p14 p31 p25 p13"_s,
         u"Drame: p27 p34 p7 p6 p8 p33"_s,
         u"[MULTI-LANG] Séries: p4"_s,
         u"Anime: p36 p32 p16"_s,
         u"Horreur: p3 p5"_s,
         u"[DE] Filme: p17"_s,
     }},
    {"fr-CA, de in Quebec",
     {{u"fr"_s, u"CA"_s}, -std::chrono::hours(5)},
     {u"fr-CA"_s, u"DE"_s},
     {
         u"[DE] Filme: p17"_s,
         u"[fr] films: p28"_s,
         u"[FR] Séries: p2"_s,
         u"VOSTFR Movies: p24"_s,
         u"Cinéma: p21 p18 p1 p20 p19 p30 p26"_s,
         u"Drame: p27 p34 p33 p7 p6 p8"_s,
         u"Horreur: p5 p3"_s,
         u"Action: p23 p9 p11 p15 p12 p14 p22 p31 p25 p29 p13"_s,
         u"Anime: p36 p32 p16"_s,
         u"[MULTI-LANG] Séries: p4"_s,
         u"[EN] Kids: p35"_s,
     }},
};

TEST_F(VodHomeOrderTest, KeysAndBucketsOfTrickyTitlesStayPinned) {
    ASSERT_EQ(std::size(kTrickyTitles), std::size(kPinnedKeys));
    QList<MediaItem> items;
    for (const Vod& v : kTrickyTitles)
        items.append(vod(v));
    for (size_t s = 0; s < std::size(kPinnedSettings); ++s) {
        const PinnedSetting& setting = kPinnedSettings[s];
        SCOPED_TRACE(setting.what);
        IptvLocaleHints::setDeviceLocaleSource([d = setting.device] { return d; });
        const QStringList langs = VodGrouping::normalizePreferredLangs(setting.langs);
        const IptvLocale device = IptvLocaleHints::normalize(IptvLocaleHints::contentLocale());
        CatalogGroupBucketMemo memo;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MediaItem& item = items.at(i);
            const PinnedKey& pinned = kPinnedKeys[i];
            ASSERT_EQ(item.id(), pinned.id);
            const VodHomeKey key = VodHomeOrder::keyFor(item, langs);
            EXPECT_EQ(key.title, pinned.title) << item.title().toStdString();
            EXPECT_EQ(key.affinity, pinned.affinity[s]) << item.title().toStdString();
            const VodHomeKey& warmed = memo.warm(item, langs, device);
            EXPECT_EQ(warmed.title, pinned.title) << item.title().toStdString();
            EXPECT_EQ(warmed.affinity, pinned.affinity[s]) << item.title().toStdString();
        }
        // A fresh builder, and one over the memo the keys were kept in.
        for (CatalogGroupBucketMemo* kept : {static_cast<CatalogGroupBucketMemo*>(nullptr), &memo}) {
            CatalogGroupBucketBuilder builder([](const std::optional<QString>&) { return true; }, kept);
            for (const MediaItem& item : items)
                builder.consider(item);
            QStringList lines;
            for (const CatalogGroupBucket& b : builder.finish(setting.langs))
                lines.append(b.name + u": " + ids(b.items).join(u' '));
            EXPECT_EQ(lines, setting.buckets);
        }
    }
}

} // namespace
