// The layout of a title family by source and quality, and the editions it offers.

#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// The order of groups and editions is compared exactly, so the device locale is fixed for each
// test and cannot influence the result.
class VodFamilyLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"en"_s, u"US"_s}, -std::chrono::hours(5)};
        });
    }
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }
};

// Title and kind are the same for each edition and no play URL is set, so only source, resolution,
// languages and HDR can tell two of them apart.
MediaItem edition(const QString& id, const QString& source, const QString& resolution, QStringList audio,
                  QStringList subs = {}, std::optional<QString> hdr = std::nullopt) {
    return vod({.id = id,
                .title = u"Film"_s,
                .sourceId = source,
                .audioLanguages = audio,
                .subtitleLanguages = subs,
                .resolution = resolution,
                .hdr = hdr});
}

// A layout without editions answers each question with an empty list, no edition or an empty
// label, so a caller need not test for it first.
TEST_F(VodFamilyLayoutTest, Empty) {
    const VodFamilyLayout layout = VodGrouping::familyLayout({}, {u"fr"_s});
    const MediaItem current = edition(u"x"_s, u"s1"_s, u"1080p"_s, {u"fr"_s});
    EXPECT_TRUE(layout.editions().isEmpty());
    EXPECT_FALSE(layout.hasMultipleSources());
    EXPECT_TRUE(layout.qualityChoices(current, {}).isEmpty());
    EXPECT_FALSE(layout.editionForAudio(u"fr"_s, current, {}));
    EXPECT_FALSE(layout.editionForSubtitle(u"fr"_s, current, {}));
    EXPECT_EQ(layout.availabilityLabel({}), QString());
}

TEST_F(VodFamilyLayoutTest, GroupsBySourceAndQuality) {
    // Two rows test the keys rather than the ranking: " s2 " must join s2 after trimming, and "4K"
    // must fall into the same quality as "2160p".
    const QList<MediaItem> editions = {
        edition(u"s2-fr"_s, u"s2"_s, u"1080p"_s, {u"fr"_s}),
        edition(u"s1-en-720"_s, u"s1"_s, u"720p"_s, {u"en"_s}),
        edition(u"s1-en-4k"_s, u"s1"_s, u"2160p"_s, {u"en"_s}),
        edition(u"s1-de-4k"_s, u"s1"_s, u"2160p"_s, {u"de"_s}),
        edition(u"s1-en-4k-copy"_s, u"s1"_s, u"4K"_s, {u"en"_s}), // cannot be told from s1-en-4k
        edition(u"nosource"_s, QString(), u"1080p"_s, {u"fr"_s}),
        edition(u"s2-de"_s, u" s2 "_s, u"720p"_s, {u"de"_s}),
    };
    const VodFamilyLayout layout = VodGrouping::familyLayout(editions, {u"en"_s});
    ASSERT_EQ(layout.groups().size(), 3);
    EXPECT_TRUE(layout.hasMultipleSources());
    // s1 holds the best editions (English), so it comes first; no source id is a group of its own.
    EXPECT_EQ(layout.groups()[0].sourceId(), u"s1"_s);
    // The entry without a source and s2 both lead with a French 1080p edition. Their order
    // therefore does not come from the input, where s2-fr stands first.
    EXPECT_EQ(layout.groups()[1].sourceId(), QString());
    EXPECT_EQ(layout.groups()[2].sourceId(), u"s2"_s);
    const auto& s1 = layout.groups()[0].clusters();
    // Three editions of s1 share the highest quality under two spellings and one is 720p, which
    // makes two clusters, best quality first.
    ASSERT_EQ(s1.size(), 2);
    EXPECT_EQ(s1[0].key().id(), u"uhd"_s);
    // English is preferred and so precedes German. The copy is gone: same source, language and
    // quality as s1-en-4k.
    EXPECT_EQ(idsOf(s1[0].editions()), (QStringList{u"s1-en-4k"_s, u"s1-de-4k"_s}));
    EXPECT_EQ(s1[1].key().id(), u"hd720"_s);
    // The flat list walks the groups, then their clusters, then the editions in each. Seven
    // editions went in and six remain.
    EXPECT_EQ(idsOf(layout.editions()), (QStringList{u"s1-en-4k"_s, u"s1-de-4k"_s, u"s1-en-720"_s,
                                                     u"nosource"_s, u"s2-fr"_s, u"s2-de"_s}));

    const VodFamilyLayout single =
        VodGrouping::familyLayout({edition(u"a"_s, u"s1"_s, u"1080p"_s, {u"en"_s})}, {});
    EXPECT_FALSE(single.hasMultipleSources());
    EXPECT_EQ(idsOf(single.editions()), QStringList{u"a"_s});
}

TEST_F(VodFamilyLayoutTest, ClustersWithoutHdrComeFirst) {
    // The HDR edition is passed first, so the expected order cannot be the input order. HDR is
    // part of the key and splits the 2160p editions into "uhd" and "uhd+hdr".
    const VodFamilyLayout layout =
        VodGrouping::familyLayout({edition(u"hdr"_s, u"s1"_s, u"2160p"_s, {u"en"_s}, {}, u"HDR10"_s),
                                   edition(u"sdr"_s, u"s1"_s, u"2160p"_s, {u"en"_s})},
                                  {});
    ASSERT_EQ(layout.groups().size(), 1);
    QStringList keys;
    for (const auto& c : layout.groups()[0].clusters())
        keys.append(c.key().id());
    EXPECT_EQ(keys, (QStringList{u"uhd"_s, u"uhd+hdr"_s}));
}

TEST_F(VodFamilyLayoutTest, QualityChoices) {
    // The current item is not one of the editions below; only its quality and its language are
    // matched against them.
    const MediaItem current = edition(u"cur"_s, u"s1"_s, u"1080p"_s, {u"de"_s});
    // Two sources but a single quality: there is nothing to choose between, so the list stays
    // empty.
    const VodFamilyLayout same = VodGrouping::familyLayout(
        {edition(u"a"_s, u"s1"_s, u"1080p"_s, {u"en"_s}), edition(u"b"_s, u"s2"_s, u"1080p"_s, {u"fr"_s})},
        {});
    EXPECT_TRUE(same.qualityChoices(current, {}).isEmpty());

    // Three qualities are spread over two sources: 2160p, 2160p with HDR and 1080p. The choices
    // reach across sources and offer one edition for each quality.
    const VodFamilyLayout layout = VodGrouping::familyLayout(
        {
            edition(u"1080-fr"_s, u"s1"_s, u"1080p"_s, {u"fr"_s}),
            edition(u"1080-de"_s, u"s1"_s, u"1080p"_s, {u"de"_s}),
            edition(u"4k-hdr"_s, u"s1"_s, u"2160p"_s, {u"en"_s}, {}, u"HDR"_s),
            edition(u"4k-en"_s, u"s2"_s, u"2160p"_s, {u"en"_s}),
            edition(u"4k-fr"_s, u"s2"_s, u"2160p"_s, {u"fr"_s, u"it"_s}),
        },
        {u"fr"_s});
    // The German current item picks the German 1080p edition; no German 4K: the best-ranked one.
    EXPECT_EQ(idsOf(layout.qualityChoices(current, {u"fr"_s})),
              (QStringList{u"4k-fr"_s, u"4k-hdr"_s, u"1080-de"_s}));
    // The layout was built with French preferred, yet the preferences of this call decide: 4k-en
    // replaces 4k-fr. The 1080p choice stays German because the current item's language goes
    // before the preferences.
    EXPECT_EQ(idsOf(layout.qualityChoices(current, {u"en"_s})),
              (QStringList{u"4k-en"_s, u"4k-hdr"_s, u"1080-de"_s}));
}

TEST_F(VodFamilyLayoutTest, ClusterEditionForLanguage) {
    // An edition marked "multi" stands in for a language that no edition names. "plain" has French
    // audio and "en" has French subtitles, so a lookup in the wrong list would return the wrong
    // id.
    const VodQualityCluster cluster(VodQualityKey(VodQualityBucket::hd1080, false),
                                    {edition(u"plain"_s, u"s1"_s, u"1080p"_s, {u"fr"_s}),
                                     edition(u"multi"_s, u"s1"_s, u"1080p"_s, {u"multi"_s}, {u"multi"_s}),
                                     edition(u"en"_s, u"s1"_s, u"1080p"_s, {u"en"_s}, {u"fr"_s})});
    struct Case {
        const char16_t* language;
        bool subtitles;
        const char16_t* expected;
    };
    // Requests are trimmed and ignore case. An exact match goes before "multi": French audio finds
    // "plain", German falls back to "multi". A blank request finds nothing, even though a "multi"
    // edition is there.
    static const Case cases[] = {
        {u" EN ", false, u"en"}, {u"fr", false, u"plain"},  {u"de", false, u"multi"},
        {u"fr", true, u"en"},    {u" EN ", true, u"multi"}, {u"  ", true, nullptr},
    };
    for (const auto& c : cases) {
        const QString lang = QString::fromUtf16(c.language);
        const auto e = c.subtitles ? cluster.editionForSubtitle(lang) : cluster.editionForAudio(lang);
        // A null expected id becomes an empty optional, so finding no edition is compared in the
        // same way as finding one.
        EXPECT_EQ(e ? std::optional<QString>(e->id()) : std::nullopt,
                  c.expected ? std::optional<QString>(QString::fromUtf16(c.expected)) : std::nullopt)
            << lang.toStdString() << (c.subtitles ? " (subtitles)" : "");
    }
    // Without a "multi" edition there is no fallback, and a language that is missing gives no
    // edition.
    const VodQualityCluster noMulti(VodQualityKey(), {edition(u"x"_s, u"s1"_s, QString(), {u"fr"_s})});
    EXPECT_FALSE(noMulti.editionForSubtitle(u"en"_s));
}

TEST_F(VodFamilyLayoutTest, FamilyEditionForLanguage) {
    // s2-4k-en ranks above the 1080p editions and has English in both lists, so it would win each
    // English request if rank alone decided.
    const QList<MediaItem> editions = {
        edition(u"s2-4k-en"_s, u"s2"_s, u"2160p"_s, {u"en"_s}, {u"en"_s}),
        edition(u"s2-1080-en"_s, u"s2"_s, u"1080p"_s, {u"en"_s, u"de"_s}, {u"en"_s}),
        edition(u"s1-1080-en"_s, u"s1"_s, u"1080p"_s, {u"en"_s}),
        edition(u"s1-1080-fr"_s, u"s1"_s, u"1080p"_s, {u"fr"_s}),
        edition(u"s3-720-es"_s, u"s3"_s, u"720p"_s, {u"es"_s}),
    };
    const VodFamilyLayout layout = VodGrouping::familyLayout(editions, {u"en"_s});
    // The viewer is on s1 at 1080p in French, and each request below asks for another language
    // from there.
    const MediaItem current = edition(u"s1-1080-fr"_s, u"s1"_s, u"1080p"_s, {u"fr"_s});
    struct Case {
        const char16_t* language;
        bool subtitles;
        const char16_t* expected;
    };
    // German is only the second audio language of s2-1080-en and is still found. No edition has
    // Japanese or "multi", so the last row finds nothing.
    static const Case cases[] = {
        // The current source and quality win over better-ranked editions elsewhere …
        {u"en", false, u"s1-1080-en"},
        // … then the current quality in another source …
        {u"de", false, u"s2-1080-en"},
        {u"en", true, u"s2-1080-en"},
        // … then any quality.
        {u"es", false, u"s3-720-es"},
        {u"ja", false, nullptr},
    };
    for (const auto& c : cases) {
        const QString lang = QString::fromUtf16(c.language);
        const auto e = c.subtitles ? layout.editionForSubtitle(lang, current, {u"en"_s})
                                   : layout.editionForAudio(lang, current, {u"en"_s});
        EXPECT_EQ(e ? std::optional<QString>(e->id()) : std::nullopt,
                  c.expected ? std::optional<QString>(QString::fromUtf16(c.expected)) : std::nullopt)
            << lang.toStdString();
    }
}

// The label joins audio, subtitles and quality with dots and leaves out a part that has no data.
// It shows the best quality found, with "Up to" when the editions do not all reach it.
TEST_F(VodFamilyLayoutTest, AvailabilityLine) {
    struct Case {
        QList<MediaItem> editions;
        QStringList prefs;
        const char16_t* expected;
    };
    // Preferred languages come first, so English precedes French in the first row; without
    // preferences the order is that of the editions, FR before DE. An edition without a resolution
    // counts as a different quality, hence "Up to 720p HDR" in the fifth row, where "dv" also
    // counts as HDR.
    const Case cases[] = {
        {{edition(u"a"_s, u"s1"_s, u"1080p"_s, {u"fr"_s}), edition(u"b"_s, u"s1"_s, u"720p"_s, {u"en"_s})},
         {u"en"_s},
         u"Audio EN/FR · Up to 1080p"},
        {{edition(u"a"_s, u"s1"_s, u"1080p"_s, {u"fr"_s}, {u"en"_s}),
          edition(u"b"_s, u"s2"_s, u"1080p"_s, {u"fr"_s})},
         {},
         u"Audio FR · Subs EN · 1080p"},
        {{edition(u"a"_s, u"s1"_s, QString(), {u"fr"_s}), edition(u"b"_s, u"s2"_s, QString(), {u"de"_s})},
         {},
         u"Audio FR/DE"},
        {{edition(u"a"_s, u"s1"_s, u"1080p"_s, {}, {}, u"HDR"_s), edition(u"b"_s, u"s2"_s, u"1080p"_s, {})},
         {},
         u"Up to 1080p"},
        {{edition(u"a"_s, u"s1"_s, QString(), {}), edition(u"b"_s, u"s1"_s, u"720p"_s, {}, {}, u"dv"_s)},
         {},
         u"Up to 720p HDR"},
        {{edition(u"a"_s, u"s1"_s, QString(), {}, {}, u"HDR"_s)}, {}, u"HDR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::familyLayout(c.editions, c.prefs).availabilityLabel(c.prefs),
                  QString::fromUtf16(c.expected));
}

} // namespace
