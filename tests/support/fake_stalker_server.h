#pragma once

// A small Stalker middleware portal of ours on 127.0.0.1: handshakes at one API path (others
// answer 404), bearer tokens (a new handshake invalidates the older token, as real portals do),
// genres, channels, categories and paged ordered lists set as JSON text, links, refused
// requests, failed pages and 429 answers, with request counts. Answers GET and form POST alike.

#include "test_servers.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace zelv::test {

class FakeStalkerServer {
public:
    // apiPath: where handshakes succeed, e.g. "/stalker_portal/server/load.php".
    explicit FakeStalkerServer(std::string apiPath = "/stalker_portal/server/load.php");
    ~FakeStalkerServer();

    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path = QString()) const;

    void setGenres(std::string jsJson);
    void setChannels(std::string jsJson);
    // type "vod" or "series".
    void setCategories(const std::string& type, std::string jsJson);
    // The "js" object of each page, page 1 first; a page past the end answers an empty list.
    void setPages(const std::string& type, const std::string& category, std::vector<std::string> pageJs);
    // Answers 500 for that page (GET and POST).
    void failPage(const std::string& type, const std::string& category, int page);
    // The "js" of create_link and of the series list (type=series with movie_id).
    void setLinkCommand(std::string cmd);
    void setSeriesSeasons(std::string jsJson);
    // Handshakes answer 429 while set.
    void setRateLimited(bool on);
    // The next n requests with this action answer "Authorization failed".
    void refuse(const std::string& action, int n);

    int handshakes() const;
    int requests(const std::string& action) const;
    int postRequests() const;
    // The last value of a request parameter and header seen for an action.
    std::string lastParam(const std::string& action, const std::string& name) const;
    std::string lastHeader(const std::string& action, const std::string& name) const;

private:
    void handle(const httplib::Request& req, httplib::Response& res, bool post);

    LocalHttpServer m_server;
    std::string m_apiPath;
    mutable std::mutex m_mutex;
    std::string m_token;
    int m_tokenSerial = 0;
    bool m_rateLimited = false;
    std::string m_genres = "[]";
    std::string m_channels = "[]";
    std::map<std::string, std::string> m_categories;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_pages;
    std::map<std::tuple<std::string, std::string, int>, bool> m_failedPages;
    std::string m_link;
    std::string m_seasons = "{\"data\":[]}";
    std::map<std::string, int> m_refusals;
    std::map<std::string, int> m_counts;
    int m_handshakes = 0;
    int m_posts = 0;
    std::map<std::string, std::map<std::string, std::string>> m_lastParams;
    std::map<std::string, std::map<std::string, std::string>> m_lastHeaders;
};

} // namespace zelv::test
