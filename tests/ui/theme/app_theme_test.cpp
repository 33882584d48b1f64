/*
 * Pins AppTheme to literal values: palette, text roles, motion, buttons, switches, chips and
 * segmented buttons, then checks that its fonts can draw a line in each sample language. Larger
 * groups are tables walked by one loop, with the case written into the failure text. Colours are
 * compared as QRgb, 0xAARRGGBB, so a wrong alpha fails just as a wrong hue does. The motion test
 * also changes the process-wide UiEnvironment and has to put it back. The font tests rely on the
 * packaged fonts being registered before the tests run, which the test main does.
 */
#include "ui/support/ui_test_env.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/ui_environment.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using Role = AppTheme::TextRole;
using Style = AppTheme::ButtonStyle;

// The getter is held as a pointer to a const member function, so a row can name a colour without
// calling it; the loop calls it on the one theme instance.
struct TokenCase {
    const char* name;
    QColor (AppTheme::*read)() const;
    QRgb expected;
};

// accentWash is the accent with alpha 0x33, 51 of 255 or 20 %; the other tokens are opaque.
TEST(AppTheme, PaletteTokens) {
    const TokenCase cases[] = {
        {"background", &AppTheme::background, 0xFF0B0C0F},
        {"surface", &AppTheme::surface, 0xFF14161C},
        {"raisedSurface", &AppTheme::raisedSurface, 0xFF1C1F28},
        {"highSurface", &AppTheme::highSurface, 0xFF232734},
        {"outline", &AppTheme::outline, 0xFF2A2F3A},
        {"divider", &AppTheme::divider, 0xFF21252E},
        {"text", &AppTheme::text, 0xFFF4F5F7},
        {"mutedText", &AppTheme::mutedText, 0xFF9AA3B2},
        {"faintText", &AppTheme::faintText, 0xFF6C7484},
        {"accent", &AppTheme::accent, 0xFFE11D48},
        {"accentLight", &AppTheme::accentLight, 0xFFF43F5E},
        {"accentHighlight", &AppTheme::accentHighlight, 0xFFFB5C74},
        {"accentWash", &AppTheme::accentWash, 0x33E11D48},
        {"error", &AppTheme::error, 0xFFCF6679},
    };
    const AppTheme& theme = AppTheme::instance();
    // The parentheses around theme.*c.read are required, because a call binds tighter than the .*
    // operator.
    for (const auto& c : cases)
        EXPECT_EQ((theme.*c.read)().rgba(), c.expected) << c.name;
}

// What a role must give, both as a plain text style and as a QFont. Size and spacing are in
// pixels, and the size may be a fraction.
struct RoleCase {
    Role role;
    const char* family;
    double size;
    int weight;
    double spacing;
    QRgb colour;
};

// Each role is read twice, through textStyle() and through font(), so the two cannot drift apart
// unnoticed. Colour is checked on the style alone, since a QFont carries none.
TEST(AppTheme, TextRoles) {
    // Two roles leave the normal text colour: BodyMedium uses the muted one and LabelSmall the
    // light accent.
    const RoleCase cases[] = {
        {Role::DisplayLarge, "Space Grotesk", 57, 700, -1.2, 0xFFF4F5F7},
        {Role::DisplayMedium, "Space Grotesk", 45, 700, -0.8, 0xFFF4F5F7},
        {Role::DisplaySmall, "Source Sans 3", 36, 400, 0, 0xFFF4F5F7},
        {Role::HeadlineLarge, "Space Grotesk", 32, 700, -0.6, 0xFFF4F5F7},
        {Role::HeadlineMedium, "Space Grotesk", 28, 600, -0.4, 0xFFF4F5F7},
        {Role::HeadlineSmall, "Space Grotesk", 24, 600, -0.3, 0xFFF4F5F7},
        {Role::TitleLarge, "Space Grotesk", 22, 600, -0.2, 0xFFF4F5F7},
        {Role::TitleMedium, "Source Sans 3", 16, 500, 0.15, 0xFFF4F5F7},
        {Role::TitleSmall, "Source Sans 3", 14, 500, 0.1, 0xFFF4F5F7},
        {Role::BodyLarge, "Source Sans 3", 16, 400, 0.5, 0xFFF4F5F7},
        {Role::BodyMedium, "Source Sans 3", 14, 400, 0.25, 0xFF9AA3B2},
        {Role::BodySmall, "Source Sans 3", 12, 400, 0.4, 0xFFF4F5F7},
        {Role::LabelLarge, "Source Sans 3", 14, 600, 0.1, 0xFFF4F5F7},
        {Role::LabelMedium, "Source Sans 3", 12, 500, 0.5, 0xFFF4F5F7},
        {Role::LabelSmall, "Space Grotesk", 12.5, 600, 2.2, 0xFFF43F5E},
    };
    for (const auto& c : cases) {
        const auto style = AppTheme::textStyle(c.role);
        const QFont font = AppTheme::font(c.role);
        // The expectations below do not say which row they belong to, so the role's number is
        // added to their failures.
        SCOPED_TRACE(int(c.role));
        EXPECT_EQ(style.family, QString::fromLatin1(c.family));
        EXPECT_DOUBLE_EQ(style.pixelSize, c.size);
        EXPECT_EQ(style.weight, c.weight);
        EXPECT_DOUBLE_EQ(style.letterSpacing, c.spacing);
        EXPECT_EQ(style.color.rgba(), c.colour);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_NEAR(font.letterSpacing(), c.spacing, 1.0 / 64); // kept in 1/64 px
        // The font must be sized in points, as QFont takes pixel sizes only as whole numbers and
        // LabelSmall needs 12.5. At 96 dpi that is 9.375 pt, and 9.375 * 96 / 72 gives 12.5 again.
        // A font sized in pixels would report -1 here and fail.
        EXPECT_NEAR(font.pointSizeF() * 96.0 / 72.0, c.size, 1e-9);
        // The packaged face itself is used, not a look-alike.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.family));
    }
}

// A duration passes through unchanged while motion is on and becomes 0 when it is reduced. The
// same theme reference gives both answers, so the setting has to be read at each call, not kept
// from construction.
TEST(AppTheme, MotionFollowsReduceMotion) {
    UiEnvironment::instance().reset();
    const AppTheme& theme = AppTheme::instance();
    EXPECT_EQ(theme.motion(180), 180);
    UiEnvironment::instance().setReduceMotion(true);
    EXPECT_EQ(theme.motion(180), 0);
    EXPECT_EQ(theme.motion(240), 0);
    // The environment outlives this test; without the reset, later tests in the same process would
    // run with motion reduced. The checks above are EXPECTs, so a failed one still gets here.
    UiEnvironment::instance().reset();
}

TEST(AppTheme, StandardCurveIsTheFastEaseOut) {
    const QEasingCurve curve = AppTheme::standardCurve();
    ASSERT_EQ(curve.type(), QEasingCurve::BezierSpline);
    const QList<QPointF> points = curve.toCubicSpline();
    // The spline lists two control points and the end point; the start at (0, 0) is implied.
    // Stopping on a wrong size keeps the indexing below in range.
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], QPointF(0.22, 1.0));
    EXPECT_EQ(points[1], QPointF(0.36, 1.0));
    // At x = 0.5 the curve parameter is about 0.66, and y = 1 - (1 - 0.66)^3 is about 0.96, inside
    // the allowed 0.94 to 1.0.
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.97, 0.03); // most of the way at half time
}

// Pressed and hovered matter to the overlay only; background and label are asked for with the
// style and the enabled flag.
struct ButtonCase {
    Style style;
    bool enabled, pressed, hovered;
    QRgb background, label, overlay;
};

// A disabled button has no overlay, even when pressed and hovered. Disabled Accent and Tonal turn
// to the high surface with faint text, while Outlined and Text keep their colours. The overlay is
// white on Accent and the text colour elsewhere. Its alpha is 0x1F (31 of 255, about 12 %) when
// pressed; on hover it is 0x14 (about 8 %) for Accent but 0x0F (about 6 %) for Outlined.
TEST(AppTheme, ButtonColours) {
    const ButtonCase cases[] = {
        {Style::Accent, true, false, false, 0xFFE11D48, 0xFFFFFFFF, 0x00000000},
        {Style::Accent, true, true, true, 0xFFE11D48, 0xFFFFFFFF, 0x1FFFFFFF}, // pressed wins
        {Style::Accent, true, false, true, 0xFFE11D48, 0xFFFFFFFF, 0x14FFFFFF},
        {Style::Accent, false, true, true, 0xFF232734, 0xFF6C7484, 0x00000000},
        {Style::Outlined, true, true, true, 0xFF1C1F28, 0xFFF4F5F7, 0x1FF4F5F7},
        {Style::Outlined, true, false, true, 0xFF1C1F28, 0xFFF4F5F7, 0x0FF4F5F7},
        {Style::Outlined, false, true, true, 0xFF1C1F28, 0xFFF4F5F7, 0x00000000},
        {Style::Text, true, true, false, 0x00000000, 0xFFF4F5F7, 0x1FF4F5F7},
        {Style::Text, false, false, true, 0x00000000, 0xFFF4F5F7, 0x00000000},
        {Style::Tonal, true, true, true, 0x3DE11D48, 0xFFFFFFFF, 0x1FF4F5F7},
        {Style::Tonal, false, true, true, 0xFF232734, 0xFF6C7484, 0x00000000},
    };
    const AppTheme& theme = AppTheme::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.style) << c.enabled << c.pressed << c.hovered);
        EXPECT_EQ(theme.buttonBackground(c.style, c.enabled).rgba(), c.background);
        EXPECT_EQ(theme.buttonLabel(c.style, c.enabled).rgba(), c.label);
        EXPECT_EQ(theme.buttonOverlay(c.style, c.enabled, c.pressed, c.hovered).rgba(), c.overlay);
    }
}

// The television face has its own rules: Accent with the flag off keeps its hue at alpha 0x59 (89
// of 255, about 35 %) under a white label, and a Tonal label is the normal text colour where
// buttonLabel() gives pure white.
TEST(AppTheme, TelevisionButtonFace) {
    const AppTheme& theme = AppTheme::instance();
    EXPECT_EQ(theme.tvButtonBackground(Style::Accent, true).rgba(), 0xFFE11D48u);
    // The u suffix matters here: 0x59E11D48 fits a signed int, and comparing that with an unsigned
    // QRgb would mix signedness.
    EXPECT_EQ(theme.tvButtonBackground(Style::Accent, false).rgba(), 0x59E11D48u);
    EXPECT_EQ(theme.tvButtonLabel(Style::Accent, false).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.tvButtonBackground(Style::Outlined, false).rgba(), 0xFF1C1F28u);
    EXPECT_EQ(theme.tvButtonLabel(Style::Outlined, false).rgba(), 0xFF6C7484u);
    EXPECT_EQ(theme.tvButtonBackground(Style::Text, true).rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(theme.tvButtonLabel(Style::Text, true).rgba(), 0xFFF4F5F7u);
    EXPECT_EQ(theme.tvButtonBackground(Style::Tonal, true).rgba(), 0x3DE11D48u);
    EXPECT_EQ(theme.tvButtonLabel(Style::Tonal, true).rgba(), 0xFFF4F5F7u);
}

TEST(AppTheme, SwitchChipAndSegmentLooks) {
    const AppTheme& theme = AppTheme::instance();
    // When on, the track is the accent at alpha 0x8C (140 of 255, about 55 %) and its outline is
    // fully transparent; when off, both are opaque.
    struct SwitchCase {
        bool on;
        QRgb thumb, track, outline;
    } const switches[] = {{true, 0xFFFFFFFF, 0x8CE11D48, 0x00000000},
                          {false, 0xFF9AA3B2, 0xFF232734, 0xFF2A2F3A}};
    for (const auto& c : switches) {
        SCOPED_TRACE(c.on);
        EXPECT_EQ(theme.switchThumb(c.on).rgba(), c.thumb);
        EXPECT_EQ(theme.switchTrack(c.on).rgba(), c.track);
        EXPECT_EQ(theme.switchTrackOutline(c.on).rgba(), c.outline);
    }
    // Pressed outranks the other two, and hover and focus do not add up.
    struct OverlayCase {
        bool pressed, hovered, focused;
        QRgb overlay;
    } const overlays[] = {
        {true, true, true, 0x1FF4F5F7},
        {false, true, true, 0x14F4F5F7}, // hovered and focused: one 8 % overlay
        {false, false, true, 0x14F4F5F7},
        {false, false, false, 0x00000000},
    };
    for (const auto& c : overlays)
        EXPECT_EQ(theme.switchOverlay(c.pressed, c.hovered, c.focused).rgba(), c.overlay)
            << c.pressed << c.hovered << c.focused;

    // The second flag selects the accent fill; with it off, the first one chooses between the
    // raised and the plain surface.
    EXPECT_EQ(theme.chipBackground(true, false).rgba(), 0xFF1C1F28u);
    EXPECT_EQ(theme.chipBackground(false, false).rgba(), 0xFF14161Cu);
    EXPECT_EQ(theme.chipBackground(true, true).rgba(), 0xFFE11D48u);
    EXPECT_EQ(theme.chipLabel(true).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.chipLabel(false).rgba(), 0xFFF4F5F7u);

    // The style travels as a map with string keys, so a renamed key still compiles. A missing
    // colour reads as an invalid QColor, which equals none of the values expected here.
    const QVariantMap standard = theme.segmentedButtonStyle();
    EXPECT_EQ(standard.value(QStringLiteral("selectedBackground")).value<QColor>().rgba(), 0xFFE11D48u);
    EXPECT_EQ(standard.value(QStringLiteral("background")).value<QColor>().rgba(), 0xFF1C1F28u);
    EXPECT_EQ(standard.value(QStringLiteral("selectedForeground")).value<QColor>().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(standard.value(QStringLiteral("foreground")).value<QColor>().rgba(), 0xFF9AA3B2u);
    EXPECT_DOUBLE_EQ(standard.value(QStringLiteral("minTapTarget")).toDouble(), 48);
    EXPECT_DOUBLE_EQ(standard.value(QStringLiteral("densityAdjustment")).toDouble(), 0);
    // The live tab's channel/guide switch: compact, in the compact density.
    const QVariantMap compact = theme.segmentedButtonStyle(true, -2);
    EXPECT_DOUBLE_EQ(compact.value(QStringLiteral("minTapTarget")).toDouble(), 0);
    // Each density step is worth 4 px, so -2 gives -8.
    EXPECT_DOUBLE_EQ(compact.value(QStringLiteral("densityAdjustment")).toDouble(), -8);
}

// One line in each catalogue language, drawn in the body role: the packaged faces cover the
// Latin, Cyrillic, Greek and Vietnamese ones, Noto the rest; no character may come out as a box.
TEST(AppTheme, EveryCatalogueLanguageHasItsGlyphs) {
    const std::pair<const char*, const char*> samples[] = {
        {"ar", "إعادة المحاولة"},
        {"de", "Erneut versuchen – Größe"},
        {"en", "Try again"},
        {"es", "Reintentar señal"},
        {"fr", "Réessayer à nouveau"},
        {"hi", "फिर से कोशिश करें"},
        {"id", "Coba lagi"},
        {"it", "Riprova più tardi"},
        {"ja", "再試行してください"},
        {"ko", "다시 시도하세요"},
        {"nl", "Opnieuw proberen"},
        {"pl", "Spróbuj ponownie źle"},
        {"pt", "Tentar novamente ação"},
        {"ru", "Повторить попытку"},
        {"sv", "Försök igen åäö"},
        {"tr", "Yeniden dene ğış"},
        {"uk", "Спробувати ще раз ї"},
        {"vi", "Thử lại đường truyền"},
        {"zh", "重试播放频道"},
    };
    // One role for each packaged family: BodyLarge is Source Sans 3, TitleLarge is Space Grotesk.
    for (Role role : {Role::BodyLarge, Role::TitleLarge}) {
        const QFont font = AppTheme::font(role);
        for (const auto& [code, text] : samples) {
            const QString line = QString::fromUtf8(text);
            QTextLayout layout(line, font);
            layout.beginLayout();
            // No width is set on the line, so endLayout() lays out the whole text on it without
            // breaking.
            QTextLine textLine = layout.createLine();
            layout.endLayout();
            int missing = 0;
            // Text drawn by a fallback font comes in runs of its own, so all runs are counted.
            // Glyph index 0 is the font's missing-character glyph.
            for (const QGlyphRun& run : layout.glyphRuns())
                for (quint32 index : run.glyphIndexes())
                    missing += index == 0 ? 1 : 0;
            EXPECT_EQ(missing, 0) << code << " in role " << int(role);

            // Leaves room for the (8, 4) offset used when drawing: 8 px on the left and right, 4
            // px above and below, less the fraction cut off by int().
            QImage image(int(textLine.naturalTextWidth()) + 16, int(textLine.height()) + 8,
                         QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it is filled before anything is painted.
            image.fill(AppTheme::instance().background());
            QPainter painter(&image);
            painter.setPen(AppTheme::instance().text());
            layout.draw(&painter, QPointF(8, 4));
            painter.end();
            test::saveArtifact(image, QStringLiteral("glyphs-%1-%2").arg(int(role)).arg(QLatin1String(code)));
        }
    }
}

} // namespace
} // namespace zelv
