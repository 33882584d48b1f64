/*
 * Checks how the answers of a television probe become the process-wide state that TvPlatform
 * reports. Tests install a host environment with fixed answers, run ensureInitialized() to its end
 * and then read the plain getters. The probe state, the installed environment and the host
 * override are static, so the fixture clears them before and after each test.
 */
#include "foundation/host/tv_platform.h"
#include "foundation/host/zelv_host.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace zelv;

namespace {

class TvPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        TvPlatform::resetForTesting();
        HostEnvironment::install(nullptr);
        ZelvHost::overrideForTesting(std::nullopt);
    }
    // std::nullopt stands for a host that does not answer at all; TvProbeAnswers{} is a host that
    // answers with empty values. Both end in the same defaults.
    static void hostAnswers(std::optional<TvProbeAnswers> answers) {
        HostEnvironment::install(
            std::make_shared<FixedHostEnvironment>(FixedHostEnvironment::Values{.tvProbe = answers}));
    }
};

struct ProbeCase {
    const char* name;
    std::optional<TvProbeAnswers> answers;
    bool tv;
    bool emulator;
    std::optional<int> memoryClass;
};

} // namespace

TEST_F(TvPlatformTest, ProbeAnswersTable) {
    // A memory class of zero or below drops that one value and keeps the television flag. A value
    // of the wrong type discards the whole set: with the text "true", the valid 256 is lost as
    // well, and with 128.0 both true flags are.
    const ProbeCase cases[] = {
        {"host does not answer", std::nullopt, false, false, {}},
        {"television", TvProbeAnswers{QVariant(true), QVariant(false), QVariant(256)}, true, false, 256},
        {"emulator, 64-bit memory class",
         TvProbeAnswers{QVariant(false), QVariant(true), QVariant(qlonglong(512))}, false, true, 512},
        {"no answers", TvProbeAnswers{}, false, false, {}},
        {"zero memory class", TvProbeAnswers{QVariant(true), QVariant(false), QVariant(0)}, true, false, {}},
        {"negative memory class",
         TvProbeAnswers{QVariant(true), QVariant(false), QVariant(-5)},
         true,
         false,
         {}},
        {"text instead of bool",
         TvProbeAnswers{QVariant(QStringLiteral("true")), QVariant(false), QVariant(256)},
         false,
         false,
         {}},
        {"real memory class",
         TvProbeAnswers{QVariant(true), QVariant(true), QVariant(128.0)},
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        // The first answer is kept, so without this each row would read the result of the row
        // before it.
        reset();
        hostAnswers(c.answers);
        EXPECT_EQ(test::runTask(TvPlatform::ensureInitialized()), c.tv) << c.name;
        EXPECT_EQ(TvPlatform::isAndroidTv(), c.tv) << c.name;
        EXPECT_EQ(TvPlatform::isEmulator(), c.emulator) << c.name;
        EXPECT_EQ(TvPlatform::memoryClassMb(), c.memoryClass) << c.name;
        EXPECT_EQ(TvPlatform::isTvShell(), c.tv) << c.name;
    }
}

TEST_F(TvPlatformTest, TheLinuxHostIsNotATelevision) {
    // The getter can be read before ensureInitialized() has run and then says false.
    EXPECT_FALSE(TvPlatform::isAndroidTv());
    EXPECT_FALSE(test::runTask(TvPlatform::ensureInitialized()));
    EXPECT_EQ(TvPlatform::isAndroidTv(), false);
    EXPECT_EQ(TvPlatform::isEmulator(), false);
    EXPECT_FALSE(TvPlatform::memoryClassMb());
}

TEST_F(TvPlatformTest, FirstAnswerIsKept) {
    hostAnswers(TvProbeAnswers{QVariant(true), QVariant(false), QVariant(300)});
    EXPECT_TRUE(test::runTask(TvPlatform::ensureInitialized()));
    // This host would give false and no memory class; the expected true and 300 can come from the
    // first probe alone.
    hostAnswers(std::nullopt);
    EXPECT_TRUE(test::runTask(TvPlatform::ensureInitialized()));
    EXPECT_EQ(TvPlatform::memoryClassMb(), 300);
}

TEST_F(TvPlatformTest, SmartTvHostsAnswerWithoutAsking) {
    ZelvHost::overrideForTesting(ZelvHostKind::webos);
    // These answers contradict every expectation below, so a probe that was used would show.
    hostAnswers(TvProbeAnswers{QVariant(false), QVariant(true), QVariant(64)});
    EXPECT_TRUE(test::runTask(TvPlatform::ensureInitialized()));
    EXPECT_EQ(TvPlatform::isEmulator(), false);
    EXPECT_FALSE(TvPlatform::memoryClassMb());
}

TEST_F(TvPlatformTest, LayoutOverrideWinsOverTheProbe) {
    hostAnswers(TvProbeAnswers{QVariant(true), QVariant(false), {}});
    test::runTask(TvPlatform::ensureInitialized());
    TvPlatform::setTvShellOverride(false);
    EXPECT_FALSE(TvPlatform::isTvShell());
    // Clearing the override brings back the probed value, which it had hidden and not replaced.
    TvPlatform::setTvShellOverride(std::nullopt);
    EXPECT_TRUE(TvPlatform::isTvShell());
}
