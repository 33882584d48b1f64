// Which of the day's events the sports state keeps: the first 40 without follows, every event of
// a followed league however many, and events naming a followed team either way round.

#include "library/sports/library_sports_provider.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

SportsFixture event(const QString& league, const QString& home, const QString& away = u"Away"_s) {
    return {.leagueId = league, .homeTeam = home, .awayTeam = away};
}

TEST(SportsFollowedEvents, KeptByLeagueOrTeam) {
    QList<SportsFixture> day;
    for (int i = 0; i < 50; ++i)
        day.append(event(i < 45 ? u"4328"_s : u"4335"_s, u"Home "_s + QString::number(i)));
    EXPECT_EQ(LibrarySportsProvider::followed(day, SportsPrefs()).size(), 40);
    EXPECT_EQ(LibrarySportsProvider::followed(day, {.followedLeagueIds = {u"4328"_s}}).size(), 45);

    const QList<SportsFixture> teams = {
        event(u"1"_s, u"United"_s), event(u"1"_s, u"Manchester United Women"_s),
        event(u"1"_s, u"City"_s, u" manchester united "_s), event(u"1"_s, u"Leeds"_s)};
    const SportsPrefs follows{.followedTeams = {{u"66"_s, u"Manchester United"_s, std::nullopt}}};
    const QList<SportsFixture> kept = LibrarySportsProvider::followed(teams, follows);
    QStringList homes;
    for (const SportsFixture& f : kept)
        homes << f.homeTeam;
    EXPECT_EQ(homes, (QStringList{u"United"_s, u"Manchester United Women"_s, u"City"_s}));
}

} // namespace
} // namespace zelv
