#pragma once

// The small text and size rules of the display elements (kicker case, avatar initials, the glow
// bar, channel-logo decode widths), as free functions and as the QML singleton DisplayRules.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

// Kickers keep their case in tr, az, el, ja, zh, ko, ar, he, th and hi (deprecated codes
// such as "iw" counted as their current ones); elsewhere they are upper-cased.
bool kickerKeepsCase(const QString& languageCode);
QString kickerText(const QString& text, const QString& languageCode);
// 0.4 where the case is kept, else the label style's 2.2.
double kickerLetterSpacing(const QString& languageCode);

// The first grapheme of the trimmed name, upper-cased; "?" for a blank name.
QString profileInitial(const QString& name);

// The fill's width: value clamped to [0, 1] times the width.
double glowFillWidth(double value, double width);
// Bars 4 high or more carry a glow.
bool glowBarHasGlow(double height);

// round(2 × size), at least 48 and at most 256.
int tvChannelLogoDecodeWidth(double size);

class DisplayRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DisplayRules* create(QQmlEngine*, QJSEngine*) { return new DisplayRules(); }
    Q_INVOKABLE QString kickerText(const QString& text, const QString& languageCode) const {
        return zelv::kickerText(text, languageCode);
    }
    Q_INVOKABLE double kickerLetterSpacing(const QString& languageCode) const {
        return zelv::kickerLetterSpacing(languageCode);
    }
    Q_INVOKABLE QString profileInitial(const QString& name) const { return zelv::profileInitial(name); }
    Q_INVOKABLE double glowFillWidth(double value, double width) const {
        return zelv::glowFillWidth(value, width);
    }
    Q_INVOKABLE bool glowBarHasGlow(double height) const { return zelv::glowBarHasGlow(height); }
    Q_INVOKABLE int channelLogoDecodeWidth(double size) const { return tvChannelLogoDecodeWidth(size); }
};

} // namespace zelv
