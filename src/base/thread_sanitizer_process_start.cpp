// Child processes under ThreadSanitizer (built into every program of a ZELV_SANITIZE=thread tree,
// empty in every other build).
//
// clang 16's ThreadSanitizer intercepts glibc's clone() as a fork: it detaches the calling
// thread's runtime state before the call, and the child attaches it again. Qt 6.4 starts every
// QProcess by clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD) when the kernel has process file
// descriptors, so that child runs in the parent's own memory, on the parent's own runtime state:
// its attach is the parent's, and the parent's own attach once the child has run exec fails the
// runtime's check ("((!thr->slot)) != (0)" in tsan_rtl.cpp) and ends the program before the
// child's first line.
//
// Qt asks the kernel for process file descriptors once per process, by waitid(P_PIDFD) on a
// descriptor that is surely closed (INT_MAX): EBADF means supported. Here that one probe answers
// EINVAL, the answer of a kernel without them, so Qt starts its children by plain fork(), which
// the runtime handles, and waits for them through its SIGCHLD handler. Every other system call
// goes through untouched.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELV_THREAD_SANITIZED 1
#endif
#endif

#ifdef ZELV_THREAD_SANITIZED

#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <climits>
#include <cstdarg>

namespace {

constexpr int kProcessFdId = 3; // P_PIDFD, newer than glibc 2.36's headers

using SystemCall = long (*)(long, ...);

SystemCall cLibrarySystemCall() {
    static const SystemCall real = reinterpret_cast<SystemCall>(dlsym(RTLD_NEXT, "syscall"));
    return real;
}

} // namespace

// Stands in for glibc's syscall() in this program and every library it loads.
extern "C" long syscall(long number, ...) {
    // Six machine words, as the kernel takes them; unused ones are ignored by the call.
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& word : a)
        word = va_arg(arguments, long);
    va_end(arguments);
    // Both are ints: a register's upper half is undefined past the call.
    if (number == SYS_waitid && int(a[0]) == kProcessFdId && int(a[1]) == INT_MAX) {
        errno = EINVAL;
        return -1;
    }
    return cLibrarySystemCall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

#endif

// Every program's link names this symbol, so that the file is part of each of them.
extern "C" const int zelv_thread_sanitizer_process_start = 0;
