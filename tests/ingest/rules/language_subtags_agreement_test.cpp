// Locale lookup, locale hints and track languages read deprecated language codes from one
// table: for every code of it, each of them treats the deprecated code as its current one.

#include "base/language_subtags.h"
#include "ingest/rules/iptv_locale_hints.h"
#include "l10n/app_locale.h"
#include "models/playback/track_language.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(LanguageSubtags, LocaleLookupHintsAndTrackLanguagesAgreeOnEveryCode) {
    const auto trackCode = [](const QString& tag) {
        return TrackLanguage::deviceLanguageCode(TrackPlatformLocales{{tag}, QString()});
    };
    for (const auto& entry : languages::deprecatedLanguages()) {
        const QString from = QString::fromUtf16(entry.deprecated);
        const QString to = QString::fromUtf16(entry.preferred);
        SCOPED_TRACE(from.toStdString());
        EXPECT_EQ(AppLocale(from, QString(), QString()).languageCode(), to);
        EXPECT_EQ(AppLocale::parse(QString(from + u"_DE")).languageCode(), to);
        EXPECT_EQ(
            IptvLocaleHints::normalize(IptvLocale{from, QStringLiteral("DE")}, Duration::zero()).language,
            to);
        // Upper case reaches the same code where the caller lower-cases first.
        EXPECT_EQ(
            IptvLocaleHints::normalize(IptvLocale{from.toUpper(), QString()}, Duration::zero()).language, to);
        EXPECT_EQ(trackCode(from + u"-DE"), trackCode(to + u"-DE"));
        EXPECT_EQ(trackCode(from.toUpper()), trackCode(to));
    }
}

TEST(LanguageSubtags, TrackLanguagesKnowTheCommonReplacements) {
    struct Case {
        const char16_t* tag;
        const char16_t* code;
    } cases[] = {
        {u"iw-IL", u"he"},
        {u"in_ID", u"id"},
        {u"ji", u"yi"},
        {u"mo-MD", u"ro"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TrackLanguage::deviceLanguageCode(TrackPlatformLocales{{QString::fromUtf16(c.tag)}, QString()}),
            QString::fromUtf16(c.code))
            << QString::fromUtf16(c.tag).toStdString();
}
