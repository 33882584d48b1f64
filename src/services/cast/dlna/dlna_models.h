#pragma once

// One DLNA media renderer as its description names it, and the reading of that description.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelv {

struct DlnaRenderer {
    // The UDN, else the answer's USN, else the description's address.
    QString id;
    QString name;
    // Absolute; on the description's host and port.
    QUrl controlUrl;
    QString serviceType;

    bool operator==(const DlnaRenderer&) const = default;
};

// The renderer a description document names: the root device when it is a media renderer, else
// the first nested media renderer; its AV transport service. None when the bytes do not decode
// by the charset of contentType, do not parse, name no renderer, no AV transport, no name or no
// control URL, or when the control URL leaves the description's host and port.
std::optional<DlnaRenderer> parseRendererDescription(const QByteArray& body, const QByteArray& contentType,
                                                     const QUrl& descriptionUrl, const QString& fallbackId);

} // namespace zelv
