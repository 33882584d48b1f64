#pragma once

namespace zelv::test {

// Makes a crash of this test program print the crashing thread's stack on stderr, so that ctest's
// output of a test that crashed once holds its cause. On SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT the handler writes the raw frames (backtrace_symbols_fd: no core file, no debugger
// needed), then, when gdb is installed, attaches it to the process for the same thread's stack
// with functions, files and lines; then the signal ends the process as it would have. In a
// sanitized build it does nothing: the sanitizer's own report has the stack.
void installCrashBacktrace();

} // namespace zelv::test
