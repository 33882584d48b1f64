#pragma once

// Google Drive (REST v3) and Google's token endpoint as small servers of ours on 127.0.0.1, for
// profile sync's Drive tests: a file tree (folders and JSON files with ids, parents, creation
// times, versions and MD5s), the queries the remote sends, multipart and media uploads, bearer
// tokens that can be made to expire, and the code exchange and refresh of the token endpoint
// with the client id and secret it expects. Every request is recorded. Answers from the
// server's own threads; setters may be called at any time.

#include "test_servers.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class FakeGoogleDrive {
public:
    FakeGoogleDrive(std::string clientId, std::string clientSecret);
    ~FakeGoogleDrive();

    // "http://127.0.0.1:<port>": the Drive API host and the token endpoint's ("/token").
    QString apiBase() const;
    QString tokenEndpoint() const;
    // A consent page's address on this server ("/o/oauth2/v2/auth"); nothing serves it.
    QString authorizeEndpoint() const;

    // The code the token endpoint takes, once, for tokens.
    void expectCode(std::string code);
    // The current access token stops working (401) until a refresh gives a new one.
    void expireAccessToken();
    int refreshes() const;
    int exchanges() const;

    struct File {
        std::string id;
        std::string name;
        std::string parent;
        bool folder = false;
        std::string createdTime;
        std::string content;
        int version = 1;
    };
    // Adds an entry as another device would have made it; returns its id.
    std::string add(File file);
    // The entry at this slash path from the root (the oldest of equal names), if any.
    std::optional<File> at(const std::string& path) const;
    std::vector<File> children(const std::string& parentId) const;

    struct Seen {
        std::string method;
        std::string path;
        std::string query; // decoded "q"
        std::string authorization;
    };
    std::vector<Seen> requests() const;
    int count(const std::string& method, const std::string& pathPrefix) const;

private:
    bool authorized(const httplib::Request& req, httplib::Response& res);
    void note(const httplib::Request& req);

    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::string m_clientId, m_clientSecret;
    std::string m_code;
    std::string m_accessToken;
    std::string m_refreshToken = "refresh-1";
    int m_tokenSerial = 0;
    int m_refreshes = 0;
    int m_exchanges = 0;
    int m_idSerial = 0;
    std::map<std::string, File> m_files;
    std::vector<Seen> m_seen;
};

} // namespace zelv::test
