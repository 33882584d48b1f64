// Folding copies of one stream, editions that cannot be told apart and episode versions.

#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Each test runs with the same device locale, en and US with minus five hours, so whatever asks
// IptvLocaleHints gets the same answer on any machine.
class VodEditionMerge : public ::testing::Test {
protected:
    void SetUp() override {
        IptvLocaleHints::setDeviceLocaleSource([] {
            return IptvDeviceLocale{{u"en"_s, u"US"_s}, -std::chrono::hours(5)};
        });
    }
    // The locale source is set through a static call and outlives the fixture object. Without this
    // reset the lambda would stay installed for later tests in the same process.
    void TearDown() override { IptvLocaleHints::setDeviceLocaleSource({}); }
};

// Returns the URLs as stored, untrimmed and in order, so a test can see from the spelling which
// copy an entry came from.
QStringList subtitleUrls(const MediaItem& m) {
    QStringList out;
    for (const auto& s : m.subtitles())
        out.append(s.url());
    return out;
}

// The identity is source id, play URL and torrent file, each trimmed and joined by tabs. The
// item's own id has no part in it.
TEST_F(VodEditionMerge, StreamIdentity) {
    struct Case {
        Vod item;
        std::optional<QString> expected;
    };
    // Missing parts leave their tabs in place, so a lone URL becomes tab, URL, tab and cannot be
    // mistaken for another field. A blank URL gives no identity at all, even when the source is
    // known.
    const Case cases[] = {
        {{.id = u"a"_s, .playUrl = u" http://h/1.mkv "_s, .sourceId = u" s1 "_s, .torrentFile = u" f.mkv "_s},
         u"s1\thttp://h/1.mkv\tf.mkv"_s},
        {{.id = u"a"_s, .playUrl = u"http://h/1.mkv"_s}, u"\thttp://h/1.mkv\t"_s},
        {{.id = u"a"_s, .playUrl = u"  "_s, .sourceId = u"s1"_s}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::streamIdentity(vod(c.item)), c.expected);
}

TEST_F(VodEditionMerge, MergeSameStream) {
    // This copy brings what the other lacks or contradicts: the X-A header is its alone, while
    // Referer and the audio codec clash with the values of b.
    const MediaItem a = vod({.id = u"a"_s,
                             .title = u"Film"_s,
                             .playUrl = u"http://h/1"_s,
                             .sourceId = u"s1"_s,
                             .audioLanguages = {u"fr"_s},
                             .subtitleFiles = {{u"en"_s, u"http://s/en.srt"_s}},
                             .audioCodec = u"aac"_s,
                             .httpHeaders = {{u"Referer"_s, u"http://a"_s}, {u"X-A"_s, u"1"_s}}});
    // The lists of b hold the awkward entries: "FR" against the "fr" of a, " en " with spaces, a
    // subtitle URL that differs from a's only by a leading space, and a subtitle with an empty
    // URL.
    const MediaItem b = vod({.id = u"b"_s,
                             .title = u"Film"_s,
                             .playUrl = u"http://h/1"_s,
                             .sourceId = u"s1"_s,
                             .audioLanguages = {u"FR"_s, u" en "_s},
                             .subtitleLanguages = {u"de"_s},
                             .subtitleFiles = {{u"en"_s, u" http://s/en.srt"_s},
                                               {u"de"_s, u"http://s/de.srt"_s},
                                               {u"x"_s, u""_s}},
                             .resolution = u"2160p"_s,
                             .hdr = u"HDR10"_s,
                             .videoCodec = u"hevc"_s,
                             .audioCodec = u"ac3"_s,
                             .httpHeaders = {{u"Referer"_s, u"http://b"_s}, {u"X-B"_s, u"2"_s}}});
    // a ranks lower (b has two audio languages and subtitles), so b is the primary.
    const MediaItem m = VodGrouping::mergeSameStreamEditions(a, b);
    EXPECT_EQ(m.id(), u"b"_s);
    // The merged list starts with the primary's languages, trimmed but in their own case. The "fr"
    // of a equals "FR" when case is ignored, so it adds nothing.
    EXPECT_EQ(m.audioLanguages(), (QStringList{u"FR"_s, u"en"_s}));
    EXPECT_EQ(m.subtitleLanguages(), QStringList{u"de"_s});
    // URLs are compared trimmed but kept as written. The entry of b with the leading space stays,
    // a's en.srt is dropped as its duplicate, and the empty URL is dropped too.
    EXPECT_EQ(subtitleUrls(m), (QStringList{u" http://s/en.srt"_s, u"http://s/de.srt"_s}));
    EXPECT_EQ(m.resolution(), u"2160p"_s);
    EXPECT_EQ(m.audioCodec(), u"ac3"_s);
    EXPECT_EQ(m.httpHeaders().value(u"Referer"_s), u"http://b"_s); // the primary's headers win
    // Headers are joined key by key: one that only the lower-ranked copy has survives, so the
    // merge must not simply replace the whole map.
    EXPECT_EQ(m.httpHeaders().value(u"X-A"_s), u"1"_s);

    // Equal ranks: the first copy is the primary, and "FR" counts as "fr".
    const MediaItem c =
        vod({.id = u"a"_s, .title = u"Film"_s, .playUrl = u"http://h/1"_s, .audioLanguages = {u"fr"_s}});
    // Differs from c only in id, in the case of its language and in having a resolution, which
    // must not be enough to make it the primary.
    const MediaItem d = vod({.id = u"b"_s,
                             .title = u"Film"_s,
                             .playUrl = u"http://h/1"_s,
                             .audioLanguages = {u"FR"_s},
                             .resolution = u"720p"_s});
    const MediaItem e = VodGrouping::mergeSameStreamEditions(c, d);
    EXPECT_EQ(e.id(), u"a"_s);
    EXPECT_EQ(e.audioLanguages(), QStringList{u"fr"_s});
    EXPECT_EQ(e.resolution(), u"720p"_s); // the better-quality copy's field
}

TEST_F(VodEditionMerge, CollapseSameStream) {
    // The URL of c has a trailing space and still has to match that of a. The item b has the same
    // URL under s2, and both "none" items lack a usable URL, one empty and one blank.
    const QList<MediaItem> items = {
        vod({.id = u"none1"_s, .title = u"Film"_s, .playUrl = u""_s}),
        vod({.id = u"a"_s, .title = u"Film"_s, .playUrl = u"http://h/1"_s, .sourceId = u"s1"_s}),
        vod({.id = u"b"_s, .title = u"Film"_s, .playUrl = u"http://h/1"_s, .sourceId = u"s2"_s}),
        vod({.id = u"c"_s,
             .title = u"Film"_s,
             .playUrl = u"http://h/1 "_s,
             .sourceId = u"s1"_s,
             .audioLanguages = {u"en"_s}}),
        vod({.id = u"none2"_s, .title = u"Film"_s, .playUrl = u" "_s}),
    };
    const QList<MediaItem> out = VodGrouping::collapseSameStreamEditions(items, {});
    // a and c are one stream (c ranks higher and becomes the edition); the same URL of another
    // source is not; items without a URL come last, in input order.
    EXPECT_EQ(idsOf(out), (QStringList{u"c"_s, u"b"_s, u"none1"_s, u"none2"_s}));
    // Only c names a language, so finding "en" here shows that the merged edition carries it.
    EXPECT_EQ(out[0].audioLanguages(), QStringList{u"en"_s});

    // An item without a URL passes through the other collapse step unchanged too; a list of one
    // has nothing to be folded with.
    const QList<MediaItem> one = {vod({.id = u"x"_s, .title = u"Film"_s, .playUrl = u""_s})};
    EXPECT_EQ(idsOf(VodGrouping::collapseIndistinguishableEditions(one, {})), QStringList{u"x"_s});
}

// The fingerprint is the audio languages, a bar, then the subtitle languages. Each side is sorted,
// lower-cased and free of repeats, so fr, en, FR becomes "en,fr" and the order in which a source
// lists its languages does not matter.
TEST_F(VodEditionMerge, LanguageFingerprint) {
    struct Case {
        Vod item;
        const char16_t* expected;
    };
    // Knowing that there are no subtitles differs from knowing nothing: the [RAW] title yields
    // "|none", a title without any hint just "|". Two such editions therefore have different
    // fingerprints.
    const Case cases[] = {
        {{.title = u"Film"_s, .audioLanguages = {u"fr"_s}, .subtitleLanguages = {u"en"_s}}, u"fr|en"},
        {{.title = u"Anime [RAW]"_s}, u"|none"},
        {{.title = u"Film"_s,
          .audioLanguages = {u"fr"_s, u"en"_s, u"FR"_s},
          .subtitleLanguages = {u"nl"_s, u"de"_s}},
         u"en,fr|de,nl"},
        {{.title = u"Film"_s}, u"|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::languageFingerprint(vod(c.item)), QString::fromUtf16(c.expected));
}

// Editions fold only when source, languages, resolution and HDR all agree. The rows "hdr",
// "other-source" and "english" each differ from "plain" in one of these and so survive.
TEST_F(VodEditionMerge, CollapseIndistinguishable) {
    // "plain" and "tmdb" differ only in the TMDB id, which does not keep them apart but does raise
    // the rank.
    const QList<MediaItem> items = {
        vod({.id = u"plain"_s,
             .title = u"Film"_s,
             .sourceId = u"s1"_s,
             .audioLanguages = {u"fr"_s},
             .resolution = u"1080p"_s}),
        vod({.id = u"hdr"_s,
             .title = u"Film"_s,
             .sourceId = u"s1"_s,
             .audioLanguages = {u"fr"_s},
             .resolution = u"1080p"_s,
             .hdr = u"HDR10"_s}),
        vod({.id = u"tmdb"_s,
             .title = u"Film"_s,
             .sourceId = u"s1"_s,
             .tmdbId = 42,
             .audioLanguages = {u"fr"_s},
             .resolution = u"1080p"_s}),
        vod({.id = u"other-source"_s,
             .title = u"Film"_s,
             .sourceId = u"s2"_s,
             .audioLanguages = {u"fr"_s},
             .resolution = u"1080p"_s}),
        vod({.id = u"english"_s,
             .title = u"Film"_s,
             .sourceId = u"s1"_s,
             .audioLanguages = {u"en"_s},
             .resolution = u"1080p"_s}),
    };
    // French is the preferred language, which puts "english" last although its resolution is the
    // same as that of the others.
    const QList<MediaItem> out = VodGrouping::collapseIndistinguishableEditions(items, {u"fr"_s});
    // "plain" and "tmdb" cannot be told apart: the better-ranked one stays. Best first.
    EXPECT_EQ(idsOf(out), (QStringList{u"tmdb"_s, u"hdr"_s, u"other-source"_s, u"english"_s}));
}

// Versions of an episode that share a trimmed play URL become one, and the winner takes over what
// it lacks from the versions it replaces.
TEST_F(VodEditionMerge, EpisodeVariants) {
    // The codec is optional so that a version can lack one. That lets the test tell a value taken
    // over from another version from one the winner had itself.
    auto variant = [](const char16_t* id, const char16_t* label, const char16_t* url, QStringList audio,
                      std::optional<QString> codec = std::nullopt) {
        EpisodePlayVariant::Data d;
        d.id = QString::fromUtf16(id);
        d.label = QString::fromUtf16(label);
        d.playUrl = QString::fromUtf16(url);
        d.videoCodec = codec;
        d.audioLanguages = audio;
        return EpisodePlayVariant(d);
    };
    // Two streams are hidden in five versions: v720 and v1080 share e1 once the leading space is
    // trimmed, other and same-key share e2. The version nourl has only a blank URL.
    const QList<EpisodePlayVariant> list = {
        variant(u"v720", u"720p", u"http://h/e1", {u"en"_s}, u"h264"_s),
        variant(u"nourl", u"1080p", u" ", {}),
        variant(u"v1080", u"1080p", u" http://h/e1", {u"EN"_s, u"fr"_s}),
        variant(u"other", u"SD", u"http://h/e2", {}),
        variant(u"same-key", u"SD copy", u"http://h/e2", {u"de"_s}),
    };
    const QList<EpisodePlayVariant> out = VodGrouping::collapseEpisodeVariantsByStream(list);
    // Two streams leave two versions. The one without a URL is dropped although its label says
    // 1080p.
    ASSERT_EQ(out.size(), 2);
    // The winner comes later in the list than v720, so input order does not decide here; it only
    // breaks ties, as for the second stream.
    EXPECT_EQ(out[0].id(), u"v1080"_s);
    EXPECT_EQ(out[0].label(), u"1080p"_s);
    EXPECT_EQ(out[0].videoCodec(), u"h264"_s); // the winner had none
    // The "en" of v720 is already present as "EN", so the joined list does not grow.
    EXPECT_EQ(out[0].audioLanguages(), (QStringList{u"EN"_s, u"fr"_s}));
    EXPECT_EQ(out[1].id(), u"other"_s); // equal keys: the first version wins
    // Losing a tie does not lose the data: the winner named no language, so the "de" of same-key
    // is added to it.
    EXPECT_EQ(out[1].audioLanguages(), QStringList{u"de"_s});

    // A single version is returned even with an empty URL, unlike nourl above, which is dropped
    // from a longer list.
    const QList<EpisodePlayVariant> single = {variant(u"only", u"x", u"", {})};
    EXPECT_EQ(VodGrouping::collapseEpisodeVariantsByStream(single).size(), 1);
}

// Finds the other series entries for the same title. Entries of other sources come before those of
// the item's own source, so same1 ends up last although it stands second in the input.
TEST_F(VodEditionMerge, SiblingSeriesShells) {
    const MediaItem item =
        vod({.id = u"me"_s, .title = u"Dark"_s, .kind = MediaKind::series, .sourceId = u"s1"_s});
    // The first entry shares the item's id and is left out although its source differs. The film
    // is left out for its kind, and an entry without a source id counts as one of another source.
    const QList<MediaItem> list = {
        vod({.id = u"me"_s, .title = u"Dark"_s, .kind = MediaKind::series, .sourceId = u"s2"_s}),
        vod({.id = u"same1"_s, .title = u"Dark"_s, .kind = MediaKind::series, .sourceId = u"s1"_s}),
        vod({.id = u"film"_s, .title = u"Dark"_s, .sourceId = u"s2"_s}),
        vod({.id = u"other1"_s, .title = u"Dark"_s, .kind = MediaKind::series, .sourceId = u"s2"_s}),
        vod({.id = u"nosource"_s, .title = u"Dark"_s, .kind = MediaKind::series}),
    };
    EXPECT_EQ(idsOf(VodGrouping::siblingSeriesShells(item, list)),
              (QStringList{u"other1"_s, u"nosource"_s, u"same1"_s}));
}

// Words come back folded, once each and in title order, as the Russian row shows. The second
// "Amélie" adds nothing, and neither does the prefix or the year.
TEST_F(VodEditionMerge, SignificantTitleTokens) {
    struct Case {
        const char16_t* title;
        QStringList expected;
    };
    // The words kept here have five letters or more. "The", "Heat" and "не" are shorter and go, so
    // a title can end up with no significant word.
    const Case cases[] = {
        {u"The Matrix", {u"matrix"_s}},
        {u"Heat", {}},
        {u"FR | Amélie Poulain Amélie (2001)", {u"amelie"_s, u"poulain"_s}},
        {u"Москва слезам не верит", {u"москва"_s, u"слезам"_s, u"верит"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::significantTitleTokens(QString::fromUtf16(c.title)), c.expected);
}

// Looks for entries that probably belong to the item's film but have no TMDB id. A match needs the
// same source, the same year and the same significant word, which for "The Matrix" is "matrix".
TEST_F(VodEditionMerge, LikelyMissingTmdbSiblings) {
    // Builds an entry that qualifies unless a row spoils it. The defaults fill in only what is not
    // set, so the empty stream id of "no-stream" stays empty. The id is assigned first because the
    // default stream id copies it.
    auto xtream = [](const QString& id, const QString& title, std::optional<int64_t> year, Vod extra = {}) {
        extra.id = id;
        extra.title = title;
        extra.year = year;
        if (!extra.sourceId) extra.sourceId = u"s1"_s;
        if (!extra.streamId) extra.streamId = extra.id;
        return vod(extra);
    };
    const MediaItem matrix = xtream(u"m"_s, u"The Matrix"_s, 1999);
    // Two entries pass: "reloaded" shares the word and the year, and "title-year" has its year
    // read from the title. "partial" shows that words must match whole, as "matrixx" is not
    // "matrix", and "with-tmdb" that an id written in the title counts as one. The item itself is
    // never its own sibling.
    const QList<MediaItem> candidates = {
        matrix,
        xtream(u"reloaded"_s, u"Matrix Reloaded"_s, 1999),
        xtream(u"title-year"_s, u"FR | The Matrix (1999)"_s, std::nullopt),
        xtream(u"later"_s, u"Matrix Reloaded"_s, 2003),
        xtream(u"other-source"_s, u"The Matrix"_s, 1999, {.sourceId = u"s2"_s}),
        xtream(u"with-tmdb"_s, u"The Matrix tmdb:603"_s, 1999),
        xtream(u"with-tmdb-field"_s, u"The Matrix"_s, 1999, {.tmdbId = 603}),
        xtream(u"episode"_s, u"The Matrix"_s, 1999, {.seriesId = u"9"_s}),
        xtream(u"series"_s, u"The Matrix"_s, 1999, {.kind = MediaKind::series}),
        xtream(u"m3u"_s, u"The Matrix"_s, 1999, {.origin = MediaOrigin::iptvM3u}),
        xtream(u"no-stream"_s, u"The Matrix"_s, 1999, {.streamId = u""_s}),
        xtream(u"partial"_s, u"Matrixx"_s, 1999),
    };
    EXPECT_EQ(idsOf(VodGrouping::likelyMissingTmdbSiblings(candidates, matrix)),
              (QStringList{u"reloaded"_s, u"title-year"_s}));

    // No significant word, or one short word: nothing is searched.
    const QList<MediaItem> heat = {xtream(u"h2"_s, u"Heat"_s, 1995)};
    // "Heat" has four letters and yields no significant word, so even an entry with the same title
    // and year is not found.
    EXPECT_TRUE(VodGrouping::likelyMissingTmdbSiblings(heat, xtream(u"h"_s, u"Heat"_s, 1995)).isEmpty());
    // "Arrow" does yield a word, but five letters alone are too few to search by, while the six of
    // "matrix" are enough.
    const QList<MediaItem> arrow = {xtream(u"a2"_s, u"Arrow"_s, 2012)};
    EXPECT_TRUE(VodGrouping::likelyMissingTmdbSiblings(arrow, xtream(u"a"_s, u"Arrow"_s, 2012)).isEmpty());
    // The item itself must be an Xtream film of a source with a year.
    EXPECT_TRUE(
        VodGrouping::likelyMissingTmdbSiblings(candidates, xtream(u"n"_s, u"The Matrix"_s, std::nullopt))
            .isEmpty());

    // At most 24.
    QList<MediaItem> many;
    // The ids "0" to "29" differ from that of the item and the rest matches, so all 30 would
    // qualify and only the limit can shorten the result.
    for (int i = 0; i < 30; ++i)
        many.append(xtream(QString::number(i), u"The Matrix"_s, 1999));
    EXPECT_EQ(VodGrouping::likelyMissingTmdbSiblings(many, matrix).size(), 24);
}

} // namespace
