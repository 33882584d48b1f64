// Edition ranks, version and download labels, availability lines and the home order.

#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// The device is French in France for each test here. Calls that pass no locale, such as the group
// scores, depend on it.
class VodVariantLabel : public ::testing::Test {
protected:
    void SetUp() override {
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"fr"_s, u"FR"_s}, std::chrono::hours(1)};
        });
    }
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }
};

TEST_F(VodVariantLabel, Rank) {
    const QStringList fr = {u"fr"_s};
    struct Case {
        Vod item;
        int expected;
    };
    // The rank is the affinity plus small bonuses, so a suitable language beats the extras. The
    // main language adds 80 for "en", 60 for "multi", 50 for "fr", 40 for none and 30 for the
    // others used here. The 4K bonus needs a word of its own: "Film UHD" gets 10 more than
    // "Film4K".
    const Case cases[] = {
        // 0 affinity + 80 (en) + 25 (Jellyfin) + 5 (TMDB id) + 8 (two audio languages) + 4 (subtitles)
        {{.title = u"Film"_s,
          .origin = MediaOrigin::jellyfin,
          .tmdbId = 27205,
          .audioLanguages = {u"en"_s, u"de"_s},
          .subtitleFiles = {{u"en"_s, u"http://s/en.srt"_s}}},
         122},
        // 1100 (French audio) + 50 (fr)
        {{.title = u"Film"_s, .audioLanguages = {u"fr"_s}}, 1150},
        // Nothing known: 40 for no main language; custom catalogue 15, local file 10.
        {{.title = u"Film"_s, .origin = MediaOrigin::customCatalog}, 55},
        {{.title = u"Film"_s, .origin = MediaOrigin::localFile}, 50},
        // MULTI-SUB −5, 4K +10; the multi-subtitle also counts as subtitles (+4, and 450 affinity).
        {{.title = u"Film 4K MULTI-SUB"_s, .audioLanguages = {u"de"_s}}, 450 + 30 - 5 + 10 + 4},
        {{.title = u"Film UHD"_s, .audioLanguages = {u"it"_s}}, 30 + 10},
        {{.title = u"Film4K"_s, .audioLanguages = {u"it"_s}}, 30},
        // A title language that suits no preference: −500 + 30.
        {{.title = u"DE | Film"_s}, -470},
        {{.title = u"Film"_s, .audioLanguages = {u"multi"_s}}, 1085 + 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::rankFor(vod(c.item), fr), c.expected) << c.item.title.toStdString();

    // The single preferred language joins the list; a main language among the preferences
    // that scores no affinity still counts 1000.
    const MediaItem spanish = vod({.title = u"Film"_s, .audioLanguages = {u"es"_s}});
    // "es-MX" is reduced to "es" and then matches the audio, which gives 1100. Without it, as in
    // the next check, only the 30 for the language remains.
    EXPECT_EQ(VodGrouping::rankFor(spanish, {}, u"es-MX"_s), 1100 + 30);
    EXPECT_EQ(VodGrouping::rankFor(spanish, {}), 30);
}

TEST_F(VodVariantLabel, Order) {
    const MediaItem jellyfin = vod({.id = u"j"_s,
                                    .title = u"Film"_s,
                                    .origin = MediaOrigin::jellyfin,
                                    .audioLanguages = {u"en"_s, u"de"_s}});
    const MediaItem xtream = vod({.id = u"x"_s, .title = u"Film"_s, .audioLanguages = {u"fr"_s}});
    // A negative result puts the first item ahead, and the higher rank goes first. For French the
    // ranks are 1150 against 80 + 25 + 8 = 113. For English, in the third check, the Jellyfin item
    // has 1100 + 113 = 1213 against 50.
    EXPECT_LT(VodGrouping::compareVariants(xtream, jellyfin, {.preferredLangs = {u"fr"_s}}), 0);
    EXPECT_GT(VodGrouping::compareVariants(jellyfin, xtream, {.preferredLangs = {u"fr"_s}}), 0);
    EXPECT_LT(VodGrouping::compareVariants(jellyfin, xtream, {.preferredLangs = {u"en"_s}}), 0);

    // Equal ranks: display title (without case), then source id, then id.
    struct Case {
        Vod a;
        Vod b;
        int sign;
    };
    // The second row differs only by case in the title, so the source ids decide, and "s2" goes
    // after "s1" although its item id is the smaller one. Only identical keys may give 0;
    // otherwise the order of a list would depend on its input.
    const Case ties[] = {
        {{.id = u"2"_s, .title = u"alpha"_s}, {.id = u"1"_s, .title = u"Beta"_s}, -1},
        {{.id = u"1"_s, .title = u"Film"_s, .sourceId = u"s2"_s},
         {.id = u"2"_s, .title = u"FILM"_s, .sourceId = u"s1"_s},
         1},
        {{.id = u"1"_s, .title = u"Film"_s}, {.id = u"2"_s, .title = u"Film"_s, .sourceId = u""_s}, -1},
        {{.id = u"b"_s, .title = u"Film"_s, .sourceId = u"s"_s},
         {.id = u"a"_s, .title = u"Film"_s, .sourceId = u"s"_s},
         1},
        {{.id = u"a"_s, .title = u"Film"_s}, {.id = u"a"_s, .title = u"Film"_s}, 0},
    };
    for (const auto& c : ties) {
        const int r = VodGrouping::compareVariants(vod(c.a), vod(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.title.toStdString() << " / " << c.b.title.toStdString();
    }
}

TEST_F(VodVariantLabel, HomeOrder) {
    const MediaItem french = vod({.id = u"1"_s, .title = u"Zorro"_s, .audioLanguages = {u"fr"_s}});
    const MediaItem german = vod({.id = u"2"_s, .title = u"Alpha"_s, .audioLanguages = {u"de"_s}});
    // Zorro goes before Alpha because its audio suits the preference; the title matters only when
    // the languages do not decide.
    EXPECT_LT(VodGrouping::compareForHome(french, german, {u"fr"_s}), 0);
    EXPECT_GT(VodGrouping::compareForHome(french, german, {}), 0); // no preferences: by title
}

TEST_F(VodVariantLabel, GroupHomeScore) {
    // The suited items are placed first, which matters because the score looks only at the start
    // of the list. With 20 and 10 items, the 24 examined are 20 suited and 4 others, and 40 × 20 /
    // 24 is cut to 33.
    auto items = [](int suited, int others) {
        QList<MediaItem> out;
        for (int i = 0; i < suited; ++i)
            out.append(
                vod({.id = u"f"_s + QString::number(i), .title = u"Film"_s, .audioLanguages = {u"fr"_s}}));
        for (int i = 0; i < others; ++i)
            out.append(
                vod({.id = u"d"_s + QString::number(i), .title = u"Film"_s, .audioLanguages = {u"de"_s}}));
        return out;
    };
    const QStringList fr = {u"fr"_s};
    // "Afrique" scores 2 for fr-FR (the token "fr").
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Afrique"_s, items(30, 0), fr), 40 + 20 + 25 + 25);
    // Half of the items suit: 40 × 0.5 = 20 for the share, 10 × 2 = 20 for the name and 25 for
    // reaching one half. The second 25 of the row above is not earned.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Afrique"_s, items(5, 5), fr), 20 + 20 + 25);
    // An empty group has no share to compute, so only the name counts.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Afrique"_s, {}, fr), 20);
    // Only the first 24 items are examined: 20 of 24 is a share of 0.83.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Cinema"_s, items(20, 10), fr), 33 + 25 + 25);
    // 3 of 8: 15, below one half.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Cinema"_s, items(3, 5), fr), 15);
    // Without preferences the score is 0, although both the name and the items are French. The
    // blank preference in the next check is equal to none.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"[FR] Films"_s, items(30, 0), {}), 0);
    EXPECT_EQ(VodGrouping::groupHomeScore(u"Afrique"_s, items(5, 5), {u" "_s}), 0);

    // A preference in another language than the device scores the group for that language.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"[DE] Filme"_s, {}, {u"de"_s}), 10 * (16 + 2));
    // The result is the same with an American locale, so the preferred language decides the name
    // score here, not the locale passed in.
    EXPECT_EQ(VodGrouping::groupHomeScore(u"[DE] Filme"_s, {}, {u"de"_s}, IptvLocale{u"en"_s, u"US"_s}),
              10 * (16 + 2));
}

TEST_F(VodVariantLabel, VariantLabel) {
    struct Case {
        Vod item;
        std::optional<QString> edition;
        const char16_t* expected;
    };
    // The parts are audio, subtitles, resolution, HDR and edition, each trimmed and left out when
    // blank. At most four audio codes are listed. The group is only a fallback: "Action" appears
    // alone but gives way to "720P". "Version" comes last, so the label is not empty. "MULTI
    // AUDIO" in a title does not produce an audio part, whereas a "[MULTI-LANG]" group does.
    const Case cases[] = {
        {{.title = u"Film"_s,
          .audioLanguages = {u"fr"_s, u"en"_s, u"de"_s, u"es"_s, u"it"_s},
          .resolution = u"1080p"_s,
          .hdr = u"hdr10"_s},
         std::nullopt,
         u"Audio FR/EN/DE/ES · 1080P · HDR10"},
        {{.title = u"Film VOSTFR"_s, .audioLanguages = {u" ja "_s, u""_s}},
         u" Director's Cut "_s,
         u"Audio JA · Subs FR · Director's Cut"},
        {{.title = u"FR | Film"_s}, std::nullopt, u"Audio FR"},
        {{.title = u"Film MULTI AUDIO"_s}, std::nullopt, u"Version"},
        {{.title = u"Film"_s, .group = u"[MULTI-LANG] Films"_s}, std::nullopt, u"Multi audio"},
        {{.title = u"Film"_s, .group = u" Action "_s}, std::nullopt, u"Action"},
        {{.title = u"Film"_s, .group = u"Action"_s, .resolution = u" 720p "_s}, std::nullopt, u"720P"},
        {{.title = u"Film"_s}, std::nullopt, u"Version"},
        {{.title = u"Film"_s, .audioLanguages = {u" "_s, u""_s}}, std::nullopt, u"Version"},
        {{.title = u"Film"_s}, u"  "_s, u"Version"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::variantLabel(vod(c.item), c.edition), QString::fromUtf16(c.expected))
            << c.item.title.toStdString();
}

TEST_F(VodVariantLabel, DownloadLabel) {
    // The edition comes first here, and the resolution is shown as its quality label: 2160p
    // becomes 4K, where variantLabel would keep the raw text in capitals. The preferred "fr" moves
    // ahead of "en", and the "cc" marker adds no subtitle part.
    const MediaItem film = vod({.title = u"Film"_s,
                                .audioLanguages = {u"en"_s, u"fr"_s},
                                .subtitleLanguages = {u"cc"_s},
                                .resolution = u"2160p"_s});
    EXPECT_EQ(VodGrouping::editionDownloadLabel(film, {u"fr"_s}, u" Extended "_s),
              u"Extended · 4K · Audio FR/EN"_s);
    // Nothing to say: the version label.
    const MediaItem bare = vod({.title = u"Film"_s, .group = u"Action"_s});
    EXPECT_EQ(VodGrouping::editionDownloadLabel(bare, {}), u"Action"_s);
}

TEST_F(VodVariantLabel, AvailabilityLine) {
    struct Case {
        QStringList audio;
        QStringList prefs;
        QStringList subs;
        const char16_t* expected;
    };
    // Preferred languages move to the front and the others keep their order, so "en", "fr", "de"
    // with "fr" preferred reads FR/EN/DE. Names are folded before duplicates are removed: "en",
    // "EN" and "english" give one EN. Markers such as "hardsub" or "cc" are not languages and
    // leave the line empty. Unlike the version label, this line has no limit of four codes.
    const Case cases[] = {
        {{u"en"_s, u"fr"_s, u"de"_s}, {u"fr"_s}, {u"multi"_s}, u"Audio FR/EN/DE · Multi-sub"},
        {{}, {u"fr"_s}, {}, u""},
        {{u"hardsub"_s, u"cc"_s}, {}, {u"hardsub"_s, u"cc"_s, u"sdh"_s}, u""},
        {{u"multi"_s}, {}, {u"en"_s, u"EN"_s, u"english"_s}, u"Multi audio · Subs EN"},
        {{u"fre"_s, u"eng"_s, u"zzzzz"_s}, {u"en-GB"_s}, {u"msub"_s, u"de"_s}, u"Audio EN/FR · Subs DE"},
        {{u"en"_s, u"es"_s, u"pt"_s, u"it"_s, u"de"_s}, {}, {}, u"Audio EN/ES/PT/IT/DE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::localeAvailabilityLabel(c.audio, c.prefs, c.subs),
                  QString::fromUtf16(c.expected))
            << c.audio.join(u',').toStdString();
}

TEST_F(VodVariantLabel, SearchHitsAndSources) {
    struct Case {
        int sources;
        const char16_t* label;
        int versions;
        const char16_t* expected;
    };
    // More than one version replaces the source name with the text for versions. A single version
    // shows the trimmed source name, unless there are two sources or the name is blank.
    static const Case cases[] = {
        {1, u"Source A", 1, u"Source A"}, {1, u"Source A", 3, u"3 versions"}, {2, u"Source A", 1, nullptr},
        {1, u"  ", 1, nullptr},           {0, u" Source A ", 0, u"Source A"},
    };
    for (const auto& c : cases) {
        const auto r = VodGrouping::searchHitSubtitle(c.sources, QString::fromUtf16(c.label), c.versions,
                                                      u"3 versions"_s);
        // No subtitle is nullopt and not an empty string, so the two cannot be confused in this
        // check.
        EXPECT_EQ(r, c.expected ? std::optional<QString>(QString::fromUtf16(c.expected)) : std::nullopt);
    }

    const QList<MediaItem> items = {vod({.title = u"a"_s, .sourceId = u" s1 "_s}), vod({.title = u"b"_s}),
                                    vod({.title = u"c"_s, .sourceId = u"s2"_s}),
                                    vod({.title = u"d"_s, .sourceId = u"s1"_s}),
                                    vod({.title = u"e"_s, .sourceId = u" "_s})};
    // Ids are trimmed before they are compared, so " s1 " and "s1" count once. Items with no id or
    // a blank one are skipped, and the order is that of first appearance.
    EXPECT_EQ(VodGrouping::uniqueSourceIds(items), (QStringList{u"s1"_s, u"s2"_s}));
}

} // namespace
