#pragma once

// The one table of deprecated language subtags: locale lookup, locale hints and track
// languages all replace a deprecated code ("iw", "in", "ji", "mo" …) by its current one here.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace zelv::languages {

struct LanguageReplacement {
    const char16_t* deprecated;
    const char16_t* preferred;
};

// Every entry, sorted by the deprecated code; codes are lower case.
std::span<const LanguageReplacement> deprecatedLanguages();
// The preferred value of a deprecated language subtag (compared as given, case included),
// or nullopt when the code is not deprecated.
std::optional<QStringView> preferredLanguage(QStringView code);
// The preferred value of a deprecated language subtag, or the code itself.
QString currentLanguageCode(const QString& code);

} // namespace zelv::languages
