/*
 * Serves three GET routes: the player API, media paths and the playlist export. Each one takes the
 * mutex, counts and records the request, and only then checks credentials and picks an answer, so
 * refused requests show up in the counts too. The setters fill the maps under the same mutex, so a
 * running server picks up a change at its next request. Lists asked for by category are split on
 * first use and kept until setList() replaces the list.
 */
#include "fake_xtream_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace zelv::test {

namespace {

// The array elements of a list by their "category_id" text, split in one pass. Test data only:
// QJsonDocument's key order does not matter to the client. Not an array: no split.
std::optional<std::map<std::string, std::string>> splitByCategory(const std::string& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    // Text that does not parse gives a null document, which is not an array either.
    if (!doc.isArray()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("category_id"));
        // Ids sent as text and as numbers share a bucket: "7" and 7 both become "7". A row with no
        // id counts as 0 and lands in "0".
        const QString text = id.isString() ? id.toString() : QString::number(id.toInteger());
        std::string& bucket = out[text.toStdString()];
        // An empty bucket opens the array and later rows add a comma, so two rows give "[{…},{…}"
        // until the loop below closes it.
        bucket += bucket.empty() ? '[' : ',';
        bucket += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    for (auto& [id, bucket] : out)
        bucket += ']';
    return out;
}

} // namespace

FakeXtreamServer::FakeXtreamServer() {
    m_server.routes().Get("/player_api.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.has_param("action") ? req.get_param_value("action") : std::string();
        std::lock_guard lock(m_mutex);
        // The login request has no action and is counted under "".
        ++m_counts[action];
        ++m_total;
        m_seen.push_back({req.path, action, req.get_param_value("username"), req.get_param_value("password"),
                          req.get_param_value("stream_id")});
        // Failures come before the credential check, so a failing action gives its status to a
        // wrong login as well.
        if (auto it = m_failures.find(action); it != m_failures.end()) {
            res.status = it->second;
            res.set_content("{\"error\":\"failed\"}", m_contentType);
            return;
        }
        const bool loggedIn =
            req.get_param_value("username") == m_user && req.get_param_value("password") == m_password;
        if (!loggedIn) {
            // No status is set, so httplib sends 200: a client has to read the refusal from the
            // body, whatever action it asked for.
            res.set_content("{\"user_info\":{\"auth\":0}}", m_contentType);
            return;
        }
        if (action.empty()) {
            res.set_content(m_authAnswer, m_contentType);
            return;
        }
        if (action == "get_vod_info" || action == "get_series_info") {
            const bool vod = action == "get_vod_info";
            const auto& answers = vod ? m_vodInfo : m_seriesInfo;
            // An id without an answer of its own falls through to the list lookup below.
            if (auto found = answers.find(req.get_param_value(vod ? "vod_id" : "series_id"));
                found != answers.end()) {
                res.set_content(found->second, m_contentType);
                return;
            }
        }
        auto it = m_lists.find(action);
        std::string body = it == m_lists.end() ? std::string("[]") : it->second;
        if (req.has_param("category_id")) {
            // Split once per list: a filter per request, under the lock, held every other
            // request back for seconds on a 100,000-title list.
            auto split = m_byCategory.find(action);
            // The result is stored even when the list is not an array, so such a list is not
            // parsed again on each request.
            if (split == m_byCategory.end())
                split = m_byCategory.emplace(action, splitByCategory(body)).first;
            // A list that could not be split is sent whole; in a split list, a category without
            // rows gives "[]".
            if (split->second) {
                const auto bucket = split->second->find(req.get_param_value("category_id"));
                body = bucket == split->second->end() ? std::string("[]") : bucket->second;
            }
        }
        res.set_content(body, m_contentType);
    });
    // /<kind>/<user>/<password>/<id>.<ext>; httplib has decoded the path already.
    const auto media = [this](const httplib::Request& req, httplib::Response& res) {
        // "/movie/user/pass/42.mkv" gives "movie", "user", "pass" and "42"; the extension plays no
        // part in the lookup.
        const std::string kind = req.matches[1];
        const std::string user = req.matches[2];
        const std::string password = req.matches[3];
        const std::string id = req.matches[4];
        std::lock_guard lock(m_mutex);
        // Media requests add to the total and to their own counter but not to the per-action
        // counts, so requests() does not report them.
        ++m_total;
        ++m_mediaRequests;
        m_seen.push_back({req.path, std::string(), user, password, id});
        if (user != m_user || password != m_password) {
            res.status = 401;
            res.set_content("unauthorised", "text/plain");
            return;
        }
        auto it = m_media.find(kind + "/" + id);
        if (it == m_media.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(it->second.bytes, it->second.contentType);
    };
    // No group matches a slash, so a user name or password that contains one once decoded does not
    // fit this route. The id ends at the first dot.
    m_server.routes().Get(R"(/(series|movie)/([^/]+)/([^/]+)/([^/.]+)\.[^/]+)", media);
    m_server.routes().Get("/get.php", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        // Shares the map with the API actions, so a test reads this count with
        // requests("get.php").
        ++m_counts["get.php"];
        ++m_total;
        m_seen.push_back(
            {req.path, "get.php", req.get_param_value("username"), req.get_param_value("password"), {}});
        const bool loggedIn =
            req.get_param_value("username") == m_user && req.get_param_value("password") == m_password;
        if (!m_playlistExport || !loggedIn) {
            // Wrong credentials get 401 whether or not an export is set; 404 means the login was
            // right but there is no export.
            res.status = loggedIn ? 404 : 401;
            res.set_content("no playlist", "text/plain");
            return;
        }
        res.set_content(*m_playlistExport, "audio/x-mpegurl");
    });
    // Written without the lock, which holds only because the server has not started yet and no
    // handler can be reading it.
    m_authAnswer = "{\"user_info\":{\"auth\":1,\"status\":\"Active\"},\"server_info\":{}}";
    m_server.start();
}

void FakeXtreamServer::setPlaylistExport(std::string m3u) {
    std::lock_guard lock(m_mutex);
    // An empty text still counts as an export and is served; only a value never set leads to 404.
    m_playlistExport = std::move(m3u);
}

FakeXtreamServer::~FakeXtreamServer() {
    // Stopped before the members go: m_server is declared first and would otherwise outlive the
    // mutex and maps its handlers use.
    m_server.stop();
}

QString FakeXtreamServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
}

void FakeXtreamServer::setAccount(std::string username, std::string password) {
    std::lock_guard lock(m_mutex);
    m_user = std::move(username);
    m_password = std::move(password);
}

void FakeXtreamServer::setAuthAnswer(std::string json) {
    std::lock_guard lock(m_mutex);
    m_authAnswer = std::move(json);
}

void FakeXtreamServer::setList(const std::string& action, std::string json) {
    std::lock_guard lock(m_mutex);
    m_lists[action] = std::move(json);
    // Drops the split made from the old list; without this, requests with a category would keep
    // getting the old rows.
    m_byCategory.erase(action);
}

void FakeXtreamServer::failAction(const std::string& action, int status) {
    std::lock_guard lock(m_mutex);
    m_failures[action] = status;
}

void FakeXtreamServer::clearFailure(const std::string& action) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(action);
}

void FakeXtreamServer::setContentType(std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_contentType = std::move(contentType);
}

void FakeXtreamServer::setVodInfo(const std::string& vodId, std::string json) {
    std::lock_guard lock(m_mutex);
    m_vodInfo[vodId] = std::move(json);
}

void FakeXtreamServer::setSeriesInfo(const std::string& seriesId, std::string json) {
    std::lock_guard lock(m_mutex);
    m_seriesInfo[seriesId] = std::move(json);
}

void FakeXtreamServer::setMedia(const std::string& kind, const std::string& id, std::string bytes,
                                std::string contentType) {
    std::lock_guard lock(m_mutex);
    // The key has to match what the media route builds from the path, "movie/42" for instance, so
    // the id is given without an extension.
    m_media[kind + "/" + id] = Media{std::move(bytes), std::move(contentType)};
}

std::vector<FakeXtreamServer::SeenRequest> FakeXtreamServer::seenRequests() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

int FakeXtreamServer::mediaRequests() const {
    std::lock_guard lock(m_mutex);
    return m_mediaRequests;
}

int FakeXtreamServer::requests(const std::string& action) const {
    std::lock_guard lock(m_mutex);
    // find() rather than [], so asking about an action never seen gives 0 and adds no entry.
    auto it = m_counts.find(action);
    return it == m_counts.end() ? 0 : it->second;
}

int FakeXtreamServer::totalRequests() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

// Clears only what was observed; the account, answers, failures and split lists stay as they were
// set.
void FakeXtreamServer::resetCounts() {
    std::lock_guard lock(m_mutex);
    m_counts.clear();
    m_seen.clear();
    m_mediaRequests = 0;
    m_total = 0;
}

} // namespace zelv::test
