/*
 * Plain text work for UPnP discovery: it builds the search datagram, splits an answer into headers
 * and makes a URL found in a description absolute, with no socket and no shared state.
 */
#include "services/cast/dlna/ssdp.h"

#include <QStringList>

namespace zelv {

QMap<QString, QString> parseSsdpHeaders(const QString& message) {
    QMap<QString, QString> headers;
    const QStringList lines = message.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) break;
        const qsizetype colon = line.indexOf(u':');
        // Skips a line without a colon and one that begins with it, so no header goes in nameless.
        if (colon <= 0) continue;
        const QString name = line.left(colon).trimmed().toLower();
        if (name.isEmpty()) continue;
        // Only the first colon splits the line, so a URL as the value keeps its own.
        headers.insert(name, line.mid(colon + 1).trimmed());
    }
    return headers;
}

std::optional<QUrl> resolveUpnpUrl(const QUrl& base, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl relative(trimmed, QUrl::TolerantMode);
    if (!relative.isValid()) return std::nullopt;
    return base.resolved(relative);
}

QByteArray ssdpSearchMessage(const QString& searchTarget) {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 2\r\n"
           "ST: " +
           searchTarget.toUtf8() + "\r\n\r\n";
}

} // namespace zelv
