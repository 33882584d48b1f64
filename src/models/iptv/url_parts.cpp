#include "models/iptv/url_parts.h"

#include <QByteArray>
#include <QUrl>

namespace zelv::url_parts {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QString decodeComponent(QStringView encoded, bool plusIsSpace) {
    const QByteArray bytes = encoded.toUtf8();
    if (!bytes.contains('%') && !(plusIsSpace && bytes.contains('+'))) return encoded.toString();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 && hexValue(bytes[i + 2]) >= 0) {
            out += char(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

QueryItems parseQuery(const QString& encodedQuery) {
    QueryItems params;
    for (QStringView piece : QStringView(encodedQuery).split(u'&')) {
        if (piece.isEmpty()) continue;
        const qsizetype eq = piece.indexOf(u'=');
        const QString key = decodeComponent(eq < 0 ? piece : piece.left(eq), true);
        const QString value = eq < 0 ? QString() : decodeComponent(piece.mid(eq + 1), true);
        bool replaced = false;
        for (auto& p : params) {
            if (p.first == key) {
                p.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) params.append({key, value});
    }
    return params;
}

QueryItems queryItems(const QUrl& url) {
    if (!url.hasQuery()) return {};
    return parseQuery(url.query(QUrl::FullyEncoded));
}

QStringList pathSegments(const QUrl& url) {
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    QStringList segments;
    if (encodedPath.isEmpty()) return segments;
    const bool absolutePath = encodedPath.startsWith(u'/');
    for (QStringView s : QStringView(encodedPath).mid(absolutePath ? 1 : 0).split(u'/'))
        segments.append(decodeComponent(s, false));
    return segments;
}

QString encodeQueryComponent(const QString& s) {
    QByteArray enc = QUrl::toPercentEncoding(s, QByteArrayLiteral(" "));
    enc.replace(' ', '+');
    return QString::fromLatin1(enc);
}

QString encodePathSegment(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArrayLiteral("!$&'()*+,;=:@")));
}

QString encodeComponent(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

QString encodeQuery(const QueryItems& query) {
    QString out;
    for (qsizetype i = 0; i < query.size(); ++i) {
        if (i > 0) out += u'&';
        out += encodeQueryComponent(query[i].first);
        if (!query[i].second.isEmpty()) out += u'=' + encodeQueryComponent(query[i].second);
    }
    return out;
}

} // namespace zelv::url_parts
