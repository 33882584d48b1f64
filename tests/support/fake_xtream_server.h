#pragma once

// A small Xtream Codes player API of ours on 127.0.0.1 for the client, library and sync worker
// tests: one account, the category and stream lists set as JSON text, per-action failures and
// request counts, per-id film and series answers, media files under /series/ and /movie/ and the
// credentials every request carried. Answers from the server's own threads; setters may be
// called at any time.

#include "test_servers.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelv::test {

class FakeXtreamServer {
public:
    FakeXtreamServer();
    ~FakeXtreamServer();

    // "http://127.0.0.1:<port>" (no trailing slash).
    QString baseUrl() const;

    // Only these credentials log in; others get {"user_info": {"auth": 0}}.
    void setAccount(std::string username, std::string password);
    // Replaces the login answer for the right credentials (raw JSON text).
    void setAuthAnswer(std::string json);

    // The JSON text answered to player_api.php?action=<action> (with or without category_id:
    // a row filter by "category_id" is applied to arrays when one is asked).
    void setList(const std::string& action, std::string json);
    void setLiveCategories(std::string json) { setList("get_live_categories", std::move(json)); }
    void setVodCategories(std::string json) { setList("get_vod_categories", std::move(json)); }
    void setSeriesCategories(std::string json) { setList("get_series_categories", std::move(json)); }
    void setLiveStreams(std::string json) { setList("get_live_streams", std::move(json)); }
    void setVodStreams(std::string json) { setList("get_vod_streams", std::move(json)); }
    void setSeries(std::string json) { setList("get_series", std::move(json)); }
    // The guide answers ({"epg_listings":[…]}), the same for every stream id.
    void setShortEpg(std::string json) { setList("get_short_epg", std::move(json)); }
    void setSimpleDataTable(std::string json) { setList("get_simple_data_table", std::move(json)); }
    // Answers this status (with a short body) for the action ("" is the login) until cleared.
    void failAction(const std::string& action, int status);
    void clearFailure(const std::string& action);
    // The Content-Type of every answer (default "application/json").
    void setContentType(std::string contentType);

    // The answer to get_vod_info&vod_id=<id> / get_series_info&series_id=<id> (raw JSON text);
    // an id with no answer gets the action's list answer (setList), else "[]".
    void setVodInfo(const std::string& vodId, std::string json);
    void setSeriesInfo(const std::string& seriesId, std::string json);
    // The bytes served at /<kind>/<user>/<password>/<id>.<any extension> for the account's
    // credentials (Range requests work); kind is "series" or "movie". Wrong credentials get
    // 401, an unknown id 404.
    void setMedia(const std::string& kind, const std::string& id, std::string bytes,
                  std::string contentType = "video/x-matroska");

    // The M3U text of the panel's playlist export (get.php?username=…&password=…&type=m3u_plus)
    // for the account's credentials; unset, get.php answers 404.
    void setPlaylistExport(std::string m3u);

    // One request as the server saw it: the path, the action (player_api only), the
    // credentials it carried (query for player_api, path segments for media, decoded) and the
    // stream it named (the stream_id of player_api, the id of a media path; else empty).
    struct SeenRequest {
        std::string path;
        std::string action;
        std::string username;
        std::string password;
        std::string streamId;
    };
    std::vector<SeenRequest> seenRequests() const;
    // Media requests seen (any credentials).
    int mediaRequests() const;

    // Requests seen, per action ("" is the login), and in all.
    int requests(const std::string& action) const;
    int totalRequests() const;
    void resetCounts();

private:
    LocalHttpServer m_server;
    mutable std::mutex m_mutex;
    std::string m_user = "user";
    std::string m_password = "pass";
    std::string m_authAnswer;
    std::string m_contentType = "application/json";
    std::map<std::string, std::string> m_lists;
    // Per action: its list split by category id (none when the list is not an array).
    std::map<std::string, std::optional<std::map<std::string, std::string>>> m_byCategory;
    std::map<std::string, int> m_failures;
    std::map<std::string, int> m_counts;
    std::map<std::string, std::string> m_vodInfo;
    std::map<std::string, std::string> m_seriesInfo;
    struct Media {
        std::string bytes;
        std::string contentType;
    };
    std::map<std::string, Media> m_media; // "<kind>/<id>"
    std::vector<SeenRequest> m_seen;
    std::optional<std::string> m_playlistExport;
    int m_mediaRequests = 0;
    int m_total = 0;
};

} // namespace zelv::test
