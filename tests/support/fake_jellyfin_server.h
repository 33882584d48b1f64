#pragma once

// A Jellyfin server of ours on 127.0.0.1 (or a LAN address inside a test's own network
// namespace; an Emby one by a flag, which changes only its name):
// accounts that sign in by name and password and get a token each, one session per device id
// (a new sign-in with the same id revokes the earlier token, as the real server does), 401 for
// any other request without a valid token (header or api_key query), answers by (method, path,
// query) like the Plex fake's tables, media files with Range, and a log of every request with
// its token, device id and body. Answers from the server's own threads; setters may be called
// at any time.

#include "test_servers.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class FakeJellyfinServer {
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
        std::string query; // raw, without "?"
        std::string token; // X-Emby-Token, else api_key
        std::string authorization;
        std::string deviceId; // from the authorisation header
        std::string body;
        std::map<std::string, std::string> params; // decoded
        std::string peer;                          // the client's address
    };

    // `host` is 127.0.0.1 but inside a test's own network namespace.
    explicit FakeJellyfinServer(bool emby = false, std::string host = "127.0.0.1");
    ~FakeJellyfinServer();

    QString baseUrl() const;
    int port() const { return m_server.port(); }
    bool emby() const { return m_emby; }

    // An account; its sign-in answers the user id and a fresh token ("<prefix><n>").
    void addUser(const std::string& name, const std::string& password, const std::string& userId);
    // The text tokens start with (tests put "+" and "/" in it).
    void setTokenPrefix(std::string prefix);
    // The name the sign-in answer reports ("" leaves ServerName out).
    void setServerName(std::string name);
    // Answers 403 to every peer whose address does not start with `prefix` ("192.168.77."), as a
    // server that allows no remote access does; empty answers everyone.
    void answerOnlyPeersWithin(std::string prefix);
    // The tokens accepted now.
    std::vector<std::string> liveTokens() const;

    void answer(const std::string& method, const std::string& path, Reply reply,
                const std::string& queryHas = {});
    void answerJson(const std::string& path, std::string json, int status = 200) {
        answer("GET", path, Reply{status, std::move(json)});
    }
    static std::string fixture(const std::string& name);
    void serveFile(const std::string& path, std::string bytes, std::string contentType = "video/mp4");

    void release(const std::string& event);
    std::vector<Seen> seen() const;
    std::vector<Seen> seen(const std::string& method, const std::string& path) const;
    int count(const std::string& method, const std::string& path) const {
        return int(seen(method, path).size());
    }
    void clearSeen();

private:
    struct Route {
        std::string queryHas;
        Reply reply;
    };
    struct User {
        std::string password;
        std::string id;
    };
    void handle(const httplib::Request& req, httplib::Response& res);
    void signIn(const httplib::Request& req, const Seen& s, httplib::Response& res);

    bool m_emby = false;
    std::string m_host;
    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, std::vector<Route>> m_routes;
    std::map<std::string, std::pair<std::string, std::string>> m_files;
    std::map<std::string, User> m_users;
    std::map<std::string, std::string> m_tokenByDevice;
    std::vector<std::string> m_releasedEvents;
    std::vector<Seen> m_seen;
    std::string m_tokenPrefix = "tok-";
    std::string m_serverName = "Fake Jellyfin";
    std::string m_peerPrefix;
    int m_issued = 0;
    bool m_stopping = false;
};

} // namespace zelv::test
