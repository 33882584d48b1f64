/*
 * Picks the heading by shelf id, translating fixed wording and passing stored data through. Ids
 * are compared exactly, except those starting with "because_", which share one title.
 */
#include "l10n/for_you_shelf_l10n.h"

#include "l10n/app_localizations.h"

namespace zelv {

ForYouShelfHeading localizeForYouShelf(const AppLocalizations& l10n, QStringView id,
                                       const QString& storedTitle,
                                       const std::optional<QString>& storedSubtitle) {
    if (id == u"jump_back") return {l10n.jumpBackIn(), l10n.recentlyWatched()};
    if (id == u"favorites") return {l10n.favorites(), storedSubtitle};
    if (id == u"on_now") return {l10n.onNowForYou(), l10n.airingOnChannelsYouKnow()};
    if (id.startsWith(u"because_")) return {l10n.becauseYouWatch(), storedSubtitle};
    if (id == u"locale") {
        // Two headings share the id "locale"; only the stored English title tells them apart.
        if (storedTitle == u"Suggested for you") return {l10n.suggestedForYou(), storedSubtitle};
        // The stored subtitle is "Matched to " and a code; only the code is data.
        std::optional<QString> code = storedSubtitle;
        // "Matched to pt" gives "pt"; a subtitle without a space is taken as the code itself.
        if (code && code->contains(u' ')) code = code->mid(code->lastIndexOf(u' ') + 1);
        if (!code || code->isEmpty()) return {l10n.inYourLanguage(), std::nullopt};
        return {l10n.inYourLanguage(), l10n.matchedToLang(*code)};
    }
    if (id == u"fav_categories") return {l10n.fromFavoriteCategories(), storedSubtitle};
    return {storedTitle, storedSubtitle};
}

} // namespace zelv
