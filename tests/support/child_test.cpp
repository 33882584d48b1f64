/*
 * Re-runs the current executable for one test and names that test in an environment variable,
 * which isChildTestRun() checks on the child's side. In the parent, waitForOutput() and finish()
 * add what they read to the same buffer, so text found by one stays available afterwards.
 */
#include "support/child_test.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zelv::test {

namespace {
constexpr char kChildVariable[] = "ZELV_TEST_CHILD";
constexpr int kStartMs = 30000;
constexpr int kQuietMs = 30000;
constexpr int kFinishMs = 120000;
} // namespace

ChildTest::ChildTest(const QString& name, QProcessEnvironment env, const QStringList& launcher) {
    env.insert(QString::fromLatin1(kChildVariable), name);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = launcher;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + name;
    // Without a launcher this takes the test program itself; with {"a", "b"} it takes "a" and
    // leaves "b", the program path and the filter as arguments.
    const QString program = command.takeFirst();
    m_process.start(program, command);
    m_started = m_process.waitForStarted(kStartMs);
}

ChildTest::~ChildTest() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kStartMs);
    }
}

bool ChildTest::waitForOutput(QByteArrayView text) {
    // Searching the whole buffer finds text split between two reads, or read by an earlier call.
    // The time limit applies to each silence, not to the total wait.
    while (!m_output.contains(text) && m_process.state() == QProcess::Running) {
        if (!m_process.waitForReadyRead(kQuietMs)) break;
        m_output += m_process.readAll();
    }
    // Collects what the child wrote just before it ended.
    m_output += m_process.readAll();
    return m_output.contains(text);
}

int ChildTest::finish() {
    if (!m_started) return -1;
    // waitForFinished() answers false for a child that has already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kFinishMs)) return -1;
    m_output += m_process.readAll();
    // An exit code has meaning only after a normal exit.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool isChildTestRun() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // No test is current outside a test's run.
    if (!info) return false;
    const QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
    return qEnvironmentVariable(kChildVariable) == name;
}

} // namespace zelv::test
