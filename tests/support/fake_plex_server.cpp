/*
 * Runs the four HTTP methods through handle(), which logs the request, checks the token, then
 * looks for a file at the path and only after that for a route. A reply or file that names an
 * event parks its handler in waitFor() until release() or the destructor wakes it. One mutex
 * guards the tables, the log and the events, and a parked handler gives it up while it waits, so
 * tests can go on setting answers and reading the log.
 */
#include "fake_plex_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zelv::test {

FakePlexServer::FakePlexServer(std::string host) : m_host(std::move(host)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    m_server.routes().Get(".*", handler);
    m_server.routes().Post(".*", handler);
    m_server.routes().Put(".*", handler);
    m_server.routes().Delete(".*", handler);
    m_server.start(m_host);
}

FakePlexServer::~FakePlexServer() {
    {
        // The flag is set under the mutex so that a handler between its check and its sleep cannot
        // miss it. Held handlers must be woken before stop(), or they would stay in their wait
        // while the server shuts down.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    m_server.stop();
}

QString FakePlexServer::baseUrl() const {
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(m_host)).arg(m_server.port());
}

void FakePlexServer::answer(const std::string& method, const std::string& path, Reply reply,
                            const std::string& queryHas) {
    std::lock_guard lock(m_mutex);
    // handle() takes the first route that matches, so the plain route, which matches any query,
    // has to stay last. Setting plain, "a=1" and "b=2" in that order gives a=1, b=2, plain;
    // setting "a=1" again moves it behind "b=2".
    std::vector<Route>& routes = m_routes[method + ' ' + path];
    if (queryHas.empty()) {
        std::erase_if(routes, [](const Route& r) { return r.queryHas.empty(); });
        routes.push_back({queryHas, std::move(reply)});
    } else {
        std::erase_if(routes, [&](const Route& r) { return r.queryHas == queryHas; });
        routes.insert(
            std::find_if(routes.begin(), routes.end(), [](const Route& r) { return r.queryHas.empty(); }),
            {queryHas, std::move(reply)});
    }
}

// A file that cannot be opened gives an empty string, not an error.
std::string FakePlexServer::fixture(const std::string& name) {
    std::ifstream in(std::string(ZELV_TEST_FIXTURES_DIR) + "/plex/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void FakePlexServer::serveFile(const std::string& path, std::string bytes, std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_files[path] = {std::move(bytes), std::move(contentType)};
}

void FakePlexServer::serveTranscode(const QString& dir, std::string holdStart, std::string holdMedia) {
    const std::string session = "/video/:/transcode/universal/session/zelv-test/";
    QFile master(dir + QStringLiteral("/master.m3u8"));
    // Lines that are not tags get the session folder in front: "v0/index.m3u8" becomes
    // "session/zelv-test/v0/index.m3u8". A player resolves that against the folder of start.m3u8,
    // which leads to the keys put in m_files below.
    std::string playlist;
    if (master.open(QIODevice::ReadOnly))
        for (const QByteArray& raw : master.readAll().split('\n')) {
            const std::string line = raw.trimmed().toStdString();
            if (line.empty()) continue;
            playlist += (line[0] == '#' ? line : "session/zelv-test/" + line) + '\n';
        }
    // answer() locks m_mutex itself, so it has to run before the lock taken below; a std::mutex
    // locked twice by one thread would deadlock.
    answer("GET", kTranscodeStart, {200, playlist, "application/vnd.apple.mpegurl", std::move(holdStart)});
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    std::lock_guard lock(m_mutex);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const std::string relative = QDir(dir).relativeFilePath(file.fileName()).toStdString();
        const bool list = relative.ends_with(".m3u8");
        m_files[session + relative] = {file.readAll().toStdString(),
                                       list ? "application/vnd.apple.mpegurl" : "video/mp2t", false,
                                       holdMedia};
    }
}

void FakePlexServer::requireToken(std::string token) {
    std::lock_guard lock(m_mutex);
    m_token = std::move(token);
}

// Events are remembered and not used up: a request that comes after its event was released passes
// straight through, and so do later ones with the same event.
void FakePlexServer::release(const std::string& event) {
    {
        std::lock_guard lock(m_mutex);
        m_releasedEvents.push_back(event);
    }
    m_released.notify_all();
}

std::vector<FakePlexServer::Seen> FakePlexServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<FakePlexServer::Seen> FakePlexServer::seen(const std::string& method,
                                                       const std::string& path) const {
    std::vector<Seen> out;
    // seen() locks and returns a copy, so the filter runs without the mutex; locking here as well
    // would deadlock.
    for (const Seen& s : seen())
        if (s.method == method && s.path == path) out.push_back(s);
    return out;
}

int FakePlexServer::held() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

// The wait unlocks the mutex and takes it again before returning, so m_held changes only under it,
// and anything the caller found in the tables may have changed meanwhile.
void FakePlexServer::waitFor(std::unique_lock<std::mutex>& lock, const std::string& event) {
    ++m_held;
    m_released.wait(lock, [&] {
        return m_stopping ||
               std::find(m_releasedEvents.begin(), m_releasedEvents.end(), event) != m_releasedEvents.end();
    });
    --m_held;
}

void FakePlexServer::handle(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    if (const size_t q = req.target.find('?'); q != std::string::npos) s.query = req.target.substr(q + 1);
    s.token = req.get_header_value("X-Plex-Token");
    s.clientIdentifier = req.get_header_value("X-Plex-Client-Identifier");
    s.origin = req.get_header_value("Origin");
    s.referer = req.get_header_value("Referer");
    for (const auto& [k, v] : req.params)
        s.params[k] = v;
    std::unique_lock lock(m_mutex);
    // Logged before the token check and before a hold, so a test can see a request that was
    // refused or is still waiting.
    m_seen.push_back(s);
    // The header wins over the query parameter. The log keeps the header's value alone, so a token
    // sent in the query shows up in params, not in token.
    const std::string token =
        s.token.empty() && req.has_param("X-Plex-Token") ? req.get_param_value("X-Plex-Token") : s.token;
    const auto file = m_files.find(req.path);
    // Files of a transcode session pass without a token. With a token required, an unknown path
    // answers 401 to a request lacking it, and 404 only to one that carries it.
    if (!m_token.empty() && token != m_token && (file == m_files.end() || file->second.needsToken)) {
        res.status = 401;
        res.set_content("{\"error\":\"unauthorized\"}", "application/json");
        return;
    }
    if (file != m_files.end()) {
        // Copies, because waitFor() lets go of the mutex and serveFile() may replace this entry
        // during the hold. No status is set here, which leaves httplib to choose 200, or 206 for a
        // Range request.
        const std::string bytes = file->second.bytes;
        const std::string type = file->second.contentType;
        if (const std::string hold = file->second.holdUntil; !hold.empty()) waitFor(lock, hold);
        lock.unlock();
        res.set_content(bytes, type);
        return;
    }
    std::optional<Reply> reply;
    if (auto it = m_routes.find(req.method + ' ' + req.path); it != m_routes.end()) {
        for (const Route& r : it->second) {
            // A text search in the raw query, so "id=1" also matches "id=12", and encoded
            // characters must be given as sent.
            if (!r.queryHas.empty() && s.query.find(r.queryHas) == std::string::npos) continue;
            reply = r.reply;
            break;
        }
    }
    if (!reply) {
        res.status = 404;
        res.set_content("{\"error\":\"not found\"}", "application/json");
        return;
    }
    if (!reply->holdUntil.empty()) waitFor(lock, reply->holdUntil);
    res.status = reply->status;
    res.set_content(reply->body, reply->contentType);
}

} // namespace zelv::test
