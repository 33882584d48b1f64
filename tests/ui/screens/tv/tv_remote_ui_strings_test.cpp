// The phone remote page's texts come from the catalogue of the screen's language.

#include "l10n/app_localizations.h"
#include "ui/screens/tv/tv_remote_ui_strings.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// Puts the texts into one list so that two tables compare with a single == and a loop can check
// every entry. A text added to TvRemoteUiStrings is covered by the test only once it is listed
// here too. The language code is left out, as it is no text to show and has its own checks below.
QStringList all(const TvRemoteUiStrings& s) {
    return {s.title,
            s.subtitle,
            s.searchTab,
            s.channelTab,
            s.pasteTab,
            s.searchLabel,
            s.searchHelp,
            s.searchHint,
            s.searchButton,
            s.channelLabel,
            s.channelHelp,
            s.channelHint,
            s.channelButton,
            s.pasteLabel,
            s.pasteHelp,
            s.pasteHint,
            s.pasteButton,
            s.sending,
            s.sent,
            s.lastSent,
            s.expiredTitle,
            s.expiredBody,
            s.errorFailed,
            s.errorSearchRequired,
            s.errorChannelRequired,
            s.errorChannelInvalid,
            s.errorUrlRequired,
            s.errorUrlInvalid,
            s.errorBadToken,
            s.errorInvalidJson};
}

} // namespace

// English is the page's own table; every language fills all 31 texts, and the paste hint reads
// the same everywhere.
TEST(TvRemoteUiStrings, FollowTheCatalogue) {
    const TvRemoteUiStrings en = tvRemoteUiStringsFor(AppLocalizations::english());
    // A default-constructed table must equal the catalogue's English entry by entry, so an English
    // text changed in only one of the two places fails here.
    EXPECT_EQ(all(en), all(TvRemoteUiStrings{}));
    EXPECT_EQ(en.language, u"en"_s);
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        const TvRemoteUiStrings s = tvRemoteUiStringsFor(*AppLocalizations::forLanguageCode(code));
        EXPECT_EQ(s.language, code);
        // Trimming first makes a translation of nothing but blanks fail like an empty one.
        for (const QString& text : all(s))
            EXPECT_FALSE(text.trimmed().isEmpty()) << code.toStdString();
        EXPECT_EQ(s.pasteHint, en.pasteHint) << code.toStdString();
    }
    // Texts that merely fell back to English would pass the loop above, so one title has to
    // differ.
    const TvRemoteUiStrings fr = tvRemoteUiStringsFor(*AppLocalizations::forLanguageCode(u"fr"));
    EXPECT_NE(fr.title, en.title);
    EXPECT_EQ(fr.errorForCode(u"url_invalid"_s), fr.errorUrlInvalid);
}
