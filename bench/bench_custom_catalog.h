#pragma once

// The catalogue document the custom catalogue benches read: per ten entries a series with a
// season of two episodes, a live channel and eight films with two versions each, every title with
// art, genres, tags and a synopsis; 50,000 entries make about 35 MB.

#include <string>

namespace zelv::bench {

inline std::string benchCatalogueEntry(int i) {
    const std::string n = std::to_string(i);
    const std::string art = R"("poster":"https://img.example/p/)" + n +
                            R"(.jpg","backdrop":"https://img.example/b/)" + n +
                            R"(.jpg","genres":["Drama","Thriller"],"tags":"festival|award",)";
    const std::string plot =
        R"("plot":"A long description of title )" + n +
        R"(, with enough words to look like the synopsis a real catalogue carries for each )"
        R"(of its entries, the cast and the crew, and a second sentence about the setting.",)";
    switch (i % 10) {
    case 0:
        return R"({"id":"s)" + n + R"(","title":"Series )" + n + R"(","kind":"series","group":"Shows",)" +
               art + plot +
               R"("seasons":[{"season":1,"episodes":[{"episode":1,"url":"https://cdn.example/s/)" + n +
               R"(/1.m3u8"},{"episode":2,"url":"https://cdn.example/s/)" + n + R"(/2.m3u8"}]}]})";
    case 1:
        return R"({"id":"l)" + n + R"(","title":"Channel )" + n +
               R"(","kind":"live","group":"News","url":"https://live.example/)" + n + R"(.m3u8"})";
    default:
        return R"({"id":"f)" + n + R"(","title":"Film )" + n + R"(","year":)" +
               std::to_string(1970 + i % 50) + R"(,"group":"Films",)" + art + plot +
               R"("rating":7.1,"durationMs":5400000,)" +
               R"("cast":[{"name":"Actor One","character":"Lead"},{"name":"Actor Two"}],)" +
               R"("variants":[{"url":"https://cdn.example/f/)" + n +
               R"(/hd.mp4","label":"HD","resolution":"1080p"},)" + R"({"url":"https://cdn.example/f/)" + n +
               R"(/sd.mp4","label":"SD","resolution":"480p"}]})";
    }
}

inline std::string benchCatalogueDocument(int entries) {
    std::string out = R"({"name":"Bench","version":1,"headers":{"Referer":"https://ref.example/"},"items":[)";
    for (int i = 0; i < entries; ++i) {
        if (i) out += ',';
        out += benchCatalogueEntry(i);
    }
    return out + "]}";
}

} // namespace zelv::bench
