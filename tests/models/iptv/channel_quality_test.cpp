/*
 * Checks how a live channel's name is read: the base title without country prefix, number and
 * quality words, the key that groups variants into a family, and the rank and label of a variant's
 * quality. On these rest the tests for sorting variants, choosing one to play, falling back to the
 * next and finding one with catch-up. Fixed tables come first; then hand-written scanners are held
 * against regular expressions over generated names. The last tests make sure that quality marks
 * gathered while the base title is read equal those of a separate scan.
 */
#include "models/iptv/channel_quality.h"

#include "base/regex.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The fields a test can set on a channel. Each has a default, so a table row names just what
// matters to it with designated initialisers.
struct Live {
    QString id{};
    QString title{};
    std::optional<QString> streamId{};
    std::optional<QString> sourceId{};
    std::optional<QString> channelName{};
    std::optional<QString> epgChannelId{};
    std::optional<QString> group{};
    int64_t catchupDays = 0;
};

MediaItem live(const Live& l) {
    MediaItem::Data d;
    // Without an id the title supplies one, so channels with different titles get different ids
    // and two with the same title share one.
    d.id = l.id.isEmpty() ? u"ch-"_s + l.title : l.id;
    d.title = l.title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvXtream;
    d.streamId = l.streamId;
    d.sourceId = l.sourceId;
    d.channelName = l.channelName;
    d.epgChannelId = l.epgChannelId;
    d.group = l.group;
    d.catchupDays = l.catchupDays;
    return MediaItem(std::move(d));
}

// The marker keeps a missing stream id apart from an empty one, which some of the functions under
// test treat differently.
QString streamIdOf(const MediaItem& m) {
    return m.streamId().value_or(u"<none>"_s);
}

struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

// Each row gives a name and what is left of it. For "FR: TF1 HD" the prefix "FR: " goes first,
// then the word HD becomes a blank, and the blank at the end is cut, leaving "TF1". If nothing
// would remain, the trimmed input is returned, so a channel named just "HD" still has a title.
TEST(ChannelQualityTest, BaseTitle) {
    static const TextCase cases[] = {
        {u"FR: TF1 HD", u"TF1"},
        {u"TF1 FHD", u"TF1"},
        {u"UK | BBC One FHD", u"BBC One"},
        {u"1 - TF1", u"TF1"},
        {u"BBC One (Backup HD)", u"BBC One"},
        // Openers far into a long name, and a long name with none.
        {u"Discovery Science Channel [FHD]", u"Discovery Science Channel"},
        {u"National Geographic Wild (Austria) HD", u"National Geographic Wild (Austria)"},
        {u"National Geographic Wild East HD", u"National Geographic Wild East"},
        {u"Eurosport 1234567 [x] (FHD)", u"Eurosport 1234567 [x]"},
        // The tag's blank keeps the number rule from firing.
        {u"[FHD] 101 - Foo", u"101 - Foo"},
        {u"(HD) 5 - Foo", u"5 - Foo"},
        // Two or three letters and a separator are a prefix; four letters are not.
        {u"Fox: News", u"News"},
        {u"ESPN: Live", u"ESPN: Live"},
        {u"FRANCE: TF1", u"FRANCE: TF1"},
        {u"EN-US - CNN HD", u"CNN"},
        {u"fr-be: RTL TVI", u"RTL TVI"},
        // The longest code chain has no separator after it: a shorter one ends at its "-".
        {u"FR-Foo", u"Foo"},
        {u"12 \u2013 France 2 H.265", u"France 2"},
        {u"101\u2014ZDF hevc", u"ZDF"},
        {u"DE | Das Erste FULL HD", u"Das Erste"},
        {u"Das Erste Full  HD", u"Das Erste"},
        {u"Canal+ 4K", u"Canal+"},
        {u"Sky Sports 1080p", u"Sky Sports"},
        {u"Sky Sports 1080px", u"Sky Sports 1080px"},
        // Separators left behind by a removed quality word go with it.
        {u"BBC One | HD", u"BBC One"},
        {u"FR: TF1 HD |", u"TF1"},
        {u"Arte / HQ", u"Arte"},
        // Accents and other scripts keep their letters; ASCII word boundaries still hold.
        {u"T\u00e9l\u00e9 Qu\u00e9bec (720p)", u"T\u00e9l\u00e9 Qu\u00e9bec"},
        {u"Premi\u00e8re HD", u"Premi\u00e8re"},
        {u"RU: \u041f\u0435\u0440\u0432\u044b\u0439 \u043a\u0430\u043d\u0430\u043b HD",
         u"\u041f\u0435\u0440\u0432\u044b\u0439 \u043a\u0430\u043d\u0430\u043b"},
        {u"AR | \u0627\u0644\u062c\u0632\u064a\u0631\u0629 FHD",
         u"\u0627\u0644\u062c\u0632\u064a\u0631\u0629"},
        {u"\u65e5\u672c\u30c6\u30ec\u30d3HD", u"\u65e5\u672c\u30c6\u30ec\u30d3"},
        {u"M6 [Bas D\u00e9bit]", u"M6"},
        {u"M6 (bas debit)", u"M6"},
        // No quality word inside: the tag stays.
        {u"Sky Sports (UK)", u"Sky Sports (UK)"},
        {u"Sky (Main) HD", u"Sky (Main)"},
        {u"Sky [Main", u"Sky [Main"},
        // Underscores are word characters; NBSP and tabs are not.
        {u"TF1_HD", u"TF1_HD"},
        {u"TF1HD", u"TF1HD"},
        {u"TF1\u00a0HD", u"TF1"},
        {u"TF1\tOne", u"TF1\tOne"},
        {u"TF1 \t One", u"TF1 One"},
        {u"  \u00a0TF1  ", u"TF1"},
        // Nothing left: the trimmed input.
        {u"HD", u"HD"},
        {u" FR: HD ", u"FR: HD"},
        {u"HD 1080p", u"HD 1080p"},
        {u"", u""},
        {u" \t ", u""},
    };
    for (const TextCase& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(ChannelQuality::baseTitle(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
}

TEST(ChannelQualityTest, NormalizeKey) {
    static const TextCase cases[] = {
        {u"  TF1   One ", u"tf1 one"},
        {u"A\tB\nC", u"a b c"},
        {u"\u00c9COLE\u00a0T\u00e9l\u00e9", u"\u00e9cole t\u00e9l\u00e9"},
        {u"\u041f\u0415\u0420\u0412\u042b\u0419  \u041a\u0430\u043d\u0430\u043b",
         u"\u043f\u0435\u0440\u0432\u044b\u0439 \u043a\u0430\u043d\u0430\u043b"},
        {u"", u""},
        {u"   ", u""},
        // Names longer than a few units: blanks at the edges of each eight, runs and other
        // white space among letters that need no lowering and among those that do.
        {u"  Some   Long\tChannel  Name HD  ", u"some long channel name hd"},
        {u"ABCDEFG HIJKLMNOP QRSTUVW", u"abcdefg hijklmnop qrstuvw"},
        {u"ABCDEFGH IJKLMNO  PQRSTUVWX", u"abcdefgh ijklmno pqrstuvwx"},
        {u"abcdefgh\u00a0ijklmnop\u3000qrs", u"abcdefgh ijklmnop qrs"},
        {u"Cha\u00eene 123 \u0130stanbul\u2003 Sport", u"cha\u00eene 123 i\u0307stanbul sport"},
        {u"A B C D E F G H I J", u"a b c d e f g h i j"},
        {u"[Z]_(Y)-{X}|W:V@U~T", u"[z]_(y)-{x}|w:v@u~t"},
    };
    for (const TextCase& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(ChannelQuality::normalizeKey(in), QString::fromUtf16(c.expected)) << in.toStdString();
    }
    // Without blanks the key is Qt's lower case: letters of the fast table, one that lowers to two
    // units, letters past it and beyond the basic plane, and a lone surrogate.
    for (const char16_t* word :
         {u"Cha\u00eeNE", u"\u0130STANBUL", u"\u03a3\u039f\u03a3", u"\u10a0\u10a1x", u"\U00010400\U00010401",
          u"A\xd800"
          u"B",
          u"\u00c0\u00df\u0178"}) {
        const QString in = QString::fromUtf16(word);
        // Compared with Qt's own result and not with fixed text, so the key has to follow whatever
        // Unicode tables the Qt in use carries.
        EXPECT_EQ(ChannelQuality::normalizeKey(in), in.toLower()) << in.toStdString();
    }
}

// A key is the trimmed source id, a bar, and either "name:" with a normalised base title or "epg:"
// with the guide id. " s1 " and "FR: TF1 HD" give "s1|name:tf1".
TEST(ChannelQualityTest, PreferenceKey) {
    struct Case {
        Live item;
        std::optional<QString> official;
        std::optional<QString> expected;
    };
    const QString s1 = u"s1"_s;
    // The first name that is not blank decides, in the order guide name, title, channel name; the
    // guide id is the last resort. Two sources never share a family: the same title under s1 and
    // s2 gives two keys.
    const Case cases[] = {
        {{.title = u"FR: TF1 HD"_s, .sourceId = u" s1 "_s}, {}, u"s1|name:tf1"_s},
        {{.title = u"TF1 FHD"_s, .sourceId = s1}, {}, u"s1|name:tf1"_s},
        {{.title = u"TF1 FHD"_s, .sourceId = u"s2"_s}, {}, u"s2|name:tf1"_s},
        // The guide's display name decides before the title.
        {{.title = u"TF1 FHD"_s, .sourceId = s1}, u" TF1 S\u00e9ries HD "_s, u"s1|name:tf1 s\u00e9ries"_s},
        {{.title = u"TF1 FHD"_s, .sourceId = s1}, u"  "_s, u"s1|name:tf1"_s},
        {{.title = u" "_s, .sourceId = s1, .channelName = u"BBC One HD"_s}, {}, u"s1|name:bbc one"_s},
        {{.title = u""_s, .sourceId = s1, .channelName = u" "_s, .epgChannelId = u" bbc.uk "_s},
         {},
         u"s1|epg:bbc.uk"_s},
        {{.title = u""_s, .sourceId = s1}, {}, std::nullopt},
        // Without a source there is no family, whatever the names.
        {{.title = u"TF1 HD"_s, .epgChannelId = u"tf1.fr"_s}, u"TF1"_s, std::nullopt},
        {{.title = u"TF1 HD"_s, .sourceId = u"  "_s}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelQuality::preferenceKey(live(c.item), c.official), c.expected)
            << c.item.title.toStdString();
        // The same key appended behind what a builder's buffer already holds, or nothing.
        const MediaItem item = live(c.item);
        // Starts with text in it, so a function that clears the buffer or writes from its
        // beginning would be noticed.
        std::u16string buffer = u"before|";
        // When there is no key the result is false and the buffer has to be unchanged, with no
        // source id or bar left behind. A missing source id is passed as empty text and counts as
        // no source.
        const bool has =
            ChannelQuality::appendPreferenceKey(buffer, item.sourceId().value_or(QString()), item.title(),
                                                item.channelName(), item.epgChannelId(), c.official);
        EXPECT_EQ(has, c.expected.has_value()) << c.item.title.toStdString();
        EXPECT_EQ(QString::fromStdU16String(buffer), u"before|"_s + c.expected.value_or(QString()))
            << c.item.title.toStdString();
    }
}

TEST(ChannelQualityTest, RankAndLabel) {
    struct Case {
        const char16_t* title;
        int rank;
        std::optional<QString> label;
    };
    const auto L = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const Case cases[] = {
        {u"TF1 4K", 400, L("UHD / 4K")},
        {u"TF1 uhd", 400, L("UHD / 4K")},
        {u"TF1 2160p", 400, L("UHD / 4K")},
        {u"4K HDR", 400, L("UHD / 4K")},
        {u"TF1 FHD", 300, L("FHD")},
        {u"TF1 Full HD", 300, L("FHD")},
        {u"TF1 fullhd", 300, L("FHD")},
        {u"TF1 1080", 300, L("FHD")},
        {u"TF1 HD", 200, L("HD")},
        {u"TF1 720P", 200, L("HD")},
        {u"Canal+ HD+", 200, L("HD")},
        {u"TF1 Auto", 190, L("Auto")},
        {u"TF1 HEVC", 180, L("HEVC")},
        {u"TF1 h.265", 180, L("H.265")},
        {u"TF1 H265", 180, L("H.265")},
        {u"TF1 SD", 100, L("SD")},
        {u"TF1 480p", 100, L("SD")},
        {u"TF1 Standard", 100, L("SD")},
        {u"TF1 Bas D\u00e9bit", 80, L("LD")},
        {u"TF1 basdebit", 80, L("LD")},
        // No quality word: between SD and HEVC.
        {u"TF1", 150, std::nullopt},
        {u"TF1 HDR", 150, std::nullopt},
        {u"TF1_HD", 150, std::nullopt},
        {u"TF1HD", 150, std::nullopt},
        // Rank and label orders differ.
        {u"TF1 SD Auto", 190, L("SD")},
        {u"TF1 HEVC SD", 180, L("SD")},
        {u"TF1 4K HEVC", 400, L("UHD / 4K")},
        // Read in upper case: full Unicode upper-casing applies.
        {u"Stra\u00dfe HD", 200, L("HD")},
        {u"TF1 \u017fd", 100, L("SD")},
        {u"TF1 \ufb00HD", 150, std::nullopt},
        {u"\u00dfD", 150, std::nullopt},
        {u"\u041f\u0435\u0440\u0432\u044b\u0439 FHD", 300, L("FHD")},
        {u"\u00c9HD", 200, L("HD")},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf16(c.title);
        const MediaItem item = live({.title = title});
        EXPECT_EQ(ChannelQuality::rankFor(item), c.rank) << title.toStdString();
        EXPECT_EQ(ChannelQuality::labelFor(item), c.label) << title.toStdString();
    }
}

// A character whose upper case is ASCII changes the rank wherever it stands, however long the
// plain text before it (titles are checked for such characters many units at a time).
TEST(ChannelQualityTest, UpperCasingCharactersCountAtEveryPlace) {
    struct Case {
        const char16_t* tail;
        int rank;
    };
    const Case cases[] = {
        {u" \u017fd", 100},   // "SD" once upper-cased
        {u" \ufb00HD", 150},  // "FFHD": no word of its own
        {u" \u00e9 HD", 200}, // an accent upper-cases beyond ASCII: read as it is
        {u" \u00dfD", 150},   // "SSD"
        {u" HD \u017f", 200}, // "HD S"
    };
    for (const Case& c : cases) {
        // Pads of 0 to 23 letters move the tail across block edges, whether a scan takes 8 or 16
        // units at a time. Each tail begins with a blank, so the padding never joins the word that
        // is tested.
        for (int pad = 0; pad < 24; ++pad) {
            const QString title = QString(pad, u'x') + QString::fromUtf16(c.tail);
            EXPECT_EQ(ChannelQuality::rankFor(live({.title = title})), c.rank) << title.toStdString();
        }
    }
}

// Differently spelt variants of one channel make one family with distinct qualities.
TEST(ChannelQualityTest, VariantsShareOneFamily) {
    const MediaItem hd = live({.title = u"FR: TF1 HD"_s, .sourceId = u"s1"_s});
    const MediaItem fhd = live({.title = u"TF1 FHD"_s, .sourceId = u"s1"_s});
    // Here the quality stands in a tag at the front. The tag is replaced by a blank, which is
    // trimmed, so the name ends up in the same family as the others.
    const MediaItem uhd = live({.title = u"[4K] TF1"_s, .sourceId = u"s1"_s});
    EXPECT_EQ(ChannelQuality::preferenceKey(hd), ChannelQuality::preferenceKey(fhd));
    EXPECT_EQ(ChannelQuality::preferenceKey(hd), ChannelQuality::preferenceKey(uhd));
    EXPECT_EQ(ChannelQuality::labelFor(hd), u"HD"_s);
    EXPECT_EQ(ChannelQuality::labelFor(fhd), u"FHD"_s);
    EXPECT_EQ(ChannelQuality::labelFor(uhd), u"UHD / 4K"_s);
    // A negative result puts the first argument ahead: FHD with 300 comes before HD with 200.
    EXPECT_LT(ChannelQuality::compareVariants(fhd, hd), 0);
}

TEST(ChannelQualityTest, CompareVariantsOrdersFamilies) {
    QList<MediaItem> items = {live({.title = u"tf1 hd"_s}),   live({.title = u"TF1 SD"_s}),
                              live({.title = u"TF1 4K"_s}),   live({.title = u"TF1"_s}),
                              live({.title = u"TF1 HEVC"_s}), live({.title = u"TF1 Bas debit"_s}),
                              live({.title = u"Alpha HD"_s}), live({.title = u"TF1 FHD"_s})};
    // Testing for less than zero makes equal variants compare false both ways, as std::sort
    // requires of its comparison.
    std::sort(items.begin(), items.end(), [](const MediaItem& a, const MediaItem& b) {
        return ChannelQuality::compareVariants(a, b) < 0;
    });
    QStringList order;
    for (const MediaItem& m : items)
        order.append(m.title());
    // The higher rank comes first, and titles are compared only within a rank, without regard to
    // case. "Alpha HD" and "tf1 hd" both have 200, so Alpha leads; the plain "TF1" with 150 falls
    // between HEVC (180) and SD (100).
    EXPECT_EQ(order, QStringList({u"TF1 4K"_s, u"TF1 FHD"_s, u"Alpha HD"_s, u"tf1 hd"_s, u"TF1 HEVC"_s,
                                  u"TF1"_s, u"TF1 SD"_s, u"TF1 Bas debit"_s}));
    EXPECT_EQ(ChannelQuality::compareVariants(live({.title = u"A HD"_s}), live({.title = u"a hd"_s})), 0);
}

TEST(ChannelQualityTest, DisplayTitle) {
    struct Case {
        Live item;
        std::optional<QString> guideName;
        const char16_t* expected;
    };
    // The channel name comes before the title here, the reverse of the order used for the family
    // key. With a usable guide name neither is read, and that name is just trimmed.
    const Case cases[] = {
        {{.title = u"FR: TF1 HD"_s, .channelName = u"TF1 HD Chan"_s}, u" TF1 Guide "_s, u"TF1 Guide"},
        {{.title = u"FR: TF1 HD"_s, .channelName = u"UK | Chan FHD"_s}, std::nullopt, u"Chan"},
        // A blank guide name falls to the title, not to the channel name.
        {{.title = u"FR: TF1 HD"_s, .channelName = u"Chan"_s}, u" "_s, u"TF1"},
        {{.title = u"  HD  "_s}, std::nullopt, u"HD"},
        {{.title = u" "_s}, std::nullopt, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelQuality::displayTitle(live(c.item), c.guideName), QString::fromUtf16(c.expected));
}

TEST(ChannelQualityTest, FamilyTitles) {
    const QHash<QString, QString> guide = {{u"g1"_s, u" TF1 Officiel "_s}};
    // Holds the map by reference, so it must not outlive it. An unknown guide id gives no name,
    // the same as a channel without an id.
    const ChannelQuality::GuideNameLookup lookup = [&guide](const MediaItem& m) -> std::optional<QString> {
        if (!m.epgChannelId() || !guide.contains(*m.epgChannelId())) return std::nullopt;
        return guide.value(*m.epgChannelId());
    };
    struct Case {
        QList<Live> members;
        const char16_t* expected;
    };
    // Each member votes with its guide name or, failing that, its base title. In the third row g1
    // gives "TF1 Officiel" and the unknown id zz leaves the title "TF1 Officiel SD", whose base is
    // the same text, so both agree. Letter case is ignored when a tie is settled but kept in the
    // result: "Alfa" beats "beta".
    const Case cases[] = {
        {{}, u""},
        // The most frequent base title wins.
        {{{.title = u"FR: TF1 HD"_s}, {.title = u"TF1 FHD"_s}, {.title = u"TF One"_s}}, u"TF1"},
        // Guide names count before titles.
        {{{.title = u"TF1 HD"_s, .epgChannelId = u"g1"_s},
          {.title = u"TF1 Officiel SD"_s, .epgChannelId = u"zz"_s}},
         u"TF1 Officiel"},
        // Ties: the shorter, then the smaller lower-case text.
        {{{.title = u"Arte France"_s}, {.title = u"Arte HD"_s}}, u"Arte"},
        {{{.title = u"beta"_s}, {.title = u"Alfa"_s}}, u"Alfa"},
    };
    for (const Case& c : cases) {
        QList<MediaItem> members;
        for (const Live& l : c.members)
            members.append(live(l));
        EXPECT_EQ(ChannelQuality::familyBaseTitle(members, lookup), QString::fromUtf16(c.expected));
    }
    const MediaItem alone = live({.title = u"UK: Dave HD"_s});
    // With no members listed, the channel's own base title is used.
    EXPECT_EQ(ChannelQuality::familyDisplayTitle(alone, {}, lookup), u"Dave"_s);
    // A null lookup is allowed and leaves the titles to decide.
    EXPECT_EQ(ChannelQuality::familyDisplayTitle(alone, {alone, live({.title = u"Dave FHD"_s})}, nullptr),
              u"Dave"_s);
}

TEST(ChannelQualityTest, PickVariant) {
    // Listed with the best quality first, as a sorted family would be. The pick depends on this
    // order, since without a preference it takes the first variant that fits.
    const QList<MediaItem> mixed = {live({.title = u"TF1 4K"_s, .streamId = u"1"_s}),
                                    live({.title = u"TF1 FHD"_s, .streamId = u"2"_s}),
                                    live({.title = u"TF1 HD"_s, .streamId = u"3"_s})};
    const QList<MediaItem> uhdOnly = {live({.title = u"TF1 4K"_s, .streamId = u"7"_s}),
                                      live({.title = u"TF1 UHD"_s, .streamId = u"8"_s})};
    struct Case {
        const QList<MediaItem>* variants;
        std::optional<QString> preferred;
        ChannelQuality::PickOptions options;
        const char* expected;
    };
    // The stream id of the session goes before the stored preference, and that before the default.
    // An empty id, or one that no variant has, is passed over: "9" with UHD not allowed falls
    // through to "2", the first variant below UHD. If all are UHD the first is taken all the same,
    // because a channel has to play something.
    const Case cases[] = {
        {&mixed, std::nullopt, {}, "1"},
        {&mixed, std::nullopt, {.allowUhd = false}, "2"},
        {&uhdOnly, std::nullopt, {.allowUhd = false}, "7"},
        {&mixed, u"3"_s, {}, "3"},
        // A preferred UHD variant is honoured even when the display cannot do UHD.
        {&mixed, u"1"_s, {.allowUhd = false}, "1"},
        {&mixed, u"3"_s, {.sessionStreamId = u"2"_s}, "2"},
        {&mixed, u"9"_s, {.allowUhd = false, .sessionStreamId = u""_s}, "2"},
        {&mixed, u""_s, {}, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamIdOf(ChannelQuality::pickVariant(*c.variants, c.preferred, c.options)),
                  QString::fromUtf8(c.expected));
    const QList<MediaItem> one = {uhdOnly.first()};
    // A list of one gives that one, although the preference names another and UHD is not allowed.
    EXPECT_EQ(streamIdOf(ChannelQuality::pickVariant(one, u"8"_s, {.allowUhd = false})), u"7"_s);
    // There is nothing to return for an empty list, so the call throws; callers have to check
    // first.
    EXPECT_THROW(ChannelQuality::pickVariant({}, std::nullopt), std::invalid_argument);
}

TEST(ChannelQualityTest, NextVariantAfter) {
    // The stream ids cover the odd forms: one with blanks around it, which has to match a tried
    // "1", one that is blank, and one that is absent.
    const QList<MediaItem> variants = {
        live({.id = u"a"_s, .title = u"TF1 4K"_s, .streamId = u" 1 "_s}),
        live({.id = u"b"_s, .title = u"TF1 FHD"_s, .streamId = u"2"_s}),
        live({.id = u"c"_s, .title = u"TF1 HD"_s, .streamId = u" "_s}),
        live({.id = u"d"_s, .title = u"TF1 SD"_s}),
    };
    struct Case {
        QSet<QString> tried;
        std::optional<QString> expectedId;
    };
    // The list is walked in order, and the first variant is returned whose id and trimmed stream
    // id are both untried. With "1" tried, "a" is skipped through its stream id and "b" is next.
    // Once all have been tried the result is empty, which is what ends a chain of retries that
    // adds each failed variant to the set.
    const Case cases[] = {
        {{}, u"a"_s},
        {{u"1"_s}, u"b"_s},
        // The id counts even when the stream id was not tried.
        {{u"a"_s, u"b"_s}, u"c"_s},
        // Without a stream id the key is the id.
        {{u"1"_s, u"2"_s, u"c"_s}, u"d"_s},
        {{u"1"_s, u"2"_s, u"c"_s, u"d"_s}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto next = ChannelQuality::nextVariantAfter(variants, c.tried);
        EXPECT_EQ(next ? std::optional<QString>(next->id()) : std::nullopt, c.expectedId);
    }
    EXPECT_FALSE(ChannelQuality::nextVariantAfter({}, {}));
}

TEST(ChannelQualityTest, PickCatchupSibling) {
    struct Case {
        QList<Live> variants;
        std::optional<QString> expectedId;
    };
    // A variant counts only if it has a stream id that is not empty and at least one day of
    // catch-up; the second row has one of each half and yields nothing. Among those left, quality
    // goes before the number of days (FHD with 2 days beats HD with 7), then more days, then the
    // smaller title. In the last row the 4K variant would win but for its empty stream id.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{.id = u"a"_s, .title = u"TF1 HD"_s, .streamId = u"1"_s},
          {.id = u"b"_s, .title = u"TF1 FHD"_s, .catchupDays = 3}},
         std::nullopt},
        {{{.id = u"a"_s, .title = u"TF1 HD"_s, .streamId = u"1"_s, .catchupDays = 7},
          {.id = u"b"_s, .title = u"TF1 FHD"_s, .streamId = u"2"_s, .catchupDays = 2}},
         u"b"_s},
        {{{.id = u"a"_s, .title = u"TF1 HD"_s, .streamId = u"1"_s, .catchupDays = 2},
          {.id = u"b"_s, .title = u"TF1 HD"_s, .streamId = u"2"_s, .catchupDays = 7}},
         u"b"_s},
        {{{.id = u"a"_s, .title = u"tf1 hd b"_s, .streamId = u"1"_s, .catchupDays = 7},
          {.id = u"b"_s, .title = u"TF1 HD a"_s, .streamId = u"2"_s, .catchupDays = 7},
          {.id = u"c"_s, .title = u"TF1 4K"_s, .streamId = u""_s, .catchupDays = 7}},
         u"b"_s},
    };
    for (const Case& c : cases) {
        QList<MediaItem> variants;
        for (const Live& l : c.variants)
            variants.append(live(l));
        const auto pick = ChannelQuality::pickCatchupSibling(variants);
        EXPECT_EQ(pick ? std::optional<QString>(pick->id()) : std::nullopt, c.expectedId);
    }
}

TEST(ChannelQualityTest, DetailLine) {
    struct Case {
        Live item;
        const char* sourceLabel;
        const char16_t* expected;
    };
    // The order is source label, stream id, quality, days of catch-up, group. A part with nothing
    // to show takes its separator with it, so a plain channel with no label gives empty text. In
    // the third row the group keeps its own blanks, hence two spaces after the last dot.
    const Case cases[] = {
        {{.title = u"TF1 HD"_s, .streamId = u"123"_s, .group = u"France"_s, .catchupDays = 7},
         "My list",
         u"My list \u00b7 ID 123 \u00b7 HD \u00b7 7d catchup \u00b7 France"},
        // An empty stream id still shows; a blank group and label do not; the group is untrimmed.
        {{.title = u"TF1"_s, .streamId = u""_s, .group = u"  "_s}, "  ", u"ID "},
        {{.title = u"TF1 SD"_s, .group = u" News "_s}, " Src ", u"Src \u00b7 SD \u00b7  News "},
        {{.title = u"TF1"_s}, "", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelQuality::detailLine(live(c.item), QString::fromUtf8(c.sourceLabel)),
                  QString::fromUtf16(c.expected));
}

// The scanners against the patterns they stand for, over generated provider-style names.
QString referenceBaseTitle(const QString& name) {
    // The patterns are static, so they are built once and not for each of the thousands of names.
    // This one takes a bracketed part if a quality word occurs anywhere in it, without word
    // boundaries. The opening and closing bracket need not be of the same kind: "[HD)" matches as
    // well.
    static const Regex tag(u"[\\[\\(][^\\]\\)]*(?:UHD|4K|FHD|HD|SD|HEVC|H\\.?265|1080P?|720P?|2160P?|AUTO|"
                           u"STANDARD|BAS\\s*D[E\u00c9]BIT)"
                           u"[^\\]\\)]*[\\]\\)]",
                           Regex::CaseInsensitive);
    // Anchored at the start, like the prefix pattern after it, so both depend on what the steps
    // before them leave at the front.
    static const Regex number(u"^\\d+\\s*[-\u2013\u2014]\\s*");
    // Each further part of a code needs 2 to 12 characters. "DE-X" therefore has no second part,
    // its "-" serves as the separator, and "X" remains.
    static const Regex prefix(u"^[A-Z]{2,3}(?:-[A-Z0-9]{2,12})*\\s*[:|\\-\u2013\u2014]\\s*",
                              Regex::CaseInsensitive);
    // The boundary at the end covers the optional P too: in "1080px" neither "1080" nor "1080p"
    // ends a word, so the text stays as it is.
    static const Regex words(
        u"\\b(UHD|4K|2160P?|FHD|FULL\\s*HD|1080P?|HD|720P?|SD|480P?|360P?|HEVC|H\\.?265|HQ|LQ|"
        u"AUTO|STANDARD)\\b",
        Regex::CaseInsensitive);
    // Trailing separators together with the blanks around them.
    static const Regex trailing(u"(?:[\\|\\-\u2013\u2014:/]|\\s)+$");
    static const Regex spaces(u"\\s{2,}");
    // Kept aside because it is also the answer when the steps below use up the whole name.
    const QString trimmed = text::trim(name);
    if (trimmed.isEmpty()) return {};
    // The tag turns into a blank and not into nothing, so that its neighbours stay apart:
    // "TF1[HD]One" becomes "TF1 One". The steps have to run in this order. In "1 - ABC: News" the
    // number must go before the prefix is at the start and can match, leaving "News".
    QString s = tag.replaceAll(trimmed, u" "_s);
    s = number.replaceFirst(s, {});
    s = prefix.replaceFirst(s, {});
    s = words.replaceAll(s, u" "_s);
    // Has to follow the removal of words: "BBC One | HD" ends in a bar only after HD has gone.
    s = trailing.replaceFirst(s, {});
    s = text::trim(spaces.replaceAll(s, u" "_s));
    // " FR: HD " loses its prefix and then its quality word, which leaves nothing, so the trimmed
    // "FR: HD" is returned.
    return s.isEmpty() ? trimmed : s;
}

// The plain reading of a title's rank: patterns are tried from the highest rank down and the first
// hit wins, so "TF1 4K HEVC" gives 400 and never reaches 180. A title without a quality word gets
// 150, between SD and HEVC.
int referenceRank(const QString& title) {
    static const Regex r400(u"\\b(UHD|4K|2160P?)\\b");
    static const Regex r300(u"\\b(FHD|1080P?|FULL\\s*HD)\\b");
    static const Regex r200(u"\\b(HD|720P?)\\b");
    static const Regex r190(u"\\bAUTO\\b");
    static const Regex r180(u"\\bHEVC\\b|\\bH\\.?265\\b");
    static const Regex r100(u"\\b(SD|480P?|360P?|STANDARD)\\b");
    // No boundary after the D, so that it matches both "BAS DEBIT" and "BASDEBIT", as well as the
    // accented spelling, whose next letter is not ASCII.
    static const Regex r80(u"\\bBAS\\s*D");
    const QString up = title.toUpper();
    if (r400.test(up)) return 400;
    if (r300.test(up)) return 300;
    if (r200.test(up)) return 200;
    if (r190.test(up)) return 190;
    if (r180.test(up)) return 180;
    if (r100.test(up)) return 100;
    if (r80.test(up)) return 80;
    return 150;
}

TEST(ChannelQualityTest, ScannersAgreeWithPatternsOnGeneratedNames) {
    // clang-format off
    static const char16_t* const fragments[] = {
        u"FR", u"uk", u"EN-US", u"fr-be", u"ab-cd-ef", u"ES-123456789012", u"DE-X", u"ESPN", u"A", u":",
        u"|", u"-", u"\u2013", u"\u2014", u"/", u" ", u"  ", u"\t", u"\u00a0", u"_", u".", u"+", u"[", u"]",
        u"(", u")", u"TF1", u"BBC", u"One", u"101", u"7", u"HD", u"hd", u"FHD", u"UHD", u"4K", u"4k",
        u"Full", u"HD", u"fullhd", u"1080", u"1080p", u"720P", u"2160", u"480", u"360p", u"SD", u"sd",
        u"HEVC", u"H", u"h.265", u"265", u"H265", u"HQ", u"lq", u"AUTO", u"Standard", u"Bas", u"D\u00e9bit",
        u"debit", u"BASD", u"Backup", u"Main", u"T\u00e9l\u00e9", u"\u041f\u0435\u0440\u0432\u044b\u0439",
        u"\u65e5\u672c", u"\u0627\u0644\u062c\u0632\u064a\u0631\u0629", u"Stra\u00dfe", u"\u00c9", u"\ufb00", u"x"};
    // clang-format on
    const int fragmentCount = int(std::size(fragments));
    // A fixed seed keeps the run repeatable. The standard fixes the engine's numbers but not what
    // a distribution makes of them, so another standard library may build other names; each
    // failure therefore prints the name itself.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> len(1, 9);
    // Both bounds are included, hence the minus one.
    std::uniform_int_distribution<int> pick(0, fragmentCount - 1);
    int mismatches = 0;
    // Stops at about ten mismatches so that a broken scanner does not flood the log. One name can
    // fail on title and rank together, so the count may end at 11.
    for (int n = 0; n < 20000 && mismatches < 10; ++n) {
        QString name;
        const int parts = len(rng);
        for (int k = 0; k < parts; ++k) {
            name += QString::fromUtf16(fragments[pick(rng)]);
            // About one fragment in three gets a blank after it, which gives both joined words
            // such as "TF1HD" and separate ones.
            if (rng() % 3 == 0) name += u' ';
        }
        const QString expected = referenceBaseTitle(name);
        const QString actual = ChannelQuality::baseTitle(name);
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "baseTitle of \"" << name.toStdString() << "\": \"" << actual.toStdString()
                          << "\", expected \"" << expected.toStdString() << "\"";
        }
        const int rank = ChannelQuality::rankForTitle(name);
        if (rank != referenceRank(name)) {
            ++mismatches;
            ADD_FAILURE() << "rank of \"" << name.toStdString() << "\": " << rank << ", expected "
                          << referenceRank(name);
        }
    }
}

} // namespace

// The base titles, keys and ranks of names with every kind of blank, case rule and mark stay
// what they are: family keys are stored, and a changed key splits a family from its preferred
// variant (values taken from the code before its fast paths).
TEST(ChannelQualityTest, TrickyNamesKeepTheirBaseTitlesKeysAndRanks) {
    // One row holds the four results for one name. They are written out in full and not computed,
    // so that a change in any of them shows up here.
    struct Case {
        QString in;
        QString base;
        QString normalized;
        std::optional<QString> key; // with the name plus " x" as channel name, source " src "
        int rank;
    };
    // In the first three rows the name is blank, so the key comes from the channel name, the same
    // text plus " x", and is "src|name:x". Elsewhere the title decides and no x appears. The rank
    // reads the whole name, including what the base title drops: "ES-CAT-HD: TV3" gets 200 from
    // its prefix. Full-width letters are not ASCII and make no quality word. A lone surrogate
    // stays in the base title but becomes U+FFFD in the key, and a Greek sigma at the end of a
    // word lowers like any other.
    const Case cases[] = {
        {u""_s, QString(), u""_s, u"src|name:x"_s, 150},
        {u"   "_s, QString(), u""_s, u"src|name:x"_s, 150},
        {u"\u00a0\u2003\u0009\u3000"_s, QString(), u""_s, u"src|name:x"_s, 150},
        {u"FR: Cha\u00eene 12 HD"_s, u"Cha\u00eene 12"_s, u"fr: cha\u00eene 12 hd"_s,
         u"src|name:cha\u00eene 12"_s, 200},
        {u"\uff26\uff32\uff5c\uff23\uff41\uff4e\uff41\uff4c\uff0b \uff28\uff24"_s,
         u"\uff26\uff32\uff5c\uff23\uff41\uff4e\uff41\uff4c\uff0b \uff28\uff24"_s,
         u"\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s,
         u"src|name:\uff46\uff52\uff5c\uff43\uff41\uff4e\uff41\uff4c\uff0b \uff48\uff44"_s, 150},
        {u"\u0130stanbul TV \u0130\u0307"_s, u"\u0130stanbul TV \u0130\u0307"_s,
         u"i\u0307stanbul tv i\u0307\u0307"_s, u"src|name:i\u0307stanbul tv i\u0307\u0307"_s, 150},
        {u"STRASSE \u00df \u1e9e Stra\u00dfe"_s, u"STRASSE \u00df \u1e9e Stra\u00dfe"_s,
         u"strasse \u00df \u00df stra\u00dfe"_s, u"src|name:strasse \u00df \u00df stra\u00dfe"_s, 150},
        {u"Cafe\u0301 Noir \u0301lead"_s, u"Cafe\u0301 Noir \u0301lead"_s, u"cafe\u0301 noir \u0301lead"_s,
         u"src|name:cafe\u0301 noir \u0301lead"_s, 150},
        {u"e\u0301\u0301 \u0300"_s, u"e\u0301\u0301 \u0300"_s, u"e\u0301\u0301 \u0300"_s,
         u"src|name:e\u0301\u0301 \u0300"_s, 150},
        {u"\u03a9 Ohm \u2126 K\u212a \u212b"_s, u"\u03a9 Ohm \u2126 K\u212a \u212b"_s,
         u"\u03c9 ohm \u03c9 kk \u00e5"_s, u"src|name:\u03c9 ohm \u03c9 kk \u00e5"_s, 150},
        {u"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"_s, u"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"_s,
         u"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s,
         u"src|name:\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3"_s, 150},
        {u"\u01c5emal \u01c4"_s, u"\u01c5emal \u01c4"_s, u"\u01c6emal \u01c6"_s,
         u"src|name:\u01c6emal \u01c6"_s, 150},
        {u"\ufb01lm \ufb06 \ufb00"_s, u"\ufb01lm \ufb06 \ufb00"_s, u"\ufb01lm \ufb06 \ufb00"_s,
         u"src|name:\ufb01lm \ufb06 \ufb00"_s, 150},
        {u"\u24b6 \u24b7 circled \u2160\u216b"_s, u"\u24b6 \u24b7 circled \u2160\u216b"_s,
         u"\u24d0 \u24d1 circled \u2170\u217b"_s, u"src|name:\u24d0 \u24d1 circled \u2170\u217b"_s, 150},
        {u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u""_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s + QChar(0xDE00) +
             u" smile"_s,
         u"src|name:"_s + QChar(0xD835) + u""_s + QChar(0xDC00) + u" bold "_s + QChar(0xD83D) + u""_s +
             QChar(0xDE00) + u" smile"_s,
         150},
        {u"A"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"B"_s,
         u"A"_s + QChar(0xD800) + u" lone "_s + QChar(0xDC00) + u"B"_s, u"a\ufffd lone \ufffdb"_s,
         u"src|name:a\ufffd lone \ufffdb"_s, 150},
        {u"A\u0085B \u0085"_s, u"A\u0085B"_s, u"a\u0085b"_s, u"src|name:a\u0085b"_s, 150},
        {u"\u3000\u5168\u89d2\u3000\u30b9\u30da\u30fc\u30b9"_s,
         u"\u5168\u89d2\u3000\u30b9\u30da\u30fc\u30b9"_s, u"\u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s,
         u"src|name:\u5168\u89d2 \u30b9\u30da\u30fc\u30b9"_s, 150},
        {u"BBC One | HD"_s, u"BBC One"_s, u"bbc one | hd"_s, u"src|name:bbc one"_s, 200},
        {u"[FHD] TF1 (Backup)"_s, u"TF1 (Backup)"_s, u"[fhd] tf1 (backup)"_s, u"src|name:tf1 (backup)"_s,
         300},
        {u"  multiple   spaces\u0009\u000a here  "_s, u"multiple spaces here"_s, u"multiple spaces here"_s,
         u"src|name:multiple spaces here"_s, 150},
        {u"l'\u00e9t\u00e9 & co"_s, u"l'\u00e9t\u00e9 & co"_s, u"l'\u00e9t\u00e9 & co"_s,
         u"src|name:l'\u00e9t\u00e9 & co"_s, 150},
        {u"--==**A**==--"_s, u"--==**A**=="_s, u"--==**a**==--"_s, u"src|name:--==**a**=="_s, 150},
        {u"\ufeffbom title"_s, u"bom title"_s, u"bom title"_s, u"src|name:bom title"_s, 150},
        {u"1 - ABC: News"_s, u"News"_s, u"1 - abc: news"_s, u"src|name:news"_s, 150},
        {u"DE-AT: ORF 1 FHD"_s, u"ORF 1"_s, u"de-at: orf 1 fhd"_s, u"src|name:orf 1"_s, 300},
        {u"TV5Monde (FR) H.265"_s, u"TV5Monde (FR)"_s, u"tv5monde (fr) h.265"_s, u"src|name:tv5monde (fr)"_s,
         180},
        {u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s,
         u"src|name:\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"_s, 150},
        {u"\u041c\u043e\u0441\u043a\u0432\u0430 24"_s, u"\u041c\u043e\u0441\u043a\u0432\u0430 24"_s,
         u"\u043c\u043e\u0441\u043a\u0432\u0430 24"_s, u"src|name:\u043c\u043e\u0441\u043a\u0432\u0430 24"_s,
         150},
        {u"x\u200bzero\u200dwidth"_s, u"x\u200bzero\u200dwidth"_s, u"x\u200bzero\u200dwidth"_s,
         u"src|name:x\u200bzero\u200dwidth"_s, 150},
        {u"line\u2028sep\u2029para"_s, u"line\u2028sep\u2029para"_s, u"line sep para"_s,
         u"src|name:line sep para"_s, 150},
        {u"\u01d6 \u1ec7 \u01fe \u0451"_s, u"\u01d6 \u1ec7 \u01fe \u0451"_s, u"\u01d6 \u1ec7 \u01ff \u0451"_s,
         u"src|name:\u01d6 \u1ec7 \u01ff \u0451"_s, 150},
        {u"Heat (VOSTFR) - 1995"_s, u"Heat (VOSTFR) - 1995"_s, u"heat (vostfr) - 1995"_s,
         u"src|name:heat (vostfr) - 1995"_s, 150},
        {u"EN: The Thing [VOSTFR] \u2013 1982"_s, u"The Thing [VOSTFR] \u2013 1982"_s,
         u"en: the thing [vostfr] \u2013 1982"_s, u"src|name:the thing [vostfr] \u2013 1982"_s, 150},
        {u"FR - Film 12 (2019)"_s, u"Film 12 (2019)"_s, u"fr - film 12 (2019)"_s,
         u"src|name:film 12 (2019)"_s, 150},
        {u"IT: Roma"_s, u"Roma"_s, u"it: roma"_s, u"src|name:roma"_s, 150},
        {u"Heat (\u017fub)"_s, u"Heat (\u017fub)"_s, u"heat (\u017fub)"_s, u"src|name:heat (\u017fub)"_s,
         150},
        {u"Am\u00e9lie (VF) \u2014 2001"_s, u"Am\u00e9lie (VF) \u2014 2001"_s,
         u"am\u00e9lie (vf) \u2014 2001"_s, u"src|name:am\u00e9lie (vf) \u2014 2001"_s, 150},
        {u"\u00e0\u00c0\u00ff\u0178\u0100\u0101\u07ff\u0800\uffff"_s,
         u"\u00e0\u00c0\u00ff\u0178\u0100\u0101\u07ff\u0800\uffff"_s,
         u"\u00e0\u00e0\u00ff\u00ff\u0101\u0101\u07ff\u0800\uffff"_s,
         u"src|name:\u00e0\u00e0\u00ff\u00ff\u0101\u0101\u07ff\u0800\uffff"_s, 150},
        {u"___a_b___"_s, u"___a_b___"_s, u"___a_b___"_s, u"src|name:___a_b___"_s, 150},
        {u"UK| Sky Sports 1 \u00b7 4K \u2022 UHD"_s, u"Sky Sports 1 \u00b7 \u2022"_s,
         u"uk| sky sports 1 \u00b7 4k \u2022 uhd"_s, u"src|name:sky sports 1 \u00b7 \u2022"_s, 400},
        {u"ES-CAT-HD: TV3 \u0131\u0130"_s, u"TV3 \u0131\u0130"_s, u"es-cat-hd: tv3 \u0131i\u0307"_s,
         u"src|name:tv3 \u0131i\u0307"_s, 200},
    };
    for (const Case& c : cases) {
        const std::string in = c.in.toStdString();
        EXPECT_EQ(ChannelQuality::baseTitle(c.in), c.base) << in;
        EXPECT_EQ(ChannelQuality::normalizeKey(c.in), c.normalized) << in;
        // The blanks around the source id have to be gone from the key.
        EXPECT_EQ(ChannelQuality::preferenceKeyFor(u" src "_s, c.in, c.in + u" x"_s, std::nullopt), c.key)
            << in;
        EXPECT_EQ(ChannelQuality::rankForTitle(c.in), c.rank) << in;
    }
}

namespace {

// What the one-pass reading of a name gives against the name's own full scan: the same quality
// marks, the same base title, and the same marks through the family key.
void expectMarksReadWithBaseTitle(const QString& name) {
    const std::string in = name.toStdString();
    // The yardstick: a scan of the whole name on its own, with no base title involved.
    const unsigned expected = ChannelQuality::qualityMarks(name);
    // One buffer for each call, so that the second reading cannot lean on what the first one left
    // behind.
    ChannelQuality::BaseTitleBuffer plainBuf, markedBuf;
    // Filled with a value the scan is not expected to give, so a call that forgets to set it fails
    // the check below.
    unsigned marks = 0xdead;
    // Copied into a QString at once, since a view does not own its text and the buffer behind it
    // may be written again.
    const QString base = ChannelQuality::baseTitleView(name, plainBuf).toString();
    EXPECT_EQ(ChannelQuality::baseTitleView(name, markedBuf, marks).toString(), base) << in;
    EXPECT_EQ(marks, expected) << in;

    // Keyed from the title, and from a guide name (the title then not read for its base).
    for (const std::optional<QString>& official :
         {std::optional<QString>(), std::optional<QString>(u"TF1"_s)}) {
        // Key, buffer and view are new in each pass, so nothing carries over from the pass without
        // a guide name to the one with it.
        std::u16string key;
        ChannelQuality::BaseTitleBuffer buf;
        QStringView titleBase;
        unsigned titleMarks = 0xdead;
        // With the guide name "TF1" the key is settled before the title is looked at. The marks
        // must be filled in all the same, because they describe the title and not the key.
        ChannelQuality::appendPreferenceKey(key, u"src", name, std::nullopt, std::nullopt, official, buf,
                                            titleBase, titleMarks);
        EXPECT_EQ(titleMarks, expected) << in << (official ? " (guide name)" : "");
    }
    // Without a source there is no key, but the marks are still the title's.
    std::u16string key;
    ChannelQuality::BaseTitleBuffer buf;
    QStringView titleBase;
    unsigned titleMarks = 0xdead;
    // The early way out for an empty source id must not skip the marks either.
    ChannelQuality::appendPreferenceKey(key, u"", name, std::nullopt, std::nullopt, std::nullopt, buf,
                                        titleBase, titleMarks);
    EXPECT_EQ(titleMarks, expected) << in << " (no source)";
}

} // namespace

// Names chosen for the places where one pass over the cleaned text could go wrong. In "FULL
// [SD]HD" the removed tag leaves a blank, so the cleaned text reads FULL HD, which the name itself
// does not contain. In "UHD-4K: TF1" the words stand in a prefix the base title drops, yet they
// still count as marks.
TEST(ChannelQualityTest, MarksReadWithTheBaseTitleAreTheTitlesOwn) {
    // clang-format off
    const char16_t* const names[] = {
        // Plain words, in any case, and what is no quality word.
        u"TF1 HD", u"TF1 hd", u"TF1 FHD", u"TF1 UHD", u"TF1 4k", u"TF1 2160P", u"TF1 1080", u"TF1 720p",
        u"TF1 480", u"TF1 360P", u"TF1 SD", u"TF1 Standard", u"TF1 AUTO", u"TF1 HEVC", u"TF1 H265",
        u"TF1 HQ", u"TF1 lq", u"TF1", u"HDTV", u"x_HD", u"HD_", u"HD2", u"TF1 1080i", u"STANDARDS",
        u"TF1 SD HD FHD UHD AUTO HEVC H265 BAS D", u"TF1 ABCDEFGHIJ HD",
        // "FULL HD" is both FHD and HD; "FULLHD" only FHD.
        u"TF1 Full HD", u"TF1 FULL  HD", u"TF1 FULL\u00a0HD", u"TF1 fullhd", u"TF1 FULL", u"TF1 FULL HDX",
        u"TF1 FULLHD HD", u"Full HD", u"FULL HD TF1",
        // "H.265" and what only looks like it.
        u"TF1 H.265", u"TF1 h.265", u"TF1 H.2650", u"TF1 H.26", u"TF1 H .265", u"TF1 XH.265", u"H.265",
        // Low bit rate: no boundary after the D.
        u"TF1 BAS D\u00c9BIT", u"TF1 bas debit", u"TF1 BASD", u"TF1 Basdebit", u"TF1 BAS", u"TF1 BAS\u00a0D",
        u"TF1 XBAS D", u"TF1 BAS-D", u"BAS D",
        // The prefix and channel number the base title skips are read too.
        u"HD: TF1", u"UHD-4K: TF1", u"FR-BASD: TF1", u"FR-1080P | TF1", u"SD - TF1", u"12 - HD TF1",
        u"12 - TF1", u"FR: TF1", u"FR:HD", u"fr-be-hevc \u2013 TF1 SD", u"BAS - D", u"AUTO: TF1",
        u"FR-FULL HD: x", u"FR-H: .265", u"HD:", u"4K | ", u"  FR: TF1 HD  ",
        // Tags: a removed one leaves a blank the name does not have.
        u"TF1 [HD]", u"TF1 (FHD)", u"TF1 [VIP]", u"TF1 (2019) HD", u"FULL [SD]HD", u"FULL [x] HD",
        u"BAS [HD]D", u"BAS (x)D", u"[HD] 12 - TF1", u"[4K]FR: TF1", u"TF1 [HD", u"TF1 (Backup) FULL HD",
        u"FR: TF1 (HEVC) [BAS D\u00e9bit]",
        // Characters that upper-case to ASCII, and others that do not.
        u"TF1 \u017fD", u"TF1 \u0131D", u"TF1 \u212a", u"TF1 4\u212a", u"TF1 \ufb00", u"Stra\u00dfe HD",
        u"TF1 HD \u0130", u"FR: Cha\u00eene 12 HD", u"\u041f\u0435\u0440\u0432\u044b\u0439 HD",
        u"T\u00e9l\u00e9 FULL HD", u"\u00c9 SD", u"TF1 \u2013 HD \u2014 SD",
        // Blank and near-blank names.
        u"", u" ", u"\u00a0\t", u"-", u"HD", u"[HD]", u"12 - ", u"FR:",
    };
    // clang-format on
    for (const char16_t* name : names)
        expectMarksReadWithBaseTitle(QString::fromUtf16(name));
}

// The same comparison over random joins of fragments, to reach combinations nobody listed by hand.
// No blanks are added between fragments here; they come from the fragments that are or contain
// one, so words, tags and separators often touch.
TEST(ChannelQualityTest, MarksReadWithTheBaseTitleAgreeOnGeneratedNames) {
    // clang-format off
    static const char16_t* const fragments[] = {
        u"FR", u"uk", u"EN-US", u"fr-be", u"12", u"7", u" - ", u":", u"|", u"-", u"\u2013", u" ", u"  ",
        u"\u00a0", u"_", u".", u"[", u"]", u"(", u")", u"TF1", u"One", u"HD", u"hd", u"FHD", u"UHD", u"4K",
        u"Full", u"FULL", u"fullhd", u"1080p", u"720P", u"2160", u"480", u"360p", u"SD", u"HEVC", u"H",
        u".265", u"h.265", u"265", u"H265", u"HQ", u"AUTO", u"Standard", u"BAS", u"D", u"d\u00e9bit",
        u"BASD", u"Backup", u"T\u00e9l\u00e9", u"\u017f", u"\u0131", u"\u212a", u"\ufb00", u"\u00df",
        u"\u0130", u"\u00ee", u"\u041f"};
    // clang-format on
    std::mt19937 rng(20250203);
    std::uniform_int_distribution<int> len(1, 8);
    std::uniform_int_distribution<int> pick(0, int(std::size(fragments)) - 1);
    // Stops after the first name that fails: the helper makes several checks for each name, and
    // one bad name is enough to start from.
    for (int n = 0; n < 20000 && !testing::Test::HasFailure(); ++n) {
        QString name;
        // The length is drawn once, when the loop starts, and k counts it down, giving one to
        // eight fragments.
        for (int k = len(rng); k > 0; --k)
            name += QString::fromUtf16(fragments[pick(rng)]);
        expectMarksReadWithBaseTitle(name);
    }
}
