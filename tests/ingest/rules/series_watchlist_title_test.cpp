// The show title inside release-style names, the streaming-service labels and the comparison
// of two show titles, as tables.

#include "ingest/rules/series_watchlist_title.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Only known labels in front are dropped. "Max - Succession" loses its label, but "Mad Max - Fury
// Road" stays whole because "Mad Max" is none, and "HBO - A - B" loses just the first part. A year
// is cut after a title, not before one. A name made of labels or an episode number alone has no
// title.
TEST(SeriesWatchlistTitle, FindsTheShowTitleInAReleaseName) {
    struct Case {
        QString name;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {u"[HEVC] Netflix - Stranger Things S02E03"_s, u"Stranger Things"_s},
        {u"EN | NF | Dark (2017) S01"_s, u"Dark"_s},
        {u"[MULTI] [1080p] The Office S05E14"_s, u"The Office"_s},
        {u"4K | Breaking Bad"_s, u"Breaking Bad"_s},
        {u"Show Season 2"_s, u"Show"_s},
        {u"Disney+ \u2013 The Mandalorian"_s, u"The Mandalorian"_s},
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
        {u"\u00c9pisode 3"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeriesWatchlistTitle::showTitleFromReleaseName(c.name), c.title) << c.name.toStdString();
}

TEST(SeriesWatchlistTitle, KnowsThePlatformLabelsAndComparesTitles) {
    struct Label {
        QString title;
        bool label;
    };
    // Case, the space before "+" and the spelling "Plus" make no difference, but the whole text
    // has to be the label: "Mad Max" does not count for ending in "Max".
    for (const Label& c : {Label{u"Apple TV+"_s, true}, Label{u"Apple TV Plus"_s, true},
                           Label{u"Disney +"_s, true}, Label{u"NETFLIX"_s, true}, Label{u""_s, false},
                           Label{u"Dark"_s, false}, Label{u"Mad Max"_s, false}})
        EXPECT_EQ(SeriesWatchlistTitle::isPlatformLabel(c.title), c.label) << c.title.toStdString();

    struct Pair {
        QString a, b;
        bool match;
    };
    // Titles are compared after year, quality and prefix are taken off, so "Le Film (2019)" equals
    // "le film 4K". Two texts that reduce to nothing, such as "(2019)" and "[4K]", must not match,
    // or unrelated untitled entries would be joined.
    for (const Pair& c : {Pair{u"Le Film (2019)"_s, u"le film 4K"_s, true},
                          Pair{u"FR | Dark"_s, u"Dark"_s, true}, Pair{u"Dark"_s, u"Darker"_s, false},
                          Pair{u"(2019)"_s, u"[4K]"_s, false}, Pair{u""_s, u""_s, false}})
        EXPECT_EQ(SeriesWatchlistTitle::titlesMatch(c.a, c.b), c.match)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

} // namespace
} // namespace zelv
