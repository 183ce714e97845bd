#include "ExtractorSandbox.h"

#include <seccomp.h>

#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/mount.h>

#include <elf.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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
        // Descriptor flags (never F_DUPFD games beyond what it holds).
        allow(SCMP_SYS(fcntl));
        // Its own processor-time allowance, set for each document: a timer
        // on its own processor clock (the interval timer where none can be made).
        add(SCMP_ACT_ALLOW, SCMP_SYS(timer_create), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(CLOCK_PROCESS_CPUTIME_ID)));
        allow(SCMP_SYS(timer_settime));
        allow(SCMP_SYS(setitimer));
        // clone3 hides its flags from a filter, so the C library falls back to clone.
        refuse(SCMP_SYS(clone3), ENOSYS);
        // No network: said plainly, so libraries fail cleanly.
        for (int call : {SCMP_SYS(socket), SCMP_SYS(connect), SCMP_SYS(bind)})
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
    void trap(int call) { ok = ok && seccomp_rule_add(ctx, SCMP_ACT_TRAP, call, 0) == 0; }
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

// The dynamic loader that `program` names (its ELF interpreter), or empty
// for a program that needs none.
std::string interpreterOf(const char *program)
{
    const int fd = ::open(program, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string interpreter;
    Elf64_Ehdr header{};
    if (::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        for (int i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment{};
            if (::pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) != ssize_t(sizeof segment))
                break;
            if (segment.p_type != PT_INTERP || segment.p_filesz == 0 || segment.p_filesz > 4096)
                continue;
            interpreter.resize(segment.p_filesz);
            if (::pread(fd, interpreter.data(), segment.p_filesz, off_t(segment.p_offset)) != ssize_t(segment.p_filesz))
                interpreter.clear();
            interpreter = interpreter.c_str(); // without its terminating zero
            break;
        }
    }
    ::close(fd);
    return interpreter;
}

// Confines the file system: read the system's programs, libraries and the
// reader's own data (all under /usr), `program`, and the few files a
// program's start reads in /etc; run nothing found by a path (the program
// is started from the copy held for it, see holdOutsideStart); write
// nothing; no TCP, no abstract sockets, no signals to others where the
// kernel can refuse them. False when the kernel cannot confine it.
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
    // The program and its libraries are mapped by the dynamic loader, not
    // run: reading them is enough.
    bool ok = allowBeneath(ruleset, "/usr", read, handled) && allowBeneath(ruleset, program, read, handled);
    for (const char *libraries : {"/lib", "/lib64"})
        ok = ok && allowBeneath(ruleset, libraries, read, handled);
    for (const char *file : {"/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/catdocrc", "/etc/localtime", "/etc/locale.alias"})
        ok = ok && allowBeneath(ruleset, file, LANDLOCK_ACCESS_FS_READ_FILE, handled);
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
}

// Writes `text` to a file of /proc (the namespace's maps).
bool writeProc(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const size_t size = std::strlen(text);
    const bool written = ::write(fd, text, size) == ssize_t(size);
    ::close(fd);
    return written;
}

// A user and mount namespace of this process's own, in which it keeps its
// user and group; false where the kernel does not give one.
bool ownNamespaces()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    char map[64];
    std::snprintf(map, sizeof map, "%u %u 1\n", unsigned(uid), unsigned(uid));
    if (!writeProc("/proc/self/uid_map", map))
        return false;
    std::snprintf(map, sizeof map, "%u %u 1\n", unsigned(gid), unsigned(gid));
    return writeProc("/proc/self/setgroups", "deny") && writeProc("/proc/self/gid_map", map);
}

// Makes every component of `path` below `root` a folder (in the new root's
// own file system), and the last one an empty file to mount on.
bool makeMountPoint(const std::string &root, const char *path, bool file)
{
    std::string at = root;
    const std::string rest = path;
    for (size_t from = 1; from <= rest.size();) {
        const size_t to = std::min(rest.find('/', from), rest.size());
        at += rest.substr(from - 1, to - from + 1);
        const bool last = to == rest.size();
        if (last && file) {
            const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0400);
            if (fd < 0)
                return false;
            ::close(fd);
        } else if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        from = to + 1;
    }
    return true;
}

// Shows `path` of the system at the same place in the root being made.
bool showInRoot(const std::string &root, const char *path)
{
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return errno == ENOENT;
    std::string inside = root + path;
    struct stat there {};
    if (::lstat(inside.c_str(), &there) == 0)
        return true; // already seen through what is shown
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        if (n <= 0)
            return false;
        target[n] = '\0';
        return ::symlink(target, inside.c_str()) == 0;
    }
    return makeMountPoint(root, path, !S_ISDIR(st.st_mode)) &&
           ::mount(path, inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// Shows the file held by `held` at `path` in the root being made.
bool showHeldInRoot(const std::string &root, const char *path, int held)
{
    struct stat there {};
    if (::lstat((root + path).c_str(), &there) == 0)
        return true; // already seen through what is shown
    struct stat st {};
    if (::fstat(held, &st) != 0 || !makeMountPoint(root, path, !S_ISDIR(st.st_mode)))
        return false;
    const std::string source = "/proc/self/fd/" + std::to_string(held);
    return ::mount(source.c_str(), (root + path).c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The outside reader is started from a descriptor held at this number, the
// one way its filter lets anything start. What is held is a copy, in memory,
// of the program's dynamic loader (or of the program, for one that needs
// none), which no path names: every file a path names is refused running
// (confineFiles), the loader too, so the loader cannot be made to load
// another program. The descriptor limit stays below the number, so nothing
// the reader opens or duplicates can be put there, and being close-on-exec
// the copy's descriptor is gone once the program runs: from then on
// nothing can be started at all, not the program again.
constexpr int kOutsideStartFd = 1000;
constexpr rlim_t kOutsideReaderDescriptors = 64;
std::string outsideLoader; // the loader held, empty when the program is

// Copies the file open at `from` into memory and holds the copy, read-only
// and sealed (sealedCopyOf), at kOutsideStartFd.
bool holdCopy(int from)
{
    const int readOnly = sealedCopyOf(from);
    rlimit descriptors{};
    if (readOnly < 0 || ::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        if (readOnly >= 0)
            ::close(readOnly);
        return false;
    }
    bool ok = true;
    if (descriptors.rlim_cur <= rlim_t(kOutsideStartFd) && descriptors.rlim_max > rlim_t(kOutsideStartFd)) {
        descriptors.rlim_cur = kOutsideStartFd + 1;
        ok = ::setrlimit(RLIMIT_NOFILE, &descriptors) == 0;
    }
    ok = ok && ::dup3(readOnly, kOutsideStartFd, O_CLOEXEC) == kOutsideStartFd;
    ::close(readOnly);
    return ok;
}

// Holds what starts `program`: a copy of its dynamic loader, or of itself
// where it needs none.
bool holdOutsideStart(const char *program)
{
    outsideLoader = interpreterOf(program);
    const int from = ::open(outsideLoader.empty() ? program : outsideLoader.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    const bool held = holdCopy(from);
    ::close(from);
    return held;
}

// A root of the system's files alone, for an outside reader: /usr, the
// links or folders of the system's other program and library folders, the
// few files of /etc that a program's start reads, and `program` itself; no
// home, no other file of /etc, no data of the application. Shown read-only.
bool enterSystemRoot(const char *program)
{
    if (!ownNamespaces() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // The program may itself lie under /tmp, which the root is made on: it
    // is held before that is covered, and shown from what is held.
    const int held = ::open(program, O_PATH | O_CLOEXEC);
    if (held < 0)
        return false;
    // Made on /tmp of this namespace alone (every process has one), then the root.
    const std::string root = "/tmp";
    bool ok = ::mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64k") == 0;
    for (const char *path : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc/ld.so.cache",
                             "/etc/ld.so.preload", "/etc/catdocrc", "/etc/localtime", "/etc/locale.alias"})
        ok = ok && showInRoot(root, path);
    ok = ok && showHeldInRoot(root, program, held);
    ::close(held);
    return ok && ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0 &&
           ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
}

} // namespace

int makeEmptyRoot()
{
    if (!ownNamespaces())
        return -1;
    // A file system of its own, mounted nowhere: only this process reaches
    // it, as its root.
    const int fs = int(::syscall(SYS_fsopen, "tmpfs", FSOPEN_CLOEXEC));
    if (fs < 0)
        return -1;
    int root = -1;
    if (::syscall(SYS_fsconfig, fs, FSCONFIG_SET_STRING, "size", "4k", 0) == 0 &&
        ::syscall(SYS_fsconfig, fs, FSCONFIG_SET_STRING, "mode", "0555", 0) == 0 &&
        ::syscall(SYS_fsconfig, fs, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0)
        root = int(::syscall(SYS_fsmount, fs, FSMOUNT_CLOEXEC,
                             MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC));
    ::close(fs);
    return root;
}

namespace {

// Where the reader has no empty root: a stat by path is trapped here and
// answered only for a held descriptor (fstatat with an empty path, which
// the C library's fstat is), through fstat; any path is refused. The handler
// runs in the thread that asked, in the middle of its call.
void answerStat(int, siginfo_t *info, void *context)
{
    auto *registers = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    long result = -EACCES;
    if (info->si_syscall == SCMP_SYS(newfstatat)) {
        const auto *path = reinterpret_cast<const char *>(registers[REG_RSI]);
        const long flags = registers[REG_R10];
        if (path && path[0] == '\0' && (flags & AT_EMPTY_PATH))
            result = ::syscall(SYS_fstat, int(registers[REG_RDI]), reinterpret_cast<struct stat *>(registers[REG_RDX]));
        if (result < 0 && result != -EACCES)
            result = -errno;
    }
    registers[REG_RAX] = result;
}

} // namespace

bool enter(int root)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    Filter filter;
    // No file by path, no program: said plainly, so libraries fail cleanly.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat), SCMP_SYS(execve),
                     SCMP_SYS(execveat)})
        filter.refuse(call, EACCES);
    filter.allow(SCMP_SYS(fstat));
    if (root >= 0) {
        // Nothing to resolve a path against: stat by path finds nothing.
        if (::fchdir(root) != 0 || ::chroot(".") != 0 || ::chdir("/") != 0)
            return false;
        ::close(root);
        filter.allow(SCMP_SYS(newfstatat));
        filter.allow(SCMP_SYS(statx));
    } else {
        struct sigaction trap {};
        trap.sa_sigaction = answerStat;
        trap.sa_flags = SA_SIGINFO;
        if (::sigaction(SIGSYS, &trap, nullptr) != 0)
            return false;
        filter.trap(SCMP_SYS(newfstatat));
        filter.refuse(SCMP_SYS(statx), ENOSYS); // the libraries then use fstat
    }
    // It never reads a document itself: for each it has a reader of that
    // one document (a process of its own, forked ahead and connected by a
    // socket pair), ends it when the next document comes, and reports its
    // end. What the reader needs of it before it confines itself.
    for (int call : {SCMP_SYS(clone), SCMP_SYS(wait4), SCMP_SYS(kill), SCMP_SYS(pidfd_open), SCMP_SYS(socketpair),
                     SCMP_SYS(close_range), SCMP_SYS(getppid), SCMP_SYS(seccomp), SCMP_SYS(tgkill)})
        filter.allow(call);
    for (int option : {PR_SET_PDEATHSIG, PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP})
        filter.add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(option)));
    return filter.load();
}

namespace {

// The reader's filter as the kernel takes it, made once in the extractor:
// each reader loads it as it is, with only its own process number written
// in, so no reader builds a filter of its own. A value no process number
// can be (they stay below 2^22) marks where that number goes.
constexpr scmp_datum_t kOwnPidMark = 0x7eadbeef;
std::vector<sock_filter> documentProgram;
size_t documentPidAt = 0;

} // namespace

bool prepareDocument()
{
    // Stacked on what it was forked under, which goes on applying.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx)
        return false;
    const auto refuse = [&](int call, unsigned count, const scmp_arg_cmp *conditions) {
        return seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), call, count, conditions) == 0;
    };
    // Threads, never processes; signals only to itself (abort raises one);
    // no waiting for, or outliving, anyone; no sockets.
    const scmp_arg_cmp process = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0);
    const scmp_arg_cmp others = SCMP_A0(SCMP_CMP_NE, kOwnPidMark);
    bool ok = refuse(SCMP_SYS(clone), 1, &process) && refuse(SCMP_SYS(tgkill), 1, &others);
    for (int call : {SCMP_SYS(wait4), SCMP_SYS(kill), SCMP_SYS(pidfd_open), SCMP_SYS(socketpair), SCMP_SYS(prctl),
                     SCMP_SYS(getppid)})
        ok = ok && refuse(call, 0, nullptr);
    // The program the kernel would be given, read back through a pipe.
    int pipe[2];
    ok = ok && ::pipe2(pipe, O_CLOEXEC) == 0;
    if (ok) {
        ok = seccomp_export_bpf(ctx, pipe[1]) == 0;
        ::close(pipe[1]);
        std::string bytes;
        char chunk[4096];
        for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, size_t(n));
        ::close(pipe[0]);
        ok = ok && !bytes.empty() && bytes.size() % sizeof(sock_filter) == 0;
        if (ok) {
            documentProgram.resize(bytes.size() / sizeof(sock_filter));
            std::memcpy(documentProgram.data(), bytes.data(), bytes.size());
        }
    }
    seccomp_release(ctx);
    // The mark stands once, in a comparison; anywhere else, or twice, and
    // the program is not the one meant.
    size_t marks = 0;
    for (size_t i = 0; i < documentProgram.size(); ++i) {
        if (documentProgram[i].k == kOwnPidMark) {
            ++marks;
            documentPidAt = i;
            ok = ok && BPF_CLASS(documentProgram[i].code) == BPF_JMP;
        }
    }
    if (!ok || marks != 1)
        documentProgram.clear();
    return !documentProgram.empty();
}

bool enterDocument()
{
    if (documentProgram.empty())
        return false;
    documentProgram[documentPidAt].k = __u32(::getpid());
    const sock_fprog program{static_cast<unsigned short>(documentProgram.size()), documentProgram.data()};
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

namespace {

// What the outside reader may start: what is held at kOutsideStartFd,
// named by that descriptor. No execve at all. A path given beside the
// descriptor cannot be seen here; whatever file it names, the file-system
// rules refuse running it.
bool allowOnlyTheHeldStart(Filter &filter)
{
    const scmp_arg_cmp held[] = {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(kOutsideStartFd)),
                                 SCMP_A4(SCMP_CMP_EQ, scmp_datum_t(AT_EMPTY_PATH))};
    return seccomp_rule_add_array(filter.ctx, SCMP_ACT_ALLOW, SCMP_SYS(execveat), 2, held) == 0;
}

// A filter beside the reader's own, which allows duplicating descriptors
// and changing limits freely (both apply, and a refusal of either wins):
// nothing is duplicated onto a number at or above the descriptor limit,
// and no limit is changed.
bool refuseReachingTheHeldNumber()
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx)
        return false;
    const scmp_datum_t limit = kOutsideReaderDescriptors;
    bool ok = true;
    const auto refuse = [&](int error, int call, std::initializer_list<scmp_arg_cmp> conditions) {
        ok = ok && seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(error), call, unsigned(conditions.size()), conditions.begin()) == 0;
    };
    refuse(EBADF, SCMP_SYS(dup2), {SCMP_A1(SCMP_CMP_GE, limit)});
    refuse(EBADF, SCMP_SYS(dup3), {SCMP_A1(SCMP_CMP_GE, limit)});
    for (const int command : {F_DUPFD, F_DUPFD_CLOEXEC})
        refuse(EINVAL, SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)), SCMP_A2(SCMP_CMP_GE, limit)});
    refuse(EPERM, SCMP_SYS(prlimit64), {SCMP_A2(SCMP_CMP_NE, 0)});
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

} // namespace

int sealedCopyOf(int from)
{
    struct stat st {};
    if (::fstat(from, &st) != 0)
        return -1;
    const int copy = ::memfd_create("quimo-outside-reader", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    bool ok = copy >= 0;
    for (off_t at = 0; ok && at < st.st_size;) {
        const ssize_t sent = ::sendfile(copy, from, &at, size_t(st.st_size - at));
        ok = sent > 0;
    }
    // Sealed before anything can run from it: no write, no change of size,
    // and the seals themselves fixed.
    ok = ok && ::fcntl(copy, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
    // Started from a descriptor that cannot write it: a file open for
    // writing may not be run.
    const std::string again = "/proc/self/fd/" + std::to_string(copy);
    const int readOnly = ok ? ::open(again.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (copy >= 0)
        ::close(copy);
    return readOnly;
}

bool enterForOutsideReader(const char *program)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !holdOutsideStart(program) || !enterSystemRoot(program) ||
        !confineFiles(program))
        return false;
    const rlimit descriptors{kOutsideReaderDescriptors, kOutsideReaderDescriptors};
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        return false;
    Filter filter;
    filter.refuse(SCMP_SYS(socketpair), EACCES);
    // What starting its program takes: running what is held for it,
    // opening for reading (the file-system rules above say which files),
    // and looking at paths.
    filter.ok = filter.ok && allowOnlyTheHeldStart(filter);
    constexpr scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, writing, 0));
    for (int call : {SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(stat), SCMP_SYS(lstat),
                     SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getcwd), SCMP_SYS(getdents64),
                     SCMP_SYS(arch_prctl), SCMP_SYS(set_tid_address), SCMP_SYS(prlimit64)})
        filter.allow(call);
    // Its root shows the system's files and nothing else: what it may look at.
    for (int call : {SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx)})
        filter.allow(call);
    // Threads, never processes; signals only to itself.
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid())));
    // Whether its output is a terminal; no other control of a descriptor.
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), SCMP_A1(SCMP_CMP_EQ, TCGETS));
    // Loaded first: the reader's own filter allows no filter after it.
    return refuseReachingTheHeldNumber() && filter.load();
}

void startOutsideReader(char **argv)
{
    // The loader, started as a program of its own, loads the program its
    // first argument names.
    std::vector<char *> arguments;
    if (!outsideLoader.empty())
        arguments.push_back(outsideLoader.data());
    for (char **argument = argv; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::syscall(SYS_execveat, kOutsideStartFd, "", arguments.data(), environ, AT_EMPTY_PATH);
}

} // namespace quimo::ExtractorSandbox
