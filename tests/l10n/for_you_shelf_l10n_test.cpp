/*
 * Passes stored shelf headings to localizeForYouShelf and checks which parts are replaced by
 * catalogue text and which are kept. The shelf id selects the rule, and the stored title and
 * subtitle supply the data for it. An id that is not known returns the stored heading unchanged.
 */
#include "l10n/for_you_shelf_l10n.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::Literals::StringLiterals;

using Opt = std::optional<QString>;

// Converts the literals and uses English unless a catalogue is given.
ForYouShelfHeading heading(const char16_t* id, const char16_t* title, Opt subtitle,
                           const AppLocalizations& l10n = AppLocalizations::english()) {
    return localizeForYouShelf(l10n, id, QString::fromUtf16(title), subtitle);
}

TEST(LocalizeForYouShelf, KnownShelves) {
    // The stored fields are the input; title and subtitle are the expected result.
    struct Case {
        const char16_t* id;
        const char16_t* storedTitle;
        Opt storedSubtitle;
        const char16_t* title;
        Opt subtitle;
    };
    // jump_back and on_now ignore what is stored. For locale, "DE" becomes "Matched to DE", a
    // subtitle that already has the prefix does not get it twice, and a bare prefix or an empty
    // text gives no subtitle. With the title "Suggested for you" the subtitle stays as stored. The
    // id because lacks the underscore of because_Sports, so it counts as unknown.
    const Case cases[] = {
        {u"jump_back", u"Jump back in", u"stale"_s, u"Jump back in", u"Recently watched"_s},
        {u"favorites", u"Favorites", Opt(), u"Favorites", Opt()},
        {u"on_now", u"x", Opt(), u"On now for you", u"Airing on channels you know"_s},
        {u"because_Sports", u"Because you watch", u"Sports"_s, u"Because you watch", u"Sports"_s},
        {u"locale", u"In your language", u"Matched to DE"_s, u"In your language", u"Matched to DE"_s},
        {u"locale", u"In your language", u"DE"_s, u"In your language", u"Matched to DE"_s},
        {u"locale", u"In your language", Opt(), u"In your language", Opt()},
        {u"locale", u"In your language", u""_s, u"In your language", Opt()},
        {u"locale", u"In your language", u"Matched to "_s, u"In your language", Opt()},
        {u"locale", u"Suggested for you", u"FR \u00b7 BE"_s, u"Suggested for you", u"FR \u00b7 BE"_s},
        {u"fav_categories", u"From favorite categories", u"News \u00b7 Kids"_s, u"From favorite categories",
         u"News \u00b7 Kids"_s},
        {u"mystery", u"Stored title", u"Stored subtitle"_s, u"Stored title", u"Stored subtitle"_s},
        {u"because", u"Because you watch", u"Sports"_s, u"Because you watch", u"Sports"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString());
        const ForYouShelfHeading h = heading(c.id, c.storedTitle, c.storedSubtitle);
        EXPECT_EQ(h.title, QString::fromUtf16(c.title));
        // Compares optionals, so a missing subtitle and an empty one are not equal.
        EXPECT_EQ(h.subtitle, c.subtitle);
    }
}

TEST(LocalizeForYouShelf, UsesTheGivenCatalogue) {
    // A language without texts of its own shows English; the group name stays data.
    const AppLocalizations& ja = *AppLocalizations::forLanguageCode(u"ja");
    // The stored title is English, yet the result must equal the text that the given catalogue
    // returns.
    const ForYouShelfHeading h = heading(u"because_Sport", u"Because you watch", u"Sport"_s, ja);
    EXPECT_EQ(h.title, ja.becauseYouWatch());
    EXPECT_EQ(h.subtitle, u"Sport"_s);
}

} // namespace
} // namespace zelv
