#pragma once

// A small JSON web API of ours on 127.0.0.1 for the metadata and sports tests: answers set per
// path (optionally only when a query parameter has a value), an optional key that every request
// must carry as a query parameter (others get 401), and every request seen. Answers from the
// server's own threads; setters may be called at any time.

#include "test_servers.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelv::test {

class FakeJsonServer {
public:
    FakeJsonServer();
    ~FakeJsonServer();

    // "http://127.0.0.1:<port>" (no trailing slash).
    QString baseUrl() const;

    // The answer at this path; a path without one gets 404 {}.
    void set(const std::string& path, std::string json, int status = 200);
    // The answer at this path when the query parameter has this value; it wins over set().
    void setWhen(const std::string& path, const std::string& param, const std::string& value,
                 std::string json, int status = 200);
    // Requests whose `param` is not `key` get 401 (an empty key lets every request through).
    void requireKey(std::string param, std::string key);
    // The Content-Type of every answer (default "application/json;charset=utf-8").
    void setContentType(std::string contentType);

    struct SeenRequest {
        std::string path;
        std::string query; // as sent, in its order
        std::multimap<std::string, std::string> params;
        std::string param(const std::string& name) const {
            auto it = params.find(name);
            return it == params.end() ? std::string() : it->second;
        }
        bool has(const std::string& name) const { return params.count(name) > 0; }
    };
    std::vector<SeenRequest> requests() const;
    // Requests whose path starts with the prefix.
    int count(const std::string& pathPrefix) const;
    void clearRequests();

private:
    struct Answer {
        std::string body;
        int status = 200;
    };
    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, Answer> m_conditional; // "<path>?<param>=<value>"
    std::vector<SeenRequest> m_seen;
    std::string m_keyParam, m_key;
    std::string m_contentType = "application/json;charset=utf-8";
};

} // namespace zelv::test
