/*
 * Turns pair links into ZelvPairRequest values and back. Both builders put the output of pairQuery
 * behind their own prefix, and parseZelvPairLink reads those short keys, plus longer aliases for
 * most of them, from the query or the fragment, so a key renamed on one side must be renamed on
 * the other. isPairTargetAddress is a separate test: the parser itself only asks for a non-empty
 * host.
 */
#include "services/deep_links/zelv_pair_link.h"

#include "services/deep_links/deep_link_query_p.h"

namespace zelv {

namespace {

// Escapes everything but ASCII letters, digits and "-._~", so a value can't end its own field: a
// PIN of "1&2" is written as "1%262". The result is pure ASCII, so fromLatin1 loses nothing.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// h, p, t always, c only with a PIN, f only with a fingerprint.
QString pairQuery(const QString& host, const QString& pin, int port, const QString& token,
                  const QString& fingerprint) {
    QString query = QStringLiteral("h=") + encoded(host) + QStringLiteral("&p=") + QString::number(port) +
                    QStringLiteral("&t=") + encoded(token);
    if (!pin.isEmpty()) query += QStringLiteral("&c=") + encoded(pin);
    if (!fingerprint.isEmpty()) query += QStringLiteral("&f=") + encoded(fingerprint);
    return query;
}

// Decimal digits with an optional sign; anything else is no port.
std::optional<int> parsePort(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    // Overflow also clears ok, so "99999999999" gives none instead of a wrapped number. The range
    // is left to the caller: "-5" comes back as -5.
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

QString ZelvPairRequest::authSecret() const {
    if (!token.isEmpty()) return token;
    return pin.value_or(QString());
}

QUrl ZelvPairRequest::httpOrigin() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    return url;
}

std::optional<ZelvPairRequest> parseZelvPairLink(const QUrl& url) {
    if (!isZelvPairLink(url)) return std::nullopt;
    // The keys after "#" count as a query of their own when the query has none.
    QUrl keys = url;
    // An existing query wins even when it lacks the keys; the fragment is then ignored. The
    // fragment is taken still encoded, because decoding it here would turn a "%26" inside a value
    // into a separator.
    if (!url.hasQuery() && url.hasFragment()) keys.setQuery(url.fragment(QUrl::FullyEncoded));
    const DeepLinkQuery q(keys);
    ZelvPairRequest r;
    r.host = q.firstTrimmed({u"h", u"host", u"ip"});
    const std::optional<int> port = parsePort(q.firstTrimmed({u"p", u"port"}));
    r.token = q.firstTrimmed({u"t", u"token"});
    const QString pin = q.firstTrimmed({u"c", u"pin", u"code"});
    if (r.host.isEmpty() || !port || *port < 1 || *port > 65535) return std::nullopt;
    if (r.token.isEmpty() && pin.isEmpty()) return std::nullopt;
    r.port = *port;
    if (!pin.isEmpty()) r.pin = pin;
    const QString fingerprint = q.firstTrimmed({u"f"});
    if (!fingerprint.isEmpty()) r.fingerprint = fingerprint;
    return r;
}

QString buildZelvPairLink(const QString& host, const QString& pin, int port, const QString& token,
                          const QString& fingerprint) {
    return QStringLiteral("zelv://pair?") + pairQuery(host, pin, port, token, fingerprint);
}

QString buildZelvPairHttpsLink(const QString& host, const QString& pin, int port, const QString& token,
                               const QString& fingerprint) {
    const QString web = zelvWebHost();
    if (web.isEmpty()) return QString();
    return QStringLiteral("https://") + web + QStringLiteral("/pair#") +
           pairQuery(host, pin, port, token, fingerprint);
}

bool isPairTargetAddress(const QString& host) {
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4) return false;
    int bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Plain decimal only: no "0x7f", no "017", no spaces.
        const QString& p = parts[i];
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p.startsWith(u'0'))) return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9') return false;
        // At most three digits get this far, so toInt can't overflow; "999" is refused by the next
        // check.
        bytes[i] = p.toInt();
        if (bytes[i] > 255) return false;
    }
    return bytes[0] == 10 || (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31) ||
           (bytes[0] == 192 && bytes[1] == 168) || (bytes[0] == 169 && bytes[1] == 254) || bytes[0] == 127;
}

} // namespace zelv
