/*
 * Works out the language code for catalogue requests and the ordered list of preferred content
 * languages. Each answer comes from a chain of fallbacks, and the second chain runs into the
 * first: without a usable preference, preferredContentLangs() asks catalogLocaleParam(), which
 * asks its resolver and then the platform.
 */
#include "library/vod/catalog_locale.h"

#include "base/language_subtags.h"
#include "ingest/rules/vod_grouping.h"

#include <QLocale>

namespace zelv {

CatalogLocale::CatalogLocale() : platformLanguageCode(&CatalogLocale::systemLanguageCode) {}

QString CatalogLocale::systemLanguageCode() {
    const QLocale system = QLocale::system();
    // The C locale names no language; "C" is no language code.
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage) return {};
    return QLocale::languageToCode(system.language());
}

std::optional<QString> CatalogLocale::catalogLocaleParam() const {
    std::optional<QString> candidate;
    // Only an absent answer falls through to the platform. A resolver that returns blank text ends
    // the chain, and the result is none.
    if (catalogLocaleResolver) candidate = catalogLocaleResolver();
    if (!candidate) {
        const QString platform = platformLanguageCode ? platformLanguageCode() : QString();
        candidate = languages::currentLanguageCode(platform.trimmed());
    }
    const QString code = candidate->trimmed();
    if (code.isEmpty()) return std::nullopt;
    return code;
}

QStringList CatalogLocale::preferredContentLangs() const {
    if (preferredContentLangsResolver) {
        const QStringList langs = preferredContentLangsResolver();
        if (!langs.isEmpty()) {
            QStringList normalised = VodGrouping::normalizePreferredLangs(langs);
            // A list of blanks only normalises to nothing; the answer is never empty.
            if (!normalised.isEmpty()) return normalised;
        }
    }
    // A locale of "PT" gives the single entry "pt".
    if (const std::optional<QString> locale = catalogLocaleParam()) return {locale->toLower()};
    return {QStringLiteral("en")};
}

} // namespace zelv
