#include "support/crash_backtrace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELV_CRASH_SANITIZED 1
#endif
#endif

extern char** environ;

namespace zelv::test {

// A sanitized build keeps its runtime's own handlers: none of this is made there.
#ifndef ZELV_CRASH_SANITIZED
namespace {

struct CaughtSignal {
    int number;
    const char* name;
};
constexpr CaughtSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

// Everything the handler needs is ready before a crash: it may not allocate.
char g_gdb[512];
alignas(16) char g_alternateStack[256 * 1024];

void writeText(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= size_t(written);
    }
}

// The decimal digits of `value` at the end of `buffer`; returns where they start.
char* formatNumber(long value, char* buffer, size_t size) {
    char* p = buffer + size - 1;
    *p = '\0';
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && p > buffer);
    return p;
}

void appendText(char* buffer, size_t size, const char* text) {
    const size_t used = std::strlen(buffer);
    const size_t room = size - used - 1;
    std::strncat(buffer, text, room);
}

// gdb attached from a child process, with the crashing thread selected; the child is made by a
// bare fork system call so that no fork handler (malloc's locks among them) runs in a process that
// may have crashed holding them.
void printDebuggerStack(long tid) {
    char pidBuffer[24];
    const char* pid = formatNumber(long(::getpid()), pidBuffer, sizeof pidBuffer);
    char tidBuffer[24];
    const char* tidText = formatNumber(tid, tidBuffer, sizeof tidBuffer);
    char select[160] = "python [t.switch() for t in gdb.selected_inferior().threads() if t.ptid[1] == ";
    appendText(select, sizeof select, tidText);
    appendText(select, sizeof select, "]");
    // Where Yama restricts tracing to ancestors, the child may still attach.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const long child = ::syscall(SYS_fork);
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        // No debuginfod: the tests contact no other machine.
        const char* argv[] = {g_gdb,    "-q",
                              "-batch", "-nx",
                              "-iex",   "set debuginfod enabled off",
                              "-iex",   "set print thread-events off",
                              "-p",     pid,
                              "-ex",    select,
                              "-ex",    "bt",
                              nullptr};
        ::execve(g_gdb, const_cast<char* const*>(argv), environ);
        ::_exit(127);
    }
    if (child < 0) return;
    int status = 0;
    while (::waitpid(pid_t(child), &status, 0) < 0 && errno == EINTR) {
    }
}

void onCrash(int number, siginfo_t*, void*) {
    // A second crash inside this handler ends the process at once (the action is the default one
    // again, SA_RESETHAND).
    const char* name = "signal";
    for (const CaughtSignal& s : kSignals)
        if (s.number == number) name = s.name;
    const long tid = ::syscall(SYS_gettid);
    char tidBuffer[24];
    writeText("\n*** ");
    writeText(name);
    writeText(" in thread ");
    writeText(formatNumber(tid, tidBuffer, sizeof tidBuffer));
    writeText("; its frames:\n");
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    if (g_gdb[0]) {
        writeText("*** the same thread in gdb:\n");
        printDebuggerStack(tid);
    }
    writeText("*** end of the crash's stack\n");
    // Ends the process by the same signal once the handler returns.
    for (const CaughtSignal& s : kSignals)
        std::signal(s.number, SIG_DFL);
    ::raise(number);
}

void findDebugger() {
    g_gdb[0] = '\0';
    const char* path = std::getenv("PATH");
    if (!path) return;
    const char* start = path;
    while (true) {
        const char* end = std::strchr(start, ':');
        const size_t length = end ? size_t(end - start) : std::strlen(start);
        if (length > 0 && length + 5 < sizeof g_gdb) {
            std::memcpy(g_gdb, start, length);
            std::memcpy(g_gdb + length, "/gdb", 5);
            if (::access(g_gdb, X_OK) == 0) return;
        }
        if (!end) break;
        start = end + 1;
    }
    g_gdb[0] = '\0';
}

} // namespace
#endif

void installCrashBacktrace() {
#ifndef ZELV_CRASH_SANITIZED
    findDebugger();
    // The first call loads the unwinder, which allocates: done here, not in the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    // An overflowed stack still has room for the handler (the main thread's).
    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const CaughtSignal& s : kSignals)
        ::sigaction(s.number, &action, nullptr);
#endif
}

} // namespace zelv::test
