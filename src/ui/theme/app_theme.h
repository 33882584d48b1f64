#pragma once

// The one dark theme: palette, the fifteen text roles, component colours and motion. Elements
// read it as the QML singleton AppTheme; the rules live here so tests can read them too.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor raisedSurface READ raisedSurface CONSTANT)
    Q_PROPERTY(QColor highSurface READ highSurface CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor faintText READ faintText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentLight READ accentLight CONSTANT)
    Q_PROPERTY(QColor accentHighlight READ accentHighlight CONSTANT)
    Q_PROPERTY(QColor accentWash READ accentWash CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)

    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)

    // Cubic Bézier (0.22, 1.0, 0.36, 1.0): as a curve, and as the list an animation's
    // easing.bezierCurve takes.
    Q_PROPERTY(QEasingCurve standardCurve READ standardCurve CONSTANT)
    Q_PROPERTY(QVariantList standardBezier READ standardBezier CONSTANT)
    // Ease-out (0.0, 0.0, 0.58, 1.0), for the fixed artwork fade.
    Q_PROPERTY(QVariantList easeOutBezier READ easeOutBezier CONSTANT)

public:
    enum class TextRole {
        DisplayLarge,
        DisplayMedium,
        DisplaySmall,
        HeadlineLarge,
        HeadlineMedium,
        HeadlineSmall,
        TitleLarge,
        TitleMedium,
        TitleSmall,
        BodyLarge,
        BodyMedium,
        BodySmall,
        LabelLarge,
        LabelMedium,
        LabelSmall,
    };
    Q_ENUM(TextRole)

    // Tonal: a secondary filled action, tinted with the accent.
    enum class ButtonStyle { Accent, Outlined, Text, Tonal };
    Q_ENUM(ButtonStyle)

    struct TextStyle {
        QString family;
        double pixelSize = 0;
        int weight = 400;
        double letterSpacing = 0;
        QColor color;
    };

    static AppTheme& instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);

    static TextStyle textStyle(TextRole role);
    // The style as a font; the size goes in points at 96 logical dots per inch, since a QFont
    // holds whole pixel sizes only and the label role is 12.5.
    static QFont font(TextRole role);
    Q_INVOKABLE QFont roleFont(TextRole role) const { return font(role); }
    Q_INVOKABLE QColor roleColor(TextRole role) const { return textStyle(role).color; }
    Q_INVOKABLE double rolePixelSize(TextRole role) const { return textStyle(role).pixelSize; }
    // A role's font at another pixel size and weight (the button captions).
    Q_INVOKABLE QFont fontAt(TextRole role, double pixelSize, int weight = -1,
                             double letterSpacing = qQNaN()) const;

    // The duration, or 0 while reduce motion is on; read at each call.
    Q_INVOKABLE int motion(int ms) const;

    // The standard buttons (filled, outlined, text). A disabled outlined or text button keeps
    // its colours and only loses its overlays; the overlay tests pressed before hovered, and a
    // focused button gets none.
    Q_INVOKABLE QColor buttonBackground(ButtonStyle style, bool enabled) const;
    Q_INVOKABLE QColor buttonLabel(ButtonStyle style, bool enabled) const;
    Q_INVOKABLE QColor buttonOverlay(ButtonStyle style, bool enabled, bool pressed, bool hovered) const;
    // The television face of the action button.
    Q_INVOKABLE QColor tvButtonBackground(ButtonStyle style, bool enabled) const;
    Q_INVOKABLE QColor tvButtonLabel(ButtonStyle style, bool enabled) const;

    // Switches: thumb, track and track outline by state; the touch overlay is the text colour
    // at 12 % pressed, a single 8 % hovered or focused (both at once stay 8 %), else none.
    Q_INVOKABLE QColor switchThumb(bool on) const;
    Q_INVOKABLE QColor switchTrack(bool on) const;
    Q_INVOKABLE QColor switchTrackOutline(bool on) const;
    Q_INVOKABLE QColor switchOverlay(bool pressed, bool hovered, bool focused) const;
    // Chips: raised surface, the surface when disabled, accent when selected; the label white
    // when selected, else the text colour.
    Q_INVOKABLE QColor chipBackground(bool enabled, bool selected) const;
    Q_INVOKABLE QColor chipLabel(bool selected) const;
    // Segmented controls: accent and white for the selected segment, raised surface and muted
    // text for the others. Compact segments shrink-wrap; others keep the 48 minimum tap target.
    // density is the visual density step (0 standard, -2 compact), 4 px a step.
    Q_INVOKABLE QVariantMap segmentedButtonStyle(bool compact = false, int density = 0) const;

    QColor background() const;
    QColor surface() const;
    QColor raisedSurface() const;
    QColor highSurface() const;
    QColor outline() const;
    QColor divider() const;
    QColor text() const;
    QColor mutedText() const;
    QColor faintText() const;
    QColor accent() const;
    QColor accentLight() const;
    QColor accentHighlight() const;
    QColor accentWash() const;
    QColor error() const;

    QFont displayLarge() const { return font(TextRole::DisplayLarge); }
    QFont displayMedium() const { return font(TextRole::DisplayMedium); }
    QFont displaySmall() const { return font(TextRole::DisplaySmall); }
    QFont headlineLarge() const { return font(TextRole::HeadlineLarge); }
    QFont headlineMedium() const { return font(TextRole::HeadlineMedium); }
    QFont headlineSmall() const { return font(TextRole::HeadlineSmall); }
    QFont titleLarge() const { return font(TextRole::TitleLarge); }
    QFont titleMedium() const { return font(TextRole::TitleMedium); }
    QFont titleSmall() const { return font(TextRole::TitleSmall); }
    QFont bodyLarge() const { return font(TextRole::BodyLarge); }
    QFont bodyMedium() const { return font(TextRole::BodyMedium); }
    QFont bodySmall() const { return font(TextRole::BodySmall); }
    QFont labelLarge() const { return font(TextRole::LabelLarge); }
    QFont labelMedium() const { return font(TextRole::LabelMedium); }
    QFont labelSmall() const { return font(TextRole::LabelSmall); }

    static QEasingCurve standardCurve();
    static QVariantList standardBezier();
    static QVariantList easeOutBezier();

private:
    AppTheme() = default;
};

} // namespace zelv
