#pragma once

// A DLNA media renderer for the cast tests: its description document and an AV transport
// control URL that keeps the transport state (STOPPED, PLAYING, PAUSED_PLAYBACK), the URI and
// the position the actions set, and records every action. Serves on its own thread, on the
// address given (127.0.0.1 by default), until destroyed.

#include <httplib.h>

#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelv::test {

class FakeDlnaRenderer {
public:
    struct Action {
        std::string name;
        std::string soapAction;
        std::string contentType;
        std::string body;
    };

    explicit FakeDlnaRenderer(std::string host = "127.0.0.1", std::string name = "Living Room TV",
                              std::string udn = "uuid:fake-renderer", int port = 0);
    ~FakeDlnaRenderer();
    FakeDlnaRenderer(const FakeDlnaRenderer&) = delete;
    FakeDlnaRenderer& operator=(const FakeDlnaRenderer&) = delete;

    int port() const { return m_port; }
    // "http://<host>:<port>/desc.xml"; GET /current-uri answers the URI set last.
    QString descriptionUrl() const;
    // An action of that name answers this status (500 with a UPnP fault) from now on.
    void refuse(const std::string& action, int status);

    // After answering SetAVTransportURI it fetches the first KiB of the URI, as a television
    // starts to, and keeps the status (0 when unreachable, -1 while it runs).
    void fetchOnLoad(bool fetch);
    int lastFetchStatus() const;
    // Called (on the server's thread) after every action, with its name.
    void onAction(std::function<void(const std::string&)> observer);

    // While held, actions wait before they answer; a query answers with the state at its
    // arrival, as one answered just before a later action would.
    void hold(bool held);
    // Actions waiting while held.
    int waiting() const;

    std::vector<Action> actions() const;
    std::vector<std::string> actionNames() const;
    std::string state() const;
    std::string uri() const;
    // The last Seek's target ("00:01:00").
    std::string position() const;

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    std::string m_host;
    std::string m_name;
    std::string m_udn;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    int m_waiting = 0;
    bool m_fetch = false;
    int m_fetchStatus = -1;
    std::vector<std::thread> m_fetchers;
    std::function<void(const std::string&)> m_observer;
    std::vector<Action> m_actions;
    std::map<std::string, int> m_refused;
    std::string m_state = "NO_MEDIA_PRESENT";
    std::string m_uri;
    std::string m_position = "00:00:00";
};

} // namespace zelv::test
