/*
 * Answers token and Drive requests from an in-memory map of entries keyed by id, through routes
 * the constructor installs. Handlers first record the request with note(); the Drive ones then let
 * authorized() compare its bearer with the single current access token, which the token route
 * issues. Uploads and created folders go through add(), as a test's own entries do, so at() and
 * children() see both alike. One mutex covers tokens, entries and records. note(), authorized()
 * and add() lock it themselves, so a handler may lock it only after calling them.
 */
#include "fake_google_drive.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

namespace zelv::test {

namespace {

constexpr const char* kFolderType = "application/vnd.google-apps.folder";

// Lowercase hex over the raw bytes, computed on demand, so the checksum cannot drift from the
// stored content.
std::string md5(const std::string& content) {
    return QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// One element of a list answer. Parent, version and checksum are left out; every entry that is not
// a folder is reported as JSON, whatever its content.
QJsonObject entryJson(const FakeGoogleDrive::File& f) {
    return QJsonObject{{QStringLiteral("id"), QString::fromStdString(f.id)},
                       {QStringLiteral("name"), QString::fromStdString(f.name)},
                       {QStringLiteral("createdTime"), QString::fromStdString(f.createdTime)},
                       {QStringLiteral("mimeType"),
                        f.folder ? QString::fromLatin1(kFolderType) : QStringLiteral("application/json")}};
}

std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A quoted value of the query language from `at` (just after the opening quote), unescaped;
// `at` ends after the closing quote.
std::string quoted(const std::string& q, size_t& at) {
    std::string out;
    while (at < q.size() && q[at] != '\'') {
        // A backslash is dropped and the character behind it taken literally, so an escaped quote
        // does not end the value: it\'s comes out as it's.
        if (q[at] == '\\' && at + 1 < q.size()) ++at;
        out.push_back(q[at++]);
    }
    ++at;
    return out;
}

// An unset optional means the query did not ask about that property, so the listing does not
// filter on it.
struct Query {
    std::string parent;
    std::optional<std::string> name;
    std::optional<bool> folder;
};

// Takes the clauses in one fixed order: parent, then name, then type. For 'root' in parents and
// name='a' the parent is root, the name is a and folder stays unset. Text that does not start with
// a quoted parent gives nullopt, which the list route answers with 400.
std::optional<Query> parseQuery(const std::string& q) {
    if (q.empty() || q[0] != '\'') return std::nullopt;
    Query out;
    size_t at = 1;
    out.parent = quoted(q, at);
    const std::string nameMark = " and name='";
    if (q.compare(at, std::string(" in parents").size(), " in parents") != 0) return std::nullopt;
    at += std::string(" in parents").size();
    if (q.compare(at, nameMark.size(), nameMark) == 0) {
        at += nameMark.size();
        out.name = quoted(q, at);
    }
    // Only the operator counts: = asks for folders and != for everything else, and the type behind
    // it is not read. The position need not advance, since nothing is parsed after this clause.
    if (q.compare(at, std::string(" and mimeType='").size(), " and mimeType='") == 0) out.folder = true;
    if (q.compare(at, std::string(" and mimeType!='").size(), " and mimeType!='") == 0) out.folder = false;
    return out;
}

} // namespace

// Installs the routes before the server starts, so the first request already finds them all.
FakeGoogleDrive::FakeGoogleDrive(std::string clientId, std::string clientSecret)
    : m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret)) {
    httplib::Server& s = m_server.routes();
    s.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        // Has to come before the lock below: note() takes the same mutex, which is not recursive.
        note(req);
        std::lock_guard lock(m_mutex);
        const std::string grant = req.get_param_value("grant_type");
        // Checked before the grant, so a request with wrong client credentials leaves the expected
        // code unspent.
        if (req.get_param_value("client_id") != m_clientId ||
            req.get_param_value("client_secret") != m_clientSecret) {
            res.status = 401;
            res.set_content(R"({"error":"invalid_client","error_description":"Unauthorized"})",
                            "application/json");
            return;
        }
        if (grant == "authorization_code") {
            // A missing parameter reads as an empty string, so without the empty check a request
            // with no code would match when none is expected. The verifier is only checked for its
            // length of 64.
            if (m_code.empty() || req.get_param_value("code") != m_code ||
                req.get_param_value("code_verifier").size() != 64) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant","error_description":"Bad Request"})",
                                "application/json");
                return;
            }
            // Spends the code: a second exchange with it gets invalid_grant until expectCode()
            // sets another.
            m_code.clear();
            ++m_exchanges;
            // Only one access token is kept, so issuing access-2 makes access-1 stop working at
            // once.
            m_accessToken = "access-" + std::to_string(++m_tokenSerial);
            res.set_content(json({{QStringLiteral("access_token"), QString::fromStdString(m_accessToken)},
                                  {QStringLiteral("refresh_token"), QString::fromStdString(m_refreshToken)},
                                  {QStringLiteral("expires_in"), 3599}}),
                            "application/json");
            return;
        }
        // The refresh token stays the same and is not sent again, so the client has to keep the
        // one from the code exchange.
        if (grant == "refresh_token" && req.get_param_value("refresh_token") == m_refreshToken) {
            ++m_refreshes;
            m_accessToken = "access-" + std::to_string(++m_tokenSerial);
            res.set_content(json({{QStringLiteral("access_token"), QString::fromStdString(m_accessToken)},
                                  {QStringLiteral("expires_in"), 3599}}),
                            "application/json");
            return;
        }
        res.status = 400;
        res.set_content(R"({"error":"invalid_grant"})", "application/json");
    });
    s.Get("/drive/v3/about", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        res.set_content(R"({"user":{"displayName":"Alice"}})", "application/json");
    });
    s.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        // A request without q parses as an empty query and is refused too; there is no listing of
        // everything.
        const std::optional<Query> q = parseQuery(req.get_param_value("q"));
        if (!q) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(m_mutex);
        QJsonArray files;
        // The order is that of the ids as text, so id10 comes before id2; a client cannot take the
        // first entry for the oldest.
        for (const auto& [id, f] : m_files) {
            if (f.parent != q->parent) continue;
            if (q->name && f.name != *q->name) continue;
            if (q->folder && f.folder != *q->folder) continue;
            files.append(entryJson(f));
        }
        res.set_content(json({{QStringLiteral("files"), files}}), "application/json");
    });
    s.Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        File f;
        f.name = o.value(QLatin1String("name")).toString().toStdString();
        // With no parents given this is an empty string, not root, so at() will not find the
        // entry.
        f.parent = o.value(QLatin1String("parents")).toArray().at(0).toString().toStdString();
        f.folder = o.value(QLatin1String("mimeType")).toString() == QLatin1String(kFolderType);
        // Called without holding the mutex, as add() locks it. An equal name under the same parent
        // makes a second entry, as nothing here looks for an existing one.
        const std::string id = add(f);
        res.set_content(json({{QStringLiteral("id"), QString::fromStdString(id)}}), "application/json");
    });
    // The pattern needs an id after the slash, so it does not compete with the list route. The
    // same address gives the content with alt=media and otherwise just checksum and version.
    s.Get(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(req.matches[1]);
        if (it == m_files.end()) {
            res.status = 404;
            return;
        }
        if (req.get_param_value("alt") == "media") {
            res.set_content(it->second.content, "application/json");
            return;
        }
        res.set_content(
            json({{QStringLiteral("md5Checksum"), QString::fromStdString(md5(it->second.content))},
                  {QStringLiteral("version"), QString::number(it->second.version)}}),
            "application/json");
    });
    s.Post("/upload/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        const std::string type = req.get_header_value("Content-Type");
        const size_t mark = type.find("boundary=");
        if (req.get_param_value("uploadType") != "multipart" || mark == std::string::npos) {
            res.status = 400;
            return;
        }
        // 9 is the length of "boundary=". The rest of the header is taken as the boundary, so it
        // has to be the last parameter and unquoted.
        const std::string delimiter = "--" + type.substr(mark + 9);
        std::vector<std::string> parts;
        size_t at = req.body.find(delimiter);
        while (at != std::string::npos) {
            at += delimiter.size();
            // Two dashes straight after a delimiter mark the closing one, which no part follows.
            if (req.body.compare(at, 2, "--") == 0) break;
            const size_t next = req.body.find(delimiter, at);
            if (next == std::string::npos) break;
            std::string part = req.body.substr(at, next - at);
            // The blank line ends the part's own headers; 4 skips its two line breaks. A part
            // without one counts as empty but is still a part.
            const size_t bodyAt = part.find("\r\n\r\n");
            part = bodyAt == std::string::npos ? std::string() : part.substr(bodyAt + 4);
            // The line break before the next delimiter belongs to the delimiter. Left in, it would
            // add two bytes to the content and change its MD5.
            if (part.size() >= 2 && part.compare(part.size() - 2, 2, "\r\n") == 0)
                part.resize(part.size() - 2);
            parts.push_back(part);
            at = next;
        }
        // Exactly two are accepted: the metadata as JSON first, then the content.
        if (parts.size() != 2) {
            res.status = 400;
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(parts[0])).object();
        File f;
        f.name = o.value(QLatin1String("name")).toString().toStdString();
        f.parent = o.value(QLatin1String("parents")).toArray().at(0).toString().toStdString();
        f.content = parts[1];
        const std::string id = add(f);
        res.set_content(json({{QStringLiteral("id"), QString::fromStdString(id)}}), "application/json");
    });
    s.Patch(R"(/upload/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        note(req);
        if (!authorized(req, res)) return;
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(req.matches[1]);
        if (it == m_files.end()) {
            res.status = 404;
            return;
        }
        // The whole body becomes the content; id, name, parent and creation time stay.
        it->second.content = req.body;
        // Rises even when the bytes are the same, so a rewrite shows in the version where the MD5
        // would not change.
        ++it->second.version;
        res.set_content(json({{QStringLiteral("id"), QString::fromStdString(it->first)}}),
                        "application/json");
    });
    m_server.start();
}

// Stops the server explicitly because m_server is the first member and so destroyed last, after
// the mutex and maps its handlers use.
FakeGoogleDrive::~FakeGoogleDrive() {
    m_server.stop();
}

QString FakeGoogleDrive::apiBase() const {
    return m_server.url(QString());
}

QString FakeGoogleDrive::tokenEndpoint() const {
    return m_server.url(QStringLiteral("/token"));
}

QString FakeGoogleDrive::authorizeEndpoint() const {
    return m_server.url(QStringLiteral("/o/oauth2/v2/auth"));
}

// Replaces a code still waiting; an empty one makes the exchange refuse every code.
void FakeGoogleDrive::expectCode(std::string code) {
    std::lock_guard lock(m_mutex);
    m_code = std::move(code);
}

// The new value was never handed out, so no client holds it. The refresh token is untouched and
// still gets the next access token.
void FakeGoogleDrive::expireAccessToken() {
    std::lock_guard lock(m_mutex);
    m_accessToken = "expired-" + std::to_string(m_tokenSerial);
}

int FakeGoogleDrive::refreshes() const {
    std::lock_guard lock(m_mutex);
    return m_refreshes;
}

int FakeGoogleDrive::exchanges() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

// An id that already exists replaces its entry. Missing ids and creation times are filled in from
// one serial.
std::string FakeGoogleDrive::add(File file) {
    std::lock_guard lock(m_mutex);
    if (file.id.empty()) file.id = "id" + std::to_string(++m_idSerial);
    // The serial becomes minutes and seconds: 61 gives 00:01:01, so generated entries age in the
    // order they were added, up to 3599. An entry with its own id does not advance the serial and
    // shares the time of the last generated one.
    if (file.createdTime.empty()) {
        char text[40];
        std::snprintf(text, sizeof text, "2025-01-01T00:%02d:%02d.000Z", (m_idSerial / 60) % 60,
                      m_idSerial % 60);
        file.createdTime = text;
    }
    // Copied first, because the entry is moved into the map on the next line and the id is still
    // needed.
    const std::string id = file.id;
    m_files[id] = std::move(file);
    return id;
}

// Walks down one name at a time: for a/b it finds a under root, then b under the id of a. An empty
// path or a trailing slash looks for an entry with an empty name.
std::optional<FakeGoogleDrive::File> FakeGoogleDrive::at(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    std::string parent = "root";
    std::optional<File> found;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string name =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Forgets the previous level; otherwise a missing child would return its parent, and an
        // older parent would win the comparison of creation times. Those compare as text, which
        // orders them by time while they share one format. On a tie the id that sorts first stays.
        found.reset();
        for (const auto& [id, f] : m_files)
            if (f.parent == parent && f.name == name && (!found || f.createdTime < found->createdTime))
                found = f;
        if (!found) return std::nullopt;
        parent = found->id;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return found;
}

// Direct children only, in the order of their ids as text.
std::vector<FakeGoogleDrive::File> FakeGoogleDrive::children(const std::string& parentId) const {
    std::lock_guard lock(m_mutex);
    std::vector<File> out;
    for (const auto& [id, f] : m_files)
        if (f.parent == parentId) out.push_back(f);
    return out;
}

std::vector<FakeGoogleDrive::Seen> FakeGoogleDrive::requests() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

// Matches by prefix, so /drive/v3/files also counts requests for single entries below it, but not
// those under /upload.
int FakeGoogleDrive::count(const std::string& method, const std::string& pathPrefix) const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) {
        return s.method == method && s.path.compare(0, pathPrefix.size(), pathPrefix) == 0;
    }));
}

// On false the 401 is already written and the handler just returns. Before the first exchange
// there is no token, and the empty check refuses even a bare "Bearer ".
bool FakeGoogleDrive::authorized(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m_mutex);
    if (!m_accessToken.empty() && req.get_header_value("Authorization") == "Bearer " + m_accessToken)
        return true;
    res.status = 401;
    res.set_content(R"({"error":{"code":401}})", "application/json");
    return false;
}

// Runs ahead of the checks, so refused requests are recorded as well, with the bearer they sent.
void FakeGoogleDrive::note(const httplib::Request& req) {
    std::lock_guard lock(m_mutex);
    m_seen.push_back(
        Seen{req.method, req.path, req.get_param_value("q"), req.get_header_value("Authorization")});
}

} // namespace zelv::test
