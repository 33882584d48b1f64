/*
 * Stateless conversions between plain values and the text a renderer exchanges; input that is not
 * a time comes back as an empty optional, never as an exception.
 */
#include "services/cast/cast_xml.h"

#include <QStringList>

#include <algorithm>

namespace zelv {

QString xmlEscape(const QString& text) {
    QString out = text;
    // The ampersand goes first: replaced later, it would turn the "&lt;" just written for "<" into
    // "&amp;lt;".
    out.replace(QChar(u'&'), QStringLiteral("&amp;"));
    out.replace(QChar(u'<'), QStringLiteral("&lt;"));
    out.replace(QChar(u'>'), QStringLiteral("&gt;"));
    out.replace(QChar(u'"'), QStringLiteral("&quot;"));
    out.replace(QChar(u'\''), QStringLiteral("&apos;"));
    return out;
}

QString formatRelTime(std::chrono::milliseconds duration) {
    // Milliseconds are cut, not rounded: 3725900 ms is 3725 s. The upper limit is 99:00:00, so
    // hours keep two digits.
    const long long seconds = std::clamp<long long>(duration.count() / 1000, 0, 356400);
    const auto two = [](long long v) { return QString::number(v).rightJustified(2, u'0'); };
    return two(seconds / 3600) + u':' + two(seconds % 3600 / 60) + u':' + two(seconds % 60);
}

std::optional<std::chrono::milliseconds> parseRelTime(const QString& text) {
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() != 3) return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const long long h = parts[0].toLongLong(&okH);
    const long long m = parts[1].toLongLong(&okM);
    const double s = parts[2].toDouble(&okS);
    if (!okH || !okM || !okS || h < 0 || m < 0 || m > 59 || s < 0 || s >= 60) return std::nullopt;
    // The fraction survives here: "1:02:05.500" gives 3720 * 1000 + 5500 = 3725500 ms.
    return std::chrono::milliseconds((h * 3600 + m * 60) * 1000 + (long long)(s * 1000));
}

} // namespace zelv
