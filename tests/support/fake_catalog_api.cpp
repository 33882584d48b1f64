/*
 * Serves canned catalogue answers over HTTP and logs what was asked. One catch-all GET route leads
 * to answer(), which logs the request, then looks for a failure, a raw body and the body set for
 * that endpoint, in this order, and ends in a 404. The setters fill the maps from the test's
 * thread while answer() reads them on the server's threads, so both hold m_mutex.
 */
#include "fake_catalog_api.h"

namespace zelv::test {

namespace {

// A header that is missing and one sent empty both come out as "".
std::string headerOf(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

} // namespace

FakeCatalogApi::FakeCatalogApi() {
    // The route is added before start(), so the first request already finds it.
    m_server.routes().Get(".*",
                          [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    m_server.start();
}

FakeCatalogApi::~FakeCatalogApi() {
    // Stopped here, while the maps and the mutex still exist. m_server is the first member and so
    // is destroyed last, after the data its handler uses.
    m_server.stop();
}

QString FakeCatalogApi::rootUrl() const {
    return m_server.url(QStringLiteral("/api/catalog"));
}

QString FakeCatalogApi::url(const QString& path) const {
    return m_server.url(path);
}

void FakeCatalogApi::setRoot(std::string json) {
    std::lock_guard lock(m_mutex);
    m_root = std::move(json);
}

void FakeCatalogApi::setBrowsePage(int page, std::string json) {
    std::lock_guard lock(m_mutex);
    m_browse[page] = std::move(json);
}

void FakeCatalogApi::setSearch(std::string json) {
    std::lock_guard lock(m_mutex);
    m_search = std::move(json);
}

void FakeCatalogApi::setItem(const std::string& id, std::string json) {
    std::lock_guard lock(m_mutex);
    m_items[id] = std::move(json);
}

void FakeCatalogApi::setEpisodes(const std::string& id, const std::string& query, std::string json) {
    std::lock_guard lock(m_mutex);
    m_episodes[id][query] = std::move(json);
}

// Wins over everything else set for the path, and what was set comes back after clearFailure(). A
// second call for the same path replaces the first.
void FakeCatalogApi::fail(const std::string& path, int status, std::string body, std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_failures[path] = {status, std::move(body), std::move(contentType)};
}

void FakeCatalogApi::clearFailure(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(path);
}

void FakeCatalogApi::setRaw(const std::string& path, std::string body, std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_raw[path] = {std::move(body), std::move(contentType)};
}

std::vector<FakeCatalogApi::Request> FakeCatalogApi::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<FakeCatalogApi::Request> FakeCatalogApi::requestsTo(const std::string& path) const {
    std::vector<Request> out;
    // requests() takes the lock and returns a copy. Locking here as well would deadlock, as
    // std::mutex is not recursive.
    for (const Request& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeCatalogApi::answer(const httplib::Request& req, httplib::Response& res) {
    // Taken from the raw target, so escapes stay as sent: "/api/items/7/episodes?resolve=1" gives
    // "resolve=1". Queries given to setEpisodes() must be spelled the same way, parameter order
    // included.
    std::string query;
    const size_t mark = req.target.find('?');
    if (mark != std::string::npos) query = req.target.substr(mark + 1);
    std::lock_guard lock(m_mutex);
    // Logged before any answer is chosen, so failed and unknown paths show up in requests() too.
    m_requests.push_back({req.path, query, headerOf(req, "Authorization"), headerOf(req, "X-ZELV-Platform"),
                          headerOf(req, "Referer"), headerOf(req, "Cookie")});
    if (auto f = m_failures.find(req.path); f != m_failures.end()) {
        res.status = f->second.status;
        res.set_content(f->second.body, f->second.contentType);
        return;
    }
    if (auto r = m_raw.find(req.path); r != m_raw.end()) {
        res.set_content(r->second.body, r->second.contentType);
        return;
    }
    auto json = [&](const std::string& body) { res.set_content(body, "application/json"); };
    if (req.path == "/api/catalog" && !m_root.empty()) return json(m_root);
    if (req.path == "/api/browse") {
        // No page parameter means page 1. A page with no body set answers an empty list with
        // status 200, not a 404, so a client that pages on meets an ordinary end.
        const int page = req.has_param("page") ? std::atoi(req.get_param_value("page").c_str()) : 1;
        if (auto p = m_browse.find(page); p != m_browse.end()) return json(p->second);
        return json(R"({"items":[]})");
    }
    if (req.path == "/api/search" && !m_search.empty()) return json(m_search);
    const std::string items = "/api/items/";
    if (req.path.rfind(items, 0) == 0) {
        std::string rest = req.path.substr(items.size());
        const std::string suffix = "/episodes";
        // "7/episodes" has 10 characters against the 9 of the suffix and gives the id "7". The
        // strict comparison keeps an empty id out of this branch.
        if (rest.size() > suffix.size() &&
            rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string id = rest.substr(0, rest.size() - suffix.size());
            if (auto e = m_episodes.find(id); e != m_episodes.end()) {
                // For "resolve=1&page=2" the exact query is tried first, then the "resolve"
                // answer, then "*". With "resolve=0" the second step is skipped. An id with none
                // of these falls through to the 404.
                if (auto q = e->second.find(query); q != e->second.end()) return json(q->second);
                if (auto r = e->second.find("resolve");
                    r != e->second.end() && req.has_param("resolve") && req.get_param_value("resolve") == "1")
                    return json(r->second);
                if (auto any = e->second.find("*"); any != e->second.end()) return json(any->second);
            }
        } else if (auto it = m_items.find(rest); it != m_items.end()) {
            return json(it->second);
        }
    }
    res.status = 404;
    res.set_content(R"({"error":"not found"})", "application/json");
}

} // namespace zelv::test
