#pragma once

// What the parts of the Plex client share: URL pieces, status failures and the JSON container.

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace zelv::plex_detail {

// An identity probe's exchange, limited on the client's timers (so a test moves the limit on
// its own clock); a probe that loses is left to end on its own.
QCoro::Task<HttpFullResponse> readWithin(HttpClientPtr http, HttpRequest request, TimerSource& timers,
                                         std::chrono::milliseconds limit, int64_t maxBytes);

// A query value, form-encoded (a blank as "+").
inline QString queryValue(const QString& value) {
    QByteArray encoded = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

// A path piece, percent-encoded as a URI component.
inline QString pathPiece(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

inline ZelvError statusFailure(const QString& what, int status) {
    return ZelvError(u"Plex " + what + u" failed (" + QString::number(status) + u')');
}

// The payload of a Plex answer: "MediaContainer" when there is one, else the top level.
inline JsonObject container(const JsonDocument& doc) {
    const JsonObject top = doc.root().toObject();
    const JsonValue inner = top.value("MediaContainer");
    return inner.isObject() ? inner.toObject() : top;
}

// The objects of a list member; other values skipped.
inline QList<JsonObject> objectsOf(const JsonValue& list) {
    QList<JsonObject> out;
    JsonValue element;
    for (auto walk = list.walkArray(); walk.next(element);)
        if (element.isObject()) out.append(element.toObject());
    return out;
}

} // namespace zelv::plex_detail
