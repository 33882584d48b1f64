#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The built program on a real X server: it opens its window, paints a first frame, saves it
// through the screenshot hook and quits cleanly.
TEST(ProgramUnderXvfb, OpensItsWindowAndQuitsCleanly) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString shot = home.filePath(QStringLiteral("first-frame.png"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("ZELV_SCREENSHOT_AND_QUIT"), shot);
    env.insert(QStringLiteral("ZELV_SECRET_BACKEND"), QStringLiteral("memory"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral(ZELV_PROGRAM)});
    ASSERT_TRUE(program.waitForStarted(30000));
    // A cap for a hung program, not a timing condition: it quits by itself after its first frame.
    ASSERT_TRUE(program.waitForFinished(120000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << program.readAll().toStdString();
    EXPECT_EQ(image.size(), QSize(1280, 720));
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 8)
        for (int x = 0; x < image.width() && !varied; x += 8)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << "the first frame is blank";
    // Saved next to the other test artefacts for a look by hand.
    const QString artifacts = qEnvironmentVariable("ZELV_TEST_ARTIFACTS", QStringLiteral(ZELV_ARTIFACTS_DIR));
    QDir().mkpath(artifacts);
    image.save(artifacts + QStringLiteral("/program-first-frame.png"));
}
