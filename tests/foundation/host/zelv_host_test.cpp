/*
 * Checks how a setting text selects the host kind, and how an override changes what ZelvHost
 * reports. The override is static, so a test that sets it has to clear it again before it ends.
 */
#include "foundation/host/distribution.h"
#include "foundation/host/zelv_host.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(ZelvHost, SettingNamesTheHostAnyCaseElseAndroid) {
    // Letter case is ignored but spaces are not trimmed: " tizen" matches no name and falls back
    // to android, as do empty and unknown texts.
    const struct {
        const char16_t* setting;
        ZelvHostKind kind;
    } cases[] = {
        {u"tizen", ZelvHostKind::tizen},    {u"TIZEN", ZelvHostKind::tizen},
        {u"webOS", ZelvHostKind::webos},    {u"webos", ZelvHostKind::webos},
        {u"", ZelvHostKind::android},       {u"macos", ZelvHostKind::android},
        {u" tizen", ZelvHostKind::android}, {u"android", ZelvHostKind::android},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelvHost::kindFromSetting(c.setting), c.kind)
            << QString::fromUtf16(c.setting).toStdString();
}

TEST(ZelvHost, LinuxBuildIsAndroidWithLabels) {
    EXPECT_EQ(ZelvHost::current(), ZelvHostKind::android);
    EXPECT_TRUE(ZelvHost::isAndroid());
    EXPECT_FALSE(ZelvHost::isSmartTvOs());
    EXPECT_EQ(ZelvHost::label(), QStringLiteral("Android"));

    ZelvHost::overrideForTesting(ZelvHostKind::webos);
    EXPECT_TRUE(ZelvHost::isSmartTvOs());
    EXPECT_EQ(ZelvHost::label(), QStringLiteral("webOS"));
    ZelvHost::overrideForTesting(ZelvHostKind::tizen);
    EXPECT_EQ(ZelvHost::label(), QStringLiteral("Tizen"));
    // Brings the build's own kind back, for the check below and for tests that run later in this
    // process.
    ZelvHost::overrideForTesting(std::nullopt);
    EXPECT_EQ(ZelvHost::current(), ZelvHostKind::android);

    EXPECT_EQ(toDiagnosticString(ZelvHostKind::webos), QStringLiteral("ZelvHostKind.webos"));
    EXPECT_EQ(zelvHostKindFromName(u"tizen"), ZelvHostKind::tizen);
    // Unlike kindFromSetting(), this lookup is case-sensitive and gives an empty result for an
    // unknown name instead of android.
    EXPECT_FALSE(zelvHostKindFromName(u"Tizen"));
    EXPECT_EQ(Distribution::label(), QStringLiteral("Sideload"));
}
