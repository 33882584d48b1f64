#include "models/iptv/xtream_url.h"

#include "base/text.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace zelv {

namespace {

bool isCredentialKey(const QString& key) {
    const QString k = key.toLower();
    return k == u"username" || k == u"password" || k == u"user" || k == u"pass" || k == u"pwd";
}

bool containsWord(QStringView s, const char16_t* word) {
    return s.contains(QStringView(word), Qt::CaseInsensitive);
}

// A quick scan that says "nothing to remove" for most texts without parsing them as URLs
// (stored forms are the common case). It errs towards true: any slash-separated piece before
// the query may be a marker (the host included), and any credential word in the query counts.
bool mayCarryCredentials(const QString& s) {
    for (QChar c : s) {
        // Decoding could reveal a marker or key, and Unicode case rules differ from ASCII ones.
        if (c == u'%' || c.unicode() >= 0x80) return true;
    }
    qsizetype end = s.size();
    if (const qsizetype hash = s.indexOf(u'#'); hash >= 0) end = hash;
    const qsizetype question = QStringView(s).left(end).indexOf(u'?');
    if (question >= 0) {
        const QStringView query = QStringView(s).mid(question + 1, end - question - 1);
        if (containsWord(query, u"user") || containsWord(query, u"pass") || containsWord(query, u"pwd"))
            return true;
        end = question;
    }
    const QList<QStringView> pieces = QStringView(s).left(end).split(u'/');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView p = pieces[i];
        qsizetype fileAt = -1;
        if (p.compare(u"live", Qt::CaseInsensitive) == 0 || p.compare(u"movie", Qt::CaseInsensitive) == 0 ||
            p.compare(u"series", Qt::CaseInsensitive) == 0)
            fileAt = i + 3;
        else if (p.compare(u"timeshift", Qt::CaseInsensitive) == 0)
            fileAt = i + 5;
        if (fileAt >= 0 && fileAt < pieces.size() && pieces[fileAt].contains(u'.')) return true;
    }
    return false;
}

QString decodeComponent(QStringView encoded, bool plusIsSpace) {
    QByteArray bytes = encoded.toUtf8();
    if (plusIsSpace) bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

// Query parameters in first-seen order; a repeated key keeps its last value.
QList<std::pair<QString, QString>> parseQuery(const QString& encodedQuery) {
    QList<std::pair<QString, QString>> params;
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

QString encodeQueryComponent(const QString& s) {
    QByteArray enc = QUrl::toPercentEncoding(s, QByteArrayLiteral(" "));
    enc.replace(' ', '+');
    return QString::fromLatin1(enc);
}

QString encodePathSegment(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArrayLiteral("!$&'()*+,;=:@")));
}

// Scheme, user information, host and explicit port of the parsed URL with the given path
// segments and query; the fragment is dropped.
QString rebuildUrl(const QUrl& url, const QString& original, const QStringList& segments, bool absolutePath,
                   const QList<std::pair<QString, QString>>& query) {
    QString out;
    const QString scheme = url.scheme();
    const QString authority = url.authority(QUrl::FullyEncoded);
    bool hasAuthority = !authority.isEmpty();
    if (!scheme.isEmpty()) {
        out += scheme + u':';
        if (!hasAuthority && QStringView(original).mid(scheme.size() + 1).startsWith(u"//"))
            hasAuthority = true;
    }
    if (hasAuthority) out += QStringLiteral("//") + authority;
    if (!segments.isEmpty()) {
        if (hasAuthority || absolutePath) out += u'/';
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0) out += u'/';
            out += encodePathSegment(segments[i]);
        }
    }
    if (!query.isEmpty()) {
        out += u'?';
        for (qsizetype i = 0; i < query.size(); ++i) {
            if (i > 0) out += u'&';
            out += encodeQueryComponent(query[i].first);
            if (!query[i].second.isEmpty()) out += u'=' + encodeQueryComponent(query[i].second);
        }
    }
    return out;
}

} // namespace

QString stripXtreamCredentials(const QString& url) {
    if (text::isBlank(url) || !mayCarryCredentials(url)) return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return url;

    bool removed = false;
    QList<std::pair<QString, QString>> query;
    if (parsed.hasQuery()) {
        for (auto& p : parseQuery(parsed.query(QUrl::FullyEncoded))) {
            if (isCredentialKey(p.first))
                removed = true;
            else
                query.append(std::move(p));
        }
    }

    const QString encodedPath = parsed.path(QUrl::FullyEncoded);
    const bool absolutePath = encodedPath.startsWith(u'/');
    QStringList segments;
    if (!encodedPath.isEmpty()) {
        for (QStringView s : QStringView(encodedPath).mid(absolutePath ? 1 : 0).split(u'/'))
            segments.append(decodeComponent(s, false));
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString word = segments[i].toLower();
        qsizetype fileAt = -1;
        if (word == u"live" || word == u"movie" || word == u"series")
            fileAt = i + 3;
        else if (word == u"timeshift")
            fileAt = i + 5;
        else
            continue;
        if (fileAt < segments.size() && segments[fileAt].contains(u'.')) {
            segments.remove(i + 1, 2);
            removed = true;
        }
        break;
    }

    if (!removed) return url;
    return rebuildUrl(parsed, url, segments, absolutePath, query);
}

} // namespace zelv
