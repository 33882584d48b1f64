#pragma once

// The URL pieces the IPTV helpers take apart and put back: decoded path segments and query
// parameters, and the matching encoders. QUrl alone hides which parts were given explicitly
// and decodes "+" differently from the servers, so these work on its encoded forms.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

class QUrl;

namespace zelv::url_parts {

using QueryItems = QList<std::pair<QString, QString>>;

// Percent escapes decoded once (a "%" not followed by two hex digits stays as it is); "+" as a
// blank when asked.
QString decodeComponent(QStringView encoded, bool plusIsSpace);
// Query parameters in first-seen order; a repeated key keeps its last value.
QueryItems parseQuery(const QString& encodedQuery);
// The decoded query parameters of the URL (none without a query).
QueryItems queryItems(const QUrl& url);
// The decoded path segments, the leading "/" not counted as an empty one.
QStringList pathSegments(const QUrl& url);

// A query key or value: everything but unreserved characters escaped, blanks as "+".
QString encodeQueryComponent(const QString& s);
// A path segment: "/", "?", "#", "%" and every other reserved character outside the
// segment's sub-delimiters escaped.
QString encodePathSegment(const QString& s);
// A whole URI component: everything but unreserved characters escaped (":" is "%3A").
QString encodeComponent(const QString& s);
// "k=v&k2=v2" (a key with an empty value is written alone).
QString encodeQuery(const QueryItems& query);

} // namespace zelv::url_parts
