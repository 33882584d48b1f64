/*
 * Stores text documents in Google Drive under slash-separated paths. Drive knows files by id, so a
 * path is resolved one folder at a time, and the ids found are kept in two maps, one for folders
 * and one for files. Drive requests pass through one sender that obtains a token if there is none,
 * adds it to the headers and renews it once after a 401. Reads fetch the metadata for a revision
 * and then the content; writes replace the content of a known id or create the file with its
 * folders. A 404 on a known file id drops it from the map, so the next call searches again.
 */
#include "services/profile_sync/google_drive_remote.h"

#include "base/json.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/app_http_client.h"
#include "foundation/network/network_errors.h"
#include "services/profile_sync/profile_sync_service_settings.h"

#include <QDateTime>
#include <QUrlQuery>

namespace zelv {

namespace {

const QString kJsonType = QStringLiteral("application/json; charset=utf-8");

QString status(int code) {
    return QString::number(code);
}

std::optional<JsonObject> jsonObject(const QByteArray& body) {
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(body.toStdString());
    if (!doc || !doc->root().isObject()) return std::nullopt;
    return doc->root().toObject();
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "" or "/" gives no segments, which
// stands for the root.
QStringList segmentsOf(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Prefers the checksum, which changes only with the content. The version is the fallback and may
// be text or a number; both forms of 17 give "v17", so the same version compares equal either way.
std::optional<QString> revisionFromMeta(const QByteArray& body) {
    const std::optional<JsonObject> o = jsonObject(body);
    if (!o) return std::nullopt;
    const QString md5 = o->optString("md5Checksum").value_or(QString()).trimmed();
    if (!md5.isEmpty()) return md5;
    if (o->contains("version")) {
        const JsonValue v = o->value("version");
        if (v.isString()) return u'v' + v.toString();
        if (v.isNumber()) return u'v' + QString::number(int64_t(v.toDouble()));
    }
    return std::nullopt;
}

QString jsonText(const std::function<void(JsonWriter&)>& write) {
    JsonWriter w;
    write(w);
    return QString::fromStdString(w.take());
}

} // namespace

// The secrets go to the log redactor here, before any request can use them.
GoogleDriveRemote::GoogleDriveRemote(Tokens tokens, QString clientId, QString clientSecret,
                                     TokenListener onTokens, HttpClientPtr client, SyncClientSource clients)
    : m_tokens(std::move(tokens)), m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret)),
      m_onTokens(std::move(onTokens)), m_client(std::move(client)), m_clients(std::move(clients)) {
    // Drive accepts "root" as an alias for the top folder's id. With this entry the empty path
    // resolves without a request.
    m_folderIds.insert(QString(), QStringLiteral("root"));
    LogRedactor::instance().registerSecrets(
        QList<std::optional<QString>>{m_tokens.accessToken, m_tokens.refreshToken, m_clientSecret});
}

GoogleDriveRemote::~GoogleDriveRemote() {
    close();
}

// Closes m_client even if it was passed to the constructor, so the caller hands it over. Clients
// from m_clients are not closed here. The auth object goes first; it was given its client and so
// leaves it open.
void GoogleDriveRemote::close() {
    if (m_auth) m_auth->close();
    m_auth.reset();
    if (m_client) m_client->close();
    m_client.reset();
}

// Backslashes have to be doubled before quotes are escaped. "it's" becomes "it\'s"; in the other
// order the new backslash would be doubled too, and the quote would end the name early inside the
// query.
QString GoogleDriveRemote::escapeQueryName(const QString& name) {
    QString out = name;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\'', QStringLiteral("\\'"));
    return out;
}

// Joins the path to the configured base without a double slash: a base path of "/x/" and
// "/drive/v3/files" give "/x/drive/v3/files".
QUrl GoogleDriveRemote::api(const QString& path, const QList<std::pair<QString, QString>>& query) const {
    QUrl url = ProfileSyncServiceSettings::current().driveApiBase;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Search expressions contain quotes, spaces and equals signs, and names may hold "&" or
        // "+", so each value is encoded before it joins the query.
        for (const auto& [k, v] : query)
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

// Asked anew for each request, so a client changed by the source is used from the next request on.
// The own client is made only when the source has no metadata client to give, and is then kept.
QCoro::Task<HttpClientPtr> GoogleDriveRemote::client() {
    if (const std::optional<SyncClients> given = m_clients ? m_clients() : std::nullopt)
        if (given->metadata) co_return given->metadata;
    if (!m_client) m_client = co_await createAppHttpClient();
    co_return m_client;
}

// Without force it only asks whether there is an access token, not whether it has expired; an
// expired one shows up as a 401 in send, which then calls this with force.
QCoro::Task<> GoogleDriveRemote::ensureFreshToken(bool force) {
    if (!force && !m_tokens.accessToken.isEmpty()) co_return;
    if (m_tokens.refreshToken.isEmpty())
        throw SyncRemoteException(QStringLiteral("Google Drive session expired. Sign in again."));
    // On the client of this moment: a proxy change in between replaces the profile's.
    if (m_auth) m_auth->close();
    m_auth = std::make_unique<GoogleDriveAuth>(co_await client());
    GoogleOAuthTokens fresh;
    // Only sign-in failures are turned into this class's error type. Other exceptions, such as
    // network errors, pass through unchanged.
    try {
        fresh = co_await m_auth->refresh(m_clientId, m_clientSecret, m_tokens.refreshToken);
    } catch (const GoogleAuthError& e) {
        throw SyncRemoteException(e.message());
    }
    m_tokens.accessToken = fresh.accessToken;
    // Never lost by a renewal: refresh returns the old refresh token when Google sends no new one.
    m_tokens.refreshToken = fresh.refreshToken;
    m_tokens.expiresAt = fresh.expiresAt;
    // Called once m_tokens is up to date, with the full set, so the listener can store it as it
    // is.
    if (m_onTokens) m_onTokens(fresh);
}

// One request with no retry. Only a timeout is translated into a message for the user; other
// failures reach the caller as they are.
QCoro::Task<HttpFullResponse> GoogleDriveRemote::sendOnce(QString method, QUrl url, HttpHeaders headers,
                                                          QByteArray body) {
    const HttpClientPtr via = co_await client();
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    // Set here and not by the callers, so that the second try in send carries the renewed token.
    request.headers.set(QStringLiteral("authorization"), u"Bearer " + m_tokens.accessToken);
    request.body = std::move(body);
    // Keeps the bearer token from following a redirect to another address.
    request.followRedirects = false;
    request.headTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout);
    request.bodySilenceTimeout = request.headTimeout;
    request.totalTimeout = request.headTimeout * 2;
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("google-drive"));
    try {
        co_return co_await sendAndRead(via, std::move(request), kMaxBodyBytes);
    } catch (const TimeoutException&) {
        throw SyncRemoteException(QStringLiteral("Google Drive timed out. Try again."));
    }
}

QCoro::Task<HttpFullResponse> GoogleDriveRemote::send(QString method, QUrl url, HttpHeaders headers,
                                                      QByteArray body) {
    co_await ensureFreshToken(false);
    // Passes copies, because the same request may be needed again after a 401. Only the second try
    // may move its arguments.
    HttpFullResponse first = co_await sendOnce(method, url, headers, body);
    if (first.head.statusCode != 401) co_return first;
    // One renewal and one more try; a second 401 is the answer.
    co_await ensureFreshToken(true);
    co_return co_await sendOnce(std::move(method), std::move(url), std::move(headers), std::move(body));
}

// Looks for a direct child by exact name that is not in the trash. The flag picks folders or
// non-folders, so a file and a folder of the same name are not confused.
QCoro::Task<std::optional<QString>> GoogleDriveRemote::findChild(QString parentId, QString name,
                                                                 bool folder) {
    const QString q = u'\'' + parentId + u"' in parents and name='" + escapeQueryName(name) + u"' and " +
                      (folder ? u"mimeType='" : u"mimeType!='") + kFolderType + u"' and trashed=false";
    const HttpFullResponse r = co_await send(
        QStringLiteral("GET"), api(QStringLiteral("/drive/v3/files"),
                                   {{QStringLiteral("q"), q},
                                    {QStringLiteral("fields"), QStringLiteral("files(id,name,createdTime)")},
                                    {QStringLiteral("pageSize"), QStringLiteral("10")},
                                    {QStringLiteral("spaces"), QStringLiteral("drive")}}));
    if (r.head.statusCode >= 400) co_return std::nullopt;
    const std::optional<JsonObject> o = jsonObject(r.body);
    if (!o || !o->value("files").isArray()) co_return std::nullopt;
    // Drive allows several children with one name, so the choice must not depend on their order.
    // With A undated, B from 12:00 and C from 11:00, A is picked first, B replaces it as the first
    // dated one, and C wins as the oldest.
    std::optional<QString> picked;
    std::optional<qint64> pickedAt;
    for (const JsonValue& entry : o->value("files").toArray()) {
        if (!entry.isObject()) continue;
        const JsonObject e = entry.toObject();
        const std::optional<QString> id = e.optString("id");
        if (!id) continue;
        const QDateTime created =
            QDateTime::fromString(e.optString("createdTime").value_or(QString()), Qt::ISODateWithMs);
        // The oldest wins; an entry without a readable time only while none has one.
        if (created.isValid()) {
            const qint64 at = created.toMSecsSinceEpoch();
            // A strict comparison, so of two entries with the same time the first one listed
            // stays.
            if (!pickedAt || at < *pickedAt) {
                picked = id;
                pickedAt = at;
            }
        } else if (!picked) {
            picked = id;
        }
    }
    co_return picked;
}

// A refusal throws, while an answer that is no JSON object or has no id gives nothing, which
// folderIdFor passes on as a folder that could not be resolved.
QCoro::Task<std::optional<QString>> GoogleDriveRemote::createFolder(QString parentId, QString name) {
    const QString body = jsonText([&](JsonWriter& w) {
        w.beginObject();
        w.field("name", name);
        w.field("mimeType", kFolderType);
        w.key("parents");
        w.beginArray();
        w.value(parentId);
        w.endArray();
        w.endObject();
    });
    const HttpFullResponse r = co_await send(QStringLiteral("POST"), api(QStringLiteral("/drive/v3/files")),
                                             {{QStringLiteral("content-type"), kJsonType}}, body.toUtf8());
    if (r.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive could not create folder " + name + u" (" +
                                  status(r.head.statusCode) + u")");
    const std::optional<JsonObject> o = jsonObject(r.body);
    if (!o) co_return std::nullopt;
    co_return o->optString("id");
}

// Walks down from the root and records the id of each prefix. With "a" known, "a/b/c" looks up
// only "b" and "c" and then adds "a/b" and "a/b/c". Without create, the first missing folder ends
// the walk with nothing.
QCoro::Task<std::optional<QString>> GoogleDriveRemote::folderIdFor(QString path, bool create) {
    const QStringList segments = segmentsOf(path);
    // The map's key is the cleaned path, so "/a//b/" and "a/b" share one entry.
    const QString normal = segments.join(u'/');
    if (const auto it = m_folderIds.constFind(normal); it != m_folderIds.constEnd()) co_return *it;
    QString parent = QStringLiteral("root");
    QString prefix;
    for (const QString& segment : segments) {
        prefix = prefix.isEmpty() ? segment : prefix + u'/' + segment;
        if (const auto it = m_folderIds.constFind(prefix); it != m_folderIds.constEnd()) {
            parent = *it;
            continue;
        }
        std::optional<QString> id = co_await findChild(parent, segment, true);
        if (!id && create) id = co_await createFolder(parent, segment);
        // A miss is not recorded, so a folder that appears later is found by the next call.
        if (!id) co_return std::nullopt;
        m_folderIds.insert(prefix, *id);
        parent = *id;
    }
    co_return parent;
}

// The key is the path exactly as given, unlike the folders' cleaned one. Code that drops an entry
// must use the same spelling it was looked up with.
QCoro::Task<std::optional<QString>> GoogleDriveRemote::fileIdFor(QString path) {
    if (const auto it = m_fileIds.constFind(path); it != m_fileIds.constEnd()) co_return *it;
    QStringList segments = segmentsOf(path);
    if (segments.isEmpty()) co_return std::nullopt;
    // The last segment is the file and the rest its folder: "a/b/f.json" looks for "f.json" in
    // "a/b". A missing folder means a missing file, and nothing is created.
    const QString name = segments.takeLast();
    const std::optional<QString> parent = co_await folderIdFor(segments.join(u'/'), false);
    if (!parent) co_return std::nullopt;
    const std::optional<QString> id = co_await findChild(*parent, name, false);
    if (id) m_fileIds.insert(path, *id);
    co_return id;
}

// A missing file gives an empty result, not an error. The metadata is fetched before the content
// on purpose: if the file changes in between, the new text carries the old revision and a later
// check reads it again. The other way round, old text could pass as current.
QCoro::Task<RemoteRead> GoogleDriveRemote::readWithRevision(QString path) {
    const std::optional<QString> id = co_await fileIdFor(path);
    if (!id) co_return RemoteRead{};
    const HttpFullResponse meta = co_await send(
        QStringLiteral("GET"),
        api(u"/drive/v3/files/" + *id, {{QStringLiteral("fields"), QStringLiteral("md5Checksum,version")}}));
    if (meta.head.statusCode == 404) {
        // The id is gone from Drive, so it is forgotten. Otherwise later calls would keep asking
        // for it and never find a new file at this path.
        m_fileIds.remove(path);
        co_return RemoteRead{};
    }
    if (meta.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive read failed (" + status(meta.head.statusCode) + u")");
    HttpFullResponse media =
        co_await send(QStringLiteral("GET"),
                      api(u"/drive/v3/files/" + *id, {{QStringLiteral("alt"), QStringLiteral("media")}}));
    if (media.head.statusCode == 404) {
        m_fileIds.remove(path);
        co_return RemoteRead{};
    }
    if (media.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive read failed (" + status(media.head.statusCode) + u")");
    const std::optional<QString> given = revisionFromMeta(meta.body);
    // The fingerprint is needed as the revision only if the metadata held neither a checksum nor a
    // version.
    DecodedDocument decoded = co_await decodeDocumentBytes({std::move(media.body)}, !given);
    if (!decoded.text)
        throw SyncRemoteException(QStringLiteral("Google Drive returned text that is not valid UTF-8"));
    QString text = std::move(*decoded.text);
    QString revision = given ? *given : std::move(decoded.fingerprint);
    // Joins id and revision, for example "id7 v12", so another file at the same path counts as a
    // change even with an equal checksum. It must be built before the revision is moved into the
    // result.
    QString validator = *id + u' ' + revision;
    co_return RemoteRead{
        .text = std::move(text), .revision = std::move(revision), .validator = std::move(validator)};
}

// Compares the validator of an earlier read with the file's current one. On a match it returns no
// text and saves the download. A different or absent revision leads to a full read, which fetches
// the metadata again.
QCoro::Task<RemoteRead> GoogleDriveRemote::readIfChanged(QString path, QString known) {
    const std::optional<QString> id = co_await fileIdFor(path);
    if (!id) co_return RemoteRead{};
    if (const std::optional<QString> revision = co_await revisionFor(path);
        revision && *id + u' ' + *revision == known)
        co_return RemoteRead{.revision = revision, .validator = known, .unchanged = true};
    co_return co_await readWithRevision(std::move(path));
}

// Creates missing folders, then sends name and content in one upload. It doesn't look for an
// existing file of that name; overwrite does that first.
QCoro::Task<> GoogleDriveRemote::createFile(QString path, QString text) {
    QStringList segments = segmentsOf(path);
    if (segments.isEmpty())
        throw SyncRemoteException(QStringLiteral("Cannot write an empty Google Drive path"));
    const QString name = segments.takeLast();
    const std::optional<QString> parent = co_await folderIdFor(segments.join(u'/'), true);
    if (!parent) throw SyncRemoteException(QStringLiteral("Could not create Google Drive folders"));
    const QString metadata = jsonText([&](JsonWriter& w) {
        w.beginObject();
        w.field("name", name);
        w.key("parents");
        w.beginArray();
        w.value(*parent);
        w.endArray();
        w.field("mimeType", QStringLiteral("application/json"));
        w.endObject();
    });
    const QString boundary = u"zelv_" + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    const QString part = QStringLiteral("Content-Type: application/json; charset=UTF-8\r\n\r\n");
    // A multipart/related body: the metadata must come first and the content second. The blank
    // line at the end of each part's header separates it from its data, and the last boundary ends
    // with two more dashes.
    const QString body = u"--" + boundary + u"\r\n" + part + metadata + u"\r\n--" + boundary + u"\r\n" +
                         part + text + u"\r\n--" + boundary + u"--";
    const HttpFullResponse r = co_await send(
        QStringLiteral("POST"),
        api(QStringLiteral("/upload/drive/v3/files"),
            {{QStringLiteral("uploadType"), QStringLiteral("multipart")}}),
        {{QStringLiteral("content-type"), u"multipart/related; boundary=" + boundary}}, body.toUtf8());
    if (r.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive create failed (" + status(r.head.statusCode) + u")");
    if (const std::optional<JsonObject> o = jsonObject(r.body)) {
        const QString id = o->optString("id").value_or(QString());
        // Saves the next call a search. Without an id in the answer the file still exists and is
        // found by name later.
        if (!id.isEmpty()) m_fileIds.insert(path, id);
    }
}

// Replaces the content under the existing id, so the file keeps its name and folder. Both
// arguments are left intact by the first request because a 404 falls through to creating the file
// anew; other errors throw.
QCoro::Task<> GoogleDriveRemote::overwrite(QString path, QString text) {
    if (const std::optional<QString> id = co_await fileIdFor(path)) {
        const HttpFullResponse r = co_await send(
            QStringLiteral("PATCH"),
            api(u"/upload/drive/v3/files/" + *id, {{QStringLiteral("uploadType"), QStringLiteral("media")}}),
            {{QStringLiteral("content-type"), kJsonType}}, text.toUtf8());
        if (r.head.statusCode < 400) co_return;
        if (r.head.statusCode != 404)
            throw SyncRemoteException(u"Google Drive write failed (" + status(r.head.statusCode) + u")");
        m_fileIds.remove(path);
    }
    co_await createFile(std::move(path), std::move(text));
}

QCoro::Task<> GoogleDriveRemote::write(QString path, QString text) {
    co_await overwrite(std::move(path), std::move(text));
}

// Asks Drive for the metadata on each call, so only the id can come from the map and not the
// revision. Nothing is returned for a missing file and for metadata without a checksum or version.
QCoro::Task<std::optional<QString>> GoogleDriveRemote::revisionFor(QString path) {
    const std::optional<QString> id = co_await fileIdFor(path);
    if (!id) co_return std::nullopt;
    const HttpFullResponse meta = co_await send(
        QStringLiteral("GET"),
        api(u"/drive/v3/files/" + *id, {{QStringLiteral("fields"), QStringLiteral("md5Checksum,version")}}));
    if (meta.head.statusCode == 404) {
        m_fileIds.remove(path);
        co_return std::nullopt;
    }
    if (meta.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive read failed (" + status(meta.head.statusCode) + u")");
    co_return revisionFromMeta(meta.body);
}

// No expected revision matches a path without a file, so a first write passes. With "v7" expected
// and "v8" found it returns false and writes nothing.
QCoro::Task<bool> GoogleDriveRemote::writeIfUnchanged(QString path, QString text,
                                                      std::optional<QString> expected) {
    const std::optional<QString> current = co_await revisionFor(path);
    if (current != expected) co_return false;
    co_await overwrite(std::move(path), std::move(text));
    co_return true;
}

// Gives the bare names of the files directly in the folder, without their path. A folder that
// doesn't exist is an empty list, not an error, and listing creates nothing.
QCoro::Task<QStringList> GoogleDriveRemote::list(QString folder) {
    const std::optional<QString> id = co_await folderIdFor(folder, false);
    if (!id) co_return QStringList{};
    const HttpFullResponse r = co_await send(
        QStringLiteral("GET"), api(QStringLiteral("/drive/v3/files"),
                                   {{QStringLiteral("q"), u'\'' + *id + u"' in parents and trashed=false"},
                                    {QStringLiteral("fields"), QStringLiteral("files(id,name,mimeType)")},
                                    {QStringLiteral("pageSize"), QStringLiteral("1000")},
                                    {QStringLiteral("spaces"), QStringLiteral("drive")}}));
    if (r.head.statusCode == 404) co_return QStringList{};
    if (r.head.statusCode >= 400)
        throw SyncRemoteException(u"Google Drive list failed (" + status(r.head.statusCode) + u")");
    QStringList names;
    const std::optional<JsonObject> o = jsonObject(r.body);
    if (!o || !o->value("files").isArray()) co_return names;
    for (const JsonValue& entry : o->value("files").toArray()) {
        if (!entry.isObject()) continue;
        const JsonObject e = entry.toObject();
        const QString name = e.optString("name").value_or(QString());
        // Subfolders are left out by their type, and so are entries without a name.
        if (name.isEmpty() || e.optString("mimeType").value_or(QString()) == kFolderType) continue;
        names.append(name);
    }
    co_return names;
}

QCoro::Task<> GoogleDriveRemote::probe(bool requireWrite) {
    Q_UNUSED(requireWrite);
    const HttpFullResponse r = co_await send(
        QStringLiteral("GET"), api(QStringLiteral("/drive/v3/about"),
                                   {{QStringLiteral("fields"), QStringLiteral("user(displayName)")}}));
    const int code = r.head.statusCode;
    // A 401 gets here only after send has already renewed the token and tried again, so it means
    // the renewed token was refused as well.
    if (code == 401 || code == 403)
        throw SyncRemoteException(QStringLiteral("Google Drive rejected these credentials."));
    if (code >= 400) throw SyncRemoteException(u"Google Drive returned " + status(code));
}

} // namespace zelv
