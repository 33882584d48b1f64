/*
 * Sorts addresses by scheme, host and path into the app's own links and external media. The
 * add-source and pair tests share isAppLink and differ only in the host and path test they pass
 * in; the external tests build on both, so widening either one narrows what counts as media. The
 * web host lives in one static that is read again at each test, so setZelvWebHost changes the
 * answers from then on.
 */
#include "models/deep_links/deep_link_predicates.h"

#include <QUrl>

namespace zelv {

namespace {

QString lowerScheme(const QUrl& url) {
    return url.scheme().toLower();
}
QString lowerHost(const QUrl& url) {
    return url.host().toLower();
}

bool isWebScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

bool isZelvAppHost(const QString& host) {
    const QString web = zelvWebHost().toLower();
    // Without this return an unset web host would equal the empty host of an address that has
    // none.
    if (web.isEmpty()) return false;
    return host == web || host == QStringLiteral("www.") + web;
}

// Lower-cased, every trailing "/" removed.
QString normalizedPath(const QUrl& url) {
    QString p = url.path().toLower();
    qsizetype n = p.size();
    // "/Add//" ends as "/add", and a path of slashes alone ends empty.
    while (n > 0 && p.at(n - 1) == u'/')
        --n;
    p.truncate(n);
    return p;
}

// Compares a whole last segment: "/add", "add" and "/x/add" match "add", while "/xadd" doesn't.
bool matchesPath(const QString& path, const QString& name) {
    return path == u'/' + name || path == name || path.endsWith(u'/' + name);
}

bool isAddPath(const QUrl& url) {
    return matchesPath(normalizedPath(url), QStringLiteral("add"));
}

// As written (case-sensitive), with at most one trailing "/".
bool isPairPath(const QUrl& url) {
    QString p = url.path();
    if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return matchesPath(p, QStringLiteral("pair"));
}

// The shared shape of the add-source and pair links.
template <typename PathTest> bool isAppLink(const QUrl& url, QStringView appHost, PathTest isLinkPath) {
    const QString scheme = lowerScheme(url);
    const QString host = lowerHost(url);
    if (scheme == u"zelv") return host == appHost || isLinkPath(url);
    if (isWebScheme(scheme)) return isZelvAppHost(host) && isLinkPath(url);
    if (scheme.isEmpty() && host.isEmpty()) return isLinkPath(url);
    return false;
}

} // namespace

namespace {
QString& webHost() {
    static QString host = QStringLiteral(ZELV_WEB_HOST).trimmed();
    return host;
}
} // namespace

QString zelvWebHost() {
    return webHost();
}

void setZelvWebHost(const QString& host) {
    webHost() = host.trimmed();
}

bool isZelvDeepLink(const QUrl& url) {
    return lowerScheme(url) == u"zelv";
}

bool isZelvAddSourceLink(const QUrl& url) {
    return isAppLink(url, u"add", isAddPath);
}

bool isZelvPairLink(const QUrl& url) {
    return isAppLink(url, u"pair", isPairPath);
}

bool isZelvPlexAuthLink(const QUrl& url) {
    if (!isZelvDeepLink(url)) return false;
    return lowerHost(url) == u"plex-auth" || matchesPath(normalizedPath(url), QStringLiteral("plex-auth"));
}

bool isExternalMediaScheme(const QUrl& url) {
    // Must come before the scheme tests, as an add or pair link on the web host is also an http(s)
    // address with a host.
    if (isZelvAddSourceLink(url) || isZelvPairLink(url)) return false;
    const QString scheme = lowerScheme(url);
    if (scheme == u"content" || scheme == u"file" || scheme == u"magnet") return true;
    return isWebScheme(scheme) && !url.host().isEmpty();
}

bool isExternalDeepLink(const QUrl& url) {
    return isZelvDeepLink(url) || isZelvAddSourceLink(url) || isZelvPairLink(url) ||
           isExternalMediaScheme(url);
}

} // namespace zelv
