/*
 * Free functions that compute the text and sizes of small display elements from their arguments
 * alone. kickerText() and kickerLetterSpacing() both rest on kickerKeepsCase(), so case and
 * spacing stay matched for a language.
 */
#include "ui/widgets/display_rules.h"

#include "l10n/app_locale.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zelv {

bool kickerKeepsCase(const QString& languageCode) {
    static const QStringList keep = {QStringLiteral("tr"), QStringLiteral("az"), QStringLiteral("el"),
                                     QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("ko"),
                                     QStringLiteral("ar"), QStringLiteral("he"), QStringLiteral("th"),
                                     QStringLiteral("hi")};
    return keep.contains(AppLocale::replaceDeprecatedLanguage(languageCode.toLower()));
}

QString kickerText(const QString& text, const QString& languageCode) {
    if (kickerKeepsCase(languageCode)) return text;
    // Upper-cases by the rules of the given language, not those of the system locale.
    return QLocale(languageCode).toUpper(text);
}

double kickerLetterSpacing(const QString& languageCode) {
    return kickerKeepsCase(languageCode) ? 0.4 : 2.2;
}

QString profileInitial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps a letter with its combining marks, or a multi-unit
    // emoji, whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

double glowFillWidth(double value, double width) {
    // std::clamp would hand a NaN straight through to the width.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0) * std::max(0.0, width);
}

bool glowBarHasGlow(double height) {
    return height >= 4;
}

int tvChannelLogoDecodeWidth(double size) {
    // 20 gives 40, raised to 48; 60 gives 120; 200 gives 400, cut to 256.
    return std::clamp(int(std::lround(2 * size)), 48, 256);
}

} // namespace zelv
