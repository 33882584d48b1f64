// The built program started twice on one data folder: the second start hands its link to the
// first and ends, the first asks about the link; a killed first leaves a socket file that the
// next start clears; and nobody answering ends a start with a message. Also the desktop entry.

#include "app/lifecycle/single_instance.h"
#include "support/proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

class ProgramInstances : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath(u"run"_s);
        QFile::setPermissions(runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : m_programs) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGKILL);
                p->waitForFinished(30000);
            }
        }
    }

    QString runtime() const { return m_home.path() + u"/run"_s; }
    QString dataFolder() const { return m_home.path() + u"/data/zelv/ZELV"_s; }
    QString socketPath() const { return SingleInstance::socketPathFor(dataFolder(), runtime()); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_DATA_HOME"_s, m_home.path() + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, m_home.path() + u"/cache"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ZELV_SECRET_BACKEND"_s, u"memory"_s);
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        return env;
    }

    QProcess* start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(ZELV_PROGRAM), args);
        EXPECT_TRUE(p->waitForStarted(30000));
        m_programs.push_back(std::move(p));
        return m_programs.back().get();
    }

    // Reads the program's output until it holds text (or the program ended).
    static bool waitForOutput(QProcess* p, QByteArray& output, const QByteArray& text) {
        return QTest::qWaitFor(
                   [&] {
                       output += p->readAll();
                       return output.contains(text) || p->state() == QProcess::NotRunning;
                   },
                   90000) &&
               output.contains(text);
    }

    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

TEST_F(ProgramInstances, ASecondStartHandsItsLinkToTheFirstAndEnds) {
    if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
    test::NginxServer nginx;
    QFile list(nginx.root() + u"/list.m3u"_s);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n");
    list.close();

    QProcess* first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(socketPath()) || first->state() != QProcess::Running; }, 90000));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAll().toStdString();

    const QString link = u"zelv://add?type=m3u&url="_s + nginx.url(u"/list.m3u"_s);
    QProcess* second = start({link});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first asks as it would for a launch link; nothing is added or fetched before that.
    EXPECT_TRUE(waitForOutput(first, firstOutput, "confirm shown: Add M3U playlist?"))
        << firstOutput.toStdString();
    EXPECT_EQ(nginx.accessLog(), QStringList{});

    // Killed, the first leaves its socket file behind; the next start takes over regardless.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(socketPath()));
    QProcess* third = start({});
    QByteArray thirdOutput;
    ASSERT_TRUE(waitForOutput(third, thirdOutput, "listening for other starts")) << thirdOutput.toStdString();
    QProcess* fourth = start({link});
    ASSERT_TRUE(fourth->waitForFinished(30000));
    EXPECT_EQ(fourth->exitCode(), 0) << fourth->readAll().toStdString();
    EXPECT_TRUE(waitForOutput(third, thirdOutput, "confirm shown: Add M3U playlist?"))
        << thirdOutput.toStdString();

    // Quit by signal: the socket goes with the instance.
    ::kill(pid_t(third->processId()), SIGTERM);
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
}

// The folder is held by a process that answers nobody: a start says so and ends with 1.
TEST_F(ProgramInstances, NobodyAnsweringEndsAStartWithAMessage) {
    SingleInstance holder(dataFolder(), runtime());
    ASSERT_TRUE(holder.tryLock());
    QProcess* later = start({u"zelv://add?type=m3u&url=http://127.0.0.1:9/x.m3u"_s});
    ASSERT_TRUE(later->waitForFinished(30000));
    EXPECT_EQ(later->exitCode(), 1);
    EXPECT_TRUE(later->readAll().contains("ZELV is already running"));
    // The sync worker and --version take no lock.
    QProcess* version = start({u"--version"_s});
    ASSERT_TRUE(version->waitForFinished(30000));
    EXPECT_EQ(version->exitCode(), 0);
}

TEST(DesktopEntry, IsValidAndHandlesTheAppsLinks) {
    const QString entry = QStringLiteral(ZELV_SOURCE_DIR) + u"/resources/linux/zelv.desktop"_s;
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nExec=zelv %u\n"));
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/zelv;\n"));
    EXPECT_TRUE(text.contains("\nIcon=zelv\n"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ZELV_SOURCE_DIR) + u"/resources/linux/zelv.svg"_s));
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-utils is not installed";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(validate, {entry});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

} // namespace
} // namespace zelv
