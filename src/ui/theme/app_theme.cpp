/*
 * Turns the palette tokens and a table of text roles into the colours, fonts and easing curves
 * that QML and C++ read from one shared AppTheme object. A text role is an index into the table:
 * textStyle() resolves the row's overrides, and font() and fontAt() build a QFont from the result.
 * Component colours are pure functions of style and state flags, so callers must ask again when a
 * state changes. Only motion() depends on outside state, the reduce-motion setting.
 */
#include "ui/theme/app_theme.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_tokens.h"
#include "ui/widgets/ui_environment.h"

#include <QJSEngine>

#include <QPointF>

#include <array>
#include <cmath>
#include <limits>

namespace zelv {

namespace {

constexpr double kStandard = std::numeric_limits<double>::infinity(); // keeps the toolkit's value

// One text role, as standard values beside the theme's overrides. The rows of kRoles must stay in
// the order of AppTheme::TextRole, because textStyle() uses the enumerator's value as the index; a
// new role needs its row at the same position.
struct RoleRow {
    const char* family;
    double size;        // the toolkit's standard size unless overridden
    int standardWeight; // the toolkit's standard weight
    int weight;         // 0 keeps the standard weight
    double standardSpacing;
    double spacing; // kStandard keeps the standard spacing
    QRgb color;
};

// The toolkit's standard type scale (sizes, weights, spacings) with the theme's overrides.
// Every role's standard colour is the scheme's on-surface colour, the text colour.
constexpr std::array<RoleRow, 15> kRoles{{
    {kDisplayFamily, 57, 400, 700, -0.25, -1.2, tokens::kText},
    {kDisplayFamily, 45, 400, 700, 0, -0.8, tokens::kText},
    {kTextFamily, 36, 400, 0, 0, kStandard, tokens::kText},
    {kDisplayFamily, 32, 400, 700, 0, -0.6, tokens::kText},
    {kDisplayFamily, 28, 400, 600, 0, -0.4, tokens::kText},
    {kDisplayFamily, 24, 400, 600, 0, -0.3, tokens::kText},
    {kDisplayFamily, 22, 400, 600, 0, -0.2, tokens::kText},
    {kTextFamily, 16, 500, 0, 0.15, kStandard, tokens::kText},
    {kTextFamily, 14, 500, 0, 0.1, kStandard, tokens::kText},
    {kTextFamily, 16, 400, 0, 0.5, kStandard, tokens::kText},
    {kTextFamily, 14, 400, 0, 0.25, kStandard, tokens::kMutedText},
    {kTextFamily, 12, 400, 0, 0.4, kStandard, tokens::kText},
    {kTextFamily, 14, 500, 600, 0.1, kStandard, tokens::kText},
    {kTextFamily, 12, 500, 0, 0.5, kStandard, tokens::kText},
    {kDisplayFamily, 12.5, 500, 600, 0.5, 2.2, tokens::kAccentLight},
}};

// Goes through fromRgba because QColor's constructor from a QRgb ignores the alpha byte, which
// would make every translucent tint below opaque.
QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

QFont makeFont(const QString& family, double pixelSize, int weight, double spacing) {
    QFont f(family);
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setKerning(true);
    return f;
}

} // namespace

AppTheme& AppTheme::instance() {
    static AppTheme* theme = new AppTheme(); // process lifetime; QML never owns it
    return *theme;
}

// The QML engine's way in. Fonts are registered here, before QML can read any role; instance()
// alone does not register them. CppOwnership keeps the engine from deleting the shared object.
AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*) {
    registerAppFonts();
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

// Resolves the two "keep the standard" markers: weight 0 and infinite spacing. The first row gives
// weight 700 and spacing -1.2, while the third has both markers and falls back to 400 and 0.
// Spacing needs infinity as its marker since zero and negative values are real spacings.
AppTheme::TextStyle AppTheme::textStyle(TextRole role) {
    const RoleRow& row = kRoles[size_t(role)];
    return TextStyle{QString::fromLatin1(row.family), row.size, row.weight ? row.weight : row.standardWeight,
                     std::isinf(row.spacing) ? row.standardSpacing : row.spacing, rgba(row.color)};
}

QFont AppTheme::font(TextRole role) {
    const TextStyle s = textStyle(role);
    return makeFont(s.family, s.pixelSize, s.weight, s.letterSpacing);
}

// A weight of 0 or less takes the role's weight, and NaN takes the role's spacing. An explicit 0
// for letterSpacing is therefore honoured as no extra spacing.
QFont AppTheme::fontAt(TextRole role, double pixelSize, int weight, double letterSpacing) const {
    const TextStyle s = textStyle(role);
    return makeFont(s.family, pixelSize, weight > 0 ? weight : s.weight,
                    std::isnan(letterSpacing) ? s.letterSpacing : letterSpacing);
}

int AppTheme::motion(int ms) const {
    return UiEnvironment::instance().reduceMotion() ? 0 : ms;
}

QColor AppTheme::buttonBackground(ButtonStyle style, bool enabled) const {
    switch (style) {
    case ButtonStyle::Accent:
        return rgba(enabled ? tokens::kAccent : tokens::kHighSurface);
    case ButtonStyle::Outlined:
        return rgba(tokens::kRaisedSurface);
    case ButtonStyle::Text:
        return Qt::transparent;
    case ButtonStyle::Tonal:
        // The accent at alpha 0x3D, 61 of 255 or about 24 %, so the surface beneath shows through.
        return rgba(enabled ? 0x3DE11D48 : tokens::kHighSurface);
    }
    return Qt::transparent;
}

QColor AppTheme::buttonLabel(ButtonStyle style, bool enabled) const {
    if (style == ButtonStyle::Accent || style == ButtonStyle::Tonal)
        return rgba(enabled ? tokens::kWhite : tokens::kFaintText);
    return rgba(tokens::kText);
}

// A tint to lay over buttonBackground(), not a replacement for it. Accent buttons lighten with
// white, the others with the text colour; pressed is about 12 % opaque, and hover about 8 % on
// accent and 6 % elsewhere.
QColor AppTheme::buttonOverlay(ButtonStyle style, bool enabled, bool pressed, bool hovered) const {
    if (!enabled || (!pressed && !hovered)) return Qt::transparent;
    if (style == ButtonStyle::Accent) return rgba(pressed ? 0x1FFFFFFF : 0x14FFFFFF);
    return rgba(pressed ? 0x1FF4F5F7 : 0x0FF4F5F7);
}

// Unlike buttonBackground(), disabled accent and tonal buttons keep the accent hue at a lower
// alpha (about 35 % and 10 %) instead of turning grey, and a text button has a faint white fill in
// both states.
QColor AppTheme::tvButtonBackground(ButtonStyle style, bool enabled) const {
    switch (style) {
    case ButtonStyle::Accent:
        return rgba(enabled ? tokens::kAccent : 0x59E11D48);
    case ButtonStyle::Outlined:
        return rgba(tokens::kRaisedSurface);
    case ButtonStyle::Text:
        return rgba(0x1AFFFFFF);
    case ButtonStyle::Tonal:
        return rgba(enabled ? 0x3DE11D48 : 0x1AE11D48);
    }
    return Qt::transparent;
}

QColor AppTheme::tvButtonLabel(ButtonStyle style, bool enabled) const {
    // White whether enabled or not; for this style only the background shows the disabled state.
    if (style == ButtonStyle::Accent) return rgba(tokens::kWhite);
    return rgba(enabled ? tokens::kText : tokens::kFaintText);
}

QColor AppTheme::switchThumb(bool on) const {
    return rgba(on ? tokens::kWhite : tokens::kMutedText);
}

QColor AppTheme::switchTrack(bool on) const {
    return rgba(on ? 0x8CE11D48 : tokens::kHighSurface);
}

QColor AppTheme::switchTrackOutline(bool on) const {
    return on ? QColor(Qt::transparent) : rgba(tokens::kOutline);
}

QColor AppTheme::switchOverlay(bool pressed, bool hovered, bool focused) const {
    if (pressed) return rgba(0x1FF4F5F7);
    if (hovered || focused) return rgba(0x14F4F5F7);
    return Qt::transparent;
}

// Selection is tested first, so a selected chip stays accent even when disabled.
QColor AppTheme::chipBackground(bool enabled, bool selected) const {
    if (selected) return rgba(tokens::kAccent);
    return rgba(enabled ? tokens::kRaisedSurface : tokens::kSurface);
}

QColor AppTheme::chipLabel(bool selected) const {
    return rgba(selected ? tokens::kWhite : tokens::kText);
}

QVariantMap AppTheme::segmentedButtonStyle(bool compact, int density) const {
    constexpr double kMinTapTarget = 48;
    return {
        {QStringLiteral("selectedBackground"), rgba(tokens::kAccent)},
        {QStringLiteral("background"), rgba(tokens::kRaisedSurface)},
        {QStringLiteral("selectedForeground"), rgba(tokens::kWhite)},
        {QStringLiteral("foreground"), rgba(tokens::kMutedText)},
        {QStringLiteral("densityAdjustment"), 4.0 * density},
        // Shrink-wrapped segments take no minimum of their own.
        {QStringLiteral("minTapTarget"), compact ? 0.0 : kMinTapTarget},
    };
}

QColor AppTheme::background() const {
    return rgba(tokens::kBackground);
}
QColor AppTheme::surface() const {
    return rgba(tokens::kSurface);
}
QColor AppTheme::raisedSurface() const {
    return rgba(tokens::kRaisedSurface);
}
QColor AppTheme::highSurface() const {
    return rgba(tokens::kHighSurface);
}
QColor AppTheme::outline() const {
    return rgba(tokens::kOutline);
}
QColor AppTheme::divider() const {
    return rgba(tokens::kDivider);
}
QColor AppTheme::text() const {
    return rgba(tokens::kText);
}
QColor AppTheme::mutedText() const {
    return rgba(tokens::kMutedText);
}
QColor AppTheme::faintText() const {
    return rgba(tokens::kFaintText);
}
QColor AppTheme::accent() const {
    return rgba(tokens::kAccent);
}
QColor AppTheme::accentLight() const {
    return rgba(tokens::kAccentLight);
}
QColor AppTheme::accentHighlight() const {
    return rgba(tokens::kAccentHighlight);
}
QColor AppTheme::accentWash() const {
    return rgba(tokens::kAccentWash);
}
QColor AppTheme::error() const {
    return rgba(tokens::kError);
}

// The same control points as standardBezier(); change both together, or C++ and QML animations
// will move differently. The last point must be (1, 1), where the easing ends.
QEasingCurve AppTheme::standardCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QVariantList AppTheme::standardBezier() {
    return {0.22, 1.0, 0.36, 1.0, 1.0, 1.0};
}

QVariantList AppTheme::easeOutBezier() {
    return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0};
}

} // namespace zelv
