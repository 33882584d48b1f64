/*
 * Checks how the layout preference is read, first from display settings text alone and then
 * through a preference store, where the active profile decides whose text counts.
 */
#include "app/startup/layout_preference.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(LayoutPreference, ReadsTheWordFromTheDisplayText) {
    struct Case {
        const char* text;
        std::optional<LayoutModePreference> preference;
    };
    // An explicit "auto" gives auto_, which stays distinct from nullopt, the result for a missing
    // key, an unknown word or a value that is not a string.
    const Case cases[] = {
        {R"({"layoutMode":"tv"})", LayoutModePreference::tv},
        {R"({"theme":"dark", "layoutMode" :  "desktop"})", LayoutModePreference::desktop},
        {R"({"layoutMode":"auto"})", LayoutModePreference::auto_},
        {R"({"layoutMode":"TV"})", std::nullopt}, // matched exactly
        {R"({"layoutMode":"phone"})", std::nullopt},
        {R"({"layoutMode":1})", std::nullopt},
        {R"({"LayoutMode":"tv"})", std::nullopt},
        {R"({"layoutMode":"tv","layoutMode":"desktop"})", LayoutModePreference::tv}, // the first
        {"not json at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutPreferenceFromDisplayText(QString::fromLatin1(c.text)), c.preference) << c.text;
}

TEST(LayoutPreference, TakesTheStoredActiveProfile) {
    // No active_profile_id is stored here, so the default profile's tv is expected although kids
    // holds desktop.
    MemoryPreferenceStore prefs({
        {LibraryStore::keyPrefixFor(u"default"_s) + u"display_settings"_s,
         QString(u"{\"layoutMode\":\"tv\"}"_s)},
        {LibraryStore::keyPrefixFor(u"kids"_s) + u"display_settings"_s,
         QString(u"{\"layoutMode\":\"desktop\"}"_s)},
    });
    EXPECT_EQ(loadLayoutModePreference(prefs), LayoutModePreference::tv);
    // Only kids has settings in this store, so desktop can be found only by following
    // active_profile_id to that profile's key prefix.
    MemoryPreferenceStore withActive({
        {u"active_profile_id"_s, QString(u"kids"_s)},
        {LibraryStore::keyPrefixFor(u"kids"_s) + u"display_settings"_s,
         QString(u"{\"layoutMode\":\"desktop\"}"_s)},
    });
    EXPECT_EQ(loadLayoutModePreference(withActive), LayoutModePreference::desktop);
    // With nothing stored the load reports no preference instead of falling back to auto_.
    MemoryPreferenceStore empty;
    EXPECT_EQ(loadLayoutModePreference(empty), std::nullopt);
}
