#pragma once

// Runs one test of this same program in a child process, for tests that need a second process
// (a reader in another process, a private session bus). The child test's suite name ends in
// "Child": ctest leaves those out (tests/CMakeLists.txt), so they run only when a parent starts
// them here, and skip themselves when run by hand without one.

#include <QByteArray>
#include <QByteArrayView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zelv::test {

class ChildTest {
public:
    // Starts the test `name` ("Suite.Test") with `env` (this process's environment by default);
    // `launcher` is a program and its arguments to start it through, the program path and the
    // filter following them.
    explicit ChildTest(const QString& name,
                       QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                       const QStringList& launcher = {});
    ~ChildTest(); // kills a child still running
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool started() const { return m_started; }
    // Reads until the output holds `text`; false when the child ended or went quiet first.
    bool waitForOutput(QByteArrayView text);
    // Waits for the end: the exit code, -1 after a crash, a timeout or a failed start.
    int finish();
    // Standard output and error, merged, as far as read.
    const QByteArray& output() const { return m_output; }
    QString outputText() const { return QString::fromUtf8(m_output); }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

// True inside a child that ChildTest started for the running test.
bool isChildTestRun();

} // namespace zelv::test
