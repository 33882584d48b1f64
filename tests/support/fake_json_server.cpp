/*
 * Sends GET requests through one catch-all handler that logs the request, checks the key, then
 * tries the answers tied to a query parameter before the one tied to the path alone. The handler
 * runs on the server's threads and shares its tables with the setters and readers under one mutex,
 * so a change made by a test applies from the next request on. Because logging comes first,
 * requests that end in 401 or 404 are counted too.
 */
#include "fake_json_server.h"

namespace zelv::test {

FakeJsonServer::FakeJsonServer() {
    m_server.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto q = req.target.find('?');
        SeenRequest seen{req.path, q == std::string::npos ? std::string() : req.target.substr(q + 1), {}};
        for (const auto& [name, value] : req.params)
            seen.params.emplace(name, value);
        m_seen.push_back(seen);
        if (!m_key.empty() && seen.param(m_keyParam) != m_key) {
            res.status = 401;
            res.set_content(R"({"status_message":"Invalid API key"})", m_contentType);
            return;
        }
        // req.params is sorted by name, so if conditions on a=1 and b=2 both match, the a=1 answer
        // wins, whatever their order in the URL.
        for (const auto& [name, value] : req.params) {
            auto it = m_conditional.find(req.path + "?" + name + "=" + value);
            if (it != m_conditional.end()) {
                res.status = it->second.status;
                res.set_content(it->second.body, m_contentType);
                return;
            }
        }
        auto it = m_answers.find(req.path);
        if (it == m_answers.end()) {
            res.status = 404;
            res.set_content("{}", m_contentType);
            return;
        }
        res.status = it->second.status;
        res.set_content(it->second.body, m_contentType);
    });
    m_server.start();
}

FakeJsonServer::~FakeJsonServer() {
    // m_server is declared before the mutex and the tables, so it is destroyed after them;
    // stopping it here keeps handlers from touching members already gone.
    m_server.stop();
}

QString FakeJsonServer::baseUrl() const {
    QString url = m_server.url(QStringLiteral("/"));
    url.chop(1);
    return url;
}

void FakeJsonServer::set(const std::string& path, std::string json, int status) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = {std::move(json), status};
}

void FakeJsonServer::setWhen(const std::string& path, const std::string& param, const std::string& value,
                             std::string json, int status) {
    std::lock_guard lock(m_mutex);
    m_conditional[path + "?" + param + "=" + value] = {std::move(json), status};
}

void FakeJsonServer::requireKey(std::string param, std::string key) {
    std::lock_guard lock(m_mutex);
    m_keyParam = std::move(param);
    m_key = std::move(key);
}

void FakeJsonServer::setContentType(std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_contentType = std::move(contentType);
}

std::vector<FakeJsonServer::SeenRequest> FakeJsonServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

// A plain text prefix: "/tv" counts "/tv/5" and also "/tvshow".
int FakeJsonServer::count(const std::string& pathPrefix) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const SeenRequest& r : m_seen)
        n += r.path.rfind(pathPrefix, 0) == 0 ? 1 : 0;
    return n;
}

void FakeJsonServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

} // namespace zelv::test
