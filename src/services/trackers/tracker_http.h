#pragma once

// The request layer the tracker clients share: one request over the profile's "metadata" HTTP
// client, its whole body read within 16 MiB and the stack's time-outs, and the body read as JSON
// (UTF-8 first; the declared charset only for bytes that are not UTF-8). A reply never throws:
// a transport failure or an oversized body is kept as its error text.

#include "base/json.h"
#include "base/zelv_error.h"
#include "foundation/network/http_client.h"
#include "models/trackers/tracker_read.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zelv {

// One object of an answer, kept with the document it lives in.
struct OwnedJsonObject {
    std::shared_ptr<const JsonDocument> doc{};
    JsonObject object{};
};

// The answer's objects: the root when it is an object (arrayElements false), or the elements of a
// root array that are objects (arrayElements true).
QList<OwnedJsonObject> ownedObjects(JsonDocument doc, bool arrayElements);

struct TrackerReply {
    static constexpr int64_t kMaxBodyBytes = 16 * 1024 * 1024;

    int status = 0; // 0: no answer
    QByteArray body{};
    std::optional<QString> contentType{};
    QString error{}; // the transport's failure, when there was no answer
    std::exception_ptr failure{};

    bool answered() const { return status > 0; }
    bool success() const { return status > 0 && status < 400; }
    // The body as text by the rule above.
    QString text() const;
    // The body as JSON, or none for a body that is not JSON.
    std::optional<JsonDocument> json() const;
    // The account-read outcome of a reply whose body was read: 401 and 403 refuse the token,
    // any other failure or no answer fails.
    TrackerReadOutcome outcome() const;
    // Throws the transport's failure when there was no answer.
    void rethrowIfUnanswered() const;
};

// An account request the service refused for its token (401, or 403 for the token): the account
// has to be signed in again.
class TrackerTokenRefusedError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

QCoro::Task<TrackerReply> trackerSend(HttpClientPtr http, HttpRequest request);

// "key=value&…" with the form encoding; a later repeat of a key replaces an earlier one.
QList<std::pair<QString, QString>> parseFormPairs(const QString& text);
QByteArray formEncode(const QList<std::pair<QString, QString>>& pairs);
// The path segment encoding of the tracker APIs: all but letters, digits and -_.!~*'().
QString encodePathSegment(const QString& segment);
// base + path, with the query pairs (none: no query part at all).
QUrl trackerUrl(const QUrl& base, const QString& path, const QList<std::pair<QString, QString>>& query = {});

} // namespace zelv
