/*
 * Trims and parses the pasted text as an http or https URL, then tries the shapes in a fixed
 * order: PHP endpoints, stream paths, and last a panel page, the loosest test. Matching runs on a
 * lower-cased, decoded path, while the server address is rebuilt from the URL itself, so the
 * prefix keeps its case and its percent-encoding. joinOrigin builds the address for every shape.
 */
#include "ingest/xtream/xtream_url_detect.h"

#include "base/text.h"
#include "models/iptv/url_parts.h"

#include <QStringList>
#include <QUrl>

#include <initializer_list>

namespace zelv {

namespace {

// Key order outranks query order: "?login=a&username=b" gives "b". An exactly spelled key with a
// value wins over any case variant, which only the second pass considers; empty values count as
// absent.
std::optional<QString> queryCredential(const url_parts::QueryItems& query,
                                       std::initializer_list<QStringView> keys) {
    for (QStringView key : keys) {
        for (const auto& [k, v] : query) {
            if (k == key && !v.isEmpty()) return v;
        }
    }
    for (QStringView key : keys) {
        std::optional<QString> found;
        for (const auto& [k, v] : query) {
            if (k.toLower() == key) found = v; // the later of two case variants counts
        }
        if (found && !found->isEmpty()) return found;
    }
    return std::nullopt;
}

// The name must fill the whole last segment, so "/forget.php" does not pass for "get.php".
bool endsWithPhp(const QString& lowerPath, QStringView name) {
    return lowerPath == u'/' + name.toString() || lowerPath == name ||
           lowerPath.endsWith(u'/' + name.toString());
}

QString joinOrigin(const QUrl& url, QString prefix) {
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 host without brackets; without them the port could not be told from the
    // address.
    if (host.contains(u':')) host = u'[' + host + u']';
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : 80;
    if (port >= 0 && port != defaultPort) host += u':' + QString::number(port);
    if (prefix.isEmpty()) return scheme + QStringLiteral("://") + host;
    if (!prefix.startsWith(u'/')) prefix.prepend(u'/');
    return scheme + QStringLiteral("://") + host + prefix;
}

QString baseFromPhpEndpoint(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    // "/tv/get.php" has its last slash at 3, giving the prefix "/tv"; "/get.php" has it at 0,
    // giving none.
    const qsizetype slash = path.lastIndexOf(u'/');
    return joinOrigin(url, slash <= 0 ? QString() : path.left(slash));
}

struct StreamMatch {
    qsizetype at;
    QString user;
    QString password;
};

// A file segment must follow the password: "/tv/live/u/p/1.ts" matches at 1, "/live/u/p" does not.
// The size is signed, so a short list simply skips the loop.
std::optional<StreamMatch> matchStreamPath(const QStringList& segments) {
    for (qsizetype i = 0; i < segments.size() - 2; ++i) {
        const QString word = segments[i].toLower();
        if ((word == u"live" || word == u"movie" || word == u"series") && !segments[i + 1].isEmpty() &&
            !segments[i + 2].isEmpty() && i + 3 < segments.size())
            return StreamMatch{i, segments[i + 1], segments[i + 2]};
    }
    return std::nullopt;
}

QString baseBeforeSegment(const QUrl& url, const QStringList& segments, qsizetype count) {
    QString prefix;
    for (qsizetype i = 0; i < count; ++i)
        prefix += u'/' + url_parts::encodePathSegment(segments[i]);
    return joinOrigin(url, prefix);
}

bool looksLikePanelPath(const QString& lowerPath, const QStringList& segments) {
    return lowerPath.isEmpty() || lowerPath == u"/" || lowerPath == u"/c" || lowerPath == u"/c/" ||
           lowerPath.endsWith(u"/c/") || segments.size() <= 1;
}

} // namespace

std::optional<DetectedXtreamUrl> tryDetectXtreamUrl(const QString& text) {
    const QString trimmed = text::trim(text);
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return std::nullopt;

    const QString path = url.path(QUrl::FullyDecoded).toLower();
    QStringList segments = url_parts::pathSegments(url);
    // Doubled slashes leave empty segments, which would shift the user and password positions.
    segments.removeAll(QString());
    const url_parts::QueryItems query = url_parts::queryItems(url);
    const std::optional<QString> user = queryCredential(query, {u"username", u"user", u"login"});
    const std::optional<QString> password = queryCredential(query, {u"password", u"pass", u"pwd"});

    // These endpoint names are enough by themselves, so either credential may be missing in the
    // result.
    if (endsWithPhp(path, u"player_api.php") || endsWithPhp(path, u"panel_api.php"))
        return DetectedXtreamUrl{baseFromPhpEndpoint(url), XtreamUrlShape::playerApi, user, password};
    // Without both credentials the URL falls through to the tests below.
    if ((endsWithPhp(path, u"get.php") || endsWithPhp(path, u"playlist.php")) && user && password)
        return DetectedXtreamUrl{baseFromPhpEndpoint(url), XtreamUrlShape::playlistExport, user, password};
    if (const auto m = matchStreamPath(segments))
        return DetectedXtreamUrl{baseBeforeSegment(url, segments, m->at), XtreamUrlShape::streamPath, m->user,
                                 m->password};
    if (user && password && looksLikePanelPath(path, segments))
        return DetectedXtreamUrl{joinOrigin(url, QString()), XtreamUrlShape::credentialsQuery, user,
                                 password};
    return std::nullopt;
}

} // namespace zelv
