#include "models/iptv/xtream_url.h"

#include "base/text.h"
#include "models/iptv/url_parts.h"
#include "models/iptv_source.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include <string_view>
#include <utility>

namespace zelv {

namespace {

using namespace url_parts;

bool isCredentialKey(const QString& key) {
    const QString k = key.toLower();
    return k == u"username" || k == u"password" || k == u"user" || k == u"pass" || k == u"pwd";
}

bool containsWord(QStringView s, const char16_t* word) {
    return s.contains(QStringView(word), Qt::CaseInsensitive);
}

// ASCII text against a lower-case word of letters: OR-ing 0x20 maps only the two cases of a
// letter onto it.
bool isAsciiWordNoCase(QStringView s, std::u16string_view word) {
    if (size_t(s.size()) != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((s[qsizetype(i)].unicode() | 0x20) != word[i]) return false;
    return true;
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
    // The slash-separated pieces, walked in place: this runs for every stored Xtream item read.
    const QStringView path = QStringView(s).left(end);
    auto pieceEnd = [&path](qsizetype from) {
        const qsizetype slash = path.indexOf(u'/', from);
        return slash < 0 ? path.size() : slash;
    };
    for (qsizetype at = 0; at <= path.size();) {
        const qsizetype stop = pieceEnd(at);
        const QStringView p = path.mid(at, stop - at);
        int skip = 0; // pieces from the marker to the file name
        // Only ASCII is left here (checked above).
        if (isAsciiWordNoCase(p, u"live") || isAsciiWordNoCase(p, u"movie") ||
            isAsciiWordNoCase(p, u"series"))
            skip = 3;
        else if (isAsciiWordNoCase(p, u"timeshift"))
            skip = 5;
        if (skip > 0) {
            qsizetype from = stop + 1;
            for (int k = 1; k < skip && from <= path.size(); ++k)
                from = pieceEnd(from) + 1;
            if (from <= path.size() && path.mid(from, pieceEnd(from) - from).contains(u'.')) return true;
        }
        at = stop + 1;
    }
    return false;
}

// Scheme, user information, host and explicit port of the parsed URL with the given path
// segments and query; the fragment is dropped.
QString rebuildUrl(const QUrl& url, const QString& original, const QStringList& segments, bool absolutePath,
                   const QueryItems& query) {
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
    if (!query.isEmpty()) out += u'?' + encodeQuery(query);
    return out;
}

} // namespace

QString stripXtreamCredentials(const QString& url) {
    if (text::isBlank(url) || !mayCarryCredentials(url)) return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return url;

    bool removed = false;
    QueryItems query;
    if (parsed.hasQuery()) {
        for (auto& p : parseQuery(parsed.query(QUrl::FullyEncoded))) {
            if (isCredentialKey(p.first))
                removed = true;
            else
                query.append(std::move(p));
        }
    }

    const bool absolutePath = parsed.path(QUrl::FullyEncoded).startsWith(u'/');
    QStringList segments = pathSegments(parsed);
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

namespace {

bool isKindWord(const QString& segment) {
    const QString w = segment.toLower();
    return w == u"live" || w == u"movie" || w == u"series";
}

bool isTimeshiftWord(const QString& segment) {
    return segment.compare(u"timeshift", Qt::CaseInsensitive) == 0;
}

bool segmentHasDot(const QStringList& segments, qsizetype at) {
    return at >= 0 && at < segments.size() && segments[at].contains(u'.');
}

bool pathNamesPhpEndpoint(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    return path.contains(u"timeshift.php") || path.contains(u"player_api.php") || path.contains(u"xmltv.php");
}

QString normalizedBase(const std::optional<QString>& serverUrl) {
    QString base = serverUrl.value_or(QString());
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString withoutDots(const QString& extension) {
    QString ext = extension;
    ext.remove(u'.');
    return ext;
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

QString datePart(const CivilTime& c) {
    return QString::number(c.year) + u'-' + twoDigits(c.month) + u'-' + twoDigits(c.day);
}

QString dashedStart(const CivilTime& c) {
    return datePart(c) + u':' + twoDigits(c.hour) + u'-' + twoDigits(c.minute);
}

QString dashedColonTimeStart(const CivilTime& c) {
    return datePart(c) + u':' + twoDigits(c.hour) + u':' + twoDigits(c.minute);
}

QString epgWallStart(const CivilTime& c) {
    return datePart(c) + u' ' + twoDigits(c.hour) + u':' + twoDigits(c.minute) + u':' + twoDigits(c.second);
}

// The wall-clock fields of the instant in the given zone.
CivilTime civilIn(const DateTime& instant, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant.millis(), QTimeZone::utc());
    const int offset = zone.isValid() ? zone.offsetFromUtc(at) : 0;
    return DateTime::fromMicros(instant.micros() + int64_t(offset) * 1000000, true).civil();
}

} // namespace

QString xtreamStoredStreamUrl(const QString& base, const QString& extension, const QString& kindWord,
                              const QString& streamId) {
    QString b = base;
    while (b.endsWith(u'/'))
        b.chop(1);
    return b + u'/' + kindWord + u'/' + streamId + u'.' + withoutDots(extension);
}

QString injectXtreamCredentials(const QString& url, const IptvSource& source) {
    const QString user = source.username().value_or(QString());
    const QString pass = source.password().value_or(QString());
    if (user.isEmpty() && pass.isEmpty()) return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return url;

    if (pathNamesPhpEndpoint(parsed)) {
        QueryItems query = queryItems(parsed);
        const auto put = [&query](const QString& key, const QString& value) {
            for (auto& p : query) {
                if (p.first == key) {
                    p.second = value;
                    return;
                }
            }
            query.append({key, value});
        };
        put(QStringLiteral("username"), user);
        put(QStringLiteral("password"), pass);
        QUrl out = parsed;
        QString encoded;
        for (qsizetype i = 0; i < query.size(); ++i) {
            if (i > 0) encoded += u'&';
            encoded += encodeQueryComponent(query[i].first) + u'=' + encodeQueryComponent(query[i].second);
        }
        out.setQuery(encoded, QUrl::StrictMode);
        return out.toString(QUrl::FullyEncoded);
    }

    QStringList segments = pathSegments(parsed);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (isKindWord(segments[i])) {
            if (i + 1 >= segments.size()) break;
            if (segments[i + 1].contains(u'.')) {
                segments.insert(i + 1, pass);
                segments.insert(i + 1, user);
            } else if (segmentHasDot(segments, i + 3)) {
                segments[i + 1] = user;
                segments[i + 2] = pass;
            }
            break;
        }
        if (isTimeshiftWord(segments[i])) {
            if (segmentHasDot(segments, i + 3)) {
                segments.insert(i + 1, pass);
                segments.insert(i + 1, user);
            } else if (segmentHasDot(segments, i + 5)) {
                segments[i + 1] = user;
                segments[i + 2] = pass;
            }
            break;
        }
    }
    const bool absolutePath = parsed.path(QUrl::FullyEncoded).startsWith(u'/');
    return rebuildUrl(parsed, url, segments, absolutePath, queryItems(parsed));
}

bool isXtreamStreamUrl(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return false;
    const QStringList segments = pathSegments(parsed);
    if (segments.isEmpty()) return false;
    if (pathNamesPhpEndpoint(parsed)) return true;
    for (const QString& s : segments) {
        if (isKindWord(s) || isTimeshiftWord(s)) return true;
    }
    return false;
}

QString liveStreamUrl(const IptvSource& source, const QString& streamId) {
    return normalizedBase(source.serverUrl()) + QStringLiteral("/live/") +
           encodePathSegment(source.username().value_or(QString())) + u'/' +
           encodePathSegment(source.password().value_or(QString())) + u'/' + streamId + QStringLiteral(".ts");
}

QString seriesEpisodeUrl(const QString& episodeId, const QString& containerExtension,
                         const IptvSource& source) {
    return normalizedBase(source.serverUrl()) + QStringLiteral("/series/") +
           encodePathSegment(source.username().value_or(QString())) + u'/' +
           encodePathSegment(source.password().value_or(QString())) + u'/' + episodeId + u'.' +
           withoutDots(containerExtension);
}

std::optional<QString> liveUrlFromTimeshift(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return std::nullopt;
    const QStringList segments = pathSegments(parsed);
    QStringList path;

    qsizetype phpAt = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].toLower() == u"timeshift.php") {
            phpAt = i;
            break;
        }
    }
    if (phpAt >= 0) {
        QString user, pass, stream;
        bool hasUser = false, hasPass = false;
        for (const auto& [k, v] : queryItems(parsed)) {
            if (k == u"username") {
                user = v;
                hasUser = true;
            } else if (k == u"password") {
                pass = v;
                hasPass = true;
            } else if (k == u"stream") {
                stream = v;
            }
        }
        stream = text::trim(stream);
        if (stream.isEmpty()) return std::nullopt;
        qsizetype a = phpAt;
        if (a > 0 && segments[a - 1].compare(u"streaming", Qt::CaseInsensitive) == 0) --a;
        path = segments.mid(0, a);
        path.append(QStringLiteral("live"));
        if (hasUser && hasPass && !user.isEmpty() && !pass.isEmpty()) path << user << pass;
        path.append(stream + QStringLiteral(".ts"));
    } else {
        const qsizetype t = segments.indexOf(QStringLiteral("timeshift"));
        if (t < 0) return std::nullopt;
        QString file;
        QString user, pass;
        if (segmentHasDot(segments, t + 5)) {
            file = segments[t + 5];
            user = segments[t + 1];
            pass = segments[t + 2];
        } else if (segmentHasDot(segments, t + 3)) {
            file = segments[t + 3];
        } else {
            return std::nullopt;
        }
        const QString name = file.left(file.indexOf(u'.'));
        if (name.isEmpty()) return std::nullopt;
        const QString extension = file.mid(file.lastIndexOf(u'.') + 1);
        path = segments.mid(0, t);
        path.append(QStringLiteral("live"));
        if (!user.isEmpty() && !pass.isEmpty()) path << user << pass;
        path.append(name + u'.' + extension);
    }

    QUrl hostOnly = parsed;
    hostOnly.setUserInfo(QString());
    QString out = parsed.scheme() + QStringLiteral("://") + hostOnly.authority(QUrl::FullyEncoded);
    for (const QString& s : std::as_const(path))
        out += u'/' + encodePathSegment(s);
    return out;
}

QStringList catchupUrlCandidates(const IptvSource& source, const QString& streamId, const DateTime& start,
                                 Duration duration, const QTimeZone& localZone) {
    QStringList bases{normalizedBase(source.serverUrl())};
    if (const QString alt = text::trim(source.alternateServerUrl().value_or(QString())); !alt.isEmpty()) {
        const QString normalized = normalizedBase(alt);
        if (normalized != bases.first()) bases.append(normalized);
    }
    const QString user = encodePathSegment(source.username().value_or(QString()));
    const QString pass = encodePathSegment(source.password().value_or(QString()));
    const int64_t minutes =
        std::clamp<int64_t>(std::chrono::duration_cast<std::chrono::minutes>(duration).count(), 1, 240);

    const CivilTime utc = start.toUtc().civil();
    const CivilTime local = civilIn(start, localZone);
    QStringList starts{dashedStart(utc), dashedColonTimeStart(utc), epgWallStart(utc)};
    if (dashedStart(local) != starts[0]) starts.append(dashedStart(local));
    if (epgWallStart(local) != starts[2]) starts.append(epgWallStart(local));

    constexpr qsizetype kMaxCandidates = 30;
    QStringList out;
    const auto add = [&out](const QString& candidate) {
        if (out.size() < kMaxCandidates && !out.contains(candidate)) out.append(candidate);
    };
    const QString minutesText = QString::number(minutes);
    for (const QString& base : std::as_const(bases)) {
        for (const QString& s : std::as_const(starts)) {
            const QString pathForm = base + QStringLiteral("/timeshift/") + user + u'/' + pass + u'/' +
                                     minutesText + u'/' + encodeComponent(s) + u'/' + streamId;
            const QString queryForm =
                base + QStringLiteral("/streaming/timeshift.php?username=") +
                encodeQueryComponent(source.username().value_or(QString())) + QStringLiteral("&password=") +
                encodeQueryComponent(source.password().value_or(QString())) + QStringLiteral("&stream=") +
                encodeQueryComponent(streamId) + QStringLiteral("&start=") + encodeQueryComponent(s) +
                QStringLiteral("&duration=") + minutesText;
            add(pathForm + QStringLiteral(".m3u8"));
            add(queryForm);
            add(pathForm + QStringLiteral(".ts"));
        }
    }
    return out;
}

QString catchupUrl(const IptvSource& source, const QString& streamId, const DateTime& start,
                   Duration duration, const QTimeZone& localZone) {
    const QStringList candidates = catchupUrlCandidates(source, streamId, start, duration, localZone);
    for (const QString& c : candidates) {
        if (!c.toLower().contains(u".m3u8")) return c;
    }
    return candidates.isEmpty() ? QString() : candidates.first();
}

} // namespace zelv
