/*
 * Sends one request and turns whatever happens into a TrackerReply, whose methods then classify
 * the status and decode the body. A caller awaits trackerSend, checks the reply or calls
 * rethrowIfUnanswered, and then reads json() or text(). The remaining functions build encoded
 * addresses and form bodies and split a parsed answer into objects that keep their document alive.
 */
#include "services/trackers/tracker_http.h"

#include "foundation/network/network_errors.h"
#include "ingest/xtream/xtream_client.h"

namespace zelv {

QList<OwnedJsonObject> ownedObjects(JsonDocument doc, bool arrayElements) {
    // The document is moved to its shared home before root() is taken, so the objects refer to the
    // instance they own and stay readable for as long as one of them is kept.
    auto shared = std::make_shared<const JsonDocument>(std::move(doc));
    QList<OwnedJsonObject> out;
    const JsonValue root = shared->root();
    if (!arrayElements) {
        if (root.isObject()) out.append({shared, root.toObject()});
        return out;
    }
    if (!root.isArray()) return out;
    for (const JsonValue& v : root.toArray())
        if (v.isObject()) out.append({shared, v.toObject()});
    return out;
}

QString TrackerReply::text() const {
    QString decoded = QString::fromUtf8(body);
    if (!decoded.contains(QChar::ReplacementCharacter)) return decoded;
    return XtreamClient::responseText(body, contentType);
}

std::optional<JsonDocument> TrackerReply::json() const {
    std::optional<JsonDocument> doc =
        JsonDocument::tryParse(std::string_view(body.constData(), size_t(body.size())));
    if (doc) return doc;
    const QByteArray utf8 = XtreamClient::responseText(body, contentType).toUtf8();
    // Re-encoding that changes no byte would only fail to parse again.
    if (utf8 == body) return std::nullopt;
    return JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
}

TrackerReadOutcome TrackerReply::outcome() const {
    if (status == 401 || status == 403) return TrackerReadOutcome::refusedToken;
    return success() ? TrackerReadOutcome::ok : TrackerReadOutcome::failed;
}

void TrackerReply::rethrowIfUnanswered() const {
    if (answered()) return;
    // The stored exception goes first, which keeps its original type for the caller; the plain
    // text serves replies such as the one made without a client.
    if (failure) std::rethrow_exception(failure);
    throw HttpException(error);
}

QCoro::Task<TrackerReply> trackerSend(HttpClientPtr http, HttpRequest request) {
    TrackerReply reply;
    if (!http) {
        reply.error = QStringLiteral("no HTTP client");
        co_return reply;
    }
    try {
        HttpFullResponse full = co_await sendAndRead(http, std::move(request), TrackerReply::kMaxBodyBytes);
        reply.status = full.head.statusCode;
        reply.contentType = full.head.headers.value(u"Content-Type");
        reply.body = std::move(full.body);
    } catch (...) {
        // The status may already be set if a later assignment throws; zero makes answered() false
        // again.
        reply.status = 0;
        reply.failure = std::current_exception();
        reply.error = errorText(reply.failure);
    }
    co_return reply;
}

QList<std::pair<QString, QString>> parseFormPairs(const QString& text) {
    QList<std::pair<QString, QString>> out;
    const auto decode = [](QString part) {
        // Plus signs turn into spaces before the percent decoding, so an encoded %2B still comes
        // out as a plus.
        part.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    for (const QString& pair : text.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = decode(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decode(pair.mid(eq + 1));
        bool replaced = false;
        // A repeated key keeps its first position: a=1&b=2&a=3 gives a=3, then b=2.
        for (auto& [k, v] : out)
            if (k == key) {
                v = value;
                replaced = true;
            }
        if (!replaced) out.append({key, value});
    }
    return out;
}

QByteArray formEncode(const QList<std::pair<QString, QString>>& pairs) {
    QByteArray out;
    for (const auto& [k, v] : pairs) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return out;
}

QString encodePathSegment(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, "!*'()"));
}

QUrl trackerUrl(const QUrl& base, const QString& path, const QList<std::pair<QString, QString>>& query) {
    QUrl url = base;
    QString root = url.path();
    while (root.endsWith(u'/'))
        root.chop(1);
    // The path must come already encoded and start with a slash: StrictMode leaves an escape such
    // as %2F alone, where DecodedMode would encode it again to %252F.
    url.setPath(root + path, QUrl::StrictMode);
    if (!query.isEmpty()) url.setQuery(QString::fromLatin1(formEncode(query)), QUrl::StrictMode);
    return url;
}

} // namespace zelv
