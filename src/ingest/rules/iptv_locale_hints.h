#pragma once

// How well a provider's group name ("FR | CINEMA", "[FR] Films", "Deutsch") fits a locale, so
// that the user's own country and language come first in category lists and shelves; and the
// locale operations of the on-demand language affinity (content locale, region tags).
// Pure apart from the device's locale and time-zone offset, which come from a replaceable
// source (the platform by default).

#include "base/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

// A language code and an optional country code (empty when absent).
struct IptvLocale {
    QString language{};
    QString country{};

    bool operator==(const IptvLocale&) const = default;
};

// What the platform reports: the current locale (as reported, not normalised) and the current
// offset of local time from UTC.
struct IptvDeviceLocale {
    IptvLocale locale{};
    Duration utcOffset{};
};

class IptvLocaleHints {
public:
    IptvLocaleHints() = delete;

    // ---- Device ----
    // The platform's locale and offset, read again once the last read is a second old.
    static constexpr std::chrono::seconds kPlatformLocaleReadEvery{1};
    static IptvDeviceLocale platformDeviceLocale();
    // The source every device-dependent operation reads; an empty function restores the
    // platform. Tests install a fixed one.
    static void setDeviceLocaleSource(std::function<IptvDeviceLocale()> source);
    static IptvDeviceLocale deviceLocale();

    static Duration timeZoneOffset();
    // normalize() of the device's current locale.
    static IptvLocale contentLocale();

    // ---- Locales ----
    // Deprecated codes replaced, language lower-case, country upper-case; a French-Canadian
    // locale reads as fr-FR unless the offset is west of Greenwich.
    static IptvLocale normalize(const IptvLocale& locale);
    static IptvLocale normalize(const IptvLocale& locale, Duration utcOffset);
    // The language code first, then the region's tags; each once.
    static QStringList regionTagsFor(const IptvLocale& locale);
    // The country code, else the language code, upper-cased ("US", "FR").
    static QString matchCode(const IptvLocale& locale);
    // Words whose presence in a lower-cased group name marks it as the locale's.
    static QStringList tokensFor(const IptvLocale& locale);

    // ---- Groups ----
    // 0 or more; higher fits the locale better.
    static int scoreGroup(const QString& groupName, const IptvLocale& locale);
    // scoreGroup for many names against one locale: the locale's codes and words are worked
    // out once, not per name (a catalogue sorts over a thousand categories).
    class GroupScorer {
    public:
        explicit GroupScorer(const IptvLocale& locale);
        int score(const QString& groupName) const;

    private:
        QString m_lang;
        QString m_country;
        QStringList m_tokens;
    };
    // Higher score first, then the lower-cased names in code-unit order. Without a locale the
    // content locale is used.
    static int compareGroupNames(const QString& a, const QString& b,
                                 const std::optional<IptvLocale>& locale = std::nullopt);
    // The same order as compareGroupNames, with each name scored once.
    static QStringList sortedGroupNames(const QStringList& names,
                                        const std::optional<IptvLocale>& locale = std::nullopt);
    // The names that score above 0, best first; blank names are skipped.
    static QStringList rankGroups(const QStringList& names, const IptvLocale& locale);
};

} // namespace zelv
