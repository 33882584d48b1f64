// Show titles inside release-style names, platform labels and title matching, as tables.

#include "ingest/rules/series_watchlist_title.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

TEST(SeriesWatchlistTitleTest, ShowTitleFromReleaseName) {
    const struct {
        QString name;
        std::optional<QString> show;
    } cases[] = {
        {u"[HEVC] Netflix - Stranger Things S02E03"_s, u"Stranger Things"_s},
        {u"EN | NF | Dark (2017) S01"_s, u"Dark"_s},
        {u"[MULTI] [1080p] The Office S05E14"_s, u"The Office"_s},
        {u"4K | Breaking Bad"_s, u"Breaking Bad"_s},
        {u"Show Season 2"_s, u"Show"_s},
        {u"Disney+ – The Mandalorian"_s, u"The Mandalorian"_s},
        {u"Max - Succession"_s, u"Succession"_s},
        {u"Mad Max - Fury Road"_s, u"Mad Max - Fury Road"_s},
        {u"(2019) Title"_s, u"(2019) Title"_s},
        {u"A - B - C"_s, u"A - B - C"_s},
        {u"HBO - A - B"_s, u"A - B"_s},
        {u"Netflix"_s, std::nullopt},
        {u"Netflix | Prime"_s, std::nullopt},
        {u"Episode 5"_s, std::nullopt},
        {u"FR | Ep 3"_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"Dark S01E02 (2017)"_s, u"Dark"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeriesWatchlistTitle::showTitleFromReleaseName(c.name), c.show) << c.name.toStdString();
}

TEST(SeriesWatchlistTitleTest, PlatformLabelsAndMatching) {
    const struct {
        QString title;
        bool label;
    } labels[] = {{u"Apple TV+"_s, true}, {u"Apple TV Plus"_s, true}, {u""_s, false},
                  {u"Disney +"_s, true},  {u"Stranger"_s, false},     {u"  nf "_s, true}};
    for (const auto& c : labels)
        EXPECT_EQ(SeriesWatchlistTitle::isPlatformLabel(c.title), c.label) << c.title.toStdString();
    EXPECT_TRUE(SeriesWatchlistTitle::titlesMatch(u"The Office"_s, u"the office"_s));
    EXPECT_FALSE(SeriesWatchlistTitle::titlesMatch(u"Dark"_s, u"Darker"_s));
    EXPECT_FALSE(SeriesWatchlistTitle::titlesMatch(u"[]"_s, u"()"_s));
}

} // namespace
} // namespace zelv
