#include "models/platform/layout_mode.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(LayoutMode, NamesMatchExactly) {
    EXPECT_EQ(toName(LayoutModePreference::auto_), QStringLiteral("auto"));
    for (auto p : {LayoutModePreference::auto_, LayoutModePreference::desktop, LayoutModePreference::tv})
        EXPECT_EQ(layoutModePreferenceFromName(toName(p)), p);
    for (auto m : {LayoutMode::desktop, LayoutMode::tv})
        EXPECT_EQ(layoutModeFromName(toName(m)), m);
    EXPECT_FALSE(layoutModePreferenceFromName(u"TV"));
    EXPECT_FALSE(layoutModePreferenceFromName(u"auto_"));
    EXPECT_FALSE(layoutModeFromName(u"auto"));
    EXPECT_EQ(toDiagnosticString(LayoutMode::tv), QStringLiteral("LayoutMode.tv"));
    EXPECT_EQ(toDiagnosticString(LayoutModePreference::auto_), QStringLiteral("LayoutModePreference.auto"));
}
