#include <QProcess>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZED 1
#endif
#endif

namespace {

constexpr int kProcessFd = 3; // P_PIDFD

// The kernel's answer to waitid(P_PIDFD) on a closed descriptor, through glibc's syscall().
int processFdProbe(int fd) {
    siginfo_t info{};
    errno = 0;
    const long rc = ::syscall(SYS_waitid, kProcessFd, fd, &info, WEXITED | WNOHANG, nullptr);
    return rc == -1 ? errno : 0;
}

} // namespace

// Qt's probe for process descriptors is the one call answered differently, and only in a thread
// sanitizer build: there Qt must start its children by fork(), which the runtime handles.
TEST(ThreadSanitizerProcessStart, OnlyQtsProbeOfProcessDescriptorsIsAnswered) {
#ifdef THREAD_SANITIZED
    EXPECT_EQ(processFdProbe(INT_MAX), EINVAL);
#else
    // A kernel with process descriptors says the descriptor is bad; an old one, that it has none.
    const int answer = processFdProbe(INT_MAX);
    EXPECT_TRUE(answer == EBADF || answer == EINVAL) << answer;
#endif
    // Any other descriptor reaches the kernel as it is.
    const int other = processFdProbe(INT_MAX - 1);
    EXPECT_TRUE(other == EBADF || other == EINVAL) << other;
#ifdef THREAD_SANITIZED
    EXPECT_EQ(other, processFdProbe(INT_MAX - 2));
#endif
    EXPECT_EQ(::syscall(SYS_getpid), ::getpid());
}

// Children start, are waited for and report their exit in every build (under ThreadSanitizer
// Qt's vfork-like start ended the parent before the child's first line).
TEST(ThreadSanitizerProcessStart, ChildProcessesStartAndReportTheirEnd) {
    struct Case {
        const char* script;
        int exitCode;
        QByteArray output;
    };
    const Case cases[] = {
        {"printf one", 0, "one"},
        {"printf two; exit 3", 3, "two"},
        {"kill -9 $$", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();
        ASSERT_TRUE(child.waitForFinished(-1));
        EXPECT_EQ(child.readAllStandardOutput(), c.output);
        if (c.exitCode < 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), c.exitCode);
        }
    }
    // A program that is not there is an error, not a hang or a crash.
    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/zelv-no-such-program"));
    EXPECT_FALSE(missing.waitForStarted(-1));
    EXPECT_EQ(missing.error(), QProcess::FailedToStart);
}
