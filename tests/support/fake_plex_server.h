#pragma once

// A Plex Media Server (or one of Plex's cloud services) of ours on 127.0.0.1 (or a LAN address
// inside a test's own network namespace): answers by
// (method, path, query), each a status and a body (JSON text or a fixture file of
// fixtures/plex/), optionally held until the test releases its event; media files with Range;
// and a log of every request with the Plex headers it carried. Answers from the server's own
// threads; setters may be called at any time.

#include "test_servers.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class FakePlexServer {
public:
    struct Reply {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        // Held until release(event) when not empty.
        std::string holdUntil{};
    };
    struct Seen {
        std::string method;
        std::string path;
        std::string query; // the raw query, without "?"
        std::string token; // X-Plex-Token
        std::string clientIdentifier;
        std::string origin;
        std::string referer;
        std::map<std::string, std::string> params; // decoded
    };

    // `host` is 127.0.0.1 but inside a test's own network namespace.
    explicit FakePlexServer(std::string host = "127.0.0.1");
    ~FakePlexServer();

    // "http://<host>:<port>".
    QString baseUrl() const;
    int port() const { return m_server.port(); }

    // The answer to method + path; with queryHas, only to a query that holds that text (such
    // answers are tried before the plain one, in the order set). Unset paths answer 404.
    void answer(const std::string& method, const std::string& path, Reply reply,
                const std::string& queryHas = {});
    void answerJson(const std::string& path, std::string json, int status = 200) {
        answer("GET", path, Reply{status, std::move(json)});
    }
    // The text of fixtures/plex/<name>.
    static std::string fixture(const std::string& name);
    // Bytes served at path (GET and HEAD, Range honoured).
    void serveFile(const std::string& path, std::string bytes, std::string contentType = "video/mp4");
    // Plex's transcoder: "/video/:/transcode/universal/start.m3u8" answers the master playlist of
    // the HLS stream in dir with its variants moved under the session's folder (held until
    // holdStart when set), and the session's playlists and segments are served from dir (held
    // until holdMedia when set). Those carry no token, as the transcoder's own session
    // addresses do not.
    static constexpr const char* kTranscodeStart = "/video/:/transcode/universal/start.m3u8";
    void serveTranscode(const QString& dir, std::string holdStart = {}, std::string holdMedia = {});
    // Only requests carrying this X-Plex-Token are answered; others get 401. Empty: any.
    void requireToken(std::string token);

    void release(const std::string& event);
    std::vector<Seen> seen() const;
    // Requests whose path is this one.
    std::vector<Seen> seen(const std::string& method, const std::string& path) const;
    int count(const std::string& method, const std::string& path) const {
        return int(seen(method, path).size());
    }
    // Requests now held.
    int held() const;

private:
    struct Route {
        std::string queryHas;
        Reply reply;
    };
    void handle(const httplib::Request& req, httplib::Response& res);
    // Holds the request (the lock held) until the event is released or the server stops.
    void waitFor(std::unique_lock<std::mutex>& lock, const std::string& event);

    std::string m_host;
    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, std::vector<Route>> m_routes; // "METHOD path"
    struct File {
        std::string bytes;
        std::string contentType;
        bool needsToken = true;
        std::string holdUntil{};
    };
    std::map<std::string, File> m_files;
    std::vector<std::string> m_releasedEvents;
    std::vector<Seen> m_seen;
    std::string m_token;
    int m_held = 0;
    bool m_stopping = false;
};

} // namespace zelv::test
