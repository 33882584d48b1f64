#pragma once

// A custom catalogue query API of ours on 127.0.0.1 (cpp-httplib) for the client and program
// tests: a root document at /api/catalog, and /api/browse, /api/search, /api/items/<id> and
// /api/items/<id>/episodes answering the bodies set for them (browse by its "page", episodes by
// their query), a status with a body for any path, and the log of every request with the
// headers that matter. Setters may be called at any time; answers come from the server's threads.

#include "test_servers.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class FakeCatalogApi {
public:
    struct Request {
        std::string path;
        std::string query; // as sent, without "?"
        std::string authorization;
        std::string platform; // X-ZELV-Platform
        std::string referer;
        std::string cookie;
    };

    FakeCatalogApi();
    ~FakeCatalogApi();

    // "http://127.0.0.1:<port>/api/catalog".
    QString rootUrl() const;
    QString url(const QString& path) const;

    void setRoot(std::string json);
    void setBrowsePage(int page, std::string json);
    void setSearch(std::string json);
    void setItem(const std::string& id, std::string json);
    // Answered to /api/items/<id>/episodes whose query is exactly `query` ("" for none), else,
    // for a query asking "resolve=1", the answer set for "resolve", else the answer set for "*".
    void setEpisodes(const std::string& id, const std::string& query, std::string json);
    // Any path (without the query) answers this status and body until cleared.
    void fail(const std::string& path, int status, std::string body = {},
              std::string contentType = "application/json");
    void clearFailure(const std::string& path);
    // A body served as it is at a path (a large root, a page with another charset).
    void setRaw(const std::string& path, std::string body, std::string contentType = "application/json");

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& path) const;

private:
    struct Failure {
        int status = 500;
        std::string body;
        std::string contentType;
    };
    struct Raw {
        std::string body;
        std::string contentType;
    };
    void answer(const httplib::Request& req, httplib::Response& res);

    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::string m_root;
    std::map<int, std::string> m_browse;
    std::string m_search;
    std::map<std::string, std::string> m_items;
    std::map<std::string, std::map<std::string, std::string>> m_episodes;
    std::map<std::string, Failure> m_failures;
    std::map<std::string, Raw> m_raw;
    std::vector<Request> m_requests;
};

} // namespace zelv::test
