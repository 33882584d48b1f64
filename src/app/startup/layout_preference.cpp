/*
 * Finds the stored layout choice by searching raw text for it: the loader works out the active
 * profile's key, fetches that text and passes it to the pattern search. A missing text or a
 * std::exception on the way ends as no preference.
 */
#include "app/startup/layout_preference.h"

#include "base/regex.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/profile_store.h"

namespace zelv {

std::optional<LayoutModePreference> layoutPreferenceFromDisplayText(const QString& text) {
    static const Regex pattern(uR"re("layoutMode"\s*:\s*"(\w+)")re");
    const auto match = pattern.firstMatch(text);
    if (!match) return std::nullopt;
    // The first match decides: an unknown word there gives none, even if a known one follows
    // further on in the text.
    const QString word = match->captured(1);
    if (word == QLatin1String("auto")) return LayoutModePreference::auto_;
    if (word == QLatin1String("desktop")) return LayoutModePreference::desktop;
    if (word == QLatin1String("tv")) return LayoutModePreference::tv;
    return std::nullopt;
}

std::optional<LayoutModePreference> loadLayoutModePreference(const PreferenceStore& prefs) {
    try {
        QString profileId = prefs.getString(ProfileStore::kActiveProfileKey).value_or(QString()).trimmed();
        if (profileId.isEmpty()) profileId = LibraryStore::kDefaultProfileId;
        const auto text =
            prefs.getString(LibraryStore::keyPrefixFor(profileId) + QStringLiteral("display_settings"));
        if (!text || text->isEmpty()) return std::nullopt;
        return layoutPreferenceFromDisplayText(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zelv
