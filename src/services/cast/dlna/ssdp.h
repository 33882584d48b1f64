#pragma once

// SSDP's text: the search datagram and the headers of an answer, and UPnP's URL resolution.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

inline constexpr const char* kSsdpGroup = "239.255.255.250";
inline constexpr quint16 kSsdpPort = 1900;

// Header names in lower case, values trimmed; the first line (request or status) is skipped and
// a later header replaces an earlier one of the same name.
QMap<QString, QString> parseSsdpHeaders(const QString& message);
// The trimmed text resolved against base (RFC 3986); none when it is empty.
std::optional<QUrl> resolveUpnpUrl(const QUrl& base, const QString& text);
// One M-SEARCH for the search target, CR LF line ends.
QByteArray ssdpSearchMessage(const QString& searchTarget);

} // namespace zelv
