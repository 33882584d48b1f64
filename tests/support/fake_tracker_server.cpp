/*
 * Sends every GET and POST to one handler, which records the request and then picks an answer from
 * three maps: first a script, then an answer tied to a query parameter, then a plain one. The
 * setters and the handler build the same text keys, such as "GET /a?x=1", so a change to a key's
 * format has to be made on both sides. One mutex guards the maps and the record, and the handler
 * holds it until the answer is chosen.
 */
#include "fake_tracker_server.h"

#include <algorithm>
#include <cctype>

namespace zelv::test {

namespace {

std::string lower(std::string s) {
    // std::tolower() needs a value in the unsigned char range; a plain char above 127 could reach
    // it as a negative number.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// An absent parameter and one sent empty both give an empty string. Names are compared with their
// case.
std::string FakeTrackerServer::SeenRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string FakeTrackerServer::SeenRequest::header(const std::string& name) const {
    // answer() stored the names in lower case, so the name asked for is folded too: "Content-Type"
    // finds "content-type".
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

// Tells an absent header from an empty one, which header() cannot.
bool FakeTrackerServer::SeenRequest::hasHeader(const std::string& name) const {
    return headers.count(lower(name)) > 0;
}

FakeTrackerServer::FakeTrackerServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    // The pattern takes any path, so a request with no answer set still reaches answer() and is
    // recorded.
    m_server.routes().Get(".*", handler);
    m_server.routes().Post(".*", handler);
    m_server.start();
}

FakeTrackerServer::~FakeTrackerServer() {
    // m_server is declared first and so destroyed last; it is stopped here, while the mutex and
    // maps its handler uses still exist.
    m_server.stop();
}

void FakeTrackerServer::answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m_mutex);
    const auto q = req.target.find('?');
    // The query is cut from the raw target: "/a?x=1&y=2" gives "x=1&y=2", and a target without '?'
    // gives an empty one.
    SeenRequest seen{req.method, req.path, q == std::string::npos ? std::string() : req.target.substr(q + 1)};
    for (const auto& [name, value] : req.params)
        seen.params.emplace(name, value);
    for (const auto& [name, value] : req.headers)
        seen.headers.emplace(lower(name), value);
    seen.body = req.body;
    // Recorded before an answer is chosen, so requests that end in 404 are seen as well.
    m_seen.push_back(seen);
    const std::string key = req.method + " " + req.path;
    const auto give = [&res](const Answer& a) {
        res.status = a.status;
        res.set_content(a.body, a.contentType);
    };
    if (auto it = m_scripts.find(key); it != m_scripts.end() && !it->second.empty()) {
        // A copy, because pop_front() destroys the element. A script of A and B answers A, B, B
        // and so on: the last one is never removed.
        const Answer a = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        give(a);
        return;
    }
    // With several matching parameters, the first in httplib's order decides.
    for (const auto& [name, value] : req.params)
        if (auto it = m_conditional.find(key + "?" + name + "=" + value); it != m_conditional.end()) {
            give(it->second);
            return;
        }
    if (auto it = m_answers.find(key); it != m_answers.end()) {
        give(it->second);
        return;
    }
    res.status = 404;
    res.set_content("{}", "application/json");
}

QString FakeTrackerServer::baseUrl() const {
    QString url = m_server.url(QStringLiteral("/"));
    url.chop(1);
    return url;
}

void FakeTrackerServer::set(const std::string& method, const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[method + " " + path] = std::move(answer);
}

void FakeTrackerServer::setWhen(const std::string& method, const std::string& path, const std::string& param,
                                const std::string& value, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_conditional[method + " " + path + "?" + param + "=" + value] = std::move(answer);
}

void FakeTrackerServer::script(const std::string& method, const std::string& path,
                               std::vector<Answer> answers) {
    std::lock_guard lock(m_mutex);
    // Replaces what is left of an earlier script; an empty list lets the handler go on to the
    // other two maps.
    m_scripts[method + " " + path] = std::deque<Answer>(answers.begin(), answers.end());
}

std::vector<FakeTrackerServer::SeenRequest> FakeTrackerServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<FakeTrackerServer::SeenRequest> FakeTrackerServer::requests(const std::string& method,
                                                                        const std::string& pathPrefix) const {
    std::lock_guard lock(m_mutex);
    std::vector<SeenRequest> out;
    for (const SeenRequest& r : m_seen)
        if (r.method == method && r.path.rfind(pathPrefix, 0) == 0) out.push_back(r);
    return out;
}

int FakeTrackerServer::count(const std::string& pathPrefix) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const SeenRequest& r : m_seen)
        n += r.path.rfind(pathPrefix, 0) == 0 ? 1 : 0;
    return n;
}

void FakeTrackerServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

} // namespace zelv::test
