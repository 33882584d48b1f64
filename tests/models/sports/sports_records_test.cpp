// The sports preferences' two JSON forms and their reading: sorted leagues, teams with an id and
// a name, the follows form that never holds the key, and a key of another kind refused.

#include "base/json.h"
#include "base/zelv_error.h"
#include "models/sports/sports_records.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// The document is destroyed when this returns, so the preferences it hands back must hold their
// own texts and not refer into the parsed JSON.
SportsPrefs read(const char* json) {
    const JsonDocument doc = JsonDocument::parse(json);
    return SportsPrefs::fromJson(doc.root().toObject());
}

TEST(SportsPrefsJson, ReadingAndWriting) {
    // League ids are trimmed, blanks dropped and numbers read as text, so the number 4328 repeats
    // " 4328 " and two ids remain. Teams lacking an id or a name, and the bare "junk", are
    // skipped, which leaves ids 1, 3 and 3.
    const SportsPrefs p = read(R"({"apiKey":" k ","followedLeagueIds":[" 4328 ","",4328,"4335"],
        "followedTeams":[{"id":"1","name":" Arsenal ","badgeUrl":" https://b.test/a.png "},{"id":"","name":"No id"},
        {"id":2,"name":""},"junk",{"id":3,"name":"Chelsea"},{"id":3,"name":"Chelsea again"}]})");
    EXPECT_EQ(p.apiKey, u"k"_s);
    EXPECT_EQ(p.followedLeagueIds, (QStringList{u"4328"_s, u"4335"_s}));
    ASSERT_EQ(p.followedTeams.size(), 3) << "repeated ids all stay";
    EXPECT_EQ(p.followedTeams[0].name, u"Arsenal"_s);
    EXPECT_EQ(p.followedTeams[0].badgeUrl, u"https://b.test/a.png"_s);
    EXPECT_EQ(p.followedTeams[1].id, u"3"_s);
    // A list key holding a string or an object counts as no follows, whereas a wrongly typed text
    // below throws.
    EXPECT_EQ(read(R"({"followedLeagueIds":"4328","followedTeams":{}})").hasFollows(), false);
    EXPECT_THROW(read(R"({"apiKey":5})"), JsonFormatError);
    EXPECT_THROW(read(R"({"followedTeams":[{"id":"1","name":7}]})"), JsonFormatError);

    SportsPrefs none;
    none.apiKey = u"secret"_s;
    EXPECT_EQ(none.toFollowsJson(), "{}");
    SportsPrefs some;
    some.apiKey = u"secret"_s;
    // The ids go in unsorted to show that writing orders them, and the absent badge address leaves
    // no key behind.
    some.followedLeagueIds = {u"4335"_s, u"4328"_s};
    some.followedTeams = {{u"1"_s, u"Arsenal"_s, std::nullopt}};
    EXPECT_EQ(some.toFollowsJson(),
              R"({"followedLeagueIds":["4328","4335"],"followedTeams":[{"id":"1","name":"Arsenal"}]})");
    EXPECT_EQ(
        some.toJson(),
        R"({"apiKey":"secret","followedLeagueIds":["4328","4335"],"followedTeams":[{"id":"1","name":"Arsenal"}]})");
}

} // namespace
} // namespace zelv
