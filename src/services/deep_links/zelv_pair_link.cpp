#include "services/deep_links/zelv_pair_link.h"

#include "services/deep_links/deep_link_query_p.h"

namespace zelv {

namespace {

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// h, p, t always, c only with a PIN.
QString pairQuery(const QString& host, const QString& pin, int port, const QString& token) {
    QString query = QStringLiteral("h=") + encoded(host) + QStringLiteral("&p=") + QString::number(port) +
                    QStringLiteral("&t=") + encoded(token);
    if (!pin.isEmpty()) query += QStringLiteral("&c=") + encoded(pin);
    return query;
}

// Decimal digits with an optional sign; anything else is no port.
std::optional<int> parsePort(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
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
    const DeepLinkQuery q(url);
    ZelvPairRequest r;
    r.host = q.firstTrimmed({u"h", u"host", u"ip"});
    const std::optional<int> port = parsePort(q.firstTrimmed({u"p", u"port"}));
    r.token = q.firstTrimmed({u"t", u"token"});
    const QString pin = q.firstTrimmed({u"c", u"pin", u"code"});
    if (r.host.isEmpty() || !port || *port < 1 || *port > 65535) return std::nullopt;
    if (r.token.isEmpty() && pin.isEmpty()) return std::nullopt;
    r.port = *port;
    if (!pin.isEmpty()) r.pin = pin;
    return r;
}

QString buildZelvPairLink(const QString& host, const QString& pin, int port, const QString& token) {
    return QStringLiteral("zelv://pair?") + pairQuery(host, pin, port, token);
}

QString buildZelvPairHttpsLink(const QString& host, const QString& pin, int port, const QString& token) {
    return QStringLiteral("https://") + zelvWebHost() + QStringLiteral("/pair?") +
           pairQuery(host, pin, port, token);
}

} // namespace zelv
