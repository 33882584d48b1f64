#pragma once

// The XML a renderer is sent: the SOAP envelope of an AV transport action and the DIDL-Lite item
// that describes the media (title, class, type and seek flags).

#include <QString>

#include <optional>

namespace zelv {

// One line: the declaration, s:Envelope, s:Body and u:<action> holding the arguments as given.
QString soapEnvelope(const QString& action, const QString& argumentXml, const QString& serviceType);
// One item; a live stream is announced without seeking.
QString buildDidlLite(bool live, const std::optional<QString>& subtitle, const QString& title,
                      const QString& url);

} // namespace zelv
