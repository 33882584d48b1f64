/*
 * Classifies link text by its shape and derives a title to show for a magnet link, without opening
 * or fetching anything. The title comes from the link's name parameter, which passes through a
 * strict percent-decoder; when that refuses the text, the raw value is used, and with no name the
 * start of the hash stands in.
 */
#include "models/torrents/torrent_links.h"

#include "base/regex.h"

#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace zelv {

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Percent-decoding as a URL component: none for a broken escape or bytes that are no UTF-8.
std::optional<QString> decodeComponent(const QString& text) {
    // Bytes are collected first and decoded together, since one character may span several
    // escapes: "%C3%A9" is a single "é".
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'%') {
            bytes.append(QString(c).toUtf8());
            continue;
        }
        // Two characters must follow the "%": "%41" passes, "%4" at the end does not.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigit(text[i + 1]);
        const int lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.append(char((hi << 4) | lo));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8.decode(bytes);
    // decode() converts lazily, so the error state means something only once the QString above is
    // built.
    if (utf8.hasError()) return std::nullopt;
    return out;
}

} // namespace

bool isMagnetUri(const QString& text) {
    return text.trimmed().toLower().startsWith(u"magnet:");
}

bool looksLikeTorrentPlayUrl(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (isMagnetUri(t)) return true;
    QString path = t;
    const QUrl url(t);
    // A one-letter scheme is a Windows drive, as in "C:/a.torrent", so the whole text is kept. For
    // real URLs path() drops a query that would hide the ending.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) path = url.path();
    return path.toLower().endsWith(u".torrent");
}

QString magnetDisplayName(const QString& link) {
    static const Regex dn(u"[?&]dn=([^&]+)", Regex::CaseInsensitive);
    static const Regex btih(u"btih:([a-zA-Z0-9]+)", Regex::CaseInsensitive);
    if (const std::optional<RegexMatch> m = dn.firstMatch(link)) {
        const QString raw = m->captured(1);
        if (!raw.isEmpty()) {
            QString spaced = raw;
            // Must come before decoding, so that an escaped plus survives: "A+B%2BC" becomes "A
            // B+C".
            spaced.replace(u'+', u' ');
            return decodeComponent(spaced).value_or(raw);
        }
    }
    const std::optional<RegexMatch> h = btih.firstMatch(link);
    if (!h || h->captured(1).size() < 8) return QStringLiteral("Torrent");
    return QStringLiteral("Torrent ") + h->captured(1).left(8) + QChar(0x2026);
}

} // namespace zelv
