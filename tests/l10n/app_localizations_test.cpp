/*
 * Checks the catalogues through both ways of reading them: typed accessors such as nSources(5),
 * and message(), which takes a key name and text arguments. Catalogues come from forLanguageCode,
 * which returns null for an unknown code, or from english(). The tests pin exact texts, the
 * single-pass insertion of arguments, the fallback to English for a text that a language lacks,
 * and the order of the supported languages. No test changes a catalogue, so they can run in any
 * order.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::Literals::StringLiterals;

// A missing catalogue is recorded as a failure, and English is returned so that the caller still
// holds a valid reference and the remaining checks run.
const AppLocalizations& lang(const char16_t* code) {
    const AppLocalizations* l10n = AppLocalizations::forLanguageCode(code);
    EXPECT_NE(l10n, nullptr) << QString::fromUtf16(code).toStdString();
    return l10n ? *l10n : AppLocalizations::english();
}

TEST(AppLocalizations, EnglishTextsAreExact) {
    const AppLocalizations& en = AppLocalizations::english();
    EXPECT_EQ(en.languageCode(), u"en");
    EXPECT_EQ(en.retry(), u"Retry");
    // The underscore is there because auto and delete are C++ keywords. The key itself has none:
    // message() is asked for "auto".
    EXPECT_EQ(en.auto_(), u"Auto");
    EXPECT_EQ(en.delete_(), u"Delete");
    EXPECT_EQ(en.loadingEllipsis(), QString::fromUtf16(u"Loading\u2026"));
    // U+2011 is a hyphen that does not break, so the word is not split at a line end. An ordinary
    // hyphen here would fail the comparison.
    EXPECT_EQ(en.waitingForWifi(), QString::fromUtf16(u"Waiting for Wi\u2011Fi"));
    EXPECT_EQ(en.noMatchesYetOpenCatalog(),
              u"No matches yet.\nOpen Catalog or Sync a source to cache titles.");
    EXPECT_EQ(en.startOverUnavailable(),
              QString::fromUtf16(u"Start Over isn\u2019t available for this programme."));
    EXPECT_EQ(en.appTitle(), u"ZELV");
}

TEST(AppLocalizations, ArgumentsAreInsertedInPlace) {
    const AppLocalizations& en = AppLocalizations::english();
    EXPECT_EQ(en.addSourceQuestion(QStringLiteral("Xtream Codes")), u"Add Xtream Codes?");
    // A count is inserted as plain digits. There is no singular form, no special text for zero and
    // no grouping mark, so 12000 stays 12000.
    EXPECT_EQ(en.nSources(1), u"1 sources");
    EXPECT_EQ(en.nSources(0), u"0 sources");
    EXPECT_EQ(en.nSources(-3), u"-3 sources");
    EXPECT_EQ(en.nSources(12000), u"12000 sources");
    EXPECT_EQ(en.percentWatched(40), u"40% watched");
    EXPECT_EQ(en.minutesLeft(1), u"1m left");
    EXPECT_EQ(en.hoursMinutesLeft(1, 5), u"1h 5m left");
    // An empty argument leaves the text around it alone, including the trailing space.
    EXPECT_EQ(en.castingTo(QString()), u"Casting to ");
    EXPECT_EQ(en.todayStamp(QStringLiteral("3 Mar")), QString::fromUtf16(u"Today \u00b7 3 Mar"));
    EXPECT_EQ(en.resumeEpisodeProgress(QStringLiteral("S01E02"), 42),
              QString::fromUtf16(u"Resume S01E02 \u00b7 42%"));
    EXPECT_EQ(en.myListCountFavorites(0, 5), QString::fromUtf16(u"0 in My List \u00b7 5 favorite channels"));
    EXPECT_EQ(en.addedSyncingBackground(QStringLiteral("News")),
              QString::fromUtf16(u"Added \"News\" \u2014 syncing in background"));
    // Three text arguments land in the order of the parameters, and the line break is part of the
    // catalogue text.
    EXPECT_EQ(en.updateVersionAvailable(QStringLiteral("2.1"), QStringLiteral("42"), QStringLiteral("2.0")),
              u"ZELV 2.1 (42) is available.\nYou have 2.0.");
    EXPECT_EQ(en.sourceSyncPagingLibrary(QStringLiteral("Films"), QStringLiteral("400"), QStringLiteral("2"),
                                         QStringLiteral("3")),
              QString::fromUtf16(u"Paging Films\u2026 400 titles \u00b7 library 2/3"));
    // Arguments that are filled with a text or a number.
    EXPECT_EQ(en.nItems(7), u"7 items");
    // The same key has overloads for a number and for a text, so a caller can pass a count that is
    // already formatted.
    EXPECT_EQ(en.nItems(QStringLiteral("12")), u"12 items");
}

TEST(AppLocalizations, ArgumentsAreNeverReadAgain) {
    const AppLocalizations& en = AppLocalizations::english();
    // Insertion must happen in one pass. If the title were inserted and the result scanned again,
    // as chained QString::arg calls do, the %1 inside it would be taken for a marker.
    EXPECT_EQ(en.nextProgrammeAt(QStringLiteral("20:00"), QStringLiteral("{title} %1 %2")),
              u"Next 20:00 {title} %1 %2");
    EXPECT_EQ(en.hoursAgo(QStringLiteral("{hours}")), u"{hours} hours ago");
    // A control character inside an argument is data, not an argument marker.
    const QString control = QString(QChar(1)) + QChar(2);
    // U+0001 and U+0002 have to come out in the same place and order in which they went in.
    EXPECT_EQ(en.resumeEpisodeProgress(control, 5),
              QString::fromUtf16(u"Resume ") + control + QString::fromUtf16(u" \u00b7 5%"));
}

TEST(AppLocalizations, LanguagesWithOwnTexts) {
    struct Case {
        const char16_t* code;
        const char16_t* retry;
    };
    // One short text per language, for each supported language except English. It shows that every
    // code leads to its own catalogue and not to the English fallback.
    static const Case cases[] = {
        {u"ar", u"إعادة المحاولة"}, {u"de", u"Erneut versuchen"},
        {u"es", u"Reintentar"},     {u"fr", u"Réessayer"},
        {u"hi", u"पुनः प्रयास"},      {u"id", u"Coba lagi"},
        {u"it", u"Riprova"},        {u"ja", u"再試行"},
        {u"ko", u"다시 시도"},      {u"nl", u"Opnieuw"},
        {u"pl", u"Ponów"},          {u"pt", u"Tentar de novo"},
        {u"ru", u"Повторить"},      {u"sv", u"Försök igen"},
        {u"tr", u"Yeniden dene"},   {u"uk", u"Повторити"},
        {u"vi", u"Thử lại"},        {u"zh", u"重试"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lang(c.code).retry(), QString::fromUtf16(c.retry))
            << QString::fromUtf16(c.code).toStdString();

    // The accessors are the same for all languages and only the text around the argument differs;
    // in Korean the number stands in the middle.
    EXPECT_EQ(lang(u"de").nSources(5), u"5 Quellen");
    EXPECT_EQ(lang(u"ko").nSources(3), QString::fromUtf16(u"소스 3개"));
    EXPECT_EQ(lang(u"de").minutesShort(45), u"45 Min");
    EXPECT_EQ(lang(u"ru").minutesShort(7), QString::fromUtf16(u"7 мин"));
    EXPECT_EQ(lang(u"ja").addSourceQuestion(QStringLiteral("Plex")),
              QString::fromUtf16(u"Plexを追加しますか？"));
    // No plural forms: a count after a label reads right for 1, 2, 5 and 21 alike.
    EXPECT_EQ(lang(u"ru").channelCount(21), QString::fromUtf16(u"Каналов: 21"));
    // A free-text argument inside Arabic keeps its own direction; a number needs no isolate.
    EXPECT_EQ(lang(u"ar").couldNotAddSource(QStringLiteral("HTTP 404")),
              QString::fromUtf16(u"تعذرت إضافة المصدر: \u2068HTTP 404\u2069"));
    // Compared without U+2068 and U+2069, the isolate marks that surround the free text above.
    EXPECT_EQ(lang(u"ar").channelCount(3), QString::fromUtf16(u"عدد القنوات: 3"));
    EXPECT_EQ(AppLocalizations::english().minutesShort(7), u"7 min");
    EXPECT_EQ(lang(u"fr").sleepTimerOff(), QString::fromUtf16(u"Désactivé"));
    EXPECT_EQ(lang(u"de").sleepTimerOff(), u"Aus");
}

TEST(AppLocalizations, MissingTextFallsBackToEnglish) {
    const AppLocalizations& en = AppLocalizations::english();
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        // utf16() gives a zero-terminated buffer, which lang() needs because it receives no
        // length. The buffer belongs to code, which outlives the call.
        const AppLocalizations& l = lang(reinterpret_cast<const char16_t*>(code.utf16()));
        EXPECT_EQ(l.languageCode(), code);
        // Texts that read the same in every language, and one no language has translated yet.
        EXPECT_EQ(l.aspect16x9(), en.aspect16x9());
        EXPECT_EQ(l.layoutModeSubtitle(), en.layoutModeSubtitle());
        // The expected text is English for every code, so a translation of one of these keys makes
        // this loop fail and the expectation has to change with it.
        EXPECT_EQ(l.episodesAiredAndUpcoming(3, 2), QString::fromUtf16(u"3 episodes \u00b7 2 upcoming"));
        EXPECT_EQ(l.skipAdInSeconds(4), u"Skip in 4s");
        EXPECT_EQ(l.discordPresenceEpisodeStatus(QStringLiteral("S1E2"), QStringLiteral("Watching")),
                  QString::fromUtf16(u"S1E2 \u00b7 Watching"));
    }
    // The fallback works for each text separately: Swedish answers in its own words here although
    // the texts above came from English.
    EXPECT_EQ(lang(u"sv").nSources(2), QString::fromUtf16(u"2 källor"));
}

TEST(AppLocalizations, SupportedLanguagesEnglishFirst) {
    // The comparison covers the order too: English first, then the other codes alphabetically.
    const QStringList expected = {u"en"_s, u"ar"_s, u"de"_s, u"es"_s, u"fr"_s, u"hi"_s, u"id"_s,
                                  u"it"_s, u"ja"_s, u"ko"_s, u"nl"_s, u"pl"_s, u"pt"_s, u"ru"_s,
                                  u"sv"_s, u"tr"_s, u"uk"_s, u"vi"_s, u"zh"_s};
    EXPECT_EQ(AppLocalizations::supportedLanguageCodes(), expected);
    // Codes are matched exactly. Letter case is not folded and a country is not cut off, so
    // callers have to normalise first.
    EXPECT_EQ(AppLocalizations::forLanguageCode(u"DE"), nullptr);
    EXPECT_EQ(AppLocalizations::forLanguageCode(u"de_AT"), nullptr);
    EXPECT_EQ(AppLocalizations::forLanguageCode(u""), nullptr);
    // Asking twice gives the same object, so a catalogue can be compared by its address.
    EXPECT_EQ(AppLocalizations::forLanguageCode(u"de"), AppLocalizations::forLanguageCode(u"de"));
    EXPECT_TRUE(*AppLocalizations::forLanguageCode(u"en") == AppLocalizations::english());
}

TEST(AppLocalizations, MessageByName) {
    const AppLocalizations& de = lang(u"de");
    EXPECT_EQ(de.message(u"retry"), u"Erneut versuchen");
    // Arguments are given as texts in declaration order: 2 fills the hours and 30 the minutes in
    // the next check.
    EXPECT_EQ(de.message(u"nSources", {u"4"_s}), u"4 Quellen");
    EXPECT_EQ(de.message(u"hoursMinutesLeft", {u"2"_s, u"30"_s}), u"Noch 2 Std. 30 Min.");
    EXPECT_EQ(de.message(u"auto"), u"Auto");
    // The result is an optional. It is empty for an unknown key and when the number of arguments
    // differs, whether too few as for nSources or too many as for retry.
    EXPECT_EQ(de.message(u"noSuchKey"), std::nullopt);
    EXPECT_EQ(de.message(u"nSources"), std::nullopt);
    EXPECT_EQ(de.message(u"retry", {u"x"_s}), std::nullopt);
    EXPECT_EQ(AppLocalizations::argumentCount(u"resumeEpisodeProgress"), 2);
    EXPECT_EQ(AppLocalizations::argumentCount(u"retry"), 0);
    // Key names are case-sensitive. An unknown key gives -1, which keeps it apart from a key
    // without arguments, which gives 0.
    EXPECT_EQ(AppLocalizations::argumentCount(u"Retry"), -1);
}

// The keys that the data model reads keep their names and English texts.
TEST(AppLocalizations, DataModelKeys) {
    const AppLocalizations& en = AppLocalizations::english();
    // Each row pairs the text an accessor returns with the literal it must equal. A renamed
    // accessor stops the build, and a changed text fails the comparison.
    const std::pair<QString, const char16_t*> cases[] = {
        {en.off(), u"Off"},
        {en.auto_(), u"Auto"},
        {en.syncBackendFolder(), u"Synced folder"},
        {en.liveQualityAuto(), u"Auto (best available)"},
        {en.liveQualityAsk(), u"Ask each time"},
        {en.scrubModeTimeline(), u"Timeline"},
        {en.scrubModeProgramme(), u"Programme"},
        {en.rollingCatchupWindow(), u"Rolling catchup window"},
        {en.currentEpgProgrammeLength(), u"Current EPG programme length"},
        {en.qualityOriginal(), u"Original"},
        {en.qualityHigh1080(), u"High (1080p)"},
        {en.qualityMedium720(), u"Medium (720p)"},
        {en.qualityLow480(), u"Low (480p)"},
        {en.qualityDataSaver360(), u"Data saver (360p)"},
        {en.aspectFit(), u"Fit"},
        {en.aspectFill(), u"Fill"},
        {en.aspectZoom(), u"Zoom"},
        {en.aspect16x9(), u"16:9"},
        {en.aspect4x3(), u"4:3"},
        {en.deinterlaceAlways(), u"Always"},
        {en.deinterlaceAutoSubtitle(), u"When the stream is marked interlaced"},
        {en.deinterlaceAlwaysSubtitle(), u"Every video \u2014 use if Auto still shows combing"},
        {en.deinterlaceOffSubtitle(), u"Show fields as-is"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, QString::fromUtf16(expected));
}

} // namespace
} // namespace zelv
