/*
 * Passes GET and POST requests to handle(), which records them, checks the path, and then either
 * issues a token or demands the current one before it picks an answer by action. The setters store
 * JSON text that is sent as given inside a "js" object. Handlers, setters and counters share one
 * mutex, held for the whole of handle(), so requests are answered one at a time.
 */
#include "fake_stalker_server.h"

namespace zelv::test {

FakeStalkerServer::FakeStalkerServer(std::string apiPath) : m_apiPath(std::move(apiPath)) {
    m_server.routes().Get(
        ".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, false); });
    m_server.routes().Post(
        ".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, true); });
    m_server.start();
}

FakeStalkerServer::~FakeStalkerServer() {
    m_server.stop();
}

QString FakeStalkerServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()) + path;
}

void FakeStalkerServer::handle(const httplib::Request& req, httplib::Response& res, bool post) {
    std::lock_guard lock(m_mutex);
    const std::string action = req.get_param_value("action");
    const std::string type = req.get_param_value("type");
    // Counted before any check, so requests() and handshakes() include those answered with 404,
    // 429 or a refusal. A request without an action is counted under the empty name.
    ++m_counts[action];
    if (post) ++m_posts;
    // Values are merged into those of earlier requests, not replaced as a set: a parameter or
    // header that a later request leaves out keeps its earlier value.
    for (const auto& [k, v] : req.params)
        m_lastParams[action][k] = v;
    for (const auto& [k, v] : req.headers)
        m_lastHeaders[action][k] = v;
    if (action == "handshake") ++m_handshakes;
    if (req.path != m_apiPath) {
        res.status = 404;
        return;
    }
    // Puts the text in unescaped, so it must be valid JSON: "[]" is sent as {"js":[]}.
    auto answer = [&](const std::string& js) { res.set_content("{\"js\":" + js + "}", "application/json"); };
    if (action == "handshake") {
        if (m_rateLimited) {
            res.status = 429;
            return;
        }
        // The first handshake gives "tok1" and the second "tok2", after which "Bearer tok1" is
        // refused. A handshake answered 429 returns earlier and leaves the current token valid.
        m_token = "tok" + std::to_string(++m_tokenSerial);
        answer("{\"token\":\"" + m_token + "\"}");
        return;
    }
    // Before the first handshake m_token is empty and the text to match would be just "Bearer ",
    // so that case is refused separately. The refusal keeps status 200 with a text body, so a
    // client has to recognise it by the body.
    if (req.get_header_value("Authorization") != "Bearer " + m_token || m_token.empty()) {
        res.set_content("Authorization failed.", "text/html");
        return;
    }
    // Reached only with a valid token, so other requests do not use up the count. After
    // refuse("get_genres", 2) two requests are refused and the third is answered, all with the
    // same token.
    if (auto it = m_refusals.find(action); it != m_refusals.end() && it->second > 0) {
        --it->second;
        res.set_content("Authorization failed.", "text/html");
        return;
    }
    if (action == "get_profile") return answer("{\"id\":1}");
    if (action == "get_genres") return answer(m_genres);
    if (action == "get_all_channels") return answer(m_channels);
    // An unset type must give "[]"; an empty string here would send {"js":}, which is not JSON.
    if (action == "get_categories") return answer(m_categories.count(type) ? m_categories[type] : "[]");
    if (action == "create_link") return answer("{\"cmd\":\"" + m_link + "\"}");
    if (action == "get_ordered_list") {
        // A request with movie_id gets the seasons whatever its type, category or page, and
        // failPage() does not affect it.
        if (req.has_param("movie_id")) return answer(m_seasons);
        const std::string category = req.get_param_value("category");
        // A missing or non-numeric p becomes 0 and so gets the empty list below.
        const int page = std::atoi(req.get_param_value("p").c_str());
        if (m_failedPages.count({type, category, page})) {
            res.status = 500;
            return;
        }
        // Pages count from 1: with three set, p=3 reads index 2 and p=4 gets the empty list. A
        // pair that was not set counts as having no pages.
        const auto& pages = m_pages[{type, category}];
        if (page < 1 || page > int(pages.size())) return answer("{\"data\":[]}");
        return answer(pages[size_t(page - 1)]);
    }
    // Other actions with a valid token succeed with an empty object.
    answer("{}");
}

void FakeStalkerServer::setGenres(std::string jsJson) {
    std::lock_guard lock(m_mutex);
    m_genres = std::move(jsJson);
}
void FakeStalkerServer::setChannels(std::string jsJson) {
    std::lock_guard lock(m_mutex);
    m_channels = std::move(jsJson);
}
void FakeStalkerServer::setCategories(const std::string& type, std::string jsJson) {
    std::lock_guard lock(m_mutex);
    m_categories[type] = std::move(jsJson);
}
void FakeStalkerServer::setPages(const std::string& type, const std::string& category,
                                 std::vector<std::string> pageJs) {
    std::lock_guard lock(m_mutex);
    m_pages[{type, category}] = std::move(pageJs);
}
// The mark stays for the life of the server, and setPages() does not clear it.
void FakeStalkerServer::failPage(const std::string& type, const std::string& category, int page) {
    std::lock_guard lock(m_mutex);
    m_failedPages[{type, category, page}] = true;
}
// The command is placed between quotes as it is, so quotes and backslashes in it must already be
// escaped for JSON.
void FakeStalkerServer::setLinkCommand(std::string cmd) {
    std::lock_guard lock(m_mutex);
    m_link = std::move(cmd);
}
void FakeStalkerServer::setSeriesSeasons(std::string jsJson) {
    std::lock_guard lock(m_mutex);
    m_seasons = std::move(jsJson);
}
void FakeStalkerServer::setRateLimited(bool on) {
    std::lock_guard lock(m_mutex);
    m_rateLimited = on;
}
// Replaces what is left of an earlier count; 0 ends the refusals.
void FakeStalkerServer::refuse(const std::string& action, int n) {
    std::lock_guard lock(m_mutex);
    m_refusals[action] = n;
}
int FakeStalkerServer::handshakes() const {
    std::lock_guard lock(m_mutex);
    return m_handshakes;
}
int FakeStalkerServer::requests(const std::string& action) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(action);
    return it == m_counts.end() ? 0 : it->second;
}
int FakeStalkerServer::postRequests() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
}
// An action not seen, a name not seen and a value sent empty all give "".
std::string FakeStalkerServer::lastParam(const std::string& action, const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto a = m_lastParams.find(action);
    if (a == m_lastParams.end()) return {};
    auto v = a->second.find(name);
    return v == a->second.end() ? std::string() : v->second;
}
// Names are compared with case here, unlike in HTTP, so ask for the header as the client spelled
// it.
std::string FakeStalkerServer::lastHeader(const std::string& action, const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto a = m_lastHeaders.find(action);
    if (a == m_lastHeaders.end()) return {};
    auto v = a->second.find(name);
    return v == a->second.end() ? std::string() : v->second;
}

} // namespace zelv::test
