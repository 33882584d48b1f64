// Audio and subtitle languages of on-demand editions, captions, decoration and affinity.

#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// A null pointer in a table means that no language is expected. An empty literal would not do the
// same: it gives an optional that holds an empty string, and that does not equal nullopt.
std::optional<QString> opt(const char16_t* s) {
    return s ? std::optional<QString>(QString::fromUtf16(s)) : std::nullopt;
}

// A fixed device: French from France, one hour east of Greenwich.
class VodLanguage : public ::testing::Test {
protected:
    // The locale source is set through a static function and so outlives a single test. Setting it
    // before each one keeps a test that moves the device from changing the next.
    void SetUp() override { setDevice({u"fr"_s, u"FR"_s}, std::chrono::hours(1)); }
    // An empty source replaces the lambda, so the fixed device does not leak into tests of other
    // fixtures in the same program.
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }

    // The lambda captures by value because it is called later, when the parameters of this
    // function are gone. A test may call this again in mid-course to move the device.
    static void setDevice(IptvLocale locale, Duration offset) {
        IptvLocaleHints::setDeviceLocaleSource([=] { return IptvDeviceLocale{locale, offset}; });
    }
};

// The code has to be in brackets at the very start, with blanks allowed before and inside them.
// Three letters fold to two ("fre" to "fr") and "xx" passes as it is, but four letters give
// nothing. Plain "MULTI" is refused while "MULTI-LANG" and "multilang" are accepted. The bar form
// "FR | Films" does not count here, although the same form in a title does.
TEST_F(VodLanguage, LanguageFromCategory) {
    struct Case {
        const char16_t* category;
        const char16_t* expected;
    };
    static const Case cases[] = {
        {u"[FR] Films", u"fr"},       {u"  [de] Filme", u"de"},
        {u"[ EN ] Movies", u"en"},    {u"[fre] Films", u"fr"},
        {u"[xx] Misc", u"xx"},        {u"[MULTI-LANG] Séries", u"multi"},
        {u"[multilang]", u"multi"},   {u"[ Multi-Lang ] x", u"multi"},
        {u"[MULTI] Movies", nullptr}, {u"[ENGL] Movies", nullptr},
        {u"FR | Films", nullptr},     {u"Films [FR]", nullptr},
        {u"[FR Films", nullptr},      {u"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::languageFromCategory(c.category), opt(c.expected))
            << QString::fromUtf16(c.category).toStdString();
}

// The rows fix the order of the sources: audio list, title prefix, group, then subtitle line. An
// entry that cannot be read is passed over, so "zzzzz" followed by "English" gives "en". If the
// whole list is unreadable, the title prefix "DE |" decides.
TEST_F(VodLanguage, MainLanguage) {
    struct Case {
        Vod item;
        const char16_t* expected;
    };
    const Case cases[] = {
        {{.title = u"Film"_s, .audioLanguages = {u"zzzzz"_s, u"English"_s}}, u"en"},
        {{.title = u"DE | Film"_s, .audioLanguages = {u"zzzzz"_s}}, u"de"},
        {{.title = u"Film"_s, .group = u"[ES] Cine"_s, .subtitle = u"[FR] x"_s}, u"es"},
        {{.title = u"Film"_s, .subtitle = u"[IT] Cinema"_s}, u"it"},
        // A group is used as it stands, even one without a code: the subtitle line is not consulted.
        {{.title = u"Film"_s, .group = u"Movies"_s, .subtitle = u"[IT] Cinema"_s}, nullptr},
        {{.title = u"Film"_s}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::languageCode(vod(c.item)), opt(c.expected));
}

TEST_F(VodLanguage, InferredSubtitleLanguagesFromReleaseWords) {
    struct Case {
        const char16_t* title;
        QStringList expected;
    };
    // The lists are compared with their order, so "VOSTFR SUB-ENG" must give "fr" before "en". A
    // multi marker replaces single languages: "MULTI-SUB VOSTFR" gives only "multi". "Submarine"
    // and "Success" guard against finding "sub" or "cc" inside a longer word. "[RAW]" gives an
    // empty list here, the same as a title that says nothing; only captionLabel tells the two
    // apart.
    const Case cases[] = {
        {u"Film VOSTFR SUB-ENG", {u"fr"_s, u"en"_s}},
        {u"Film vost-fr", {u"fr"_s}},
        {u"Film MULTI-SUB VOSTFR", {u"multi"_s}},
        {u"Film MSUBS", {u"multi"_s}},
        {u"Film SUB-ITA", {u"it"_s}},
        {u"Film \u017Fub-ita", {u"it"_s}}, // long s: upper-cases to "SUB-ITA"
        {u"Film vostfr", {u"fr"_s}},
        {u"Film ITASUB", {u"it"_s}},
        {u"Film LEGENDADO", {u"pt"_s}},
        {u"Film OmU", {u"de"_s}},
        {u"Film VOSE", {u"es"_s}},
        {u"Film NAPISY PL", {u"pl"_s}},
        {u"Film ONDERTITELD", {u"nl"_s}},
        {u"Film SUB-RUS", {u"ru"_s}},
        {u"Film VOST-JP", {u"ja"_s}},
        {u"Film HARDSUB", {u"hardsub"_s}},
        {u"Film Hard Sub", {u"hardsub"_s}},
        {u"Film Soft Sub", {u"softsub"_s}},
        {u"Film [Sub]", {u"sub"_s}},
        {u"Film with subs", {u"sub"_s}},
        {u"Film SDH", {u"cc"_s}},
        {u"Film Closed Captions", {u"cc"_s}},
        {u"Submarine", {}},
        {u"Success", {}},
        {u"Anime [RAW]", {}},
        {u"Film", {}},
    };
    for (const auto& c : cases) {
        // Everything but the title is left empty, so a code in the result can only come from the
        // title.
        EXPECT_EQ(VodGrouping::inferredSubtitleLanguagesFor({}, std::nullopt, std::nullopt, {},
                                                            QString::fromUtf16(c.title), {}),
                  c.expected)
            << QString::fromUtf16(c.title).toStdString();
    }
    // The category and the subtitle line are searched as well.
    EXPECT_EQ(VodGrouping::inferredSubtitleLanguagesFor({}, u"Films VOSTFR"_s, std::nullopt, {}, u"X"_s, {}),
              QStringList{u"fr"_s});
    EXPECT_EQ(VodGrouping::inferredSubtitleLanguagesFor({}, std::nullopt, u"sub-eng"_s, {}, u"X"_s, {}),
              QStringList{u"en"_s});
}

TEST_F(VodLanguage, InferredSubtitleLanguagesFromLists) {
    struct Case {
        QStringList explicitCodes;
        QStringList external;
        QStringList expected;
    };
    // The external list also comes before the title: in the last row "en", "en", "de" loses its
    // duplicate and gains no "fr".
    const Case cases[] = {
        // An explicit list wins even when nothing of it is accepted; the title is not searched.
        {{u"xx-yy"_s}, {u"en"_s}, {}},
        {{u"FR"_s, u"eng"_s}, {}, {u"fr"_s, u"en"_s}},
        {{}, {u"en"_s, u"en"_s, u"de"_s}, {u"en"_s, u"de"_s}},
    };
    for (const auto& c : cases) {
        // The title is the same in each row and would give "fr" if it were searched. An "fr" in a
        // result that no list asked for therefore shows that the order of the sources was broken.
        EXPECT_EQ(VodGrouping::inferredSubtitleLanguagesFor({}, std::nullopt, std::nullopt, c.explicitCodes,
                                                            u"Film VOSTFR"_s, c.external),
                  c.expected);
    }
    // The item form reads the external subtitles' languages, trimmed and lower-cased.
    const MediaItem item =
        vod({.title = u"Film"_s,
             .subtitleFiles = {{u" EN "_s, u"http://s/en.srt"_s}, {u""_s, u"http://s/x.srt"_s}}});
    // The second file has an empty language and must add no entry, not even an empty one.
    EXPECT_EQ(VodGrouping::inferredSubtitleLanguages(item), QStringList{u"en"_s});
}

TEST_F(VodLanguage, InferredAudioLanguages) {
    struct Case {
        Vod item;
        QStringList expected;
    };
    // Explicit languages come first, then those of the audio files, the title prefix, the category
    // and at last words in the text. Unknown names such as "zzzzz" are dropped, while "multilang"
    // is folded to "multi". The row with the group "Audio Films" matches only because the group
    // follows the title directly when the texts are joined.
    const Case cases[] = {
        {{.title = u"Film"_s, .audioLanguages = {u"FR"_s, u"english"_s, u"zzzzz"_s}}, {u"fr"_s, u"en"_s}},
        {{.title = u"Film"_s, .audioFiles = {{u" de "_s, u"http://a/de.aac"_s}}}, {u"de"_s}},
        {{.title = u"ES | Película"_s}, {u"es"_s}},
        {{.title = u"Film"_s, .group = u"[MULTI-LANG] Films"_s}, {u"multi"_s}},
        {{.title = u"Film MULTI AUDIO"_s}, {u"multi"_s}},
        {{.title = u"Film Dual-Audio"_s}, {u"multi"_s}},
        {{.title = u"Film MULTI"_s, .group = u"Audio Films"_s}, {u"multi"_s}}, // across the joined texts
        {{.title = u"Film"_s, .audioLanguages = {u"zzzzz"_s, u"multilang"_s}}, {u"multi"_s}},
        {{.title = u"Film"_s}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::inferredAudioLanguages(vod(c.item)), c.expected) << c.item.title.toStdString();
}

TEST_F(VodLanguage, CaptionLabel) {
    struct Case {
        Vod item;
        const char16_t* expected;
    };
    // "No captions" means that the texts deny subtitles, whereas nullopt means that nothing is
    // known, so the two must not be merged. At most four codes are shown: the fifth, "it", is cut
    // off. An external file marked "english" still proves that there are subtitles, hence the
    // general "Subbed".
    const Case cases[] = {
        {{.title = u"Film VOSTFR SUB-ENG"_s}, u"Subs FR/EN"},
        {{.title = u"Anime [RAW]"_s}, u"No captions"},
        {{.title = u"Film NOSUBS"_s}, u"No captions"},
        {{.title = u"Film MULTI-SUB VOSTFR"_s}, u"Multi-sub"},
        {{.title = u"Film"_s, .subtitleLanguages = {u"fr"_s, u"en"_s, u"de"_s, u"es"_s, u"it"_s}},
         u"Subs FR/EN/DE/ES"},
        {{.title = u"Film"_s, .subtitleLanguages = {u"multisub"_s}}, u"Multi-sub"},
        {{.title = u"Film HARDSUB"_s}, u"Hardsub"},
        {{.title = u"Film SOFTSUB"_s}, u"Softsub"},
        {{.title = u"Film SDH"_s}, u"CC"},
        {{.title = u"Film [SUB]"_s}, u"Subbed"},
        {{.title = u"Film"_s, .subtitleFiles = {{u"english"_s, u"http://s/1.srt"_s}}},
         u"Subbed"}, // no short code
        {{.title = u"Film"_s}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::captionLabel(vod(c.item)), opt(c.expected)) << c.item.title.toStdString();
}

TEST_F(VodLanguage, Decorate) {
    const MediaItem channel = vod({.title = u"FR | TF1 (2019)"_s, .kind = MediaKind::live});
    // Addresses are compared, not values. A live channel must come back sharing the same data,
    // even though its title has a prefix and a year that would be read from a film; a changed copy
    // would fail here.
    EXPECT_EQ(&VodGrouping::decorate(channel).data(), &channel.data());

    const MediaItem film =
        vod({.title = u"FR | X (2019)"_s, .group = u"Films"_s, .thumbnailUrl = u"http://i/t.jpg"_s});
    // The film has no audio list, so "fr" is taken from the title prefix and stored. The title
    // itself keeps its prefix, and the only picture given, the thumbnail, also fills the poster.
    const MediaItem d = VodGrouping::decorate(film);
    EXPECT_EQ(d.audioLanguages(), QStringList{u"fr"_s});
    EXPECT_EQ(d.subtitle(), u"FR · 2019 · Films"_s);
    EXPECT_EQ(d.year(), 2019);
    EXPECT_EQ(d.posterUrl(), u"http://i/t.jpg"_s);
    EXPECT_EQ(d.thumbnailUrl(), u"http://i/t.jpg"_s);
    EXPECT_EQ(d.title(), film.title());

    const MediaItem subbed = VodGrouping::decorate(vod({.title = u"Anime [SUB] tt0245429"_s,
                                                        .group = u"[MULTI-LANG] Anime"_s,
                                                        .posterUrl = u"http://i/p.jpg"_s}));
    EXPECT_TRUE(subbed.audioLanguages().isEmpty());    // "multi" is not an audio language to store
    EXPECT_TRUE(subbed.subtitleLanguages().isEmpty()); // the "sub" marker is not stored
    // What is not stored is still shown: the line gets MULTI from the category and Subbed from the
    // title, followed by the group unchanged.
    EXPECT_EQ(subbed.subtitle(), u"MULTI · Subbed · [MULTI-LANG] Anime"_s);
    EXPECT_EQ(subbed.imdbId(), u"tt0245429"_s);
    // Pictures are filled in the other direction too, here from poster to thumbnail.
    EXPECT_EQ(subbed.thumbnailUrl(), u"http://i/p.jpg"_s);

    const MediaItem bare = VodGrouping::decorate(vod({.title = u"Film"_s, .subtitle = u"old"_s}));
    // With no language, year or group to show, the old line is replaced by an empty one, not kept.
    // QString treats null and empty as equal, so either passes.
    EXPECT_EQ(bare.subtitle(), QString());
}

TEST_F(VodLanguage, NormalizePreferredLangs) {
    // The region is cut at a hyphen or an underscore, so "fr-CA" and "FR" become one "fr" in the
    // place of the first. Entries with nothing before the separator, such as "-x", are dropped, as
    // is the empty one.
    EXPECT_EQ(VodGrouping::normalizePreferredLangs({u"fr-CA"_s, u"FR"_s, u"en_GB"_s, u""_s}),
              (QStringList{u"fr"_s, u"en"_s}));
    EXPECT_EQ(VodGrouping::normalizePreferredLangs({u" DE "_s, u"-x"_s, u"pt-BR"_s}),
              (QStringList{u"de"_s, u"pt"_s}));
}

TEST_F(VodLanguage, LanguagesAffinity) {
    struct Case {
        QStringList audio;
        QStringList subs;
        const char16_t* title;
        std::optional<QString> group;
        QStringList prefs;
        int expected;
    };
    const QStringList frEn = {u"fr"_s, u"en"_s};
    // Audio outweighs subtitles, and subtitles outweigh the title. A second place in the
    // preferences costs 8 for audio (1100 to 1092), 4 for subtitles (455 to 451) and 6 for the
    // title (320 to 314). Unsuitable audio alone gives 0, but an unsuitable title or category
    // language gives -500. Without preferences the result is 0, whatever the title says.
    const Case cases[] = {
        {{u"fr"_s}, {}, u"Film", std::nullopt, frEn, 1100},
        {{u"en"_s}, {}, u"Film", std::nullopt, frEn, 1092},
        {{u"multi"_s}, {}, u"Film", std::nullopt, frEn, 1085},
        {{}, {u"fr"_s}, u"Film", std::nullopt, frEn, 455},
        {{}, {u"en"_s}, u"Film", std::nullopt, frEn, 451},
        {{}, {u"multi"_s}, u"Film", std::nullopt, frEn, 450},
        {{u"de"_s}, {u"en"_s}, u"Film", std::nullopt, frEn, 451},
        {{u"FR_ca"_s}, {}, u"Film", std::nullopt, frEn, 1100},
        {{}, {u"pt-BR"_s}, u"Film", std::nullopt, {u"pt"_s}, 455},
        {{}, {}, u"DE | Film", std::nullopt, frEn, -500},
        {{}, {}, u"Film", u"[MULTI-LANG] Films"_s, frEn, 300},
        {{}, {}, u"Film", u"[DE] Filme"_s, frEn, -500},
        // The country of the locale (fr-FR) adds 20 to a matching title language.
        {{}, {}, u"FR | Film", std::nullopt, frEn, 340},
        {{}, {}, u"EN | Film", std::nullopt, frEn, 314},
        {{u"de"_s}, {}, u"Film", std::nullopt, frEn, 0},
        {{u"fr"_s}, {u"fr"_s}, u"DE | Film", std::nullopt, {}, 0},
    };
    const IptvLocale frFr{u"fr"_s, u"FR"_s};
    for (const auto& c : cases) {
        EXPECT_EQ(
            VodGrouping::languagesAffinity(c.audio, c.subs, QString::fromUtf16(c.title),
                                           {.group = c.group, .locale = frFr, .preferredLangs = c.prefs}),
            c.expected)
            << QString::fromUtf16(c.title).toStdString() << " " << c.audio.join(u',').toStdString() << "/"
            << c.subs.join(u',').toStdString();
    }
}

TEST_F(VodLanguage, RegionTagsOfTheLocaleMatchTitleLanguages) {
    // A Quebec title suits a French speaker in Canada (west of Greenwich) …
    setDevice({u"fr"_s, u"CA"_s}, -std::chrono::hours(5));
    // The 320 lacks the 20 points for the country, because the tag QC is not the country code CA.
    // The tag BE below does equal the country of its locale and reaches 340.
    EXPECT_EQ(VodGrouping::languagesAffinity({}, {}, u"QC | Incendies"_s, {.preferredLangs = {u"fr"_s}}),
              320);
    // … but not one in France, where the same device locale reads as fr-FR.
    setDevice({u"fr"_s, u"CA"_s}, std::chrono::hours(1));
    // Only the offset differs from the call above, yet the score falls from 320 to -500. The
    // language tag of the device is therefore not enough to predict the result.
    EXPECT_EQ(VodGrouping::languagesAffinity({}, {}, u"QC | Incendies"_s, {.preferredLangs = {u"fr"_s}}),
              -500);
    // A locale passed by the caller wins over the device.
    EXPECT_EQ(
        VodGrouping::languagesAffinity({}, {}, u"BE | Film"_s,
                                       {.locale = IptvLocale{u"fr"_s, u"BE"_s}, .preferredLangs = {u"fr"_s}}),
        340);
}

TEST_F(VodLanguage, LocaleAffinityOfItems) {
    const QStringList fr = {u"fr"_s};
    struct Case {
        Vod item;
        int expected;
    };
    // The item form first infers both language lists and then scores them, so "VOSTFR" counts like
    // an external French file, 455. A subtitle line stands in for a missing group. Its 340
    // includes the 20 for the country, which comes from the fixture's device because no locale is
    // passed.
    const Case cases[] = {
        {{.title = u"Film"_s, .audioFiles = {{u"fr"_s, u"http://a/fr.aac"_s}}}, 1100},
        {{.title = u"Film"_s, .subtitleFiles = {{u"fr"_s, u"http://s/fr.srt"_s}}}, 455},
        {{.title = u"Film VOSTFR"_s}, 455},
        {{.title = u"Film"_s, .subtitle = u"[FR] Films"_s}, 340},
        {{.title = u"Film"_s}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::localeAffinity(vod(c.item), std::nullopt, fr), c.expected);
    // The prefix matches the device language, but an empty preference list still gives 0: the
    // device does not stand in for preferences.
    EXPECT_EQ(VodGrouping::localeAffinity(vod({.title = u"FR | Film"_s}), std::nullopt, {}), 0);
}

} // namespace
