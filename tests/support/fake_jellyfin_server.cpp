/*
 * Sends every GET, POST and DELETE through handle(), which records the request and then picks the
 * answer from what the test has set up. Signing in issues a token per device id, and everything
 * else needs one of those tokens before files and canned replies are looked up. A reply can be
 * held until release() names its event; the destructor frees those still held. One mutex guards
 * all of this state, and handle() keeps it while signIn() runs.
 */
#include "fake_jellyfin_server.h"

#include "base/json.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zelv::test {

namespace {

// The value of one pair of a "MediaBrowser Key="value", …" header.
std::string pairOf(const std::string& header, const std::string& key) {
    // A missing key or an unclosed quote gives an empty string.
    const std::string needle = key + "=\"";
    size_t at = header.find(needle);
    // The key must follow a space, a comma or the start of the header. Without this a search for
    // Id would stop inside DeviceId="…".
    while (at != std::string::npos && at > 0 && header[at - 1] != ' ' && header[at - 1] != ',')
        at = header.find(needle, at + 1);
    if (at == std::string::npos) return {};
    const size_t from = at + needle.size();
    const size_t to = header.find('"', from);
    return to == std::string::npos ? std::string() : header.substr(from, to - from);
}

// The result brings its own quotes, so signIn() can place it directly behind a colon.
std::string jsonString(const std::string& text) {
    JsonWriter w;
    w.value(std::string_view(text));
    return w.take();
}

} // namespace

// The handler is installed for each method before the start; a later test setup changes data only,
// not routes on the server.
FakeJellyfinServer::FakeJellyfinServer(bool emby, std::string host) : m_emby(emby), m_host(std::move(host)) {
    if (emby) m_serverName = "Fake Emby";
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    m_server.routes().Get(".*", handler);
    m_server.routes().Post(".*", handler);
    m_server.routes().Delete(".*", handler);
    m_server.start(m_host);
}

FakeJellyfinServer::~FakeJellyfinServer() {
    {
        // Set under the mutex so that a handler between testing its condition and going to sleep
        // cannot miss it. The lock ends before stop(), because the woken handlers need the mutex
        // to finish.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    m_server.stop();
}

QString FakeJellyfinServer::baseUrl() const {
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(m_host)).arg(m_server.port());
}

// An existing name gets the new password and id; tokens already issued keep working.
void FakeJellyfinServer::addUser(const std::string& name, const std::string& password,
                                 const std::string& userId) {
    std::lock_guard lock(m_mutex);
    m_users[name] = {password, userId};
}

// Applies to tokens issued from now on; the number behind the prefix keeps counting.
void FakeJellyfinServer::setTokenPrefix(std::string prefix) {
    std::lock_guard lock(m_mutex);
    m_tokenPrefix = std::move(prefix);
}

// With an empty name the sign-in answer leaves out ServerName altogether.
void FakeJellyfinServer::setServerName(std::string name) {
    std::lock_guard lock(m_mutex);
    m_serverName = std::move(name);
}

void FakeJellyfinServer::answerOnlyPeersWithin(std::string prefix) {
    std::lock_guard lock(m_mutex);
    m_peerPrefix = std::move(prefix);
}

std::vector<std::string> FakeJellyfinServer::liveTokens() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [device, token] : m_tokenByDevice)
        out.push_back(token);
    return out;
}

// Keeps the routes of one method and path ordered for handle(), which takes the first that fits:
// those with a query text first, in the order added, and the one without, at most one, last.
// Setting the same query text again replaces its reply.
void FakeJellyfinServer::answer(const std::string& method, const std::string& path, Reply reply,
                                const std::string& queryHas) {
    std::lock_guard lock(m_mutex);
    std::vector<Route>& routes = m_routes[method + ' ' + path];
    if (queryHas.empty()) {
        std::erase_if(routes, [](const Route& r) { return r.queryHas.empty(); });
        routes.push_back({queryHas, std::move(reply)});
    } else {
        std::erase_if(routes, [&](const Route& r) { return r.queryHas == queryHas; });
        // Goes in front of the general route, which fits any query and would hide whatever came
        // after it. With no general route this appends.
        routes.insert(
            std::find_if(routes.begin(), routes.end(), [](const Route& r) { return r.queryHas.empty(); }),
            {queryHas, std::move(reply)});
    }
}

// Read as binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string FakeJellyfinServer::fixture(const std::string& name) {
    std::ifstream in(std::string(ZELV_TEST_FIXTURES_DIR) + "/jellyfin/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers any handled method on that path and goes before a reply set with answer().
void FakeJellyfinServer::serveFile(const std::string& path, std::string bytes, std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_files[path] = {std::move(bytes), std::move(contentType)};
}

// An event stays released, so a request that arrives later does not wait for it either. All
// waiters are woken because each may be waiting for a different event.
void FakeJellyfinServer::release(const std::string& event) {
    {
        std::lock_guard lock(m_mutex);
        m_releasedEvents.push_back(event);
    }
    m_released.notify_all();
}

std::vector<FakeJellyfinServer::Seen> FakeJellyfinServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<FakeJellyfinServer::Seen> FakeJellyfinServer::seen(const std::string& method,
                                                               const std::string& path) const {
    std::vector<Seen> out;
    // Filters a copy; the other overload locks the mutex, so this one must not hold it.
    for (const Seen& s : seen())
        if (s.method == method && s.path == path) out.push_back(s);
    return out;
}

void FakeJellyfinServer::clearSeen() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

// Expects the caller to hold m_mutex, as it reads the users and changes the tokens.
void FakeJellyfinServer::signIn(const httplib::Request& req, const Seen& s, httplib::Response& res) {
    std::string name, password;
    bool hasPassword = false;
    if (std::optional<JsonDocument> doc = JsonDocument::tryParse(req.body); doc && doc->root().isObject()) {
        const JsonObject body = doc->root().toObject();
        name = body.value("Username").toString().toStdString();
        // Tells an empty password from a missing one: "Pw":"" signs in a user whose password is
        // empty, while a body without Pw gets 401.
        hasPassword = body.value("Pw").isString();
        password = body.value("Pw").toString().toStdString();
    }
    const auto user = m_users.find(name);
    if (!hasPassword || user == m_users.end() || user->second.password != password) {
        res.status = 401;
        res.set_content("Error processing request.", "text/plain");
        return;
    }
    // One session per device: the earlier token of this device id stops working.
    const std::string token = m_tokenPrefix + std::to_string(++m_issued);
    // Requests that name no device share the entry of the empty id.
    m_tokenByDevice[s.deviceId] = token;
    std::string json = "{\"User\":{\"Id\":" + jsonString(user->second.id) + ",\"Name\":" + jsonString(name) +
                       "},\"AccessToken\":" + jsonString(token);
    if (!m_serverName.empty()) json += ",\"ServerName\":" + jsonString(m_serverName);
    json += ",\"ServerId\":\"fake\"}";
    res.set_content(json, "application/json; charset=utf-8");
}

// The order decides the answer: record, peer address, sign-in, token, files, replies, and 404 for
// the rest. Refused requests are therefore recorded too.
void FakeJellyfinServer::handle(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    // Kept as sent, still percent-encoded, so the query text given to answer() has to be in that
    // form; params holds the decoded values.
    if (const size_t q = req.target.find('?'); q != std::string::npos) s.query = req.target.substr(q + 1);
    s.authorization = req.get_header_value("X-Emby-Authorization");
    s.deviceId = pairOf(s.authorization, "DeviceId");
    s.token = req.get_header_value("X-Emby-Token");
    // The header wins; the parameter counts only without it.
    if (s.token.empty() && req.has_param("api_key")) s.token = req.get_param_value("api_key");
    s.body = req.body;
    for (const auto& [k, v] : req.params)
        s.params[k] = v;
    s.peer = req.remote_addr;
    // A unique_lock, since files release it early and a held reply waits on it.
    std::unique_lock lock(m_mutex);
    m_seen.push_back(s);
    if (!m_peerPrefix.empty() && s.peer.rfind(m_peerPrefix, 0) != 0) {
        res.status = 403;
        res.set_content("Forbidden", "text/plain");
        return;
    }
    if (req.method == "POST" && req.path == "/Users/AuthenticateByName") {
        signIn(req, s, res);
        return;
    }
    // A token of any device is accepted; it is not compared with the device id of this request.
    const bool valid = std::any_of(m_tokenByDevice.begin(), m_tokenByDevice.end(),
                                   [&](const auto& entry) { return entry.second == s.token; });
    if (s.token.empty() || !valid) {
        res.status = 401;
        res.set_content("Access token is invalid or expired.", "text/plain");
        return;
    }
    if (auto f = m_files.find(req.path); f != m_files.end()) {
        // Copied while locked, so serveFile() may replace the entry while the answer is being
        // filled in.
        const std::string bytes = f->second.first;
        const std::string type = f->second.second;
        lock.unlock();
        res.set_content(bytes, type);
        return;
    }
    std::optional<Reply> reply;
    if (auto it = m_routes.find(req.method + ' ' + req.path); it != m_routes.end()) {
        for (const Route& r : it->second) {
            if (!r.queryHas.empty() && s.query.find(r.queryHas) == std::string::npos) continue;
            // A copy, because the wait below gives up the mutex and answer() may change the routes
            // meanwhile.
            reply = r.reply;
            break;
        }
    }
    if (!reply) {
        res.status = 404;
        res.set_content("{}", "application/json");
        return;
    }
    if (!reply->holdUntil.empty()) {
        // Waiting releases the mutex, so other requests and release() go on. The token is not
        // checked again afterwards: a sign-in on the same device meanwhile does not turn this
        // answer into a 401.
        m_released.wait(lock, [&] {
            return m_stopping || std::find(m_releasedEvents.begin(), m_releasedEvents.end(),
                                           reply->holdUntil) != m_releasedEvents.end();
        });
    }
    res.status = reply->status;
    res.set_content(reply->body, reply->contentType);
}

} // namespace zelv::test
