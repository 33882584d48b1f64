// Titles, years, language prefixes and family keys of on-demand items.

#include "ingest/rules/vod_grouping.h"

#include "vod_grouping_test_support.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

// Keeps "no result" apart from an empty string, which the plain text table cannot do.
struct OptTextCase {
    const char16_t* input;
    const char16_t* expected; // nullptr: none
};

// Only a null pointer means none; an empty literal would become an optional that holds an empty
// string.
std::optional<QString> opt(const char16_t* s) {
    return s ? std::optional<QString>(QString::fromUtf16(s)) : std::nullopt;
}

// The display title loses the language prefix, then bracketed language and release tags, then a
// year after a dash at the very end. Runs of white space shrink to one space, but case and accents
// stay.
TEST(VodGroupingTitle, DisplayTitle) {
    // Several rows mark the limits. "It:" is kept as a word while "IT|" is a prefix. "[4K]" is not
    // a tag to remove here. A year stays when it is in brackets, has no dash before it, or has a
    // letter after it as in "2019x".
    static const TextCase cases[] = {
        {u"FR | Le Dîner (2019) [MULTI-SUB]", u"Le Dîner (2019)"},
        {u"It: Chapter Two - 2019", u"It: Chapter Two"},
        {u"IT| La vita è bella", u"La vita è bella"},
        {u"  EN: The Movie  ", u"The Movie"},
        {u"FR\u00A0|\u00A0Amélie", u"Amélie"},              // NBSP around the bar
        {u"DE\u2014Das Boot", u"Das Boot"},                 // em dash
        {u"JA\uFF1A千と千尋の神隠し", u"千と千尋の神隠し"}, // full-width colon
        {u"qc | Incendies", u"Incendies"},                  // unknown two-letter code still a prefix
        {u"Abcd | Film", u"Abcd | Film"},                   // four letters: no prefix
        {u"VOSTFR: Film", u"VOSTFR: Film"},
        {u"Heist (Invoice)", u"Heist"}, // the tag test has no word boundaries
        {u"Film [4K]", u"Film [4K]"},
        {u"Film (2019)", u"Film (2019)"},
        {u"Amélie (vf) [VOSTFR]", u"Amélie"},
        {u"Film – 2019  ", u"Film"},
        {u"Film - 2019 [NF]", u"Film"}, // the tag goes first, then the year
        {u"Film -2019x", u"Film -2019x"},
        {u"Blade Runner 2049", u"Blade Runner 2049"},
        {u"Film \t  Two", u"Film Two"},
        {u"(VOSTFR)", u"(VOSTFR)"},               // nothing would be left: unchanged
        {u"  [MULTI-SUB]  ", u"  [MULTI-SUB]  "}, // … and untrimmed
        {u"", u""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(VodGrouping::displayTitleFor(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
}

// The normalized title serves as a comparison key: folded to lower case, bracketed parts, years
// and quality words removed, and punctuation turned into single spaces.
TEST(VodGroupingTitle, NormalizeTitle) {
    // "The.Matrix.1999.1080p.BluRay.x264" splits at the dots, loses the year and three release
    // words, and leaves "the matrix". In "Film (a [b) c]" the bracket ends at the first closing
    // parenthesis, so "c" survives. "2012" is only a year and leaves an empty key. The 2 in "Брат
    // 2" is no year and stays.
    static const TextCase cases[] = {
        // Accents fold away (the one search folding), so both spellings meet.
        {u"FR | Le Dîner (2019) [MULTI-SUB]", u"le diner"},
        {u"Le Diner", u"le diner"},
        {u"Ame\u0301lie", u"amelie"}, // decomposed accent
        {u"AMÉLIE", u"amelie"},
        {u"It: Chapter Two - 2019", u"it chapter two"},
        {u"IT| La vita è bella", u"la vita e bella"},
        {u"2012", u""},
        {u"Station 2042", u"station"},
        {u"The.Matrix.1999.1080p.BluRay.x264", u"the matrix"},
        {u"Film WEB-DL HEVC x265", u"film"},
        {u"Film webdl WebRip", u"film"},
        {u"Film WEB-DLX", u"film web dlx"},
        {u"Film web-dl2", u"film web dl2"},
        {u"Multi-Sub Film VFF VFQ", u"film"},
        {u"Film 4K UHD HDR 2160p", u"film"},
        {u"Film_HD", u"film hd"}, // "_" is a word character: no quality word here
        {u"x264film", u"x264film"},
        {u"Film (a [b) c]", u"film c"},
        {u"Film [unclosed", u"film unclosed"},
        {u"Film (Director's Cut)", u"film"},
        {u"Spider-Man: No Way Home", u"spider man no way home"},
        {u"Москва слезам не верит HD", u"москва слезам не верит"},
        {u"RU | Брат 2 (2000)", u"брат 2"},
        {u"千と千尋の神隠し (2001)", u"千と千尋の神隠し"},
        {u"2001年宇宙の旅", u"2001年宇宙の旅"}, // the digits belong to the word
        {u"Λούφα και παραλλαγή", u"λούφα και παραλλαγή"},
        {u"Film\u2003\u3000Two", u"film two"},
        {u"   ", u""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(VodGrouping::normalizeTitle(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
}

// Each quality and release word goes whole, in any case; a word that only starts like one, or is
// one with a unit more or less, stays.
TEST(VodGroupingTitle, NormalizeTitleDropsEachQualityWordAndNoNearMiss) {
    // Standing between two other words, a removed word must also leave just one space behind, not
    // two.
    const QString dropped[] = {u"4k"_s,       u"uhd"_s,   u"1080p"_s,  u"720p"_s,   u"2160p"_s, u"hdr"_s,
                               u"hevc"_s,     u"x264"_s,  u"x265"_s,   u"bluray"_s, u"webdl"_s, u"webrip"_s,
                               u"multisub"_s, u"multi"_s, u"vostfr"_s, u"vfq"_s,    u"vff"_s,   u"vf"_s,
                               u"vo"_s,       u"fhd"_s,   u"hd"_s,     u"nf"_s,     u"sub"_s};
    for (const QString& w : dropped) {
        EXPECT_EQ(VodGrouping::normalizeTitle(u"Film "_s + w + u" End"_s), u"film end"_s) << w.toStdString();
        EXPECT_EQ(VodGrouping::normalizeTitle(u"Film "_s + w.toUpper() + u" End"_s), u"film end"_s)
            << w.toStdString();
    }
    // The near misses lack a letter, have one too many or end in a different one: "1080" without
    // its "p" stays, and so does "720i".
    const QString kept[] = {u"4kk"_s,   u"vfx"_s,  u"hdd"_s,     u"720i"_s,    u"1080"_s, u"multis"_s,
                            u"subs"_s,  u"x26"_s,  u"webri"_s,   u"blurays"_s, u"n"_s,    u"vostf"_s,
                            u"hevcx"_s, u"2160"_s, u"multisu"_s, u"fh"_s};
    for (const QString& w : kept)
        EXPECT_EQ(VodGrouping::normalizeTitle(u"Film "_s + w + u" End"_s), u"film "_s + w + u" end"_s)
            << w.toStdString();
}

// One buffer keyed title after title: each result is the title's own, whatever the buffer held
// before (longer, shorter, or shared with a copy that must keep it).
TEST(VodGroupingTitle, NormalizeTitleIntoAReusedBufferIsEachTitlesOwn) {
    // Long, short, empty and non-ASCII titles alternate, so the buffer has to grow, shrink and be
    // emptied between calls.
    static const char16_t* titles[] = {u"FR | Le D\u00eener (2019) [MULTI-SUB]",
                                       u"A",
                                       u"The.Matrix.1999.1080p.BluRay.x264",
                                       u"",
                                       u"Film WEB-DLX",
                                       u"Spider-Man: No Way Home and a much longer title after it",
                                       u"x",
                                       u"\u041c\u043e\u0441\u043a\u0432\u0430 HD",
                                       u"2012",
                                       u"Gomorra_2",
                                       u"\U0001d400\U0001d401 film",
                                       u"Film (a [b) c]",
                                       u"   ",
                                       u"EN: Heat"};
    // Running the list in both directions gives each title a different predecessor, so leftovers
    // from a longer as well as from a shorter key would show.
    for (const bool reversed : {false, true}) {
        // The buffer starts with text in it, so a call that appended instead of replacing would
        // fail on the first title.
        QString buffer = QString::fromLatin1("left over from before, longer than most titles");
        for (size_t k = 0; k < std::size(titles); ++k) {
            const QString title = QString::fromUtf16(titles[reversed ? std::size(titles) - 1 - k : k]);
            // This copy shares its data with the buffer through Qt's implicit sharing, so the next
            // call must detach before it writes.
            const QString held = buffer;
            // Built from pointer and length, this one has its own characters. Comparing against
            // another shared copy would prove nothing, since both would change together.
            const QString heldCopy(held.constData(), held.size());
            VodGrouping::normalizeTitleInto(buffer, title);
            EXPECT_EQ(buffer, VodGrouping::normalizeTitle(title)) << title.toStdString();
            EXPECT_EQ(held, heldCopy) << title.toStdString();
        }
    }
}

// ASCII titles take a shortcut past the folded copy: both ways must agree.
TEST(VodGroupingTitle, NormalizeTitleAsciiAndUnicodeAgree) {
    static const char16_t* titles[] = {u"FR | The.Matrix.1999.1080p.BluRay.x264",
                                       u"Film (VOSTFR) [4K] WEB-DL", u"IT - Gomorra_2 - 2014",
                                       u"  EN: Heat  ", u"web-dl web-dlx"};
    for (const char16_t* t : titles) {
        const QString ascii = QString::fromUtf16(t);
        // The appended middle dot makes the title non-ASCII but adds nothing to the key, so the
        // same text goes through both ways.
        EXPECT_EQ(VodGrouping::normalizeTitle(ascii), VodGrouping::normalizeTitle(ascii + u" \u00B7"_s))
            << ascii.toStdString();
    }
}

// The first number that can be a year wins, so "Blade Runner 2049 (2017)" gives 2049. It must
// stand alone: a letter, digit or underscore next to it rules it out, while a middle dot does not.
TEST(VodGroupingTitle, YearFromTitle) {
    struct Case {
        const char16_t* title;
        std::optional<int> year;
    };
    // 1899 and 2100 lie just outside the accepted range. A rejected candidate must not end the
    // search: "1920s 1930" goes on to 1930, and "a12 2001b 2003" to 2003.
    static const Case cases[] = {
        {u"Station 2042", 2042},
        {u"2012", 2012},
        {u"Blade Runner 2049 (2017)", 2049},
        {u"Film (1999)", 1999},
        {u"Film 1899", std::nullopt},
        {u"Film 2100", std::nullopt},
        {u"Film 12019", std::nullopt},
        {u"Film_2019", std::nullopt},
        {u"Amélie2001", std::nullopt},
        {u"Film·2001", 2001},
        {u"Film", std::nullopt},
        // Years after letters and digits at every offset: the scan skips ahead over letters.
        {u"a 1999", 1999},
        {u"ab 1999", 1999},
        {u"abc 1999", 1999},
        {u"abcd 1999", 1999},
        {u"19 2005", 2005},
        {u"1920s 1930", 1930},
        {u"a12 2001b 2003", 2003},
        {u"x19999 2010", 2010},
        {u"ab2001 c 202", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::yearFromTitle(c.title), c.year) << QString::fromUtf16(c.title).toStdString();
}

// A prefix is two or three letters followed by a bar, colon or dash. Known codes are reduced to
// the short form, "fre" to "fr", and an unknown pair such as "qc" is returned as it is.
TEST(VodGroupingTitle, LanguageFromTitle) {
    // "IT" needs care because it is also an English word: before a plain colon or a dash it is
    // read as part of the title, before a bar or a full-width colon as Italian.
    static const OptTextCase cases[] = {
        {u"FR | X", u"fr"},
        {u"  en: X", u"en"},
        {u"fre - X", u"fr"},
        {u"qc | X", u"qc"},
        {u"It: Chapter Two", nullptr},
        {u"IT - X", nullptr},
        {u"IT \u2013 X", nullptr},
        {u"IT| La vita", u"it"},
        {u"IT\uFF1AX", u"it"},
        {u"Abcd: X", nullptr},
        {u"F | X", nullptr},
        {u"FR X", nullptr},
        {u"X", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::languageFromTitle(c.input), opt(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

// Tags are trimmed and matched without regard to case, and the spellings of "multi" share one
// code. An unknown tag passes only if it is two letters: "qc" does, "q1" and "zzzzz" do not.
TEST(VodGroupingTitle, KnownLangCode) {
    static const OptTextCase cases[] = {
        {u"FR", u"fr"},   {u"fre", u"fr"},      {u"VOSTFR", u"fr"},  {u"english", u"en"},
        {u" qc ", u"qc"}, {u"multi", u"multi"}, {u"MUL", u"multi"},  {u"Multi-Audio", u"multi"},
        {u"", nullptr},   {u"  ", nullptr},     {u"zzzzz", nullptr}, {u"q1", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::knownLangCode(c.input), opt(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

// Answers are remembered per tag: asking again, after many other tags, gives the same.
TEST(VodGroupingTitle, KnownLangCodeIsStable) {
    // All 676 two-letter pairs plus six longer tags make 682 different questions, enough to put
    // pressure on whatever remembers the answers.
    QStringList tags;
    for (char16_t a = u'a'; a <= u'z'; ++a)
        for (char16_t b = u'a'; b <= u'z'; ++b)
            tags.append(QString(QChar(a)) + QChar(b));
    tags << u"eng"_s << u"ENGLISH"_s << u"VOSTFR"_s << u"multilang"_s << u"français"_s
         << u"deutsch-austria"_s;
    QList<std::optional<QString>> first;
    for (const QString& t : tags)
        first.append(VodGrouping::knownLangCode(t));
    // Going backwards varies the distance: the last tag is asked again at once, the first only
    // after the 681 others.
    for (qsizetype i = tags.size() - 1; i >= 0; --i)
        EXPECT_EQ(VodGrouping::knownLangCode(tags[i]), first[i]) << tags[i].toStdString();
    // The loop shows only that answers repeat, which wrong ones could do as well, so two of them
    // are also checked by value.
    EXPECT_EQ(first[tags.indexOf(u"fr"_s)], u"fr"_s);
    EXPECT_EQ(first[tags.indexOf(u"ENGLISH"_s)], u"en"_s);
}

// A title with a year gets a key that is shared by all sources. Without a year it is tied to its
// source, and only when it has more than one word, since a single word would join unrelated
// titles.
TEST(VodGroupingKeys, NameGroupKeyFor) {
    struct Case {
        bool series;
        std::optional<QString> source;
        const char16_t* title;
        std::optional<int64_t> year;
        const char16_t* expected;
    };
    // "Alien" gets no key until 1979 is given. "Dark Matter" without a year gets one under s1, but
    // none when the source is blank or missing. "2012" normalizes to nothing and "A" is too short,
    // so a year does not help either.
    const Case cases[] = {
        {false, u"s1"_s, u"Alien", std::nullopt, nullptr},
        {false, u"s1"_s, u"Alien", 1979, u"name:alien|1979"},
        {true, u"s1"_s, u"Dark", 2017, u"name:tv:dark|2017"},
        {true, u"s1"_s, u"Dark Matter", std::nullopt, u"srcname:s1:tv:dark matter"},
        {false, u" s1 "_s, u"Dark Matter", std::nullopt, u"srcname:s1:dark matter"},
        {false, u"  "_s, u"Dark Matter", std::nullopt, nullptr},
        {false, std::nullopt, u"Dark Matter", std::nullopt, nullptr},
        {false, u"s1"_s, u"2012", 2012, nullptr},
        {false, u"s1"_s, u"A", 2000, nullptr},
        {false, u"s1"_s, u"FR | Le Dîner [VOSTFR]", 2019, u"name:le diner|2019"},
        {false, u"s1"_s, u"Москва слезам не верит", 1979, u"name:москва слезам не верит|1979"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VodGrouping::nameGroupKeyFor(c.series, c.source, QString::fromUtf16(c.title), c.year),
                  opt(c.expected))
            << QString::fromUtf16(c.title).toStdString();
    }
}

// An id from a catalogue goes before the name, and the name key is used only when there is none.
// Films and series get different TMDB keys, as the same number can stand for one of each.
TEST(VodGroupingKeys, GroupKey) {
    struct Case {
        Vod item;
        const char16_t* expected;
    };
    // An id of 0 counts as missing, so the next kind of key is tried. A TMDB id in the title works
    // like the field, and "Station 2042" takes its year from the title: "name:station|2042".
    const Case cases[] = {
        {{.title = u"The Matrix"_s, .tmdbId = 603}, u"tmdb:movie:603"},
        {{.title = u"Game of Thrones"_s, .kind = MediaKind::series, .tmdbId = 1399}, u"tmdb:tv:1399"},
        {{.title = u"The Matrix"_s, .tmdbId = 0, .imdbId = u"tt0133093"_s}, u"imdb:tt0133093"},
        {{.title = u"Fight Club [tmdb-550]"_s}, u"tmdb:movie:550"},
        {{.title = u"Akira"_s, .tmdbId = 0, .anilistId = 47}, u"anilist:47"},
        {{.title = u"Akira"_s, .year = 1988, .anilistId = 0}, u"name:akira|1988"},
        {{.title = u"Station 2042"_s, .sourceId = u"s1"_s}, u"name:station|2042"},
        {{.title = u"Alien"_s, .sourceId = u"s1"_s}, nullptr},
        {{.title = u"Dark Matter"_s, .kind = MediaKind::series, .sourceId = u"s1"_s},
         u"srcname:s1:tv:dark matter"},
    };
    for (const auto& c : cases) {
        const MediaItem item = vod(c.item);
        EXPECT_EQ(VodGrouping::groupKey(item), opt(c.expected)) << item.title().toStdString();
        // An item without a group key falls back to its own id, so a stored preference has a key
        // in any case and stays with that one item.
        EXPECT_EQ(VodGrouping::preferenceKey(item), c.expected ? QString::fromUtf16(c.expected) : item.id());
    }
}

TEST(VodGroupingKeys, EditionsOfSourcesMeetInOneFamily) {
    // The year is written in brackets, after a dash or after a quality word, and the titles differ
    // in case, accents and spacing. All of this has to disappear from the key.
    const QStringList titles = {u"FR | Le Dîner (2019) [MULTI-SUB]"_s, u"Le Diner - 2019"_s,
                                u"LE DÎNER 1080p 2019"_s, u"EN: Le  Dîner (2019)"_s};
    QStringList keys;
    // Each title gets its own source, s0 to s3. They can meet only because a name key with a year
    // leaves the source out.
    for (qsizetype i = 0; i < titles.size(); ++i)
        keys.append(VodGrouping::groupKey(vod({.title = titles[i], .sourceId = u"s"_s + QString::number(i)}))
                        .value_or(u"<none>"_s));
    for (const QString& k : keys)
        EXPECT_EQ(k, u"name:le diner|2019"_s);
}

// Each usable name gives an alias without a year and, if the year is known, one with it. The title
// comes before the original title, and a name that normalizes to the same text is listed once.
TEST(VodGroupingKeys, Aliases) {
    struct Case {
        bool series;
        std::optional<QString> original;
        const char16_t* title;
        std::optional<int64_t> year;
        QStringList expected;
    };
    // A blank original title adds nothing, and the one-letter title "X" is skipped while its
    // original "Alien" still counts. A single word gets a bare alias here, although it would get
    // no group key without a year. INT64_MIN is included because its negation does not fit in 64
    // bits, so writing it as a minus sign and a positive number would overflow.
    const Case cases[] = {
        {false, u"The Matrix"_s, u"The Matrix", 1999, {u"name:the matrix"_s, u"name:the matrix|1999"_s}},
        {false, u"  "_s, u"The Matrix", std::nullopt, {u"name:the matrix"_s}},
        {true,
         u"Haus des Geldes"_s,
         u"La casa de papel",
         2017,
         {u"name:tv:la casa de papel"_s, u"name:tv:la casa de papel|2017"_s, u"name:tv:haus des geldes"_s,
          u"name:tv:haus des geldes|2017"_s}},
        {false, u"Alien"_s, u"X", 1979, {u"name:alien"_s, u"name:alien|1979"_s}},
        {false, std::nullopt, u"2012", std::nullopt, {}},
        // Years of any size and sign read as QString::number writes them.
        {false, std::nullopt, u"Heat", -12, {u"name:heat"_s, u"name:heat|-12"_s}},
        {false,
         std::nullopt,
         u"Heat",
         INT64_MIN,
         {u"name:heat"_s, u"name:heat|"_s + QString::number(INT64_MIN)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::nameGroupAliasesFor(c.series, c.original, QString::fromUtf16(c.title), c.year),
                  c.expected);

    // The item form takes the year from the title when the field has none.
    EXPECT_EQ(VodGrouping::nameGroupAliases(vod({.title = u"Station 2042"_s})),
              (QStringList{u"name:station"_s, u"name:station|2042"_s}));
}

TEST(VodGroupingKeys, KeyKinds) {
    struct Case {
        const char16_t* key;
        bool identity;
    };
    // Only the prefixes tmdb, imdb and anilist mark an identity, and their case matters:
    // "TMDB:movie:1" is not one. Keys made from a name are never identities, whether or not they
    // include a source.
    static const Case cases[] = {
        {u"tmdb:movie:1", true},     {u"tmdb:tv:2", true},
        {u"imdb:tt0133093", true},   {u"anilist:3", true},
        {u"name:alien|1979", false}, {u"srcname:s1:x y", false},
        {u"TMDB:movie:1", false},    {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VodGrouping::isIdentityGroupKey(c.key), c.identity);

    struct Bare {
        const char16_t* title;
        bool ambiguous;
    };
    // A bare title is ambiguous when it is empty or a single word. Surrounding spaces do not count
    // as a second word, so " alien " stays ambiguous.
    static const Bare bare[] = {{u"", true}, {u"alien", true}, {u" alien ", true}, {u"dark matter", false}};
    for (const auto& b : bare)
        EXPECT_EQ(VodGrouping::isAmbiguousBareTitle(b.title), b.ambiguous);
}

} // namespace
