/*
 * Builds the SOCKS5 address in one function that checks the type, host and port first and adds a
 * login just when both of its parts are given.
 */
#include "services/torrents/trevo_socks.h"

#include <QUrl>

namespace zelv {

namespace {

// Every byte but letters, digits and - _ . ! ~ * ' ( ) as "%XX".
QString uriComponent(const QString& text) {
    // Separators inside credentials must not split the address: "a:b@c" becomes "a%3Ab%40c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

} // namespace

std::optional<QString> trevoSocksProxyUrl(const QString& host, int port, const QString& typeName,
                                          const QString& username, const QString& password) {
    if (typeName.toLower() != QLatin1String("socks5")) return std::nullopt;
    const QString h = host.trimmed();
    if (h.isEmpty() || port < 1 || port > 65535) return std::nullopt;
    const QString user = username.trimmed();
    QString login;
    // The user name is trimmed, the password is taken as it stands.
    if (!user.isEmpty() && !password.isEmpty())
        login = uriComponent(user) + QLatin1Char(':') + uriComponent(password) + QLatin1Char('@');
    return QStringLiteral("socks5://") + login + h + QLatin1Char(':') + QString::number(port);
}

} // namespace zelv
