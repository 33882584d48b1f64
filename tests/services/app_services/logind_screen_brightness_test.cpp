// The backlight through logind against a fake session object on a private system bus (its own
// dbus-daemon) and a sysfs-like folder: the level read from the device's files, SetBrightness
// with the device's name and a raw level that never switches the backlight off, the system's
// level given back, a refusal logged once and tried again; and the host's choice of form.

#include "services/app_services/logind_screen_brightness.h"

#include "foundation/host/host_environment.h"
#include "support/coro_test.h"
#include "support/dbus_session.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// A device folder as the kernel shows it: brightness and max_brightness.
void writeDevice(const QString& root, const QString& name, std::optional<int> brightness,
                 std::optional<int> maximum) {
    // A failed ASSERT leaves this helper and not the calling test, which then goes on with an
    // incomplete folder. mkpath also succeeds when the folder is already there.
    ASSERT_TRUE(QDir(root).mkpath(name));
    const auto put = [&](const QString& file, std::optional<int> value) {
        // No value means no file at all, which is how the tests build an incomplete device.
        if (!value) return;
        QFile f(root + u'/' + name + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The number ends with a newline as in sysfs, so readers have to trim it.
        f.write(QByteArray::number(*value) + '\n');
    };
    put(u"brightness"_s, brightness);
    put(u"max_brightness"_s, maximum);
}

// Reads the file directly, past the class under test. A file that can't be opened gives -1, which
// no device level can be.
int rawOf(const QString& root, const QString& name) {
    QFile f(root + u'/' + name + u"/brightness"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : -1;
}

TEST(LogindScreenBrightnessRules, TheFirstCompleteDeviceIsTaken) {
    QTemporaryDir root;
    EXPECT_FALSE(LogindScreenBrightness::firstDevice(root.path()).has_value());
    EXPECT_FALSE(LogindScreenBrightness::firstDevice(root.filePath(u"missing"_s)).has_value());
    writeDevice(root.path(), u"acpi_video0"_s, 5, std::nullopt); // no maximum: not a device
    EXPECT_FALSE(LogindScreenBrightness::firstDevice(root.path()).has_value());
    writeDevice(root.path(), u"intel_backlight"_s, 100, 200);
    writeDevice(root.path(), u"nvidia_0"_s, 10, 20);
    // acpi_video0 is still in the folder without a maximum, so it is passed over, and
    // intel_backlight wins over nvidia_0, which is complete as well.
    EXPECT_EQ(LogindScreenBrightness::firstDevice(root.path()), root.filePath(u"intel_backlight"_s));
}

TEST(LogindScreenBrightnessRules, RawLevelsStayOnTheDeviceAndNeverSwitchItOff) {
    struct Case {
        double level;
        uint32_t maximum;
        uint32_t raw;
    };
    // Levels are clamped to 0 to 1 and the result is kept at 1 % of the maximum or more: 1.7 of
    // 255 gives 255, and 0.0 of 255 gives 2.55, rounded to 3. Where 1 % is below one step, as with
    // a maximum of 10, the result is still 1. A maximum of 0 has no level to give, so it yields 0.
    const Case cases[] = {
        {0.5, 100, 50}, {1.0, 255, 255}, {1.7, 255, 255}, {0.0, 255, 3},        {-0.4, 1000, 10},
        {0.0, 10, 1},   {0.004, 1, 1},   {0.3, 0, 0},     {0.25, 96000, 24000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogindScreenBrightness::rawLevel(c.level, c.maximum), c.raw)
            << c.level << " of " << c.maximum;
}

class LogindScreenBrightnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a private bus there is nothing to talk to. The skip in SetUp also keeps the test
        // body from running.
        if (!bus.isRunning()) GTEST_SKIP() << bus.skipReason().toStdString();
        writeDevice(root.path(), u"intel_backlight"_s, 120, 240);
        // The fake gets the same root folder as the tests, so an accepted call shows up in the
        // device's brightness file.
        logind = std::make_unique<FakeLogindSession>(bus.connect(u"zelv-test-logind"_s), root.path());
        ASSERT_TRUE(logind->registered());
    }

    // Members are destroyed in reverse order: the fake session goes first, then its bus, then the
    // folder. Keep this order, as the fake uses the other two.
    QTemporaryDir root;
    DbusSession bus;
    std::unique_ptr<FakeLogindSession> logind;
};

TEST_F(LogindScreenBrightnessTest, SetsThroughLogindAndGivesTheSystemsLevelBack) {
    auto brightness = std::make_shared<LogindScreenBrightness>(root.filePath(u"intel_backlight"_s),
                                                               bus.connect(u"zelv-test-client"_s));
    // 120 of 240, as SetUp wrote them.
    EXPECT_EQ(runTask(brightness->get()), 0.5);

    runTask(brightness->set(0.8));
    ASSERT_EQ(logind->calls.size(), 1);
    EXPECT_EQ(logind->calls[0].subsystem, u"backlight"_s);
    EXPECT_EQ(logind->calls[0].name, u"intel_backlight"_s);
    // 0.8 × 240 = 192.
    EXPECT_EQ(logind->calls[0].brightness, 192u);
    // The level comes back as 192 / 240 after the fake has taken the call.
    EXPECT_DOUBLE_EQ(*runTask(brightness->get()), 0.8);
    // The same raw level again sends nothing.
    runTask(brightness->set(0.801));
    // 0.801 × 240 = 192.24, which rounds to the 192 already set.
    EXPECT_EQ(logind->calls.size(), 1);
    runTask(brightness->set(0.0));
    // 1 % of 240 is 2.4, which rounds to 2.
    EXPECT_EQ(logind->calls.last().brightness, 2u) << "1 % of the maximum, never off";

    // Given back: the level from before the first change, once.
    runTask(brightness->set(std::nullopt));
    // Three calls so far: 192, 2 and the one that gives the level back.
    ASSERT_EQ(logind->calls.size(), 3);
    EXPECT_EQ(logind->calls.last().brightness, 120u);
    EXPECT_EQ(rawOf(root.path(), u"intel_backlight"_s), 120);
    runTask(brightness->set(std::nullopt));
    // The first return used up the remembered level, so a second one has nothing to send.
    EXPECT_EQ(logind->calls.size(), 3);
}

TEST_F(LogindScreenBrightnessTest, ARefusalIsLoggedOnceAndTheLevelTriedAgain) {
    LogCapture log;
    auto brightness = std::make_shared<LogindScreenBrightness>(root.filePath(u"intel_backlight"_s),
                                                               bus.connect(u"zelv-test-client"_s));
    logind->refuse = true;
    // A refusal stays inside set: the caller sees no exception, just a warning in the log.
    EXPECT_NO_THROW(runTask(brightness->set(0.25)));
    EXPECT_NO_THROW(runTask(brightness->set(0.25)));
    // The fake records accepted calls alone, so a refused one leaves the list empty.
    EXPECT_TRUE(logind->calls.isEmpty());
    const QStringList warnings = log.messages(LogLevel::Warning);
    EXPECT_EQ(warnings.filter(u"logind refused the brightness"_s).size(), 1)
        << warnings.join(u"; "_s).toStdString();
    EXPECT_EQ(rawOf(root.path(), u"intel_backlight"_s), 120);

    logind->refuse = false;
    // The same level as in the refused tries is sent now. A refused level must therefore not count
    // as the one already set, or this call would be dropped as a repeat.
    runTask(brightness->set(0.25));
    ASSERT_EQ(logind->calls.size(), 1);
    // 0.25 × 240 = 60.
    EXPECT_EQ(logind->calls[0].brightness, 60u);
}

TEST_F(LogindScreenBrightnessTest, UnreadableFilesReadAsNothingAndSetNothing) {
    // No brightness file and a maximum of 0: neither a current level nor a raw level can be worked
    // out.
    writeDevice(root.path(), u"broken"_s, std::nullopt, 0);
    auto brightness = std::make_shared<LogindScreenBrightness>(root.filePath(u"broken"_s),
                                                               bus.connect(u"zelv-test-client"_s));
    EXPECT_FALSE(runTask(brightness->get()).has_value());
    runTask(brightness->set(0.5));
    EXPECT_TRUE(logind->calls.isEmpty());
}

TEST_F(LogindScreenBrightnessTest, TheHostTakesLogindOnlyWithABacklightDevice) {
    QTemporaryDir empty;
    // Takes the installed environment out again even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] { HostEnvironment::install(nullptr); });
    // The bus is reachable here and just the device is lacking, so the choice of the empty form
    // rests on the folder.
    HostEnvironment::install(std::make_shared<FixedHostEnvironment>(
        FixedHostEnvironment::Values{.variables = {{u"ZELV_BACKLIGHT_DIR"_s, empty.path()},
                                                   {u"DBUS_SYSTEM_BUS_ADDRESS"_s, bus.address()}}}));
    std::shared_ptr<ScreenBrightness> none = ScreenBrightness::forHost();
    EXPECT_FALSE(none->available());
    EXPECT_EQ(none->name(), u"none"_s);
    EXPECT_FALSE(runTask(none->get()).has_value());
    // Setting and giving back are accepted without a device and do nothing, so callers needn't ask
    // available() first.
    runTask(none->set(0.3));
    runTask(none->set(std::nullopt));
    EXPECT_TRUE(logind->calls.isEmpty());

    HostEnvironment::install(std::make_shared<FixedHostEnvironment>(
        FixedHostEnvironment::Values{.variables = {{u"ZELV_BACKLIGHT_DIR"_s, root.path()},
                                                   {u"DBUS_SYSTEM_BUS_ADDRESS"_s, bus.address()}}}));
    std::shared_ptr<ScreenBrightness> real = ScreenBrightness::forHost();
    EXPECT_TRUE(real->available());
    EXPECT_EQ(real->name(), u"logind"_s);
    runTask(real->set(1.0));
    ASSERT_EQ(logind->calls.size(), 1);
    // Full level on the device in root, which has a maximum of 240. The call reaching the fake
    // shows that the bus address from the environment was used.
    EXPECT_EQ(logind->calls[0].brightness, 240u);
}

} // namespace
} // namespace zelv::test
