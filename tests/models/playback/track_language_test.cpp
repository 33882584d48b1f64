#include "models/playback/track_language.h"

#include "l10n/app_localizations.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}
std::optional<QString> oq(const char* s) {
    return s ? std::optional<QString>(q(s)) : std::nullopt;
}
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out.append(q(s));
    return out;
}

} // namespace

TEST(TrackLanguage, TablesAreConsistent) {
    EXPECT_EQ(TrackLanguage::placeholders().size(), 20);
    EXPECT_EQ(TrackLanguage::aliases().size(), 225);
    EXPECT_EQ(TrackLanguage::knownCodes().size(), 35);
    EXPECT_EQ(TrackLanguage::languageOptions().size(), 20);
    EXPECT_EQ(TrackLanguage::endonyms().size(), 16);

    // The option codes (without "auto") and the endonym codes are exactly the known codes.
    QSet<QString> labelled;
    for (const auto& o : TrackLanguage::languageOptions())
        if (o.code != u"auto") labelled.insert(o.code);
    for (const auto& [code, name] : TrackLanguage::endonyms())
        labelled.insert(code);
    const QStringList& known = TrackLanguage::knownCodes();
    EXPECT_EQ(labelled, QSet<QString>(known.begin(), known.end()));

    // No alias key appears twice and every key is lower-case.
    QSet<QString> keys;
    for (const auto& [key, code] : TrackLanguage::aliases()) {
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        EXPECT_EQ(key, key.toLower());
        keys.insert(key);
    }
}

TEST(TrackLanguage, Normalize) {
    struct Case {
        const char* tag;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {"pt_BR", "pt"}, // compact form "ptbr" is an alias
        {"EN", "en"},    // a short head is kept as it is
        {"fr-CA", "fr"},
        {"en/fr", "en"},
        {"Français", "fr"}, // accented key found through the text
        {"  FRANÇAIS ", "fr"},
        {"Français (VF)", nullptr},
        {"English (US)", nullptr},
        {"und", nullptr},
        {"SDH", nullptr},
        {"multi-audio", nullptr}, // head "multi" is longer than 3
        {"xyz", "xyz"},
        {"klingon", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"--", nullptr}, // empty compact form
        {"eng", "en"},
        {"ger", "de"}, // old bibliographic codes
        {"fre", "fr"},
        {"chi", "zh"},
        {"iw", "he"}, // deprecated two-letter code
        {"nob", "no"},
        {"zh-Hant-TW", "zh"},
        {"zh_TW", "zh"},     // compact "zhtw" is an alias
        {"und-US", nullptr}, // placeholder head
        {"VOSTFR", "fr"},
        {"Vost-Fr", "fr"}, // compact form "vostfr"
        {"[EN]", nullptr}, // brackets stay in the head
        {"Québécois", "fr"},
        {"quebecois", "fr"},
        {"türkçe", "tr"},
        {"русский", nullptr}, // non-Latin letters leave an empty compact form
        {"日本", nullptr},
        {"sub-en", "en"}, // compact form "suben"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TrackLanguage::normalize(q(c.tag)), oq(c.expected));
    }
    EXPECT_EQ(TrackLanguage::normalize(std::optional<QString>()), std::nullopt);
    EXPECT_EQ(TrackLanguage::normalize(QStringView(u"ita")), q("it"));
}

TEST(TrackLanguage, IsCatalogLanguageTag) {
    struct Case {
        const char* tag;
        bool expected;
    };
    const Case cases[] = {
        {"xyz", false}, // normalises to itself but is not a known code
        {"MULTI", true}, {"multisub", true},     {"MSUB", true},     {"VOSTFR", true}, {"ita", true},
        {"fr", true},    {"pt-BR", true},        {"sdh", false},     {"", false},      {"  ", false},
        {"+++", false},  {"Français", true},     {"klingon", false}, {"kl", false},    {"iw", true},
        {"he", true},    {"multi-audio", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TrackLanguage::isCatalogLanguageTag(q(c.tag)), c.expected);
    }
}

TEST(TrackLanguage, IsBareLangCode) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"A1", true}, // 1 to 3 characters count
        {"VOSTFR", true},      {"latam", true},
        {"[EN]", true},        {"English", false},
        {"castellano", false}, {"", true},
        {"  ", true},          {"SDH", true}, // placeholder
        {"(--)", true},        {"jpn", true},
        {"omdu", true}, // alias of 4
        {"thai", true},        {"subesp", true},
        {"legendado", false}, // longer than 8
        {"dublado", true},     {"Director's Commentary", false},
        {"stfr", true},        {"Deutsch", false},
        {"abcd", false}, // not an alias
        {"中文", true},  // non-Latin letters drop out of the compact form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrackLanguage::isBareLangCode(q(c.text)), c.expected);
    }
}

TEST(TrackLanguage, IsMetaTrackId) {
    for (const char* id : {"", " ", "auto", " AUTO ", "no", "No"})
        EXPECT_TRUE(TrackLanguage::isMetaTrackId(q(id))) << id;
    for (const char* id : {"1", "none", "off", "https://x/a.srt"})
        EXPECT_FALSE(TrackLanguage::isMetaTrackId(q(id))) << id;
}

TEST(TrackLanguage, TitleMentions) {
    struct Case {
        const char* title;
        const char* word;
        bool expected;
    };
    const Case cases[] = {
        {"Film VF", "vf", true},
        {"VFX reel", "vf", false},
        {"vf", "vf", true},
        {"(VF)", "vf", true},
        {"avf", "vf", false},
        {"VF2", "vf", false},       // a digit joins the token
        {"a vfx b vf", "vf", true}, // a later occurrence is tried too
        {"Commentary - English", "english", true},
        {"Truefrench 1080p", "truefrench", true},
        {"Sub-Eng", "subeng", true}, // compact forms
        {"Film", "", false},
        {"Film", "  ", false},
        {"Café-en-scène", "en", true},
        {"éen", "en", true}, // an accented letter is outside a-z0-9, so it bounds a token
        {"Enfant", "en", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.word);
        EXPECT_EQ(TrackLanguage::titleMentions(q(c.title), q(c.word)), c.expected);
    }
}

TEST(TrackLanguage, Matches) {
    struct Case {
        const char* language;
        const char* title;
        const char* wanted;
        bool expected;
    };
    const Case cases[] = {
        {"und", "Commentary - English", "en", true}, // through the alias "english"
        {"fre", "English", "en", false},             // its own language wins
        {"fr", nullptr, "fr", true},
        {"fr-CA", nullptr, "fra", true}, // the wanted tag is normalised too
        {nullptr, "Film VF", "fr", true},
        {nullptr, "VFX reel", "fr", false},
        {nullptr, nullptr, "en", false},
        {nullptr, "", "en", false},
        {"eng", "x", "sdh", false}, // a wanted tag that names no language
        {"", "Deutsch 5.1", "de", true},
        {nullptr, "Castellano", "es", true},
        {nullptr, "Audio 2", "en", false},
        {"xyz", nullptr, "xyz", true},      // unknown short codes still compare
        {nullptr, "Ελληνικά", "el", false}, // endonyms are labels, not aliases
        {nullptr, "Greek", "el", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " / " + (c.title ? c.title : "-") + " / " +
                     c.wanted);
        EXPECT_EQ(TrackLanguage::matches(oq(c.language), oq(c.title), q(c.wanted)), c.expected);
    }
}

TEST(TrackLanguage, MatchIndexAndScore) {
    const QStringList frEn = list({"fr", "en"});
    struct Case {
        const char* language;
        const char* title;
        QStringList codes;
        bool isDefault;
        int index;
        int score;
    };
    const Case cases[] = {
        {"fre", nullptr, frEn, false, 0, 1000}, {"eng", nullptr, frEn, false, 1, 990},
        {"eng", nullptr, frEn, true, 1, 991},   {"ger", nullptr, frEn, true, -1, 1},
        {"ger", nullptr, frEn, false, -1, 0},   {"fre", nullptr, {}, true, -1, 1},
        {"fre", nullptr, {}, false, -1, 0},     {nullptr, "English", list({"de", "es", "en"}), false, 2, 980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " default " + (c.isDefault ? "yes" : "no"));
        EXPECT_EQ(TrackLanguage::matchIndex(oq(c.language), c.codes, oq(c.title)), c.index);
        EXPECT_EQ(TrackLanguage::score(oq(c.language), c.codes, oq(c.title), c.isDefault), c.score);
    }
}

TEST(TrackLanguage, DemuxerAudioMatchesSpoken) {
    struct Case {
        const char* language;
        QStringList codes;
        const char* id;
        bool expected;
    };
    const Case cases[] = {
        {"eng", list({"en"}), "1", true},   {"eng", list({"en"}), "auto", false},
        {"eng", list({"en"}), "no", false}, {"eng", {}, "1", false},
        {"fre", list({"en"}), "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TrackLanguage::demuxerAudioMatchesSpoken(oq(c.language), c.codes, std::nullopt, q(c.id)),
                  c.expected);
    }
}

TEST(TrackLanguage, PreferenceCodes) {
    struct Case {
        const char* name;
        const char* value;
        TrackPreferenceContext context;
        QStringList expected;
        QStringList spoken;
    };
    const Case cases[] = {
        {"off", "off", {}, {}, {}},
        {"blank", "  ", {}, {}, {}},
        {"a code", " FR ", {}, list({"fr"}), list({"fr"})},
        {"an alias", "Deutsch", {}, list({"de"}), list({"de"})},
        {"no language", "sdh", {}, {}, {}},
        {"auto: content locales, UI, device, then en",
         "auto",
         {.contentLocales = list({"fr-FR", "und", "fr-CA", "pt_BR"}),
          .uiLocale = q("de-DE"),
          .deviceCode = q("ja")},
         list({"fr", "pt", "de", "ja", "en"}),
         list({"fr"})},
        {"auto: en not repeated",
         "AUTO",
         {.contentLocales = list({"en-GB"}), .uiLocale = std::nullopt, .deviceCode = q("en")},
         list({"en"}),
         list({"en"})},
        {"auto: a device code that names nothing is skipped",
         "auto",
         {.contentLocales = {}, .uiLocale = q("he-IL"), .deviceCode = q("und")},
         list({"he", "en"}),
         list({"he"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackLanguage::preferenceCodes(q(c.value), c.context), c.expected);
        EXPECT_EQ(TrackLanguage::spokenPreferenceCodes(q(c.value), c.context), c.spoken);
    }
    // Without an injected device code the platform's language is used; "en" always ends the list.
    const QStringList fromPlatform = TrackLanguage::preferenceCodes(u"auto");
    ASSERT_FALSE(fromPlatform.isEmpty());
    EXPECT_TRUE(fromPlatform.contains(u"en"_qs));
}

TEST(TrackLanguage, DeviceLanguageCode) {
    struct Case {
        const char* name;
        TrackPlatformLocales locales;
        const char* expected;
    };
    const Case cases[] = {
        {"first preferred locale", {.preferred = list({"fr-CA", "en-US"}), .primary = q("de-DE")}, "fr"},
        {"deprecated subtag", {.preferred = list({"iw-IL"}), .primary = {}}, "he"},
        {"deprecated in", {.preferred = list({"in_ID"}), .primary = {}}, "id"},
        {"placeholder skipped", {.preferred = list({"und", "pt-BR"}), .primary = {}}, "pt"},
        {"primary when no preferred", {.preferred = {}, .primary = q("sv_SE")}, "sv"},
        {"three-letter subtag", {.preferred = list({"fil-PH"}), .primary = {}}, "fil"},
        {"nothing usable", {.preferred = list({"", "und"}), .primary = q("zxx")}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackLanguage::deviceLanguageCode(c.locales), q(c.expected));
    }
    // The platform form always gives a code.
    EXPECT_FALSE(TrackLanguage::deviceLanguageCode().isEmpty());
}

TEST(TrackLanguage, SessionPickFromTrack) {
    EXPECT_EQ(TrackLanguage::sessionPickFromTrack(u"no"_qs, q("en"), std::nullopt, false),
              SessionTrackPick::offPick());
    EXPECT_EQ(TrackLanguage::sessionPickFromTrack(u"auto"_qs, q("en"), std::nullopt, false),
              SessionTrackPick::emptyPick());
    EXPECT_EQ(TrackLanguage::sessionPickFromTrack(u""_qs, std::nullopt, std::nullopt, true),
              SessionTrackPick::emptyPick());
    EXPECT_EQ(TrackLanguage::sessionPickFromTrack(u"3"_qs, q("fre"), q("VF"), false),
              (SessionTrackPick{.trackId = q("3"), .language = q("fre"), .title = q("VF")}));
    EXPECT_EQ(TrackLanguage::sessionPickFromTrack(u"https://h/a.srt"_qs, q("en"), std::nullopt, true),
              (SessionTrackPick{.uri = q("https://h/a.srt"), .language = q("en")}));

    EXPECT_TRUE(SessionTrackPick::offPick().hasIdentity());
    EXPECT_FALSE(SessionTrackPick::emptyPick().hasIdentity());
    EXPECT_FALSE((SessionTrackPick{.language = q("  "), .title = q("")}).hasIdentity());
    EXPECT_TRUE((SessionTrackPick{.title = q("x")}).hasIdentity());
}

TEST(TrackLanguage, SessionMatching) {
    const SessionTrackPick french{.trackId = q("2"), .language = q("fre"), .title = q("VFF 5.1")};
    const SessionTrackPick uriPick{.uri = q("https://h/en.srt"), .language = q("en")};
    const SessionTrackPick titleOnly{.trackId = q("9"), .title = q("Commentary")};

    struct ScoreCase {
        const char* name;
        SessionTrackPick pick;
        SessionTrackCandidate candidate;
        int expected;
    };
    const ScoreCase scores[] = {
        {"off pick and the no track", SessionTrackPick::offPick(), {q("no"), {}, {}}, 1000},
        {"off pick and a real track", SessionTrackPick::offPick(), {q("1"), q("en"), {}}, 0},
        {"same uri", uriPick, {q("https://h/en.srt"), {}, {}}, 1000},
        {"language and title", french, {q("7"), q("fr"), q(" vff 5.1 ")}, 90},
        {"language only", french, {q("7"), q("fra"), q("Stereo")}, 50},
        {"title only", french, {q("7"), q("eng"), q("VFF 5.1")}, 40},
        {"nothing", french, {q("2"), q("eng"), {}}, 0},
    };
    for (const ScoreCase& c : scores) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackLanguage::sessionMatchScore(c.pick, c.candidate), c.expected);
    }

    const QList<SessionTrackCandidate> tracks = {
        {q("1"), q("eng"), q("Main")},       {q("2"), q("eng"), q("VFF 5.1")},
        {q("3"), q("fre"), q("Stereo")},     {q("4"), q("fre"), q("Director")},
        {q("9"), q("eng"), q("Commentary")},
    };
    struct BestCase {
        const char* name;
        SessionTrackPick pick;
        QList<SessionTrackCandidate> candidates;
        std::optional<QString> expected;
    };
    const BestCase best[] = {
        {"off pick", SessionTrackPick::offPick(), tracks, q("no")},
        {"first best language match wins over a title match", french, tracks, q("3")},
        {"a title alone falls back to the track id", titleOnly, tracks, q("9")},
        {"a title alone without the id gives none", titleOnly, tracks.mid(0, 4), std::nullopt},
        {"no candidates", french, {}, std::nullopt},
        {"empty pick", SessionTrackPick::emptyPick(), tracks, std::nullopt},
    };
    for (const BestCase& c : best) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackLanguage::bestSessionTrackId(c.pick, c.candidates), c.expected);
    }
}

TEST(TrackLanguage, TrackMatchesSession) {
    struct Case {
        const char* name;
        const char* id;
        const char* language;
        const char* title;
        SessionTrackPick pick;
        bool expected;
    };
    const Case cases[] = {
        {"off pick, no track", "no", nullptr, nullptr, SessionTrackPick::offPick(), true},
        {"off pick, a track", "1", nullptr, nullptr, SessionTrackPick::offPick(), false},
        {"pick without identity", "1", "en", nullptr, SessionTrackPick::emptyPick(), false},
        {"same uri", "u", nullptr, nullptr, {.uri = q("u"), .language = q("de")}, true},
        {"meta id never matches", "auto", "de", nullptr, {.language = q("de")}, false},
        {"language decides", "5", "ger", nullptr, {.trackId = q("1"), .language = q("de")}, true},
        {"language decides against the id",
         "1",
         "eng",
         nullptr,
         {.trackId = q("1"), .language = q("de")},
         false},
        {"title decides without language",
         "5",
         nullptr,
         " commentary ",
         {.trackId = q("1"), .title = q("Commentary")},
         true},
        {"track id last", "1", nullptr, nullptr, {.trackId = q("1")}, true},
        {"other track id", "2", nullptr, nullptr, {.trackId = q("1")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackLanguage::trackMatchesSession(q(c.id), oq(c.language), c.pick, oq(c.title)),
                  c.expected);
    }
}

TEST(TrackLanguage, Labels) {
    const AppLocalizations& l10n = AppLocalizations::english();
    struct LabelCase {
        const char* code;
        QString expected;
    };
    const LabelCase labels[] = {
        {"off", l10n.off()},   {"auto", l10n.deviceLanguageWhenAudioDiffers()},
        {"fr", q("Français")}, {"ja", q("日本語")},
        {"sr", q("Српски")},   {"xyz", q("XYZ")},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TrackLanguage::labelForL10n(l10n, q(c.code)), c.expected);
    }

    struct PickerCase {
        const char* id;
        const char* language;
        const char* title;
        QString expected;
    };
    const PickerCase pickers[] = {
        {"no", "en", "x", l10n.off()},
        {"auto", nullptr, nullptr, l10n.auto_()},
        {"1", "eng", nullptr, q("English")},
        {"1", "[FRE]", nullptr, q("Français")}, // unwrapped before normalising
        {"1", nullptr, "[EN]", q("English")},   // a bare title names the language
        {"1", "eng", "Commentary", q("Commentary · English")},
        {"1", "eng", "english", q("english")}, // the title already names it
        {"1", "ger", "Deutsch", q("Deutsch")}, // equals the label ignoring case
        {"1", "fre", "VOSTFR", q("Français")}, // a bare title is not repeated
        {"1", nullptr, "Commentary", q("Commentary")},
        {"1", "und", nullptr, l10n.trackNumber(q("1"))},
        {"7", nullptr, "  ", l10n.trackNumber(q("7"))},
        {"1", "heb", nullptr, q("עברית")},
        {"1", "kl", "Director", q("Director · KL")},
    };
    for (const PickerCase& c : pickers) {
        SCOPED_TRACE(std::string(c.id) + " / " + (c.language ? c.language : "-") + " / " +
                     (c.title ? c.title : "-"));
        EXPECT_EQ(TrackLanguage::pickerLabel(q(c.id), l10n, oq(c.language), oq(c.title)), c.expected);
    }
}
