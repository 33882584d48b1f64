/*
 * Keeps sync documents on a WebDAV server with GET, PUT, MKCOL and PROPFIND. Requests pass through
 * open(), which refuses unsuitable addresses, picks the client and adds the credentials; send()
 * adds a joined body and getDocument() a chunked one. A read yields a revision, either the
 * server's strong tag or a fingerprint of the text, and put() later turns that same revision into
 * the matching write condition. A lost race comes back as false, while other failures are thrown.
 */
#include "services/profile_sync/webdav_remote.h"

#include "foundation/network/app_http_client.h"

#include <pugixml.hpp>

#include <algorithm>

#include <arpa/inet.h>

namespace zelv {

namespace {

QString status(int code) {
    return QString::number(code);
}

// Loopback, private, link-local and unique-local address literals.
bool isPrivateAddress(QString host) {
    // inet_pton takes an IPv6 literal without its brackets.
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    const QByteArray text = host.toLatin1();
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.constData(), v4) == 1)
        return v4[0] == 127 || v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xf0) == 16) ||
               (v4[0] == 192 && v4[1] == 168) || (v4[0] == 169 && v4[1] == 254);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.constData(), v6) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        // fc00::/7 covers first bytes fc and fd; fe80::/10 runs from fe80 to febf.
        return std::equal(v6, v6 + 16, loopback) || (v6[0] & 0xfe) == 0xfc ||
               (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80);
    }
    // Not an address literal. Names aren't looked up here, so isLocalHost has to recognise local
    // ones by their ending.
    return false;
}

// The revision this remote makes from a text: "<units>-<hex>", never quoted.
bool isFingerprint(const QString& revision) {
    const qsizetype dash = revision.indexOf(u'-');
    // Refuses both a missing dash (-1) and a leading one (0), as digits must come before it.
    if (dash <= 0) return false;
    bool ok = false;
    revision.left(dash).toLongLong(&ok);
    return ok && !revision.startsWith(u'"');
}

const QString kNotUtf8 = QStringLiteral("WebDAV returned text that is not valid UTF-8");

} // namespace

WebDavRemote::WebDavRemote(QUrl base, std::optional<QString> username, std::optional<QString> password,
                           HttpClientPtr client, SyncClientSource clients)
    : m_base(std::move(base)), m_username(std::move(username)), m_password(std::move(password)),
      m_client(std::move(client)), m_clients(std::move(clients)) {}

// Decides two things in open(): whether plain http is allowed, and whether the direct client is
// used in place of the metadata one.
bool WebDavRemote::isLocalHost(const QString& host) {
    const QString h = host.toLower();
    if (h == u"localhost" || h.endsWith(u".localhost") || h.endsWith(u".local")) return true;
    return isPrivateAddress(h);
}

// Decodes the base path and encodes each segment anew, so nothing is escaped twice. A base path of
// "/dav/my files/" with "zelv/profiles" gives "/dav/my%20files/zelv/profiles". Empty segments
// vanish, and with them a trailing slash; an empty path gives the base itself.
QUrl WebDavRemote::uriFor(const QString& path) const {
    QStringList segments = m_base.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    segments += path.split(u'/', Qt::SkipEmptyParts);
    QUrl url = m_base;
    QString encoded;
    for (const QString& s : segments)
        encoded += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(s));
    // StrictMode takes the escapes as they are; a tolerant parse could reinterpret them.
    url.setPath(encoded.isEmpty() ? QStringLiteral("/") : encoded, QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

// If-Match needs its tag in quotes: abc becomes "abc", while a quoted tag, a weak one or * passes
// as it is.
QString WebDavRemote::quotedRevision(const QString& revision) {
    if (revision.startsWith(u'"') || revision.startsWith(u"W/") || revision == u"*") return revision;
    return u'"' + revision + u'"';
}

QStringList WebDavRemote::parseListing(const QByteArray& xml) {
    pugi::xml_document doc;
    // No DTD or entity is ever loaded by pugixml; a malformed answer is an error.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default);
    // An empty or broken answer must not look like an empty folder, so it throws.
    if (!parsed) throw SyncRemoteException(QStringLiteral("WebDAV returned an unreadable listing."));
    QStringList names;
    // Visits the whole tree depth first; returning true goes on to the next node, also after one
    // that is skipped.
    struct Walker : pugi::xml_tree_walker {
        QStringList* out;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() != pugi::node_element) return true;
            const QString name = QString::fromUtf8(node.name());
            const qsizetype colon = name.lastIndexOf(u':');
            // Servers choose their own namespace prefix, so only the part after the colon counts:
            // "D:href" and "href" both match.
            if ((colon < 0 ? name : name.mid(colon + 1)) != u"href") return true;
            const QString href = QString::fromUtf8(node.text().get()).trimmed();
            // A trailing slash marks a collection, which drops subfolders and the listed folder's
            // own entry.
            if (href.isEmpty() || href.endsWith(u'/')) return true;
            const QString decoded = QUrl::fromPercentEncoding(href.toUtf8());
            const QStringList parts = decoded.split(u'/', Qt::SkipEmptyParts);
            // An href may be a full address or a path; the last segment is the file name in both.
            // "/dav/profiles/a%20b.json" gives "a b.json".
            if (!parts.isEmpty()) out->append(parts.last());
            return true;
        }
    } walker;
    walker.out = &names;
    doc.traverse(walker);
    return names;
}

// Both address checks come before a client is chosen or the authorization header is built, so a
// refused address gets no request at all.
QCoro::Task<HttpResponse> WebDavRemote::open(QString method, QUrl url, HttpHeaders headers, QByteArray body) {
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        throw SyncRemoteException(QStringLiteral("WebDAV needs an http or https address."));
    // Credentials in clear text only inside this device or the local network.
    if (scheme == u"http" && !isLocalHost(url.host()))
        throw SyncRemoteException(QStringLiteral(
            "WebDAV over http is only allowed to this device or the local network. Use https."));
    HttpClientPtr client;
    if (const std::optional<SyncClients> given = m_clients ? m_clients() : std::nullopt)
        client = isLocalHost(url.host()) ? given->direct : given->metadata;
    // Reached when there is no source, when it has nothing to give, or when the client it gave is
    // null. The remote's own client is made at the first such request and kept until close().
    if (!client) {
        if (!m_client) m_client = co_await createAppHttpClient();
        client = m_client;
    }
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.totalTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout);
    request.context = RequestContext::background(BackgroundPriority::normal, QStringLiteral("webdav"));
    // Sent with the first request, without waiting for a 401. A missing password is sent as an
    // empty one ("user:"); without a user name there is no header.
    if (m_username)
        request.headers.set(
            QStringLiteral("authorization"),
            QStringLiteral("Basic ") +
                QString::fromLatin1(
                    (*m_username + u':' + m_password.value_or(QString())).toUtf8().toBase64()));
    co_return co_await client->send(std::move(request));
}

QCoro::Task<HttpFullResponse> WebDavRemote::send(QString method, QUrl url, HttpHeaders headers,
                                                 QByteArray body) {
    HttpFullResponse full;
    full.head = co_await open(std::move(method), std::move(url), std::move(headers), std::move(body));
    full.body = co_await readBody(full.head.body, kMaxBodyBytes);
    co_return full;
}

// Leaves the body in chunks, so that joining and decoding happen on the worker. The body is read
// before the caller sees the status, so an error page counts towards kMaxBodyBytes too.
QCoro::Task<WebDavRemote::Document> WebDavRemote::getDocument(QUrl url, HttpHeaders headers) {
    Document out;
    out.head = co_await open(QStringLiteral("GET"), std::move(url), std::move(headers), {});
    out.chunks = co_await readDocumentChunks(out.head.body, kMaxBodyBytes);
    co_return out;
}

QCoro::Task<RemoteRead> WebDavRemote::readWithRevision(QString path) {
    // An empty `known` sends no condition, so the server is asked for the whole document.
    co_return co_await readIfChanged(std::move(path), QString());
}

QCoro::Task<RemoteRead> WebDavRemote::readIfChanged(QString path, QString known) {
    HttpHeaders headers;
    if (!known.isEmpty()) headers.set(QStringLiteral("if-none-match"), known);
    Document r = co_await getDocument(uriFor(path), std::move(headers));
    const int code = r.head.statusCode;
    // A 304 has no text, and the revision stays absent too. Without a `known` it was not asked for
    // and falls through to the error below.
    if (code == 304 && !known.isEmpty()) co_return RemoteRead{.validator = known, .unchanged = true};
    if (code == 404) co_return RemoteRead{};
    if (code >= 300) throw SyncRemoteException(u"WebDAV read failed (" + status(code) + u")");
    const QString etag = r.head.headers.value(u"etag").value_or(QString()).trimmed();
    // A weak tag can't pass If-Match (Apache gives one in the second after a change): the text's
    // fingerprint stands in, checked again just before the write.
    const bool weak = etag.isEmpty() || etag.startsWith(u"W/");
    DecodedDocument decoded = co_await decodeDocumentBytes(std::move(r.chunks), weak);
    if (!decoded.text) throw ZelvError(kNotUtf8);
    QString text = std::move(*decoded.text);
    // The two values may differ in kind: a text of 1200 units with the tag W/"5" gets a revision
    // starting "1200-" but keeps W/"5" as its validator, since If-None-Match accepts weak tags.
    QString revision = weak ? std::move(decoded.fingerprint) : etag;
    // A server may ignore If-None-Match and answer 200 with the same tag; that counts as unchanged
    // too, this time with the text.
    const bool same = !known.isEmpty() && etag == known;
    co_return RemoteRead{.text = std::move(text),
                         .revision = std::move(revision),
                         .validator = etag.isEmpty() ? std::nullopt : std::optional<QString>(etag),
                         .unchanged = same};
}

QString WebDavRemote::identity() const {
    // Leaves out user info from the address, so a password written there doesn't get into the
    // name. The user name is added because two accounts may see different documents at one
    // address.
    return u"webdav " + uriFor(QString()).toString(QUrl::RemoveUserInfo) + u' ' +
           m_username.value_or(QString());
}

QCoro::Task<> WebDavRemote::makeCollections(const QString& path) {
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    // MKCOL makes one level and needs its parent, so the folders go from the top down. The last
    // segment is the document and is left out: "zelv/profiles/a.json" asks for "zelv", then
    // "zelv/profiles".
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + segments[i];
        const HttpFullResponse r = co_await send(QStringLiteral("MKCOL"), uriFor(prefix));
        const int code = r.head.statusCode;
        // 405 is the answer for a folder that already exists, the usual case after the first sync.
        if (code < 400 || code == 405) continue;
        throw SyncRemoteException(u"WebDAV could not create " + prefix + u" (" + status(code) + u")");
    }
}

QCoro::Task<bool> WebDavRemote::put(QString path, QString text, std::optional<QString> condition,
                                    bool noneMatch) {
    co_await makeCollections(path);
    HttpHeaders headers{{QStringLiteral("content-type"), QStringLiteral("application/json; charset=utf-8")}};
    if (noneMatch) {
        // "*" matches any existing document, so the PUT succeeds only while there is none.
        headers.set(QStringLiteral("if-none-match"), QStringLiteral("*"));
    } else if (condition && isFingerprint(*condition)) {
        // No tag the server can compare: compare the text now, then guard with the tag the
        // server gives at this moment when it is a strong one.
        Document now = co_await getDocument(uriFor(path));
        // The document read earlier is gone, which is a lost race and not an error.
        if (now.head.statusCode == 404) co_return false;
        if (now.head.statusCode >= 400)
            throw SyncRemoteException(u"WebDAV read failed (" + status(now.head.statusCode) + u")");
        const DecodedDocument current = co_await decodeDocumentBytes(std::move(now.chunks), true);
        if (!current.text) throw ZelvError(kNotUtf8);
        if (current.fingerprint != *condition) co_return false;
        const QString etag = now.head.headers.value(u"etag").value_or(QString()).trimmed();
        // This tag belongs to the text just compared, so a change between this GET and the PUT
        // makes the server refuse with 412.
        if (!etag.isEmpty() && !etag.startsWith(u"W/")) headers.set(QStringLiteral("if-match"), etag);
    } else if (condition) {
        headers.set(QStringLiteral("if-match"), quotedRevision(*condition));
    }
    const HttpFullResponse r = co_await send(QStringLiteral("PUT"), uriFor(path), headers, text.toUtf8());
    const int code = r.head.statusCode;
    const bool conditional = noneMatch || condition;
    // With a condition these answers mean that another writer won. An unconditional write has no
    // race to lose, so the same codes throw below.
    if (conditional && (code == 412 || code == 409)) co_return false;
    // Only a 2xx answer stored the document.
    if (code < 200 || code >= 300) throw SyncRemoteException(u"WebDAV write failed (" + status(code) + u")");
    co_return true;
}

QCoro::Task<> WebDavRemote::write(QString path, QString text) {
    // The result can be dropped: without a condition put() either returns true or throws.
    co_await put(std::move(path), std::move(text), std::nullopt, false);
}

QCoro::Task<bool> WebDavRemote::writeIfUnchanged(QString path, QString text,
                                                 std::optional<QString> expected) {
    // Read before the call, as `expected` is moved there and the order in which arguments are
    // evaluated isn't fixed.
    const bool noneMatch = !expected.has_value();
    co_return co_await put(std::move(path), std::move(text), std::move(expected), noneMatch);
}

QCoro::Task<QStringList> WebDavRemote::list(QString folder) {
    // Depth 1 asks for the folder and its direct members, not for the tree below.
    const HttpFullResponse r = co_await send(QStringLiteral("PROPFIND"), uriFor(folder),
                                             {{QStringLiteral("depth"), QStringLiteral("1")}});
    const int code = r.head.statusCode;
    if (code == 404) co_return QStringList{};
    if (code >= 400) throw SyncRemoteException(u"WebDAV list failed (" + status(code) + u")");
    co_return parseListing(r.body);
}

QCoro::Task<> WebDavRemote::probe(bool requireWrite) {
    Q_UNUSED(requireWrite);
    const QUrl base = uriFor(QString());
    // Depth 0 asks about the base address alone. A 404 fails here, unlike in list(), where a
    // missing folder is simply empty.
    const HttpFullResponse r =
        co_await send(QStringLiteral("PROPFIND"), base, {{QStringLiteral("depth"), QStringLiteral("0")}});
    const int code = r.head.statusCode;
    if (code == 401 || code == 403)
        throw SyncRemoteException(QStringLiteral("WebDAV rejected these credentials."));
    if (code >= 400)
        throw SyncRemoteException(u"WebDAV returned " + status(code) + u" for " +
                                  base.toString(QUrl::RemoveUserInfo));
}

void WebDavRemote::close() {
    // Closes just the client made in open(). After the reset a later request would make a new one.
    if (m_client) m_client->close();
    m_client.reset();
}

} // namespace zelv
