#include "models/my_list_ui_prefs.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {
MyListUiPrefs read(const char* json) {
    const auto doc = JsonDocument::parse(json);
    return MyListUiPrefs::fromJson(doc.root().toObject());
}
} // namespace

TEST(MyListUiPrefs, RoundTripInKeyOrder) {
    const MyListUiPrefs p({.kind = MyListKindFilter::series,
                           .source = MyListSourceFilter::betaseriesPlan,
                           .sort = MyListSort::titleAsc});
    const std::string json = p.toJson();
    EXPECT_EQ(json, R"({"kind":"series","source":"betaseriesPlan","sort":"titleAsc"})");
    const auto back = read(json.c_str());
    EXPECT_EQ(back.kind(), MyListKindFilter::series);
    EXPECT_EQ(back.source(), MyListSourceFilter::betaseriesPlan);
    EXPECT_EQ(back.sort(), MyListSort::titleAsc);
    EXPECT_EQ(MyListUiPrefs::defaults().toJson(), R"({"kind":"all","source":"all","sort":"recentlyAdded"})");
}

TEST(MyListUiPrefs, EverySourceRoundTrips) {
    for (int i = 0; i <= int(MyListSourceFilter::betaseriesPlan); ++i) {
        const auto source = MyListSourceFilter(i);
        const auto back = read(MyListUiPrefs({.source = source}).toJson().c_str());
        EXPECT_EQ(back.source(), source) << toName(source).toStdString();
    }
}

TEST(MyListUiPrefs, LegacySimklReadsAndWritesAsWatching) {
    EXPECT_EQ(read(R"({"source":"simkl"})").source(), MyListSourceFilter::simklWatching);
    EXPECT_EQ(MyListUiPrefs({.source = MyListSourceFilter::simkl}).toJson(),
              R"({"kind":"all","source":"simklWatching","sort":"recentlyAdded"})");
    EXPECT_EQ(myListSourceFilterFromName(u"simkl"), MyListSourceFilter::simkl);
    EXPECT_EQ(toDiagnosticString(MyListSourceFilter::simkl), u"MyListSourceFilter.simkl"_qs);
}

TEST(MyListUiPrefs, UnknownNamesGiveDefaults) {
    struct Case {
        const char* json;
        MyListKindFilter kind;
        MyListSourceFilter source;
        MyListSort sort;
    } cases[] = {
        {"{}", MyListKindFilter::all, MyListSourceFilter::all, MyListSort::recentlyAdded},
        {R"({"kind":"anime","source":"netflix","sort":"rating"})", MyListKindFilter::all,
         MyListSourceFilter::all, MyListSort::recentlyAdded},
        {R"({"kind":"Movies","source":"Trakt","sort":"TitleAsc"})", MyListKindFilter::all,
         MyListSourceFilter::all, MyListSort::recentlyAdded},
        {R"({"kind":"movies","source":null,"sort":"titleAsc"})", MyListKindFilter::movies,
         MyListSourceFilter::all, MyListSort::titleAsc},
    };
    for (const auto& c : cases) {
        const auto p = read(c.json);
        EXPECT_EQ(p.kind(), c.kind) << c.json;
        EXPECT_EQ(p.source(), c.source) << c.json;
        EXPECT_EQ(p.sort(), c.sort) << c.json;
    }
}

TEST(MyListUiPrefs, WrongTypesFail) {
    for (const char* json : {R"({"kind":1})", R"({"source":true})", R"({"sort":["titleAsc"]})"})
        EXPECT_THROW(read(json), JsonFormatError) << json;
}

TEST(MyListUiPrefs, InitialSourceAndCopyWith) {
    const MyListUiPrefs stored({.kind = MyListKindFilter::movies, .sort = MyListSort::titleAsc});
    const auto same = applyMyListInitialSource(stored, std::nullopt);
    EXPECT_EQ(same.toJson(), stored.toJson());
    const auto filtered = applyMyListInitialSource(stored, MyListSourceFilter::plex);
    EXPECT_EQ(filtered.source(), MyListSourceFilter::plex);
    EXPECT_EQ(filtered.kind(), MyListKindFilter::movies);
    EXPECT_EQ(filtered.sort(), MyListSort::titleAsc);
    EXPECT_EQ(applyMyListInitialSource(MyListUiPrefs::defaults(), MyListSourceFilter::trakt).source(),
              MyListSourceFilter::trakt);
    EXPECT_EQ(stored.copyWith({.kind = MyListKindFilter::all}).sort(), MyListSort::titleAsc);
}
