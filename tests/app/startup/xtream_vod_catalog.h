#pragma once

// The Xtream account the on-demand program tests serve: films in 40 categories and series in 10,
// every third family in two or three editions, the first 300 films alone in category 40.

#include "support/fake_xtream_server.h"

#include <functional>
#include <string>

namespace zelv::test {

inline constexpr int kXtreamSmallCategory = 300;

// Titles of families: every third family comes in two or three editions.
inline std::string xtreamTitlesJson(int count, const char* idKey, const char* word, int firstId,
                                    const std::function<std::string(int)>& categoryOf) {
    static const char* const kEditions[] = {"", " 4K", " [FR]"};
    std::string out = "[";
    int family = 0;
    int n = 0;
    while (n < count) {
        const int editions = family % 3 == 0 ? 2 + family % 2 : 1;
        for (int e = 0; e < editions && n < count; ++e, ++n) {
            if (n) out += ',';
            out += "{\"";
            out += idKey;
            out += "\":" + std::to_string(firstId + n) + ",\"name\":\"" + word + " " +
                   std::to_string(family) + kEditions[e] + "\",\"category_id\":\"" + categoryOf(n) +
                   "\",\"container_extension\":\"mp4\"}";
        }
        ++family;
    }
    return out + "]";
}

inline void serveXtreamVodCatalog(FakeXtreamServer& xtream, int films, int series) {
    xtream.setAccount("alice", "s3cret");
    xtream.setLiveCategories("[]");
    xtream.setLiveStreams("[]");
    auto categories = [](int first, int last, const char* name) {
        std::string out = "[";
        for (int c = first; c <= last; ++c)
            out += (c > first ? "," : "") + std::string("{\"category_id\":\"") + std::to_string(c) +
                   "\",\"category_name\":\"" + name + " " + std::to_string(c) + "\"}";
        return out + "]";
    };
    xtream.setVodCategories(categories(1, 40, "Films"));
    xtream.setSeriesCategories(categories(101, 110, "Shows"));
    xtream.setVodStreams(xtreamTitlesJson(films, "stream_id", "Film", 1, [](int n) {
        return std::to_string(n < kXtreamSmallCategory ? 40 : 1 + (n - kXtreamSmallCategory) % 39);
    }));
    xtream.setSeries(
        xtreamTitlesJson(series, "series_id", "Show", 1, [](int n) { return std::to_string(101 + n % 10); }));
}

} // namespace zelv::test
