#pragma once

// A small tracking-service web API of ours on 127.0.0.1 (Trakt, SIMKL, BetaSeries and Serializd
// tests): answers per method and path, optionally only when a query parameter has a value, a
// script of answers that are given one after the other (the last one repeats, as for a polled
// sign-in), and every request seen with its headers and body. Answers from the server's own
// threads; setters may be called at any time.

#include "test_servers.h"

#include <QString>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelv::test {

class FakeTrackerServer {
public:
    struct Answer {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json;charset=utf-8";
    };
    struct SeenRequest {
        std::string method, path;
        std::string query; // as sent, in its order
        std::multimap<std::string, std::string> params;
        std::multimap<std::string, std::string> headers; // names lower-cased
        std::string body;
        std::string param(const std::string& name) const;
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    FakeTrackerServer();
    ~FakeTrackerServer();

    // "http://127.0.0.1:<port>" (no trailing slash).
    QString baseUrl() const;

    // The answer to method ("GET", "POST") at this path; a path without one gets 404 {}.
    void set(const std::string& method, const std::string& path, Answer answer);
    void set(const std::string& method, const std::string& path, std::string json, int status = 200) {
        set(method, path, Answer{status, std::move(json)});
    }
    // The answer when the query parameter has this value; it wins over set().
    void setWhen(const std::string& method, const std::string& path, const std::string& param,
                 const std::string& value, Answer answer);
    // Answers given in turn, before set()'s; the last one repeats.
    void script(const std::string& method, const std::string& path, std::vector<Answer> answers);

    std::vector<SeenRequest> requests() const;
    std::vector<SeenRequest> requests(const std::string& method, const std::string& pathPrefix) const;
    // Requests whose path starts with the prefix.
    int count(const std::string& pathPrefix) const;
    void clearRequests();

private:
    void answer(const httplib::Request& req, httplib::Response& res);

    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;     // "<method> <path>"
    std::map<std::string, Answer> m_conditional; // "<method> <path>?<param>=<value>"
    std::map<std::string, std::deque<Answer>> m_scripts;
    std::vector<SeenRequest> m_seen;
};

} // namespace zelv::test
