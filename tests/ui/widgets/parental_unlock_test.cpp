/*
 * Checks three separate rules of the parental lock and the profile lock: which categories are
 * offered for locking, which PIN shapes are accepted, and which initial stands for a profile name.
 * The category helpers build the input and reduce each result to its ids, so the order of the
 * candidates is compared as well as their presence. The PIN and initial checks compare returned
 * text directly and share no state with the rest.
 */
#include "ui/widgets/parental_unlock.h"

#include "library/core/library_provider.h"
#include "ui/widgets/profile_lock.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The source is filled in by default, so a result without one cannot be a category passed in.
IptvCategory category(const QString& id, const QString& name, IptvCategoryKind kind = IptvCategoryKind::live,
                      std::optional<QString> source = u"src"_s) {
    return IptvCategory({.id = id, .name = name, .kind = kind, .sourceId = source});
}

QStringList ids(const QList<IptvCategory>& list) {
    QStringList out;
    for (const IptvCategory& c : list)
        out.append(c.id());
    return out;
}

} // namespace

TEST(ParentalGroupCandidates, Table) {
    const QList<IptvCategory> categories = {category(u"1"_s, u"News"_s), category(u"2"_s, u"sport"_s),
                                            category(u"3"_s, u"Films"_s, IptvCategoryKind::vod),
                                            category(u"4"_s, u"News"_s), category(u"5"_s, u"Adult"_s)};
    struct Case {
        const char* name;
        QStringList groups;
        QStringList expected;
    };
    // "News" is there twice, as ids 1 and 4. Looked up by group name it gives only 4; with no
    // groups both stay, in their input order, between "Adult" (5) and "sport" (2).
    const QList<Case> cases = {
        // The last category of a name wins; a group without one stands for itself.
        {"groups in library order", {u"News"_s, u"Kids"_s}, {u"4"_s, u"Kids"_s}},
        // No groups at all: the live categories by lower-cased name (on-demand ones left out).
        {"no groups", {}, {u"5"_s, u"1"_s, u"4"_s, u"2"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(ParentalLockView::groupCandidates(c.groups, categories)), c.expected);
    }
    // A group that matches no category yields one made from its name, used as both id and name.
    const QList<IptvCategory> bare = ParentalLockView::groupCandidates({u"Kids"_s}, categories);
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].name(), u"Kids"_s);
    EXPECT_FALSE(bare[0].sourceId().has_value());
    EXPECT_TRUE(ParentalLockView::groupCandidates({}, {}).isEmpty());
}

// Spaces around the PIN are not counted: " 12345678 " is ten characters long but passes as eight
// digits. "12a4" has a valid length, so it gets the message about digits instead.
TEST(PinRules, Shapes) {
    PinRules rules;
    EXPECT_EQ(rules.shapeError(u"1234"_s), QString());
    EXPECT_EQ(rules.shapeError(u" 12345678 "_s), QString());
    EXPECT_EQ(rules.shapeError(u""_s), u"PIN must be 4–8 digits"_s);
    EXPECT_EQ(rules.shapeError(u"123"_s), u"PIN must be 4–8 digits"_s);
    EXPECT_EQ(rules.shapeError(u"123456789"_s), u"PIN must be 4–8 digits"_s);
    EXPECT_EQ(rules.shapeError(u"12a4"_s), u"PIN must be numeric"_s);
}

TEST(ProfileLockView, InitialIsTheFirstGraphemeInUpperCase) {
    EXPECT_EQ(ProfileLockView::initialOf(u"anna"_s), u"A"_s);
    EXPECT_EQ(ProfileLockView::initialOf(QString()), QString());
    // A letter with a combining accent stays whole.
    EXPECT_EQ(ProfileLockView::initialOf(u"e\u0301lise"_s), u"E\u0301"_s);
    // This emoji takes two UTF-16 units, so taking just the first QChar would cut it in half.
    EXPECT_EQ(ProfileLockView::initialOf(u"\U0001F600 fun"_s), u"\U0001F600"_s);
}
