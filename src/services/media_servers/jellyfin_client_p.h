#pragma once

// What the parts of the Jellyfin client share: reading an answer, ticks and the artwork form.

#include "base/date_time.h"
#include "base/json.h"
#include "services/media_servers/plex_client_p.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelv::jellyfin_detail {

using plex_detail::objectsOf;
using plex_detail::queryValue;

// 100 ns ticks as a duration (truncating), and back.
inline Duration fromTicks(int64_t ticks) {
    return Duration(ticks / 10);
}
inline int64_t toTicks(Duration d) {
    return d.count() * 10;
}

// The text form of each element of a list member.
inline QStringList textsOf(const JsonValue& list) {
    QStringList out;
    JsonValue element;
    for (auto walk = list.walkArray(); walk.next(element);)
        out << element.textForm();
    return out;
}

// An answer's text parsed (UTF-8 first, then its charset).
JsonDocument parseAnswer(const QByteArray& body, const std::optional<QString>& contentType);
// The same when the top level must be an object.
JsonDocument parseObject(const QByteArray& body, const std::optional<QString>& contentType);

// The query of a request: keys in the order given, values form-encoded.
QString query(std::initializer_list<std::pair<const char*, QString>> pairs);

} // namespace zelv::jellyfin_detail
