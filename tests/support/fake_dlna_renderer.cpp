/*
 * Plays the part of a UPnP media renderer: it serves a device description and answers AVTransport
 * SOAP actions from a small state of transport, URI and position. handle() does the work on the
 * server's threads: it takes the action name from the SOAPAction header, waits while the test
 * holds answers back, logs the action, then refuses it or applies it. On request a new URI is also
 * fetched by a thread of its own. One mutex guards all of this state, and the getters return
 * copies taken under it.
 */
#include "fake_dlna_renderer.h"

#include <regex>

#include <stdexcept>

namespace zelv::test {

namespace {

// Returns the text between the first opening mark and the next closing one, or "" when either is
// missing. Entities are left as they are.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t a = text.find(open);
    if (a == std::string::npos) return {};
    const size_t b = text.find(close, a + open.size());
    if (b == std::string::npos) return {};
    return text.substr(a + open.size(), b - a - open.size());
}

// The action names the reply element: "Play" gives u:PlayResponse.
std::string answer(const std::string& action, const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + inner +
           "</u:" + action + "Response></s:Body></s:Envelope>";
}

} // namespace

FakeDlnaRenderer::FakeDlnaRenderer(std::string host, std::string name, std::string udn, int port)
    : m_host(std::move(host)), m_name(std::move(name)), m_udn(std::move(udn)) {
    m_server.Get("/desc.xml", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
            "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>" +
                m_name + "</friendlyName><UDN>" + m_udn +
                "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1"
                "</serviceType><controlURL>/upnp/control/AVTransport</controlURL></service>"
                "</serviceList></device></root>",
            "text/xml; charset=\"utf-8\"");
    });
    m_server.Post("/upnp/control/AVTransport",
                  [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    // One request per connection: stopping never waits for a kept-alive one.
    m_server.set_keep_alive_max_count(1);
    m_server.Get("/current-uri", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(uri(), "text/plain");
    });
    // A given port is taken or the constructor fails; with 0 the system picks one. Both failures
    // leave m_port at or below 0 for the check below, which throws before any thread has started.
    if (port > 0)
        m_port = m_server.bind_to_port(m_host, port) ? port : -1;
    else
        m_port = m_server.bind_to_any_port(m_host);
    if (m_port <= 0) throw std::runtime_error("cannot bind the fake renderer");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The description URL can be fetched as soon as the constructor returns.
    while (!m_server.is_running())
        std::this_thread::yield();
}

int FakeDlnaRenderer::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void FakeDlnaRenderer::hold(bool held) {
    {
        std::lock_guard lock(m_mutex);
        // The flag changes under the lock, so a handler can't miss it between testing the
        // condition and going to sleep.
        m_held = held;
    }
    m_released.notify_all();
}

FakeDlnaRenderer::~FakeDlnaRenderer() {
    // Comes first because a handler still waiting in handle() would keep the server from stopping.
    // The fetch threads must be joined too: they write m_fetchStatus, and destroying a joinable
    // std::thread ends the program.
    hold(false);
    for (std::thread& t : m_fetchers)
        if (t.joinable()) t.join();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

QString FakeDlnaRenderer::descriptionUrl() const {
    return QStringLiteral("http://%1:%2/desc.xml").arg(QString::fromStdString(m_host)).arg(m_port);
}

// Holds for every later call of that action, as no method removes it. The name is the bare one,
// such as "Play".
void FakeDlnaRenderer::refuse(const std::string& action, int status) {
    std::lock_guard lock(m_mutex);
    m_refused[action] = status;
}

void FakeDlnaRenderer::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string soapAction = req.get_header_value("SOAPAction");
    const size_t hash = soapAction.find('#');
    // The header reads "urn:schemas-upnp-org:service:AVTransport:1#Play" with quotes around it, so
    // the part after the hash is Play with a closing quote, which goes next. Without a hash the
    // name stays empty and ends in the 401 below.
    std::string name = hash == std::string::npos ? std::string() : soapAction.substr(hash + 1);
    if (!name.empty() && name.back() == '"') name.pop_back();
    std::unique_lock lock(m_mutex);
    // Copied before the wait, so a held query answers with the state at its arrival. If
    // GetTransportInfo arrives during PLAYING and a Stop is let through before it, it still
    // reports PLAYING, as a late answer would.
    const std::string stateAtArrival = m_state;
    const std::string positionAtArrival = m_position;
    ++m_waiting;
    // The wait gives up the mutex, so other requests can arrive and waiting() can count them. With
    // nothing held it returns at once without unlocking, and the count is never seen above 0 from
    // outside.
    m_released.wait(lock, [this] { return !m_held; });
    --m_waiting;
    // Logged on release, not on arrival, so the log has the order in which actions took effect.
    // Refused and unknown ones are included.
    m_actions.push_back({name, soapAction, req.get_header_value("Content-Type"), req.body});
    // A refused action changes no state and the observer isn't told.
    if (const auto it = m_refused.find(name); it != m_refused.end()) {
        res.status = it->second;
        res.set_content(answer(name, "<errorCode>701</errorCode>"), "text/xml");
        return;
    }
    std::string inner;
    if (name == "SetAVTransportURI") {
        m_uri = between(req.body, "<CurrentURI>", "</CurrentURI>");
        // Undoes one level of escaping. The search goes on one past the new "&", so "&amp;amp;"
        // ends as "&amp;" and not as "&". Other entities stay.
        for (size_t at = m_uri.find("&amp;"); at != std::string::npos; at = m_uri.find("&amp;", at + 1))
            m_uri.replace(at, 5, "&");
        m_state = "STOPPED";
        // A television answers first and starts to fetch afterwards.
        if (m_fetch) {
            // -1 means the fetch is still running, 0 that it ended without an HTTP answer; other
            // values are the HTTP status.
            m_fetchStatus = -1;
            // The URI is copied into the thread, as a later SetAVTransportURI may change m_uri.
            // The thread takes the mutex only to store its result, so a slow fetch blocks no other
            // action.
            m_fetchers.emplace_back([this, uri = m_uri] {
                static const std::regex url(R"(^(http://[^/]+)(/.*)$)");
                std::smatch parts;
                int status = 0;
                if (std::regex_match(uri, parts, url)) {
                    httplib::Client client(parts[1].str());
                    client.set_connection_timeout(5);
                    client.set_read_timeout(20);
                    // Both ends of a range count, so this asks for 1024 bytes; a server that
                    // honours it answers 206.
                    if (auto got = client.Get(parts[2].str(), {{"Range", "bytes=0-1023"}}))
                        status = got->status;
                }
                std::lock_guard lock(m_mutex);
                m_fetchStatus = status;
            });
        }
    } else if (name == "Play") {
        m_state = "PLAYING";
    } else if (name == "Pause") {
        m_state = "PAUSED_PLAYBACK";
    } else if (name == "Stop") {
        m_state = "STOPPED";
        // Only Stop sets the position back; loading a new URI leaves it as it was.
        m_position = "00:00:00";
    } else if (name == "Seek") {
        m_position = between(req.body, "<Target>", "</Target>");
    } else if (name == "GetTransportInfo") {
        inner = "<CurrentTransportState>" + stateAtArrival +
                "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1"
                "</CurrentSpeed>";
    } else if (name == "GetPositionInfo") {
        inner = "<Track>1</Track><TrackDuration>02:00:00</TrackDuration><RelTime>" + positionAtArrival +
                "</RelTime><AbsTime>NOT_IMPLEMENTED</AbsTime>";
    } else {
        res.status = 401;
        return;
    }
    res.set_content(answer(name, inner), "text/xml; charset=\"utf-8\"");
    // Called from a copy and after unlocking, so the observer may use state(), hold() or refuse(),
    // which lock the same mutex. It runs before the handler returns, so the client doesn't have
    // its answer yet.
    const auto observer = m_observer;
    lock.unlock();
    if (observer) observer(name);
}

// Read when SetAVTransportURI is handled, so it has to be set before the URI is sent.
void FakeDlnaRenderer::fetchOnLoad(bool fetch) {
    std::lock_guard lock(m_mutex);
    m_fetch = fetch;
}

int FakeDlnaRenderer::lastFetchStatus() const {
    std::lock_guard lock(m_mutex);
    return m_fetchStatus;
}

void FakeDlnaRenderer::onAction(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::vector<FakeDlnaRenderer::Action> FakeDlnaRenderer::actions() const {
    std::lock_guard lock(m_mutex);
    return m_actions;
}

std::vector<std::string> FakeDlnaRenderer::actionNames() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const Action& a : m_actions)
        names.push_back(a.name);
    return names;
}

std::string FakeDlnaRenderer::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::string FakeDlnaRenderer::uri() const {
    std::lock_guard lock(m_mutex);
    return m_uri;
}

std::string FakeDlnaRenderer::position() const {
    std::lock_guard lock(m_mutex);
    return m_position;
}

} // namespace zelv::test
