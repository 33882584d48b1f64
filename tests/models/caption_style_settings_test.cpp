#include "models/caption_style_settings.h"
#include "models/custom_caption_font.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelv;

namespace {

CaptionStyleSettings read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return CaptionStyleSettings::fromJson(doc.root().toObject());
}

QString property(const CaptionStyleSettings& s, const char* name) {
    for (const auto& [k, v] : s.toMpvSubProperties())
        if (k == QLatin1String(name)) return v;
    ADD_FAILURE() << "no property " << name;
    return QString();
}

void expectSameStyle(const CaptionStyleSettings& a, const CaptionStyleSettings& b) {
    EXPECT_EQ(a.toJson(), b.toJson());
}

ExternalSubtitle sidecarAt(const QString& url, std::optional<QString> format = std::nullopt) {
    ExternalSubtitle::Fields f;
    f.url = url;
    f.format = std::move(format);
    return ExternalSubtitle(std::move(f));
}

CaptionStyleSettings customStyle(double outlineWidth, bool box) {
    return CaptionStyleSettings().copyWith(
        {.preset = CaptionPreset::custom, .outlineWidth = outlineWidth, .backgroundEnabled = box});
}

} // namespace

TEST(CaptionStyleSettings, PresetsHoldTheirBuiltInValues) {
    struct Case {
        CaptionPreset preset;
        double fontSize;
        uint32_t outlineColor;
        double outlineWidth;
        bool box;
        double bottomPadding;
        const char* family; // nullptr: none
    };
    static const Case cases[] = {
        {CaptionPreset::standard, 32.0, 0xFF000000, 1.5, false, 28.0, nullptr},
        {CaptionPreset::outline, 34.0, 0xFF000000, 2.4, false, 30.0, "Trebuchet MS"},
        {CaptionPreset::shadow, 32.0, 0xCC000000, 0.0, false, 36.0, nullptr},
        {CaptionPreset::boxed, 30.0, 0xFF000000, 0.0, true, 24.0, nullptr},
        {CaptionPreset::custom, 34.0, 0xFF000000, 2.4, false, 30.0, "Trebuchet MS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toName(c.preset).toStdString());
        const auto s = CaptionStyleSettings::forPreset(c.preset);
        EXPECT_EQ(s.preset(), c.preset);
        EXPECT_TRUE(s.preferAss());
        EXPECT_EQ(s.fontSize(), c.fontSize);
        EXPECT_EQ(s.textColor(), 0xFFFFFFFFu);
        EXPECT_EQ(s.outlineColor(), c.outlineColor);
        EXPECT_EQ(s.outlineWidth(), c.outlineWidth);
        EXPECT_EQ(s.backgroundEnabled(), c.box);
        EXPECT_EQ(s.backgroundColor(), 0xFF000000u);
        EXPECT_EQ(s.backgroundOpacity(), 0.66);
        EXPECT_EQ(s.fontWeight(), 500);
        EXPECT_EQ(s.bottomPadding(), c.bottomPadding);
        EXPECT_EQ(s.fontFamily(), c.family ? std::optional(QString::fromUtf8(c.family)) : std::nullopt);
    }
    expectSameStyle(CaptionStyleSettings(), CaptionStyleSettings::forPreset(CaptionPreset::outline));
}

TEST(CaptionStyleSettings, WritesTwelveKeysInOrderAndReadsThemBack) {
    const auto boxed = CaptionStyleSettings::forPreset(CaptionPreset::boxed);
    const std::string json = boxed.toJson();
    EXPECT_EQ(json, R"({"preset":"boxed","preferAss":true,"fontSize":30.0,"textColor":4294967295,)"
                    R"("outlineColor":4278190080,"outlineWidth":0.0,"backgroundEnabled":true,)"
                    R"("backgroundColor":4278190080,"backgroundOpacity":0.66,"fontWeight":500,)"
                    R"("bottomPadding":24.0,"fontFamily":null})");
    expectSameStyle(read(json.c_str()), boxed);

    const auto edited = read(R"({"preset":"custom","preferAss":false,"fontSize":41.5,"textColor":4294901760,)"
                             R"("outlineColor":2147483648,"outlineWidth":3,"backgroundEnabled":true,)"
                             R"("backgroundColor":4278190335,"backgroundOpacity":0.5,"fontWeight":700,)"
                             R"("bottomPadding":12.25,"fontFamily":"Georgia"})");
    EXPECT_EQ(edited.preset(), CaptionPreset::custom);
    EXPECT_FALSE(edited.preferAss());
    EXPECT_EQ(edited.textColor(), 0xFFFF0000u);
    EXPECT_EQ(edited.outlineColor(), 0x80000000u);
    EXPECT_EQ(edited.outlineWidth(), 3.0);
    EXPECT_EQ(edited.backgroundColor(), 0xFF0000FFu);
    EXPECT_EQ(edited.fontWeight(), 700);
    EXPECT_EQ(edited.fontFamily(), QStringLiteral("Georgia"));
    expectSameStyle(read(edited.toJson().c_str()), edited);
}

TEST(CaptionStyleSettings, MissingKeysTakeTheStoredPresetsValues) {
    expectSameStyle(read("{}"), CaptionStyleSettings::forPreset(CaptionPreset::outline));
    expectSameStyle(read(R"({"preset":"original"})"),
                    CaptionStyleSettings::forPreset(CaptionPreset::outline));
    expectSameStyle(read(R"({"preset":"Boxed"})"), CaptionStyleSettings::forPreset(CaptionPreset::outline));

    const auto custom = read(R"({"preset":"custom"})");
    EXPECT_EQ(custom.preset(), CaptionPreset::custom);
    expectSameStyle(
        custom,
        CaptionStyleSettings::forPreset(CaptionPreset::outline).copyWith({.preset = CaptionPreset::custom}));

    const auto big = read(R"({"preset":"boxed","fontSize":40})");
    EXPECT_EQ(big.fontSize(), 40.0);
    EXPECT_TRUE(big.backgroundEnabled());
    EXPECT_EQ(big.bottomPadding(), 24.0);
    EXPECT_EQ(big.outlineWidth(), 0.0);

    // A custom style saved without a family comes back with the outline family.
    const auto noFamily = customStyle(2.4, false).copyWith({.clearFontFamily = true});
    EXPECT_FALSE(noFamily.fontFamily());
    EXPECT_EQ(read(noFamily.toJson().c_str()).fontFamily(), QStringLiteral("Trebuchet MS"));
    EXPECT_FALSE(read(R"({"preset":"shadow","fontFamily":null})").fontFamily());
}

TEST(CaptionStyleSettings, FontWeightReadsOnlyTheNineWeights) {
    struct Case {
        const char* json;
        int weight;
    };
    static const Case cases[] = {
        {R"({"fontWeight":700})", 700},  {R"({"fontWeight":100})", 100},   {R"({"fontWeight":900})", 900},
        {R"({"fontWeight":450})", 500},  {R"({"fontWeight":0})", 500},     {R"({"fontWeight":1000})", 500},
        {R"({"fontWeight":-100})", 500}, {R"({"fontWeight":600.0})", 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(c.json).fontWeight(), c.weight);
    }
    EXPECT_EQ(property(read(R"({"fontWeight":700})"), "sub-bold"), QStringLiteral("yes"));
    EXPECT_EQ(property(read(R"({"fontWeight":600})"), "sub-bold"), QStringLiteral("yes"));
    EXPECT_EQ(property(read(R"({"fontWeight":500})"), "sub-bold"), QStringLiteral("no"));
}

TEST(CaptionStyleSettings, WrongJsonTypesFailTheRecord) {
    for (const char* json :
         {R"({"preset":3})", R"({"preferAss":"true"})", R"({"fontSize":"34"})",
          R"({"textColor":"#FFFFFFFF"})", R"({"textColor":1.5})", R"({"fontWeight":450.5})",
          R"({"backgroundEnabled":0})", R"({"fontFamily":12})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

TEST(CaptionStyleSettings, PresetNamesFromStorage) {
    struct Case {
        std::optional<QString> name;
        CaptionPreset preset;
    };
    const Case cases[] = {
        {QStringLiteral("standard"), CaptionPreset::standard},
        {QStringLiteral("outline"), CaptionPreset::outline},
        {QStringLiteral("original"), CaptionPreset::outline},
        {QStringLiteral("shadow"), CaptionPreset::shadow},
        {QStringLiteral("boxed"), CaptionPreset::boxed},
        {QStringLiteral("custom"), CaptionPreset::custom},
        {QStringLiteral("Shadow"), CaptionPreset::outline},
        {QStringLiteral(""), CaptionPreset::outline},
        {std::nullopt, CaptionPreset::outline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captionPresetFromStorage(c.name), c.preset)
            << c.name.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(toDiagnosticString(CaptionPreset::boxed), QStringLiteral("CaptionPreset.boxed"));
}

TEST(CaptionStyleSettings, CopyWithReplacesEditableFieldsOnly) {
    const auto base = CaptionStyleSettings::forPreset(CaptionPreset::boxed);
    const auto edited = base.copyWith({.preset = CaptionPreset::custom,
                                       .preferAss = false,
                                       .fontSize = 44.0,
                                       .textColor = 0xFFFFFF00u,
                                       .outlineWidth = 1.0,
                                       .backgroundEnabled = false,
                                       .backgroundOpacity = 0.3,
                                       .bottomPadding = 10.0,
                                       .fontFamily = QStringLiteral("Verdana")});
    EXPECT_EQ(edited.preset(), CaptionPreset::custom);
    EXPECT_FALSE(edited.preferAss());
    EXPECT_EQ(edited.fontSize(), 44.0);
    EXPECT_EQ(edited.textColor(), 0xFFFFFF00u);
    EXPECT_EQ(edited.outlineWidth(), 1.0);
    EXPECT_FALSE(edited.backgroundEnabled());
    EXPECT_EQ(edited.backgroundOpacity(), 0.3);
    EXPECT_EQ(edited.bottomPadding(), 10.0);
    EXPECT_EQ(edited.fontFamily(), QStringLiteral("Verdana"));
    // Only presets and stored JSON set these.
    EXPECT_EQ(edited.outlineColor(), base.outlineColor());
    EXPECT_EQ(edited.backgroundColor(), base.backgroundColor());
    EXPECT_EQ(edited.fontWeight(), base.fontWeight());

    expectSameStyle(base.copyWith({}), base);
    EXPECT_FALSE(
        edited.copyWith({.fontFamily = QStringLiteral("Arial"), .clearFontFamily = true}).fontFamily());
    EXPECT_EQ(edited.copyWith({}).fontFamily(), QStringLiteral("Verdana"));
}

TEST(CaptionStyleSettings, MpvPropertiesOfTheDefaultStyleInOrder) {
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("sub-font"), QStringLiteral("Trebuchet MS")},
        {QStringLiteral("sub-font-size"), QStringLiteral("58")},
        {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")},
        {QStringLiteral("sub-border-color"), QStringLiteral("#FF000000")},
        {QStringLiteral("sub-border-size"), QStringLiteral("2.4")},
        {QStringLiteral("sub-back-color"), QStringLiteral("#00000000")},
        {QStringLiteral("sub-shadow-offset"), QStringLiteral("0.0")},
        {QStringLiteral("sub-shadow-color"), QStringLiteral("#CC000000")},
        {QStringLiteral("sub-bold"), QStringLiteral("no")},
        {QStringLiteral("sub-margin-y"), QStringLiteral("30")},
        {QStringLiteral("sub-justify"), QStringLiteral("center")},
    };
    EXPECT_EQ(CaptionStyleSettings().toMpvSubProperties(), expected);
}

TEST(CaptionStyleSettings, MpvPropertiesOfTheOtherPresets) {
    const auto boxed = CaptionStyleSettings::forPreset(CaptionPreset::boxed);
    EXPECT_EQ(property(boxed, "sub-font"), QStringLiteral("sans-serif"));
    EXPECT_EQ(property(boxed, "sub-font-size"), QStringLiteral("52")); // 51.5625
    EXPECT_EQ(property(boxed, "sub-border-size"), QStringLiteral("0.0"));
    EXPECT_EQ(property(boxed, "sub-back-color"), QStringLiteral("#A8000000"));
    EXPECT_EQ(property(boxed, "sub-shadow-offset"), QStringLiteral("0.0"));
    EXPECT_EQ(property(boxed, "sub-margin-y"), QStringLiteral("24"));

    const auto shadow = CaptionStyleSettings::forPreset(CaptionPreset::shadow);
    EXPECT_EQ(property(shadow, "sub-font-size"), QStringLiteral("55"));
    EXPECT_EQ(property(shadow, "sub-border-color"), QStringLiteral("#CC000000"));
    EXPECT_EQ(property(shadow, "sub-shadow-offset"), QStringLiteral("2.0"));

    // A box keeps its colour but takes the opacity as its alpha.
    const auto tinted = read(R"({"preset":"boxed","backgroundColor":4278190335,"backgroundOpacity":1.5})");
    EXPECT_EQ(property(tinted, "sub-back-color"), QStringLiteral("#FF0000FF"));
    EXPECT_EQ(property(tinted.copyWith({.backgroundOpacity = 0.0}), "sub-back-color"),
              QStringLiteral("#000000FF"));
    EXPECT_EQ(property(tinted.copyWith({.textColor = 0x0000000Au}), "sub-color"),
              QStringLiteral("#0000000A"));
}

TEST(CaptionStyleSettings, MpvNumbersAreClampedAndRounded) {
    struct Case {
        CaptionStyleSettings::Changes changes;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {{.fontSize = 8.0}, "sub-font-size", "18"},
        {{.fontSize = 100.0}, "sub-font-size", "96"},
        {{.fontSize = 32.0}, "sub-font-size", "55"},
        {{.outlineWidth = 7.5}, "sub-border-size", "6.0"},
        {{.outlineWidth = 0.2}, "sub-border-size", "0.2"},
        {{.outlineWidth = -1.0}, "sub-border-size", "0.0"},
        {{.bottomPadding = 30.5}, "sub-margin-y", "31"},
        {{.bottomPadding = 30.49}, "sub-margin-y", "30"},
        {{.bottomPadding = -0.4}, "sub-margin-y", "0"},
        {{.bottomPadding = -2.5}, "sub-margin-y", "-3"},
        {{.backgroundEnabled = true, .backgroundOpacity = 0.5}, "sub-back-color", "#80000000"},
        {{.backgroundEnabled = true, .backgroundOpacity = -0.2}, "sub-back-color", "#00000000"},
        {{.fontFamily = QStringLiteral("Comic Sans MS")}, "sub-font", "Comic Sans MS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(property(CaptionStyleSettings().copyWith(c.changes), c.property),
                  QString::fromUtf8(c.value));
    }
}

TEST(CaptionStyleSettings, ShadowOffsetOfCustomStyles) {
    EXPECT_EQ(property(customStyle(0.0, true), "sub-shadow-offset"), QStringLiteral("0.0"));
    EXPECT_EQ(property(customStyle(0.0, false), "sub-shadow-offset"), QStringLiteral("2.0"));
    EXPECT_EQ(property(customStyle(1.0, false), "sub-shadow-offset"), QStringLiteral("0.0"));
}

TEST(CaptionStyleSettings, MpvFontFamilyForAndroid) {
    struct Case {
        std::optional<QString> family;
        const char* android;
    };
    const Case cases[] = {
        {std::nullopt, "Roboto"},
        {QStringLiteral("Trebuchet MS"), "Roboto"},
        {QStringLiteral("Arial"), "Roboto"},
        {QStringLiteral("Segoe UI"), "Roboto"},
        {QStringLiteral("Verdana"), "Roboto"},
        {QStringLiteral("sans-serif"), "Roboto"},
        {QStringLiteral("Comic Sans MS"), "Roboto"},
        {QStringLiteral("Georgia"), "Noto Serif"},
        {QStringLiteral("Times New Roman"), "Noto Serif"},
        {QStringLiteral("serif"), "Noto Serif"},
        {QStringLiteral("Courier New"), "Droid Sans Mono"},
        {QStringLiteral("monospace"), "Droid Sans Mono"},
        {QStringLiteral("arial"), "arial"},
        {QStringLiteral("Fira Sans"), "Fira Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(CaptionStyleSettings::resolveMpvFontFamily(c.family, true), QString::fromUtf8(c.android));
        EXPECT_EQ(CaptionStyleSettings::resolveMpvFontFamily(c.family, false),
                  c.family.value_or(QStringLiteral("sans-serif")));
    }
}

TEST(CaptionStyleSettings, PreviewShadows) {
    const auto wide = CaptionStyleSettings().copyWith({.outlineWidth = 7.5}).shadows();
    ASSERT_EQ(wide.size(), 16);
    double maxOffset = 0;
    for (const CaptionShadow& s : wide) {
        EXPECT_EQ(s.color, 0xFF000000u);
        EXPECT_EQ(s.blurRadius, 0.0);
        maxOffset = std::max({maxOffset, std::abs(s.dx), std::abs(s.dy)});
    }
    EXPECT_EQ(maxOffset, 6.0);
    EXPECT_EQ(wide[0].dx, -6.0);
    EXPECT_EQ(wide[0].dy, 0.0);
    EXPECT_EQ(wide[8].dx, -3.0);
    EXPECT_EQ(wide[8].dy, -6.0);
    EXPECT_EQ(wide[15].dx, 6.0);
    EXPECT_EQ(wide[15].dy, 3.0);

    const auto thin = CaptionStyleSettings().copyWith({.outlineWidth = 0.2}).shadows();
    ASSERT_EQ(thin.size(), 16);
    EXPECT_EQ(thin[1].dx, 0.5);

    const auto soft = CaptionStyleSettings::forPreset(CaptionPreset::shadow).shadows();
    ASSERT_EQ(soft.size(), 1);
    EXPECT_EQ(soft[0].color, 0xCC000000u);
    EXPECT_EQ(soft[0].dx, 1.2);
    EXPECT_EQ(soft[0].dy, 1.6);
    EXPECT_EQ(soft[0].blurRadius, 3.5);

    EXPECT_EQ(customStyle(0.0, false).shadows().size(), 1);
    EXPECT_TRUE(customStyle(0.0, true).shadows().isEmpty());
    EXPECT_TRUE(CaptionStyleSettings::forPreset(CaptionPreset::boxed).shadows().isEmpty());
}

TEST(CaptionStyleSettings, PreviewTextStyle) {
    const CaptionTextStyle outline = CaptionStyleSettings().textStyle();
    EXPECT_EQ(outline.color, 0xFFFFFFFFu);
    EXPECT_EQ(outline.fontSize, 34.0);
    EXPECT_EQ(outline.fontWeight, 500);
    EXPECT_EQ(outline.fontFamily, QStringLiteral("Trebuchet MS"));
    EXPECT_EQ(outline.fontFamilyFallback,
              (QStringList{QStringLiteral("Trebuchet MS"), QStringLiteral("Segoe UI"),
                           QStringLiteral("Roboto"), QStringLiteral("sans-serif")}));
    EXPECT_FALSE(outline.backgroundColor);
    EXPECT_EQ(outline.letterSpacing, 0.2);
    EXPECT_EQ(outline.lineHeight, 1.35);
    EXPECT_EQ(outline.shadows.size(), 16);

    const CaptionTextStyle boxed = CaptionStyleSettings::forPreset(CaptionPreset::boxed).textStyle();
    EXPECT_EQ(boxed.backgroundColor, 0xA8000000u);
    EXPECT_EQ(boxed.letterSpacing, 0.0);
    EXPECT_FALSE(boxed.fontFamily);
    EXPECT_TRUE(boxed.shadows.isEmpty());
}

TEST(CaptionStyleSettings, AssTrackDetection) {
    const QString sidecar = QStringLiteral("https://cdn.example/subs/en?token=1");
    const QList<ExternalSubtitle> subs = {
        sidecarAt(QStringLiteral("https://cdn.example/other.srt"), QStringLiteral("srt")),
        sidecarAt(sidecar, QStringLiteral("ASS")),
        sidecarAt(QStringLiteral("https://cdn.example/x.SSA?v=2")),
    };
    struct Case {
        const char* name;
        SubtitleTrackProbe track;
        bool ass;
    };
    const Case cases[] = {
        {"codec ass", {.id = QStringLiteral("3"), .codec = QStringLiteral("ass")}, true},
        {"codec SSA upper", {.id = QStringLiteral("3"), .codec = QStringLiteral("SSA")}, true},
        {"codec ass with srt address",
         {.id = QStringLiteral("https://a/b.srt"), .codec = QStringLiteral("ass"), .addedByAddress = true},
         true},
        {"address .SSA with query", {.id = QStringLiteral("https://a/b/Show.S01E01.SSA?sig=abc")}, true},
        {"address .ass embedded",
         {.id = QStringLiteral("/media/movie.ass"), .codec = QStringLiteral("subrip")},
         true},
        {"query only looks like ass",
         {.id = QStringLiteral("https://a/b.srt?f=.ass"), .addedByAddress = true},
         false},
        {"embedded subrip",
         {.id = sidecar, .codec = QStringLiteral("subrip"), .addedByAddress = false},
         false},
        {"sidecar by format",
         {.id = sidecar, .codec = QStringLiteral("subrip"), .addedByAddress = true},
         true},
        {"sidecar by url",
         {.id = QStringLiteral("https://cdn.example/x.SSA?v=2"), .addedByAddress = true},
         true},
        {"sidecar srt",
         {.id = QStringLiteral("https://cdn.example/other.srt"), .addedByAddress = true},
         false},
        {"unknown address",
         {.id = QStringLiteral("https://cdn.example/subs/fr"), .addedByAddress = true},
         false},
        {"url compared exactly",
         {.id = QStringLiteral("https://cdn.example/subs/EN?token=1"), .addedByAddress = true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subtitleTrackLooksLikeAss(c.track, subs), c.ass);
    }
}

TEST(CustomCaptionFont, JsonWritesFileNameOnlyWhenSet) {
    EXPECT_EQ(CustomCaptionFont(QStringLiteral("Fira Sans")).toJson(), R"({"family":"Fira Sans"})");
    EXPECT_EQ(CustomCaptionFont(QStringLiteral("Fira Sans"), QStringLiteral("fira.ttf")).toJson(),
              R"({"family":"Fira Sans","fileName":"fira.ttf"})");
}

TEST(CustomCaptionFont, StoredEntriesAreTrimmedAndNeedAFamily) {
    struct Case {
        const char* json;
        const char* family; // nullptr: dropped
        const char* fileName;
    };
    static const Case cases[] = {
        {R"({"family":" Fira Sans ","fileName":" fira.ttf "})", "Fira Sans", "fira.ttf"},
        {R"({"family":"Fira Sans","fileName":"  "})", "Fira Sans", nullptr},
        {R"({"family":"Fira Sans"})", "Fira Sans", nullptr},
        {R"({"family":"   ","fileName":"x.ttf"})", nullptr, nullptr},
        {R"({"fileName":"x.ttf"})", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const JsonDocument doc = JsonDocument::parse(c.json);
        const auto font = CustomCaptionFont::tryFromJson(doc.root().toObject());
        if (!c.family) {
            EXPECT_FALSE(font);
            continue;
        }
        ASSERT_TRUE(font);
        EXPECT_EQ(font->family(), QString::fromUtf8(c.family));
        EXPECT_EQ(font->fileName(), c.fileName ? std::optional(QString::fromUtf8(c.fileName)) : std::nullopt);
    }
    const JsonDocument bad = JsonDocument::parse(R"({"family":7})");
    EXPECT_THROW(CustomCaptionFont::tryFromJson(bad.root().toObject()), JsonFormatError);
}
