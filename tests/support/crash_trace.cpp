// Loaded into the programs of the end-to-end tests (LD_PRELOAD): when quimo is
// ended by a fault, the stacks of all its threads go to its standard error
// before it ends as it would have, so a crash met once on a loaded machine is
// told where it happened, not only by which signal. Every other program the
// tests start (the test programs, whose faults Qt Test reports, the X server,
// the window manager, the document readers in their sandbox) is left alone.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void say(const char *text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// gdb attached from a child sees every thread; where it cannot attach (no
// gdb, or tracing forbidden), the faulting thread's own frames at least.
void onFault(int signal, siginfo_t *, void *)
{
    static volatile sig_atomic_t reported = 0;
    if (!reported) {
        reported = 1;
        char header[96];
        std::snprintf(header, sizeof header, "\ncrash_trace: pid %d ended by signal %d; its threads:\n", int(::getpid()),
                      signal);
        say(header);
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        char pid[16];
        std::snprintf(pid, sizeof pid, "%d", int(::getpid()));
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ::execlp("gdb", "gdb", "-batch", "-nx", "-p", pid, "-ex", "set print frame-arguments none", "-ex",
                     "thread apply all bt 40", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        const bool traced = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0;
        if (!traced) {
            say("crash_trace: gdb could not attach; the faulting thread:\n");
            void *frames[64];
            ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
        }
    }
    // Ended as it would have been: the fault meets the default action again
    // on return, a raised signal is delivered once the handler has returned.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

__attribute__((constructor)) void install()
{
    char exe[4096];
    const ssize_t size = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (size <= 0)
        return;
    exe[size] = '\0';
    const char *slash = std::strrchr(exe, '/');
    if (std::strcmp(slash ? slash + 1 : exe, "quimo") != 0)
        return;
    // Frames of the handler on a stack of its own: a fault that overflowed
    // the thread's stack is reported too.
    static char alternate[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace
