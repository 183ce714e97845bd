#include "ExtractorSandbox.h"

#include <seccomp.h>

#include <linux/landlock.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

namespace quimo::ExtractorSandbox {

namespace {

// A filter that refuses every call not allowed below (EPERM), and what every
// reader may do: read and write the descriptors it holds, map memory, take
// the time, run threads (never new processes), signal itself and end.
struct Filter {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    bool ok = ctx != nullptr;

    Filter()
    {
        for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(writev),
                         SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(dup2), SCMP_SYS(dup3),
                         SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(recvfrom), SCMP_SYS(sendto), SCMP_SYS(poll),
                         SCMP_SYS(ppoll)})
            allow(call);
        for (int call : {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                         SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                         SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(getrusage),
                         SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid),
                         SCMP_SYS(getegid), SCMP_SYS(getrandom), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
                         SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
                         SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(restart_syscall), SCMP_SYS(exit),
                         SCMP_SYS(exit_group), SCMP_SYS(sysinfo), SCMP_SYS(uname)})
            allow(call);
        // Descriptor flags (never F_DUPFD games beyond what it holds) and
        // stat of a held descriptor only (fstatat with an empty path).
        allow(SCMP_SYS(fcntl));
        add(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
        add(SCMP_ACT_ALLOW, SCMP_SYS(statx), SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
        // Its own processor-time allowance, set again for each document.
        allow(SCMP_SYS(setitimer));
        // Signals only to itself (abort raises one).
        add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid())));
        // Threads, never new processes: clone only with CLONE_THREAD; clone3
        // hides its flags from the filter, so the C library falls back to clone.
        add(SCMP_ACT_ALLOW, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
        refuse(SCMP_SYS(clone3), ENOSYS);
        // No network: said plainly, so libraries fail cleanly.
        for (int call : {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind)})
            refuse(call, EACCES);
    }
    ~Filter()
    {
        if (ctx)
            seccomp_release(ctx);
    }
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    void allow(int call) { ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0; }
    void refuse(int call, int error) { ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(error), call, 0) == 0; }
    void add(uint32_t action, int call, scmp_arg_cmp condition)
    {
        ok = ok && seccomp_rule_add(ctx, action, call, 1, condition) == 0;
    }
    bool load() { return ok && seccomp_load(ctx) == 0; }
};

// The kernel's ruleset attributes as its later versions know them (the
// system headers may be older than the kernel): network and scope rights
// came with versions 4 and 6, truncation with 3.
struct RulesetAttributes {
    __u64 handledAccessFs = 0;
    __u64 handledAccessNet = 0;
    __u64 scoped = 0;
};
constexpr __u64 kAccessFsTruncate = 1ULL << 14;
constexpr __u64 kAccessNetBindTcp = 1ULL << 0;
constexpr __u64 kAccessNetConnectTcp = 1ULL << 1;
constexpr __u64 kScopeAbstractUnixSocket = 1ULL << 0;
constexpr __u64 kScopeSignal = 1ULL << 1;

int landlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : int(abi);
}

// Allows `access` beneath `path` (or on the file it names); a path that is
// not there is left out.
bool allowBeneath(int ruleset, const char *path, __u64 access, __u64 handled)
{
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    ::fstat(fd, &st);
    // A file takes only the rights that make sense for a file.
    constexpr __u64 fileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = (S_ISDIR(st.st_mode) ? access : access & fileRights) & handled;
    rule.parent_fd = fd;
    const bool added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    ::close(fd);
    return added;
}

// Confines the file system: read the system's programs, libraries and the
// reader's own data (all under /usr) and the few files a program's start
// reads in /etc; run only `program` and the dynamic loader; write nothing;
// no TCP, no abstract sockets, no signals to others where the kernel can
// refuse them. False when the kernel cannot confine it.
bool confineFiles(const char *program)
{
    const int abi = landlockAbi();
    if (abi < 1)
        return false;
    __u64 handled = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                    LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        handled |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        handled |= kAccessFsTruncate;
    RulesetAttributes attributes;
    attributes.handledAccessFs = handled;
    size_t size = offsetof(RulesetAttributes, handledAccessNet);
    if (abi >= 4) {
        attributes.handledAccessNet = kAccessNetBindTcp | kAccessNetConnectTcp;
        size = offsetof(RulesetAttributes, scoped);
    }
    if (abi >= 6) {
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        size = sizeof attributes;
    }
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0)
        return false;
    constexpr __u64 read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    constexpr __u64 run = read | LANDLOCK_ACCESS_FS_EXECUTE;
    bool ok = allowBeneath(ruleset, "/usr", read, handled) && allowBeneath(ruleset, program, run, handled);
    // The dynamic loader, wherever this system keeps it.
    for (const char *loaders : {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/libexec"})
        ok = ok && allowBeneath(ruleset, loaders, run, handled);
    for (const char *file : {"/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/catdocrc", "/etc/localtime", "/etc/locale.alias"})
        ok = ok && allowBeneath(ruleset, file, LANDLOCK_ACCESS_FS_READ_FILE, handled);
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
}

} // namespace

bool enter()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    Filter filter;
    // No file by path, no program: said plainly, so libraries fail cleanly.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat), SCMP_SYS(execve),
                     SCMP_SYS(execveat)})
        filter.refuse(call, EACCES);
    return filter.load();
}

bool enterForOutsideReader(const char *program)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !confineFiles(program))
        return false;
    Filter filter;
    // What starting a program takes: running it, opening for reading (the
    // file-system rules above say which files), and looking at paths.
    filter.allow(SCMP_SYS(execve));
    constexpr scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0));
    for (int call : {SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(stat), SCMP_SYS(lstat),
                     SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getcwd), SCMP_SYS(getdents64),
                     SCMP_SYS(arch_prctl), SCMP_SYS(set_tid_address), SCMP_SYS(prlimit64)})
        filter.allow(call);
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0));
    // Whether its output is a terminal; no other control of a descriptor.
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), SCMP_A1(SCMP_CMP_EQ, TCGETS));
    return filter.load();
}

} // namespace quimo::ExtractorSandbox
