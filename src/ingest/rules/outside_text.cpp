#include "ingest/rules/outside_text.h"

#include "base/text.h"

namespace zelv::outside {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool startsWithNoCase(QStringView text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

bool boundText(QString& text, qsizetype maxLength, bool keepLineBreaks) {
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype firstControl = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isControl(p[i]) && !(keepLineBreaks && p[i] == u'\n')) {
            firstControl = i;
            break;
        }
    }
    if (firstControl < 0 && n <= maxLength) return false;
    QString out;
    if (firstControl < 0) {
        out = text;
    } else {
        out.reserve(std::min(n, maxLength + 1));
        out.append(QStringView(p, firstControl));
        for (qsizetype i = firstControl; i < n && out.size() <= maxLength; ++i) {
            const char16_t c = p[i];
            if (c == u'\t')
                out.append(QChar(u' '));
            else if (!isControl(c) || (keepLineBreaks && c == u'\n'))
                out.append(QChar(c));
        }
    }
    if (out.size() > maxLength) {
        qsizetype cut = maxLength;
        if (cut > 0 && QChar::isHighSurrogate(out.at(cut - 1).unicode())) --cut;
        out.truncate(cut);
    }
    text = std::move(out);
    return true;
}

void boundText(std::optional<QString>& text, qsizetype maxLength, bool keepLineBreaks) {
    if (!text) return;
    if (boundText(*text, maxLength, keepLineBreaks) && text::trim(*text).isEmpty()) text.reset();
}

std::optional<QString> safeArtworkUrl(const std::optional<QString>& url, bool allowLocalFiles) {
    if (!url) return std::nullopt;
    const QStringView t = QStringView(*url).trimmed();
    if (startsWithNoCase(t, u"http://") || startsWithNoCase(t, u"https://")) return url;
    if (allowLocalFiles && startsWithNoCase(t, u"file:")) return url;
    return std::nullopt;
}

} // namespace zelv::outside
